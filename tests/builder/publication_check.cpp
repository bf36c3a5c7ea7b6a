/*
 * Walks a publish folder and gathers everything that does not read, going on after a fault so that
 * one call reports as much as it can. The launcher pages come first, each followed along its
 * movies; then the chunks are unscrambled into a temporary folder, joined and parsed. The web
 * edition comes last because comic.json is checked against the comic parsed from those chunks.
 * Along the way two strings collect fingerprints, one for the flash half and one for the data
 * half.
 */
#include "publication_check.h"

#include <functional>
#include <regex>
#include <set>

#include "builder/publish/publish.h"
#include "builder/publish/scramble.h"
#include "packer/reader.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace buildertest {
namespace {

std::string textOf(const fs::path& file) {
  auto bytes = testsupport::readBytes(file);
  return std::string(bytes.begin(), bytes.end());
}

// Size and hash, as "size:hash". std::hash promises equal values only within one run of the
// program, so compare these prints inside a test run and do not store them.
std::string print(const std::string& bytes) {
  return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
}

// Puts a carriage return before each line feed, "a\nb" becoming "a\r\nb". The input must have bare
// line feeds, since an existing "\r\n" would get a second "\r".
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The whole chain of movies from `first`, each one's fingerprint.
std::string walkChain(const fs::path& flash, const std::string& page, const std::string& first,
                      std::vector<std::string>& faults) {
  // This local hides the function of the same name, which is why the call below is qualified with
  // the namespace.
  std::string print;
  std::set<std::string> seen;
  for (std::string movie = first; !movie.empty();) {
    // insert reports false for a name already visited. Without this stop, a chain A, B, A would be
    // followed forever.
    if (!seen.insert(movie).second) {
      faults.push_back(page + ": the chain comes back to " + movie);
      break;
    }
    const fs::path file = flash / movie;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) == 0) {
      faults.push_back(page + ": leads to " + movie + ", which is not there");
      break;
    }
    const std::string bytes = textOf(file);
    print += movie + "=" + buildertest::print(bytes) + ";";
    // Only the first name in a movie is followed; a movie that names none ends the chain normally.
    const auto next = moviesNamedIn(bytes);
    movie = next.empty() ? std::string() : next.front();
  }
  return print;
}

}  // namespace

std::string PublicationReading::faultText() const {
  std::string text;
  for (const auto& f : faults) text += f + "\n";
  return text;
}

std::vector<std::string> moviesNamedIn(const std::string& bytes) {
  // Movie names are 20 letters and digits and ".swf" (the last movie leads to "./").
  static const std::regex name("[A-Za-z0-9]{20}\\.swf");
  std::vector<std::string> names;
  for (std::sregex_iterator it(bytes.begin(), bytes.end(), name), end; it != end; ++it) names.push_back(it->str());
  return names;
}

