#pragma once
// The subfolders a publication writes into its publish folder, each with the
// page that is there only when a publication is.

#include "builder/publish/web_reader.h"

namespace builder {

struct PublicationSubfolder {
  const char* name;
  const char* page;
};

inline constexpr PublicationSubfolder kPublicationSubfolders[] = {
    {"flash", "mob.html"}, {"docomo", "docomo.html"}, {kWebFolderName, kComicJsonName}};

}  // namespace builder
