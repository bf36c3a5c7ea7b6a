#pragma once
// What a publication tells the common static hosts about caching, in the
// files they read themselves: the pictures (whose names carry their
// content's hash) may be kept for a year, everything else is revalidated
// on every use, since it keeps its name while its content changes.

#include <filesystem>
#include <string>
#include <vector>

#include "builder/common/status.h"

namespace builder {

// Apache's per-folder file, written into the web edition's folder.
inline constexpr const char* kHtaccessName = ".htaccess";
// The file Netlify and Cloudflare Pages read at the site's root, written
// into the publish folder (taken to be the site's root).
inline constexpr const char* kHostHeadersName = "_headers";
// The first line of the _headers file a publication writes: one that
// begins otherwise is the author's own and is left as it is.
inline constexpr const char* kHostHeadersMark = "# Written by brixola at each publication";

inline constexpr const char* kImmutable = "public, max-age=31536000, immutable";
inline constexpr const char* kNoCache = "no-cache";

// The text of web/.htaccess.
std::string htaccessText();

// The text of _headers for a web edition whose folder holds `webFiles`
// (its own files, beside the pages folder). Each path has one rule: the
// hosts join the values of every rule that matches, so the pictures' rule
// and another may not overlap.
std::string hostHeadersText(const std::vector<std::string>& webFiles);

// Writes `text` as `folder`/_headers, whole or not at all, unless a
// _headers there is the author's own (does not begin with the mark). A
// failure says "PATH: REASON".
Status writeHostHeaders(const std::filesystem::path& folder, const std::string& text);

}  // namespace builder
