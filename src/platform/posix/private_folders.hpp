#pragma once
// Folders that hold one user's data. A folder the program makes for itself is made for this user
// alone (mode 0700, as the XDG base-directory rules ask of a missing one), whatever the umask:
// under a umask of 000 the data and cache folders, and the ~/.local or ~/.config above them, would
// come out writable by every account, so another user could replace the stored settings or put an
// autostart entry of theirs in this user's name.

#include <string>

#include "core/result.hpp"

namespace kestro {

// Makes the folder and each missing folder above it with mode 0700. Folders that exist keep
// their mode: they are the user's own layout.
Result<void> make_private_folders(const std::string& path);

// make_private_folders, then narrows the folder itself to 0700 when other accounts may write in
// it (one left open by an earlier start under a wide umask). Meant for the program's own folders
// only; a folder of another user is refused.
Result<void> make_own_private_folder(const std::string& path);

}  // namespace kestro
