#pragma once
// The options of a build as the front end holds them. A build asks for them
// while it runs, at fixed moments: the grey-scale mark and the web edition's
// settings once per build, the colour count and the size for every frame,
// since the window lets the user change them meanwhile.

#include <string>
#include <utility>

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
  // The address the publish folder is served at (an absolute http or https
  // URL), for the tags a link shared on a social network shows; empty:
  // none known.
  virtual std::string webUrl() { return {}; }
  // The author's file of corrections to the panels the publish finds (see
  // builder/publish/panel_corrections.h); empty: none.
  virtual std::string webPanels() { return {}; }
};

// Options settled before the build starts (a command line's), the same
// answer every time they are asked.
class FixedOptions final : public BuildOptions {
 public:
  FixedOptions(int colors, int size, bool gray, bool webReader, std::string title, std::string direction,
               std::string url = {}, std::string panels = {})
      : colors_(colors),
        size_(size),
        gray_(gray),
        webReader_(webReader),
        title_(std::move(title)),
        direction_(std::move(direction)),
        url_(std::move(url)),
        panels_(std::move(panels)) {}

  int colorCount() override { return colors_; }
  int targetSize() override { return size_; }
  int isGrayOn() override { return gray_ ? 1 : 0; }
  bool isWebReaderOn() override { return webReader_; }
  std::string webTitle() override { return title_; }
  std::string webDirection() override { return direction_; }
  std::string webUrl() override { return url_; }
  std::string webPanels() override { return panels_; }

 private:
  int colors_;
  int size_;
  bool gray_;
  bool webReader_;
  std::string title_;
  std::string direction_;
  std::string url_;
  std::string panels_;
};

}  // namespace builder
