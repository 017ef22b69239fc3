#pragma once
// The update service keeps each downloaded package in a folder of its own in the temporary
// directory, named "<product>-<field>-updater-<random>"; folders left behind are removed once
// per start.

#include <string>
#include <string_view>

namespace kestro {

// Whether an entry name is that of a leftover download folder of the product (letter case does
// not matter). The entry must also be a real directory of this user to be removed.
bool is_leftover_download_name(std::string_view product_name, std::string_view entry_name);

// Removes every leftover download folder in the directory and logs how many went, when any did.
// Answers the count.
unsigned cleanup_leftover_update_downloads(const std::string& product_name,
                                           const std::string& temp_dir);

// The same in the user's temporary directory.
void cleanup_leftover_update_downloads(const std::string& product_name);

}  // namespace kestro
