#pragma once
// The address a publication is served at, as the author gives it (the
// window's "公開URL…", brixola-cli's --url): the web edition puts file
// names after it in the tags a social network reads.

#include <string>

namespace builder {

// Whether `url` may be the publish folder's address: an absolute http or
// https URL with a host, and no spaces, control characters, quotes, angle
// brackets, query or fragment (the files' names are put after it).
bool isBaseUrl(const std::string& url);

// `url` (isBaseUrl) ending in "/", as file names are put after it.
std::string folderUrl(const std::string& url);

}  // namespace builder
