#pragma once
// The media type the preview server sends for a file, by its extension.
// Browsers refuse a module's code or a WebAssembly file sent under another
// type, so these are the types the player's files need to be served with.

#include <filesystem>
#include <string>

namespace builder::preview {

std::string contentTypeFor(const std::filesystem::path& file);

}  // namespace builder::preview
