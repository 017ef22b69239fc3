#include "commands/leftover_downloads.hpp"

#include "core/log_line.hpp"
#include "core/text.hpp"
#include "platform/posix/dir_tree.hpp"
#include "platform/posix/files.hpp"

namespace kestro {

bool is_leftover_download_name(std::string_view product_name, std::string_view entry_name) {
  const std::string prefix = to_lower_unicode(product_name) + "-";
  const std::string name = to_lower_unicode(entry_name);
  return name.starts_with(prefix) && name.find("-updater-") != std::string::npos;
}

unsigned cleanup_leftover_update_downloads(const std::string& product_name,
                                           const std::string& temp_dir) {
  auto entries = list_dir(temp_dir);
  if (!entries) return 0;
  unsigned removed = 0;
  for (const DirEntryInfo& entry : entries.value()) {
    if (!entry.readable) continue;
    if (!is_leftover_download_name(product_name, entry.name)) continue;
    // A link is never a leftover, whatever it names; nor is another user's folder.
    if (!entry.is_directory || entry.is_symlink || !entry.owned_by_user) continue;
    if (remove_dir_tree(temp_dir, entry.name)) ++removed;
  }
  if (removed > 0) {
    log_line("Backend", "Removed " + std::to_string(removed) + " leftover update download(s)");
  }
  return removed;
}

// The folder the downloads go to, found the same way: a $TMPDIR that names no folder means /tmp
// for both.
void cleanup_leftover_update_downloads(const std::string& product_name) {
  (void)cleanup_leftover_update_downloads(product_name, temp_dir());
}

}  // namespace kestro
