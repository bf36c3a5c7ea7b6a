#pragma once
// The desktop as Preview needs it in a browser of today: every call goes to
// the front end's own desktop, except "open page", which hands the browser
// the preview server's address of a work-folder page instead of the file.
// When the server or the emulator is missing it falls back to the file, as
// before, and tells the author once why the movie may not play.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "builder/platform/platform.h"
#include "builder/preview/preview_server.h"

namespace builder::preview {

// The messages shown when Preview cannot play in the browser; each at most
// once per run of the program. %s is filled as told.
// Filled with the folder searched for the emulator.
extern const char* const kRuffleMissingMessage;
// Filled with the reason the server did not start.
extern const char* const kServerMissingMessage;
// Filled with the address to open by hand; shown whenever no browser starts.
extern const char* const kBrowserMissingMessage;

class PreviewPlatform final : public builder::Desktop {
 public:
  using UrlOpener = std::function<int(const std::string& url)>;

  // `inner` is the front end's platform: its desktop does all but opening a
  // served page. `openUrl` hands an address to the browser (0 or -1);
  // without it, the commands of $BROWSER or else xdg-open. Nothing is served until serve() is called.
  explicit PreviewPlatform(builder::Platform& inner, UrlOpener openUrl = {});

  // Starts serving `workFolder` (where the build leaves its pages) with the
  // emulator found beside the program, or in `ruffleFolder` when given (an
  // empty path there means: not installed). A success when pages will be
  // served; a failure, saying why, when Preview will open the files instead.
  Status serve(const std::filesystem::path& workFolder);
  Status serve(const std::filesystem::path& workFolder, const std::filesystem::path& ruffleFolder);

  // True when pages are played through the server.
  bool serving() const { return server_.running() && !ruffleMissing_; }
  const PreviewServer& server() const { return server_; }
  // The address the latest served page went out as; empty when none did.
  const std::string& lastUrl() const { return lastUrl_; }

  // The address of a page of the work folder (relative to it or absolute),
  // or nullopt when the page is not served.
  std::optional<std::string> urlForPage(const std::filesystem::path& page) const;

  void openPage(const std::filesystem::path& page) override;

  void showMessage(const std::string& text) override { inner_.showMessage(text); }
  std::optional<std::string> pickFolder(const std::string& title,
                                        const std::string& preselected) override {
    return inner_.pickFolder(title, preselected);
  }
  void setProgressText(const std::string& text) override { inner_.setProgressText(text); }
  void selectFrame(int index) override { inner_.selectFrame(index); }

 private:
  builder::Platform& inner_;
  UrlOpener openUrl_;
  PreviewServer server_;
  std::filesystem::path workFolder_;
  std::filesystem::path searchedRuffle_;
  bool ruffleMissing_ = false;
  bool told_ = false;
  std::string lastUrl_;
};

}  // namespace builder::preview
