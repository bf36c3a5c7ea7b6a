/*
 * Builds the HTML text of a preview page and writes it into the work folder. The text is put
 * together in memory, then handed to writeTextFile in one piece; a failed write becomes a message
 * on the desktop and a -1 for the caller.
 */
#include "builder/build/preview_page.h"

#include "builder/common/build_failures.h"
#include "builder/build/player_settings.h"
#include "builder/common/text.h"

namespace builder {

std::string previewPageText(const std::string& movieName) {
  std::string page;
  page += "<!-- saved from url=(0013)about:internet -->\n\n<html><title>Zorbly Preview</title><body bgcolor=black>\n";
  page += "<center>\n<font color=white><b>Zorbly Preview</font></b>\n<p>\n<hr>";
  page += "\n<object classid=\"clsid:d27cdb6e-ae6d-11cf-96b8-444553540000\" codebase=";
  // The fragment after # tells a browser with ActiveX the lowest control version that will do,
  // here 6,0,0,0.
  page += std::string("\"") + settings::kPlayerCabinetAddress + "#version=6,0,0,0\"";
  page += "  width=\"240\" height=\"253\" id=\"0USwEUeuehmugVXC0YV\" align=\"middle\">";
  page += "\n<param name=\"allowScriptAccess\" value=\"sameDomain\" />";
  page += "\n<param name=\"movie\" value=\"" + movieName + "\" />";
  page += "\n<param name=\"quality\" value=\"high\" />";
  page += "\n<param name=\"bgcolor\" value=\"#000000\" />";
  // The embed sits inside the object element as the fallback for browsers that cannot use the
  // object, so movie, size and colour must be changed in both together.
  page += "\n<embed src=\"" + movieName +
          "\" quality=\"high\" bgcolor=\"#000000\" width=\"240\" height=\"253\" name=\"0USwEUeuehmugVXC0YV\" "
          "align=\"middle\" allowScriptAccess=\"sameDomain\" type=\"application/x-shockwave-flash\" pluginspage=";
  page += std::string("\"") + settings::kPlayerDownloadAddress + "\" />";
  page += "\n</object></center><HR></body></html>";
  return page;
}

int writePreviewPage(const WorkFolder& folder, Desktop& desktop, const std::string& pageName,
                     const std::string& movieName) {
  // The page lives in the work folder, which the next build clears: not synced.
  if (const Status written = writeTextFile(folder / pageName, previewPageText(movieName), fileio::Sync::kScratch);
      !written) {
    desktop.showMessage("can not create default.html files.\n" + written.message());
    return -1;
  }
  return 0;
}

}  // namespace builder
