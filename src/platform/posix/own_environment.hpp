#pragma once
// Settings this process makes for the libraries it runs (the web engine and the web processes it
// starts read theirs from the environment), kept from the programs it starts itself: a browser
// opened for a link must not paint or run its scripts the way Kestro's pages were tuned to.

#include <string>
#include <vector>

namespace kestro {

// Sets name=value unless the environment has a value for it already (that of the user, or of the
// launch that started this one), and remembers that this process set it. Start-up only, before
// other threads read the environment.
void set_own_environment(const char* name, const char* value);

// The environment for a program this process starts: its own, less what set_own_environment set.
std::vector<std::string> child_environment();

}  // namespace kestro
