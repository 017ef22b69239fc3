#pragma once
// The Content-Security-Policy our pages are served with. Everything a page loads comes from our
// own origin; a script runs only from a file of ours (or, inline, when the page as built carries
// it and its hash is in the policy); a page reaches no other server at all: provider requests go
// through the shell's HTTP client, which the bridge offers. See the README for why each
// directive is what it is.

#include <string>
#include <string_view>
#include <vector>

namespace kestro {

// The text of each inline <script> element of the page (one without a src attribute), exactly
// as the browser hashes it: everything between the start tag and its end tag.
std::vector<std::string_view> inline_scripts(std::string_view html);

// The policy for a page whose inline scripts have these SHA-256 digests (Base64, as CSP writes
// them); pass none for anything that is not a page.
std::string content_security_policy(const std::vector<std::string>& inline_script_sha256);

}  // namespace kestro
