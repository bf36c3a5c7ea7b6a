#pragma once
// The reader's page and web app manifest as a publication writes them: the
// files in reader/ are valid as they stand (a development copy opens them
// as they are), and the publication puts the comic into them, so that the
// tab, the home screen and a link shared on a social network name the
// comic before any script runs, and the first page's small picture is
// asked for with the page itself.

#include <optional>
#include <string>

#include "webpages/webpages.h"

namespace builder {

// What the page's head says about the comic.
struct PageHead {
  std::string title;
  // The address of the publish folder ("https://example.org/comic/",
  // base_url.h), or empty: without it no tag that needs an absolute
  // address is written.
  std::string baseUrl;
  // The first page's pictures, when the edition has pictures.
  std::optional<webpages::Page> firstPage;
};

// reader/index.html with the comic's <title>, Open Graph and Twitter card
// tags and the preload of the first small picture. The tags go where the
// <title> element stands (before </head> when there is none).
std::string publishedIndexHtml(const std::string& readerIndex, const PageHead& head);

// reader/manifest.webmanifest with the comic's title as "name" and
// "short_name".
std::string publishedManifest(const std::string& readerManifest, const std::string& title);

}  // namespace builder
