// make_sample_frames FOLDER [COUNT] [WIDTHxHEIGHT]...
// Draws comic-like frames (panels, figures, speech balloons, shading) as
// true-colour PNG files "frame-001.png"... in FOLDER. Without sizes it cycles
// through the shapes a comic has: square-ish scans, wide and tall strips.
// The drawing is deterministic, so tests and benchmarks get the same frames.
#include <gd.h>
#include <gdfontl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Size {
  int w, h;
};

unsigned next(unsigned& state) {
  state = state * 1103515245u + 12345u;
  return (state >> 16) & 0x7fff;
}

void drawFrame(gdImagePtr im, int index) {
  const int w = gdImageSX(im), h = gdImageSY(im);
  unsigned seed = 7u + static_cast<unsigned>(index) * 7919u;
  // Paper with a soft vertical shade, so palettes have work to do.
  for (int y = 0; y < h; ++y) {
    int shade = 235 + (y * 20) / (h > 1 ? h : 1);
    gdImageLine(im, 0, y, w - 1, y, gdTrueColor(shade, shade, shade - 8));
  }
  int border = gdTrueColor(20, 20, 20);
  gdImageSetThickness(im, 3);
  gdImageRectangle(im, 4, 4, w - 5, h - 5, border);
  gdImageSetThickness(im, 1);
  // A few figures: filled ellipses and rectangles in the frame's own hues.
  int hue = (index * 53) % 200;
  for (int i = 0; i < 6; ++i) {
    int cx = 10 + static_cast<int>(next(seed) % static_cast<unsigned>(w > 20 ? w - 20 : 1));
    int cy = 10 + static_cast<int>(next(seed) % static_cast<unsigned>(h > 20 ? h - 20 : 1));
    int r = 10 + static_cast<int>(next(seed) % static_cast<unsigned>(w / 4 + 10));
    int colour = gdTrueColor(40 + (hue + i * 30) % 200, 60 + (hue * 3 + i * 20) % 180,
                             80 + (hue * 7 + i * 40) % 170);
    if (i % 2) {
      gdImageFilledEllipse(im, cx, cy, r, r * 3 / 2, colour);
    } else {
      gdImageFilledRectangle(im, cx - r / 2, cy - r / 3, cx + r / 2, cy + r / 3, colour);
    }
    gdImageEllipse(im, cx, cy, r, r * 3 / 2, border);
  }
  // A speech balloon with the frame number.
  int bw = w / 3 > 60 ? w / 3 : 60, bh = 40;
  gdImageFilledEllipse(im, w / 2, 30 + bh / 2, bw, bh, gdTrueColor(255, 255, 255));
  gdImageEllipse(im, w / 2, 30 + bh / 2, bw, bh, border);
  std::string label = "No." + std::to_string(index + 1);
  gdImageString(im, gdFontGetLarge(), w / 2 - static_cast<int>(label.size()) * 4, 30 + bh / 2 - 8,
                reinterpret_cast<unsigned char*>(label.data()), border);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_sample_frames FOLDER [COUNT] [WxH]...\n");
    return 2;
  }
  std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  int count = argc > 2 ? std::atoi(argv[2]) : 8;
  std::vector<Size> sizes;
  for (int i = 3; i < argc; ++i) {
    Size s{};
    if (std::sscanf(argv[i], "%dx%d", &s.w, &s.h) == 2 && s.w > 0 && s.h > 0) sizes.push_back(s);
  }
  if (sizes.empty()) sizes = {{1200, 1700}, {1600, 1200}, {1200, 1200}, {2400, 900},
                              {800, 2600}, {1200, 1700}, {900, 1000}, {1300, 1700}};
  for (int i = 0; i < count; ++i) {
    Size s = sizes[static_cast<size_t>(i) % sizes.size()];
    gdImagePtr im = gdImageCreateTrueColor(s.w, s.h);
    if (!im) return 1;
    drawFrame(im, i);
    char name[32];
    std::snprintf(name, sizeof name, "frame-%03d.png", i + 1);
    FILE* f = std::fopen((folder / name).c_str(), "wb");
    if (!f) {
      gdImageDestroy(im);
      std::fprintf(stderr, "can not create %s\n", (folder / name).c_str());
      return 1;
    }
    gdImagePngEx(im, f, 1);
    std::fclose(f);
    gdImageDestroy(im);
  }
  return 0;
}