PublicationReading readPublication(const fs::path& publishFolder, bool web) {
  PublicationReading r;
  auto& faults = r.faults;
  // Passed to the filesystem calls so that a missing path gives false instead of throwing.
  std::error_code ec;

  const fs::path flash = publishFolder / "flash";
  for (const std::string page : {"mob.html", "pc.html"}) {
    if (!fs::is_regular_file(flash / page, ec)) {
      faults.push_back("flash/" + page + " is not there");
      continue;
    }
    const std::string text = textOf(flash / page);
    const auto first = moviesNamedIn(text);
    // The page is rebuilt from the movie name found in it and compared as a whole, so a change
    // anywhere else in the page is noticed too. Without a name `expected` is empty, and the count
    // check below reports the page.
    const std::string expected = first.empty() ? std::string()
                                 : page == "mob.html" ? crlf(builder::mobilePageText(first.front()))
                                                      : crlf(builder::pcPageText(first.front()));
    if (first.size() != 1 || text != expected) {
      faults.push_back("flash/" + page + " is no launcher page: " + text);
      continue;
    }
    // A chain that breaks off still adds the part that was walked, beside its fault.
    r.flash += page + ">" + walkChain(flash, "flash/" + page, first.front(), faults) + "|";
  }

  const fs::path docomo = publishFolder / "docomo";
  if (textOf(docomo / "docomo.html") != crlf(builder::docomoPageText())) faults.push_back("docomo/docomo.html is not whole");
  // The chunks as a phone reads them: unscrambled, joined by the header's count.
  testsupport::TempDir plain("chunks");
  std::vector<std::string> chunkNames;
  // Numbering starts at 0 and the first gap ends the loop: with chunks 0, 1 and 3, chunk 3 is not
  // read.
  for (int k = 0; fs::is_regular_file(docomo / builder::chunkFileName(k), ec); ++k) {
    auto bytes = testsupport::readBytes(docomo / builder::chunkFileName(k));
    chunkNames.push_back(builder::chunkFileName(k));
    // Applying the scrambling to published bytes gives the plain ones back.
    builder::scrambleBytes(bytes);
    testsupport::writeBytes(plain / builder::chunkFileName(k), bytes);
  }
  std::vector<std::uint8_t> merged;
  std::string error;
  // Declared outside the branches because the web checks below use its frames and chunk count. If
  // joining fails it stays as constructed, and the frame check may then add a fault of its own.
  packer::PackedComic comic;
  if (!packer::joinChunks(plain.path(), &merged, &error)) {
    faults.push_back("docomo: " + error);
  } else if (!packer::parseMerged(merged, &comic, &error)) {
    faults.push_back("docomo: the chunks do not parse: " + error);
  } else {
    r.data += "chunks=" + print(std::string(merged.begin(), merged.end())) + ";";
  }

  if (web) {
    const fs::path json = publishFolder / "web" / "comic.json";
    const std::string text = textOf(json);
    std::smatch m;
    static const std::regex frames("\"frames\": *([0-9]+)");
    static const std::regex chunks("\"chunks\": *\\[([^\\]]*)\\]");
    if (text.empty()) {
      faults.push_back("web/comic.json is not there");
    } else if (!std::regex_search(text, m, frames)) {
      faults.push_back("web/comic.json has no frame count");
    } else if (std::stoul(m[1]) != comic.frames.size()) {
      faults.push_back("web/comic.json counts " + m[1].str() + " frames, the chunks hold " +
                       std::to_string(comic.frames.size()));
    }
    if (std::regex_search(text, m, chunks)) {
      static const std::regex quoted("\"([^\"]*)\"");
      // A copy, because the iterator below needs a string that outlives it.
      const std::string list = m[1];
      std::size_t listed = 0;
      for (std::sregex_iterator it(list.begin(), list.end(), quoted), end; it != end; ++it, ++listed) {
        if (!fs::is_regular_file(docomo / (*it)[1].str(), ec)) faults.push_back("web/comic.json names " + (*it)[1].str() + ", which is not there");
      }
      // The list may be as long as the header's count or one shorter: for a count of 5, lists of 5
      // and 4 pass, 3 and 6 do not. With no frames parsed the count means nothing and the check is
      // skipped.
      if (!comic.frames.empty() && listed != static_cast<std::size_t>(comic.chunkCount) &&
          listed + 1 != static_cast<std::size_t>(comic.chunkCount)) {
        faults.push_back("web/comic.json lists " + std::to_string(listed) + " chunks, the header counts " +
                         std::to_string(comic.chunkCount));
      }
    } else if (!text.empty()) {
      faults.push_back("web/comic.json lists no chunks");
    }
    // Every picture it names.
    static const std::regex src("\"src\": *\"([^\"]+)\"");
    std::string pictures;
    for (std::sregex_iterator it(text.begin(), text.end(), src), end; it != end; ++it) {
      const fs::path picture = publishFolder / "web" / (*it)[1].str();
      if (!fs::is_regular_file(picture, ec) || fs::file_size(picture, ec) == 0) {
        faults.push_back("web/comic.json names " + (*it)[1].str() + ", which is not there");
      } else {
        pictures += (*it)[1].str() + ";";
      }
    }
    // The title is the publish folder's name, the id the folder's own, and
    // the version follows both: the same comic reads the same anywhere.
    static const std::regex title("\"title\": *\"([^\"\\\\]|\\\\.)*\"");
    static const std::regex id("\"id\": *\"[0-9a-f]*\"");
    static const std::regex version("\"version\": *\"[0-9a-f]*\"");
    // Cutting these three fields lets the same comic published into two differently named folders
    // compare equal.
    r.data += "comic.json=" +
              std::regex_replace(std::regex_replace(std::regex_replace(text, title, ""), id, ""), version, "") +
              "pictures=" + pictures;
  }
  return r;
}

}  // namespace buildertest
