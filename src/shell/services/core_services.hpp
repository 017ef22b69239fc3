#pragma once
// The shell's own services that need no registration: program information, events and paths.

#include <functional>
#include <memory>
#include <string>

#include "shell/event_hub.hpp"
#include "shell/services/image_store.hpp"
#include "shell/services/known_directories.hpp"
#include "shell/shell.hpp"

namespace kestro {

std::unique_ptr<ShellService> make_app_info_service(std::string shell_version);
std::unique_ptr<ShellService> make_event_service(EventHub& hub);

// The path service asks for the directory environment on each call (the program's identifier
// given), so a changed variable or user-dirs.dirs counts at once.
using DirectoryEnvironmentSource = std::function<DirectoryEnvironment(std::string identifier)>;
std::unique_ptr<ShellService> make_path_service(DirectoryEnvironmentSource environment);

}  // namespace kestro

namespace kestro {

// Decodes a PNG or JPEG file to straight RGBA, refusing (before decoding the pixels) an image of
// more than max_pixels.
using ImageDecoder =
    std::function<Result<RgbaImage>(std::string_view encoded, std::uint64_t max_pixels)>;
// The image service holds the pages' images as resources (released by resources.close).
std::unique_ptr<ShellService> make_image_service(ImageDecoder decoder, ImageLimits limits = {});

}  // namespace kestro
