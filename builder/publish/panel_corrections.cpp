/*
 * Turns the author's text of panel corrections into records and lays them over a comic's pages.
 * Reading, parsing and applying are separate steps that correctPanels chains, and the first
 * failure ends the chain with a message naming the file. Parsing checks what a line can show by
 * itself; whether the page exists and the panels fit its picture is checked only on applying, so
 * each record carries its line number along for those messages.
 */
#include "builder/publish/panel_corrections.h"

#include <cerrno>
#include <charconv>
#include <sstream>

#include "fileio/read_file.h"

namespace builder {
namespace {

Status at(const std::string& fileName, int line, const std::string& what) {
  return Status::failure(fileName + ":" + std::to_string(line) + ": " + what);
}

// The whole text must be digits: "12a" stops short of the end, "" has none, a value too big for
// int is reported by from_chars, and a negative one fails the last test.
bool number(std::string_view text, int* out) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return error == std::errc() && end == text.data() + text.size() && *out >= 0;
}

// The result is a view into `s`, so it lasts only as long as that text. Dropping '\r' lets files
// with CRLF line ends parse alike.
std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

Result<std::vector<PanelCorrection>> parsePanelCorrections(const std::string& text, const std::string& fileName) {
  std::vector<PanelCorrection> out;
  std::istringstream lines(text);
  std::string raw;
  for (int n = 1; std::getline(lines, raw); ++n) {
    const std::string_view line = trimmed(raw);
    if (line.empty() || line.front() == '#') continue;
    const auto colon = line.find(':');
    PanelCorrection c;
    c.line = n;
    if (colon == std::string_view::npos || !number(trimmed(line.substr(0, colon)), &c.page) || c.page < 1) {
      return at(fileName, n, "expected a page number from 1, a colon, then \"off\" or panels as x,y,width,height");
    }
    --c.page;
    const std::string_view rest = trimmed(line.substr(colon + 1));
    if (rest != "off") {
      std::istringstream words{std::string(rest)};
      for (std::string word; words >> word;) {
        std::vector<int> v;
        bool numbers = true;
        for (std::size_t from = 0; numbers;) {
          // For "0,0,1440,500" the pieces start at 0, 2, 4 and 9. With no comma left, substr cuts
          // the huge length at the word's end. A trailing comma leaves an empty piece, which
          // number() refuses.
          const std::size_t comma = word.find(',', from);
          int k = 0;
          numbers = number(std::string_view(word).substr(from, comma - from), &k);
          v.push_back(k);
          if (comma == std::string::npos) break;
          from = comma + 1;
        }
        if (!numbers || v.size() != 4 || v[2] == 0 || v[3] == 0) {
          return at(fileName, n, "\"" + word + "\" is no panel: give x,y,width,height, the width and height above 0");
        }
        c.panels.push_back({v[0], v[1], v[2], v[3]});
      }
      // "5:" alone ends here, so an empty panel list in a record can only mean "off".
      if (c.panels.empty()) return at(fileName, n, "give \"off\" or at least one panel");
    }
    out.push_back(std::move(c));
  }
  return out;
}

Status applyPanelCorrections(const std::vector<PanelCorrection>& corrections, std::vector<webpages::Page>& pages,
                             const std::string& fileName) {
  // Work goes on in a copy, so a failure at a later correction leaves `pages` untouched.
  std::vector<webpages::Page> corrected = pages;
  for (const PanelCorrection& c : corrections) {
    if (c.page >= static_cast<int>(corrected.size())) {
      return at(fileName, c.line, "page " + std::to_string(c.page + 1) + " does not exist (the comic has " +
                                      std::to_string(corrected.size()) + " pages)");
    }
    webpages::Page& page = corrected[c.page];
    for (const panels::Rect& r : c.panels) {
      // Added in 64 bits, since x and width may each be near the int limit. A panel may touch the
      // edge: 720 + 720 fits a width of 1440.
      if (std::int64_t{r.x} + r.width > page.width || std::int64_t{r.y} + r.height > page.height) {
        return at(fileName, c.line, "a panel lies outside page " + std::to_string(c.page + 1) + "'s picture of " +
                                        std::to_string(page.width) + " x " + std::to_string(page.height) +
                                        " pixels");
      }
    }
    // A single panel is the whole page as much as none.
    page.panels = c.panels.size() > 1 ? c.panels : std::vector<panels::Rect>{};
    page.panelsGiven = true;
  }
  pages = std::move(corrected);
  return {};
}

Result<std::vector<PanelCorrection>> readPanelCorrections(const std::filesystem::path& file) {
  const Result<std::vector<std::uint8_t>> read = fileio::readWholeFileAtMost(file, kPanelFileLimit);
  if (!read) {
    if (read.status().error() == EFBIG) {
      return Status::failure(file.string() + ": a panel file is at most " + std::to_string(kPanelFileLimit >> 20) +
                             " MiB");
    }
    return Status::failure(file.string() + ": " + read.status().message());
  }
  return parsePanelCorrections(std::string(read->begin(), read->end()), file.string());
}

Status correctPanels(const std::filesystem::path& file, std::vector<webpages::Page>& pages) {
  const Result<std::vector<PanelCorrection>> corrections = readPanelCorrections(file);
  if (!corrections) return corrections.status();
  return applyPanelCorrections(*corrections, pages, file.string());
}

}  // namespace builder
