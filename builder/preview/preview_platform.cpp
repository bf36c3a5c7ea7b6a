/*
 * Opens pages in the browser through the local server when it runs and the emulator was found, and
 * as plain files otherwise. serve() records the folders and whether the emulator is missing;
 * openPage() later reads that state to choose the way and the message.
 */
#include "builder/preview/preview_platform.h"

#include <cstdio>
#include <system_error>

#include "builder/platform/posix_process.h"
#include "builder/preview/ruffle_files.h"

namespace builder::preview {

// Each of these texts is a printf format that fill() gives one string, so it must hold exactly one
// %s and double any other percent sign.
const char* const kRuffleMissingMessage =
    "ブラウザでムービーを再生するための Ruffle が見つかりません。\n"
    "今のブラウザには Flash Player がないため、プレビューのムービーは再生されないかもしれません。\n"
    "README のセットアップ (scripts/setup.sh) で Ruffle を入れてからビルドし直すか、"
    "cmake --install で次のフォルダに置いてください。\n%s";
const char* const kServerMissingMessage =
    "プレビュー用のサーバーを起動できませんでした (%s)。\n"
    "ページをファイルとして開きますが、今のブラウザはファイルから開いたページで"
    "ムービーを再生しないため、表示されないかもしれません。";
const char* const kBrowserMissingMessage =
    "ブラウザを起動できませんでした。次のアドレスをブラウザで開いてください。\n%s";

namespace {

// $BROWSER's commands, else xdg-open, as the front ends hand over a file.
int openInBrowser(const std::string& url) { return builder::posix::openInBrowser(url); }

std::string fill(const char* format, const std::string& value) {
  // The first pass only measures; the buffer gets one byte more for the terminating NUL, which the
  // resize removes again.
  const int length = std::snprintf(nullptr, 0, format, value.c_str());
  if (length < 0) return format;
  std::string text(std::size_t(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, value.c_str());
  text.resize(std::size_t(length));
  return text;
}

std::filesystem::path canonicalOrSelf(const std::filesystem::path& path) {
  std::error_code ec;
  // Resolves links in the part that exists and keeps the rest. Folder and page both pass through
  // here, so that a page reached through a link still compares as inside the folder.
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : canonical;
}

}  // namespace

PreviewPlatform::PreviewPlatform(builder::Platform& inner, UrlOpener openUrl)
    : inner_(inner), openUrl_(openUrl ? std::move(openUrl) : UrlOpener(openInBrowser)) {}

Status PreviewPlatform::serve(const std::filesystem::path& workFolder) {
  const std::filesystem::path program = inner_.programFolder();
  const std::filesystem::path found = findRuffleFolder(program);
  return serve(workFolder, found);
}

Status PreviewPlatform::serve(const std::filesystem::path& workFolder,
                           const std::filesystem::path& ruffleFolder) {
  // Stopped before the folders change, so a failure below leaves no server running for the earlier
  // folder.
  server_.stop();
  // The work folder may not exist yet; it is served as soon as it does.
  workFolder_ = canonicalOrSelf(workFolder);
  searchedRuffle_ = ruffleFolder.empty() ? inner_.programFolder() / "ruffle" : ruffleFolder;
  ruffleMissing_ = ruffleFolder.empty();
  if (ruffleMissing_) return Status::failure(fill(kRuffleMissingMessage, searchedRuffle_.string()));
  return server_.start(ServedFolders{workFolder_, canonicalOrSelf(ruffleFolder)});
}

std::optional<std::string> PreviewPlatform::urlForPage(const std::filesystem::path& page) const {
  if (!serving()) return std::nullopt;
  const std::filesystem::path full =
      canonicalOrSelf(page.is_absolute() ? page : workFolder_ / page);
  const std::filesystem::path relative = full.lexically_relative(workFolder_);
  // With the folder /w, /w/a/b.html gives "a/b.html" and is served; /x/b.html gives "../x/b.html"
  // and /w itself gives ".", and both are turned away.
  if (relative.empty() || *relative.begin() == ".." || relative == ".") return std::nullopt;
  return server_.urlFor(relative.generic_string());
}

void PreviewPlatform::openPage(const std::filesystem::path& page) {
  if (const auto url = urlForPage(page)) {
    lastUrl_ = *url;
    if (openUrl_(*url) != 0) inner_.showMessage(fill(kBrowserMissingMessage, *url));
    return;
  }
  inner_.openPage(page);
  // One flag covers both messages below, so only the first reason is ever told. A page outside the
  // work folder opens as a file with no message while the server runs.
  if (told_) return;
  if (ruffleMissing_) {
    told_ = true;
    inner_.showMessage(fill(kRuffleMissingMessage, searchedRuffle_.string()));
  } else if (!server_.running()) {
    told_ = true;
    inner_.showMessage(fill(kServerMissingMessage,
                            server_.error().empty() ? "not started" : server_.error()));
  }
}

}  // namespace builder::preview
