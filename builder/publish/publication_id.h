#pragma once
// The id of a publication: 16 lowercase hex digits in comic.json that the
// reader keeps a reader's place and settings under. Two comics on one site
// have two ids whatever their titles; a comic published again into the
// same folder keeps its id, and with it its readers' places.

#include <filesystem>
#include <optional>
#include <string>

namespace builder {

inline constexpr std::size_t kPublicationIdDigits = 16;

// The id in the text of a comic.json (its top-level "id"), when it holds
// one of 16 lowercase hex digits.
std::optional<std::string> publicationIdIn(const std::string& comicJson);

// The id of the comic.json at `comicJson` when that file holds a valid one,
// else a new random id.
std::string publicationIdFor(const std::filesystem::path& comicJson);

}  // namespace builder
