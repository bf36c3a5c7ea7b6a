/*
 * Turns what is known of a failure (the user's file, an errno value, a tool's last line) into text
 * for the user. The functions keep no state and do no file access. lastLineOf reduces a tool's
 * output to one line, the form in which normaliserFailure expects nubra's words; that function
 * picks its message by how the line begins, so the prefixes shared with the normaliser decide the
 * result.
 */
#include "builder/common/build_failures.h"

#include <cstdio>
#include <string>

#include "builder/common/text.h"
#include "fileio/atomic_file.h"
#include "imagecommon/image_header.h"
#include "normaliser/refusal_lines.h"

namespace builder {
namespace {

std::string trimmed(const std::string& line) {
  std::size_t end = line.size();
  while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == ' ')) --end;
  return line.substr(0, end);
}

}  // namespace

// Blank lines never replace the line kept so far: "done\r\n \n" gives "done". Indentation at the
// front stays.
std::string lastLineOf(const std::string& output) {
  std::string last;
  std::size_t from = 0;
  while (from < output.size()) {
    std::size_t to = output.find('\n', from);
    if (to == std::string::npos) to = output.size();
    std::string line = trimmed(output.substr(from, to - from));
    if (!line.empty()) last = line;
    // Steps over the line end; when the last line has none, this passes the size and ends the
    // loop.
    from = to + 1;
  }
  return last;
}

std::string stagingFailure(const std::string& userFile, const std::filesystem::path& staged, const CopyError& why) {
  // When reading failed, the user's file alone is named; otherwise the staging path is named too,
  // as the fault lies there.
  if (why.source) return format("%s を読めませんでした: %s", userFile.c_str(), fileio::reason(why.error).c_str());
  return format("%s を作業フォルダに写せませんでした: %s: %s", userFile.c_str(), staged.string().c_str(),
                fileio::reason(why.error).c_str());
}

std::string unreadableFrame(const std::string& userFile) {
  return format("以下のファイルはPNG画像として読めませんでした。\n%s", userFile.c_str());
}

std::string normaliserFailure(const std::string& userFile, const std::string& nubraLine) {
  const std::string said = "\nnubra: " + (nubraLine.empty() ? std::string("no output") : nubraLine);
  const auto startsWith = [&](const char* head) { return nubraLine.rfind(head, 0) == 0; };
  long long width = 0;
  long long height = 0;
  // Both numbers must follow the prefix; a line without them falls through to the general message
  // at the end. This is the one branch that leaves out nubra's own line, whose figures are already
  // in the message.
  if (startsWith(normaliser::kTooManyPixels) &&
      std::sscanf(nubraLine.c_str() + std::char_traits<char>::length(normaliser::kTooManyPixels), "%lld x %lld",
                  &width, &height) == 2) {
    return format("以下のファイルは %lld × %lld ピクセルあり、扱える %lld ピクセルを超えています。\n"
                  "画像を分けるか、小さくしてください。\n%s",
                  width, height, static_cast<long long>(imagecommon::kMaxImagePixels), userFile.c_str());
  }
  if (startsWith(normaliser::kDamagedImage)) {
    return format("以下のファイルは壊れているか、画像の大きさと中身が合わないため、読みませんでした。\n%s",
                  userFile.c_str()) +
           said;
  }
  if (startsWith(normaliser::kCanNotOpenImage)) return unreadableFrame(userFile) + said;
  if (startsWith(normaliser::kCanNotCreate) || startsWith(normaliser::kCanNotWrite)) {
    return format("以下のファイルを縮小しましたが、作業フォルダに書き込めませんでした。\n%s", userFile.c_str()) + said;
  }
  // Any other line, an empty one included, ends here with nubra's words, or "no output", attached.
  return format("以下のファイルを縮小できませんでした。\n%s", userFile.c_str()) + said;
}

std::string frameTooLargeForAMovie(const std::string& userFile, std::int64_t normalisedSize) {
  return format("%s: 縮小後 %lld byte のコマは1つのムービーに入りません。色数を減らすか、サイズを小さくするか、"
                "コマを分けてください。",
                userFile.c_str(), static_cast<long long>(normalisedSize));
}

std::string writeFailure(const std::filesystem::path& file, int error) {
  return file.string() + ": " + fileio::reason(error);
}

}  // namespace builder
