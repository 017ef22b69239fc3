#pragma once
// The page API the shell offers that no page of this program calls: paths, web views, images,
// menus and tray icons. They are registered and admitted like the others, for pages to come.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/services/offered/image_store.hpp"
#include "shell/services/offered/known_directories.hpp"
#include "shell/services/offered/page_menus.hpp"
#include "shell/services/page_windows.hpp"
#include "shell/shell.hpp"

namespace kestro {

// The path service asks for the directory environment on each call (the program's identifier
// given), so a changed variable or user-dirs.dirs counts at once.
using DirectoryEnvironmentSource = std::function<DirectoryEnvironment(std::string identifier)>;
std::unique_ptr<ShellService> make_path_service(DirectoryEnvironmentSource environment);

// Web-view queries for the pages: which web views there are, where each sits in its window and
// how large it is. Each window holds one web view, named by the window's label.
std::unique_ptr<ShellService> make_webview_service(std::shared_ptr<PageWindows> windows);

// What internal_toggle_devtools answers: the inspector is never opened for a page.
inline constexpr std::string_view kNoDeveloperTools =
    "the developer tools are not available in this program";

// Decodes a PNG or JPEG file to straight RGBA, refusing (before decoding the pixels) an image of
// more than max_pixels.
using ImageDecoder =
    std::function<Result<RgbaImage>(std::string_view encoded, std::uint64_t max_pixels)>;
// The image service holds the pages' images as resources (released by resources.close), in a
// store that the menu and tray services read icons from.
std::unique_ptr<ShellService> make_image_service(ImageDecoder decoder,
                                                 std::shared_ptr<ImageStore> store);

// The menu service: the pages' menus and items, shared with the tray service.
std::unique_ptr<ShellService> make_menu_service(std::shared_ptr<PageMenus> menus);

// Makes the tray icons that pages ask for, apart from the program's own.
using PageTrayFactory =
    std::function<std::unique_ptr<TrayIcon>(AppHandle& app, TrayIconSetup setup)>;
// The tray service: tray icons made by pages, each a resource of its window, with a menu of the
// menu service's.
std::unique_ptr<ShellService> make_tray_service(PageTrayFactory factory,
                                                std::shared_ptr<PageMenus> menus);

}  // namespace kestro
