// make_sample_frames FOLDER [COUNT] [WIDTHxHEIGHT]... [--manga]
// Draws comic-like frames (panels, figures, speech balloons, shading) as
// true-colour PNG files "frame-001.png"... in FOLDER. Without sizes it cycles
// through the shapes a comic has: square-ish scans, wide and tall strips.
// With --manga the frames look like scanned black-and-white manga pages
// instead: paper with a scanner's faint grain, ruled panels, ink figures and
// hatching, flat grey tones, dot screentone and lettered balloons.
// The drawing is deterministic, so tests and benchmarks get the same frames.
#include <gd.h>
#include <gdfontl.h>

#include <algorithm>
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

int randomIn(unsigned& seed, int low, int high) {
  return high > low ? low + static_cast<int>(next(seed) % static_cast<unsigned>(high - low)) : low;
}

// Dots on a grid, as a screentone sheet cut to a rectangle.
void screentone(gdImagePtr im, int x0, int y0, int x1, int y1, int pitch, int radius, int ink) {
  for (int y = y0 + pitch / 2; y < y1; y += pitch) {
    int shift = ((y - y0) / pitch) % 2 ? pitch / 2 : 0;
    for (int x = x0 + shift; x < x1; x += pitch) gdImageFilledEllipse(im, x, y, radius * 2, radius * 2, ink);
  }
}

void mangaPanel(gdImagePtr im, int x0, int y0, int x1, int y1, unsigned& seed) {
  const int ink = gdTrueColor(16, 16, 18);
  const int pw = x1 - x0, ph = y1 - y0;
  gdImageSetClip(im, x0, y0, x1, y1);
  // A flat tone or a screentone behind part of the panel.
  switch (next(seed) % 3) {
    case 0:
      gdImageFilledRectangle(im, x0, y0, x1, y0 + ph / 3, gdTrueColor(196, 196, 196));
      break;
    case 1:
      screentone(im, x0, y0 + ph / 2, x1, y1, 7 + static_cast<int>(next(seed) % 4), 1 + static_cast<int>(next(seed) % 2), ink);
      break;
    default:
      // Speed lines from one side.
      for (int i = 0; i < 40; ++i) {
        int y = randomIn(seed, y0, y1);
        gdImageLine(im, x0, y, x0 + randomIn(seed, pw / 4, pw / 2), y + randomIn(seed, -3, 3), ink);
      }
  }
  // Figures: heads and bodies drawn in ink, some filled with a grey tone.
  int figures = 1 + static_cast<int>(next(seed) % 3);
  for (int f = 0; f < figures; ++f) {
    int cx = randomIn(seed, x0 + pw / 5, x1 - pw / 5);
    int cy = randomIn(seed, y0 + ph / 3, y1 - ph / 5);
    int r = std::max(12, std::min(pw, ph) / randomIn(seed, 5, 9));
    gdImageSetThickness(im, 3);
    gdImageFilledEllipse(im, cx, cy + r * 2, r * 2, r * 3, gdTrueColor(255, 255, 255));
    gdImageEllipse(im, cx, cy + r * 2, r * 2, r * 3, ink);
    if (next(seed) % 2) gdImageFilledEllipse(im, cx, cy + r * 2, r * 2 - 6, r * 3 - 6, gdTrueColor(140, 140, 140));
    gdImageFilledEllipse(im, cx, cy, r * 2, r * 2, gdTrueColor(255, 255, 255));
    gdImageEllipse(im, cx, cy, r * 2, r * 2, ink);
    // Hair as a black mass, eyes, hatching on the body.
    gdImageFilledArc(im, cx, cy - r / 4, r * 2, r * 3 / 2, 180, 360, ink, gdArc);
    gdImageFilledEllipse(im, cx - r / 3, cy + r / 6, r / 5, r / 3, ink);
    gdImageFilledEllipse(im, cx + r / 3, cy + r / 6, r / 5, r / 3, ink);
    gdImageSetThickness(im, 1);
    for (int k = 0; k < r; k += 5) gdImageLine(im, cx - r + k, cy + r * 2 + k / 2, cx - r / 2 + k, cy + r * 3, ink);
  }
  // A balloon with a few lines of lettering.
  int bw = std::max(60, pw / 3), bh = std::max(50, ph / 5);
  int bx = randomIn(seed, x0 + bw / 2 + 4, std::max(x0 + bw / 2 + 5, x1 - bw / 2 - 4));
  int by = y0 + bh / 2 + 8;
  gdImageFilledEllipse(im, bx, by, bw, bh, gdTrueColor(255, 255, 255));
  gdImageSetThickness(im, 2);
  gdImageEllipse(im, bx, by, bw, bh, ink);
  gdImageSetThickness(im, 1);
  gdFontPtr font = gdFontGetLarge();
  for (int line = 0; line < 3; ++line) {
    std::string text;
    int letters = randomIn(seed, 4, std::max(5, bw / 14));
    for (int k = 0; k < letters; ++k) text += static_cast<char>('A' + next(seed) % 26);
    gdImageString(im, font, bx - static_cast<int>(text.size()) * font->w / 2, by - bh / 4 + line * (font->h + 2) - font->h / 2,
                  reinterpret_cast<unsigned char*>(text.data()), ink);
  }
  gdImageSetClip(im, 0, 0, gdImageSX(im) - 1, gdImageSY(im) - 1);
  // The panel's ruled border.
  gdImageSetThickness(im, 4);
  gdImageRectangle(im, x0, y0, x1, y1, ink);
  gdImageSetThickness(im, 1);
}

