#pragma once
// What the main window does with each message and command, apart from
// drawing it: the frame list, the options, the checks of Preview and Publish
// and the hand-off to the build. The Qt window forwards its events here.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "builder/app/frame_list.h"
#include "builder/app/option_marks.h"
#include "builder/build/options.h"

namespace builder::app {

// What the window needs from the rest of the builder.
struct DialogServices {
  MessageSink showMessage;
  // The builder's check before Preview and Publish (it deletes the previous
  // build's movies first): 0 when the entries may be built, -1 after its
  // message.
  std::function<int(const std::vector<std::string>& paths)> checkFrames;
  // Runs the build on copies of the frame paths; publish is 1 for Publish,
  // 0 for Preview. Its result is not looked at.
  std::function<int(const std::vector<std::string>& paths, int publish)> buildComic;
  // Opens the last publication in the browser (ファイル → 公開したコミックをブラウザで確認).
  std::function<void()> showPublication;
};

// Fills paths with copies of the list's entries and gives 0; -1 after
// "メモリエラー" when there is no memory for them.
int collectFramePaths(const FrameListBox& list, const DialogServices& services,
                      std::vector<std::string>& paths);

class MainDialog {
 public:
  MainDialog(FrameListBox& list, MenuMarks& marks, DialogServices services);

  // The window is made before the services that need it.
  void setServices(DialogServices services) { services_ = std::move(services); }
  // Shows `text` through the services' message sink.
  void say(const std::string& text) const;

  // The initialisation: marks for the start options and the drop hint.
  // `webReader` and `direction` are the remembered choices of the web
  // edition (on and right to left at the first start).
  void init(bool webReader = true, const std::string& direction = std::string(kWebDirections[0]));
  // Files and folders dropped from the file manager, in its order.
  void drop(const std::vector<std::string>& paths);
  // Handles one command of a button, a menu item or a key. Gives true when
  // the command ends the dialog (Exit and Escape); the dialog's result is 1.
  bool command(int id);

  int colorCount() const { return colorCount_; }
  int targetSize() const { return targetSize_; }
  // 1 or 0 by the mark of the grey-scale item; -1 after "失敗".
  int grayOn() const;
  // True when "Webリーダーも出力" is checked.
  bool webReaderOn() const;
  // The web edition's reading direction, one of kWebDirections.
  const std::string& webDirection() const { return webDirection_; }
  bool hintShown() const { return hintShown_; }

 private:
  void build(int publish);

  FrameListBox& list_;
  MenuMarks& marks_;
  DialogServices services_;
  bool hintShown_ = true;
  int colorCount_;
  int targetSize_;
  std::string webDirection_;
};

}  // namespace builder::app
