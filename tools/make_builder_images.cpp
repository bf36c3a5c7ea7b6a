// make_builder_images DIR: draws the three images that the comic builder
// writes for the segment builder — loading.png (240 x 48, 16-colour palette)
// and the buttons next_btn.png and prev_btn.png (48 x 13, 4-bit palette).
// Deterministic: the same libgd gives the same files, which are committed
// under builder/resources/.
#include <gd.h>
#include <gdfontg.h>
#include <gdfontt.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Image {
  gdImagePtr im;
  explicit Image(gdImagePtr p) : im(p) {}
  ~Image() { gdImageDestroy(im); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
};

bool save(gdImagePtr im, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  gdImagePngEx(im, f, 9);
  return std::fclose(f) == 0;
}

// Text in a bitmap font as a mask, so it can be scaled and outlined.
std::vector<std::vector<bool>> textMask(gdFontPtr font, const std::string& text) {
  int w = font->w * static_cast<int>(text.size());
  int h = font->h;
  Image scratch(gdImageCreate(w, h));
  int black = gdImageColorAllocate(scratch.im, 0, 0, 0);
  int white = gdImageColorAllocate(scratch.im, 255, 255, 255);
  gdImageFilledRectangle(scratch.im, 0, 0, w - 1, h - 1, black);
  gdImageString(scratch.im, font, 0, 0, reinterpret_cast<unsigned char*>(const_cast<char*>(text.c_str())), white);
  std::vector<std::vector<bool>> mask(h, std::vector<bool>(w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) mask[y][x] = gdImageGetPixel(scratch.im, x, y) == white;
  return mask;
}

// Draws `mask` scaled to outW x outH at (left, top): an outline of `edge`
// one pixel round every letter, then the letters in `fill`.
void drawOutlined(gdImagePtr im, const std::vector<std::vector<bool>>& mask, int left, int top, int outW, int outH,
                  int fill, int edge) {
  int h = static_cast<int>(mask.size());
  int w = static_cast<int>(mask[0].size());
  auto on = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= outW || y >= outH) return false;
    return static_cast<bool>(mask[y * h / outH][x * w / outW]);
  };
  for (int y = -1; y <= outH; ++y)
    for (int x = -1; x <= outW; ++x) {
      if (on(x, y)) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = on(x + dx, y + dy);
      if (near) gdImageSetPixel(im, left + x, top + y, edge);
    }
  for (int y = 0; y < outH; ++y)
    for (int x = 0; x < outW; ++x)
      if (on(x, y)) gdImageSetPixel(im, left + x, top + y, fill);
}

bool makeLoading(const std::string& path) {
  Image img(gdImageCreate(240, 48));
  gdImagePtr im = img.im;
  // Twelve greys for the stone, then black, white and two dark greys: 16.
  int stone[12];
  for (int i = 0; i < 12; ++i) stone[i] = gdImageColorAllocate(im, 70 + i * 9, 70 + i * 9, 74 + i * 9);
  int black = gdImageColorAllocate(im, 0, 0, 0);
  int white = gdImageColorAllocate(im, 255, 255, 255);
  int crack = gdImageColorAllocate(im, 40, 40, 44);
  int shadow = gdImageColorAllocate(im, 56, 56, 60);

  // Stone: blocks of noise, lighter towards each block's top left, with
  // dark joints between them.
  std::uint32_t state = 20070401u;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  };
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 240; ++x) {
      int row = y / 16;
      int bx = (x + (row % 2) * 20) % 40;
      int by = y % 16;
      int base = 9 - (bx + by) / 8;
      int shade = base + next() % 4 - 1;
      if (shade < 0) shade = 0;
      if (shade > 11) shade = 11;
      gdImageSetPixel(im, x, y, stone[shade]);
      if (by == 15 || bx == 39) gdImageSetPixel(im, x, y, crack);
      else if (by == 14 || bx == 38) gdImageSetPixel(im, x, y, shadow);
    }

  auto big = textMask(gdFontGetGiant(), "Now Loading...");
  drawOutlined(im, big, 8, 3, 224, 28, white, black);
  auto small = textMask(gdFontGetTiny(), "please wait a moment");
  int sw = static_cast<int>(small[0].size());
  drawOutlined(im, small, (240 - sw) / 2, 36, sw, 8, white, black);
  return save(im, path);
}

bool makeButton(const std::string& path, bool next) {
  Image img(gdImageCreate(48, 13));
  gdImagePtr im = img.im;
  int dark = gdImageColorAllocate(im, 48, 48, 48);
  int white = gdImageColorAllocate(im, 255, 255, 255);
  int rim = gdImageColorAllocate(im, 96, 96, 96);
  int deep = gdImageColorAllocate(im, 24, 24, 24);
  // A fifth entry keeps the palette at 4 bits, as the segment builder expects.
  gdImageColorAllocate(im, 170, 170, 170);
  gdImageFilledRectangle(im, 0, 0, 47, 12, dark);
  gdImageLine(im, 0, 0, 47, 0, rim);
  gdImageLine(im, 0, 0, 0, 12, rim);
  gdImageLine(im, 0, 12, 47, 12, deep);
  gdImageLine(im, 47, 0, 47, 12, deep);

  const char* word = next ? "NEXT" : "PREV";
  int textX = next ? 9 : 19;
  gdImageString(im, gdFontGetTiny(), textX, 3, reinterpret_cast<unsigned char*>(const_cast<char*>(word)), white);
  // A triangle of five rows, pointing the way the button goes.
  int tipX = next ? 38 : 9;
  int dir = next ? -1 : 1;
  for (int d = 0; d <= 4; ++d) {
    int x = tipX + dir * d;
    gdImageLine(im, x, 6 - d, x, 6 + d, white);
  }
  return save(im, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_builder_images DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  bool ok = makeLoading(dir + "/loading.png") && makeButton(dir + "/next_btn.png", true) &&
            makeButton(dir + "/prev_btn.png", false);
  if (!ok) std::fprintf(stderr, "make_builder_images: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