void drawMangaPage(gdImagePtr im, int index) {
  const int w = gdImageSX(im), h = gdImageSY(im);
  unsigned seed = 11u + static_cast<unsigned>(index) * 104729u;
  gdImageFilledRectangle(im, 0, 0, w - 1, h - 1, gdTrueColor(250, 249, 246));
  // Panels: rows of one or two, separated by white gutters.
  const int margin = w / 14, gutter = w / 50 + 4;
  int rows = h > w ? 3 : 2;
  int y = margin;
  for (int row = 0; row < rows; ++row) {
    int rowHeight = (h - 2 * margin - (rows - 1) * gutter) / rows;
    int columns = 1 + static_cast<int>(next(seed) % 2);
    int split = columns == 2 ? randomIn(seed, w * 2 / 5, w * 3 / 5) : w - margin;
    mangaPanel(im, margin, y, (columns == 2 ? split : w - margin) - (columns == 2 ? gutter / 2 : 0), y + rowHeight, seed);
    if (columns == 2) mangaPanel(im, split + gutter / 2, y, w - margin, y + rowHeight, seed);
    y += rowHeight + gutter;
  }
  // The scanner's faint grain on the paper, never on the ink.
  for (int py = 0; py < h; ++py) {
    for (int px = 0; px < w; ++px) {
      int c = gdImageTrueColorPixel(im, px, py);
      if (gdTrueColorGetRed(c) < 200) continue;
      int grain = static_cast<int>(next(seed) % 7) - 3;
      int v = std::clamp(gdTrueColorGetRed(c) + grain, 0, 255);
      gdImageTrueColorPixel(im, px, py) = gdTrueColor(v, v, std::max(0, v - 2));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_sample_frames FOLDER [COUNT] [WxH]... [--manga]\n");
    return 2;
  }
  std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  int count = argc > 2 ? std::atoi(argv[2]) : 8;
  std::vector<Size> sizes;
  bool manga = false;
  for (int i = 3; i < argc; ++i) {
    if (std::string(argv[i]) == "--manga") {
      manga = true;
      continue;
    }
    Size s{};
    if (std::sscanf(argv[i], "%dx%d", &s.w, &s.h) == 2 && s.w > 0 && s.h > 0) sizes.push_back(s);
  }
  if (sizes.empty()) sizes = {{1200, 1700}, {1600, 1200}, {1200, 1200}, {2400, 900},
                              {800, 2600}, {1200, 1700}, {900, 1000}, {1300, 1700}};
  for (int i = 0; i < count; ++i) {
    Size s = sizes[static_cast<size_t>(i) % sizes.size()];
    gdImagePtr im = gdImageCreateTrueColor(s.w, s.h);
    if (!im) return 1;
    if (manga) {
      drawMangaPage(im, i);
    } else {
      drawFrame(im, i);
    }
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
