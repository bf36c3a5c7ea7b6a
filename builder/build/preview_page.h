#pragma once
// The HTML page through which a preview shows one segment movie.

#include <string>

#include "builder/platform/desktop.h"
#include "builder/workfolder/workfolder.h"

namespace builder {

// The page's text, line ends as "\n" (written as CR LF).
std::string previewPageText(const std::string& movieName);

// Creates or truncates the page (a name in the work folder) and writes the
// page that embeds the movie beside it. 0; -1 after the message "can not
// create default.html files." when the file cannot be created.
int writePreviewPage(const WorkFolder& folder, Desktop& desktop, const std::string& pageName,
                     const std::string& movieName);

}  // namespace builder
