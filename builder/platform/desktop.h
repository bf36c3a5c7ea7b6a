#pragma once
// The desktop as a build sees it: the message box, the folder picker, the
// browser, the progress line and the frame list's selection. Nothing else
// of the front end reaches the build; the Qt window, the terminal front end
// and the tests each supply their own.

#include <filesystem>
#include <optional>
#include <string>

namespace builder {

inline constexpr const char* kMessageCaption = "BRIXOLA Message Box";

class Desktop {
 public:
  virtual ~Desktop() = default;

  // A modal message box captioned kMessageCaption with one OK button and no
  // icon; returns when the user has closed it.
  virtual void showMessage(const std::string& text) = 0;

  // The folder picker (directories only, with an editable path), titled
  // `title`, with `preselected` selected when it exists. nullopt when the
  // user cancelled; otherwise the chosen folder's path (empty when the choice
  // has no file-system path).
  virtual std::optional<std::string> pickFolder(const std::string& title,
                                                const std::string& preselected) = 0;

  // Hands a page to the default browser and returns at once.
  virtual void openPage(const std::filesystem::path& page) = 0;

  virtual void setProgressText(const std::string& text) = 0;  // replaces the progress line
  virtual void selectFrame(int index) = 0;                     // frame list selection
};

}  // namespace builder
