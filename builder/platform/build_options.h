#pragma once
// The options of a build as the front end holds them. A build asks for them
// while it runs, at fixed moments: the grey-scale mark and the web edition's
// settings once per build, the colour count and the size for every frame,
// since the window lets the user change them meanwhile.

#include <string>

namespace builder {

class BuildOptions {
 public:
  virtual ~BuildOptions() = default;

  virtual int colorCount() = 0;  // 4, 6, ... 256
  virtual int targetSize() = 0;  // 190 ... 240
  // 1 when grey-scale is checked, 0 when not, -1 when the state cannot be
  // read (the implementation shows "失敗" itself then).
  virtual int isGrayOn() = 0;

  // Whether a publication also writes the web reader ("Webリーダーも出力").
  // Off unless the front end offers the choice.
  virtual bool isWebReaderOn() { return false; }
  // The web edition's title (empty: the publish folder's name) and reading
  // direction ("rtl", "ltr" or "vertical"), asked once per publication.
  virtual std::string webTitle() { return {}; }
  virtual std::string webDirection() { return "rtl"; }
};

}  // namespace builder
