#pragma once
// The author's corrections to the panels found on the pages (brixola-cli's
// --panels FILE, the window's 「コマの指定…」): a plain text file, one line a
// page, counted from 1 as the reader counts them:
//
//   # the title page is read whole
//   1: off
//   # x,y,width,height of each panel in the page's full picture, in order
//   5: 0,0,1440,500 720,520,720,500 0,520,700,500
//
// "off" reads the page whole in the guided view; a list of panels takes the
// place of those found, in the order given. Blank lines and lines starting
// with '#' are left alone. A later line for the same page wins.

#include <filesystem>
#include <string>
#include <vector>

#include "builder/common/status.h"
#include "webpages/webpages.h"

namespace builder {

struct PanelCorrection {
  int line = 0;  // in the file, from 1, for messages
  int page = 0;  // from 0
  std::vector<panels::Rect> panels;  // empty: read the page whole
};

// The corrections in `text`; a failure names `fileName` and the line.
Result<std::vector<PanelCorrection>> parsePanelCorrections(const std::string& text, const std::string& fileName);

// `corrections` applied to `pages`; a page that does not exist or a panel
// outside its page's picture is a failure naming `fileName` and the line,
// and leaves `pages` as they were.
Status applyPanelCorrections(const std::vector<PanelCorrection>& corrections, std::vector<webpages::Page>& pages,
                             const std::string& fileName);

// The corrections in the file at `file` (at most kPanelFileLimit bytes).
Result<std::vector<PanelCorrection>> readPanelCorrections(const std::filesystem::path& file);
inline constexpr std::int64_t kPanelFileLimit = 4 * 1024 * 1024;

// readPanelCorrections, then applyPanelCorrections.
Status correctPanels(const std::filesystem::path& file, std::vector<webpages::Page>& pages);

}  // namespace builder
