/*
 * Composes the caching rules for a publication in two notations, one for Apache and one for hosts
 * that read a headers file. Both give the hash-named pictures kImmutable and the files that keep
 * their names kNoCache. The text functions only return strings; writeHostHeaders() stores a
 * headers text and recognises an earlier one by the mark hostHeadersText() puts first.
 */
#include "builder/publish/host_hints.h"

#include <cstring>

#include "builder/common/build_failures.h"
#include "builder/publish/web_reader.h"
#include "fileio/atomic_file.h"
#include "fileio/read_file.h"

namespace builder {

std::string htaccessText() {
  // Sections that match files are merged after the folder's own lines: the
  // pictures' value replaces the folder's.
  return std::string(
             "# Written by brixola at each publication: how long browsers and caches may keep\n"
             "# the web edition's files (Apache, with mod_headers). The pictures' names carry\n"
             "# their content's hash; the other files keep their names as they change.\n"
             "<IfModule mod_headers.c>\n"
             "  Header set Cache-Control \"") +
         kNoCache +
         "\"\n"
         "  <FilesMatch \"^[0-9]+s?(-t[0-9]+)?-[0-9a-f]{16}\\.webp$\">\n"
         "    Header set Cache-Control \"" +
         kImmutable +
         "\"\n"
         "  </FilesMatch>\n"
         "</IfModule>\n";
}

std::string hostHeadersText(const std::vector<std::string>& webFiles) {
  std::string text = std::string(kHostHeadersMark) +
                     " (Netlify, Cloudflare Pages): how long browsers\n"
                     "# and caches may keep the comic's files. It takes the publish folder to be the\n"
                     "# site's root. The pictures' names carry their content's hash; the other files\n"
                     "# keep their names as they change.\n";
  const std::string web = std::string("/") + kWebFolderName + "/";
  text += web + kPagesFolderName + "/*\n  Cache-Control: " + kImmutable + "\n";
  // The bare folder path comes first, since a request for the folder itself names no file.
  std::vector<std::string> paths{web};
  // A dot file (.htaccess) is no host's to serve.
  for (const std::string& name : webFiles) {
    if (name.rfind('.', 0) != 0) paths.push_back(web + name);
  }
  paths.push_back("/docomo/*");
  paths.push_back("/flash/*");
  for (const std::string& path : paths) text += path + "\n  Cache-Control: " + kNoCache + "\n";
  return text;
}

Status writeHostHeaders(const std::filesystem::path& folder, const std::string& text) {
  const std::filesystem::path file = folder / kHostHeadersName;
  // An empty file has no content to preserve, so it is replaced like a missing one.
  if (const auto present = fileio::readWholeFile(file); present && !present->empty()) {
    const std::size_t markLength = std::strlen(kHostHeadersMark);
    // The length test keeps memcmp inside the content. A file that doesn't begin with the mark is
    // left untouched, and the caller gets the same result as after a completed write.
    if (present->size() < markLength || std::memcmp(present->data(), kHostHeadersMark, markLength) != 0) return {};
  }
  if (const Status written = fileio::writeWholeFile(file, std::string_view(text)); !written) {
    return Status::failure(writeFailure(file, written.error()), written.error());
  }
  return {};
}

}  // namespace builder
