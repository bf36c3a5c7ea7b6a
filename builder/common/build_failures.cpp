#include "builder/common/build_failures.h"

#include "builder/common/text.h"
#include "fileio/atomic_file.h"

namespace builder {
namespace {

std::string trimmed(const std::string& line) {
  std::size_t end = line.size();
  while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == ' ')) --end;
  return line.substr(0, end);
}

}  // namespace

std::string firstLineOf(const std::string& output) {
  std::size_t from = 0;
  while (from < output.size()) {
    std::size_t to = output.find('\n', from);
    if (to == std::string::npos) to = output.size();
    std::string line = trimmed(output.substr(from, to - from));
    if (!line.empty()) return line;
    from = to + 1;
  }
  return {};
}

std::string lastLineOf(const std::string& output) {
  std::string last;
  std::size_t from = 0;
  while (from < output.size()) {
    std::size_t to = output.find('\n', from);
    if (to == std::string::npos) to = output.size();
    std::string line = trimmed(output.substr(from, to - from));
    if (!line.empty()) last = line;
    from = to + 1;
  }
  return last;
}

std::string stagingFailure(const std::string& userFile, const std::filesystem::path& staged, const CopyError& why) {
  if (why.source) return format("%s を読めませんでした: %s", userFile.c_str(), fileio::reason(why.error).c_str());
  return format("%s を作業フォルダに写せませんでした: %s: %s", userFile.c_str(), staged.string().c_str(),
                fileio::reason(why.error).c_str());
}

std::string unreadableFrame(const std::string& userFile) {
  return format("以下のファイルはPNG画像として読めませんでした。\n%s", userFile.c_str());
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
