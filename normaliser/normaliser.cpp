#include "normaliser/normaliser.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "fileio/atomic_file.h"
#include "fileio/byte_order.h"
#include "fileio/read_file.h"
#include "imagecommon/image_header.h"
#include "imagecommon/image_io.h"
#include "normaliser/png_rows.h"
#include "normaliser/refusal_lines.h"
#include "normaliser/resample.h"

namespace normaliser {

using imagecommon::GdImage;

int readInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

GdImage resize(gdImagePtr src, int s, std::ostream& out) { return resize(GdPixelRows(src), s, out); }

GdImage resize(const PixelRows& src, int s, std::ostream& out) {
  const int w = src.width();
  const int h = src.height();
  out << "w=" << w << " h=" << h;
  if (w <= 0 || h <= 0) return nullptr;

  // 64-bit products: a size argument like 99999999 must not overflow.
  const long long r = 100LL * w / h;
  long long nw, nh;
  if (w < s || h < s) {
    out << "default\n";
    nw = w;
    nh = h;
  } else if (r >= 77 && r <= 129) {
    out << "no scroll\n";
    if (w > h) {
      nw = s;
      nh = static_cast<long long>(h) * s / w;
    } else {
      nw = static_cast<long long>(w) * s / h;
      nh = s;
    }
  } else {
    out << "scroll\n";
    if (w > h) {
      nw = static_cast<long long>(w) * s / h;
      nh = s;
    } else {
      nw = s;
      nh = static_cast<long long>(h) * s / w;
    }
    out << "dw=" << nw << " dh=" << nh;
  }
  if (nw <= 0 || nh <= 0 || nw > INT_MAX || nh > INT_MAX) return nullptr;

  GdImage fitted(gdImageCreateTrueColor(static_cast<int>(nw), static_cast<int>(nh)));
  if (!fitted) return nullptr;
  resampleInto(fitted.get(), src);
  return fitted;
}

void convGray(gdImagePtr im) {
  const int w = gdImageSX(im);
  const int h = gdImageSY(im);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int c = gdImageTrueColorPixel(im, x, y);
      int g = (gdTrueColorGetRed(c) + gdTrueColorGetGreen(c) + gdTrueColorGetBlue(c)) / 3;
      if (gdImageTrueColor(im)) {
        im->tpixels[y][x] = g * 65793;  // opaque: what blending would store
      } else {
        gdImageSetPixel(im, x, y, g * 65793);
      }
    }
  }
}

bool decColorDepth(gdImagePtr im, int n) {
  if (!gdImageTrueColorToPalette(im, 0, n) || gdImageTrueColor(im)) return false;
  int i = gdImageColorClosestHWB(im, 255, 255, 255);
  if (i < 0) return false;
  im->red[i] = 255;
  im->green[i] = 255;
  im->blue[i] = 255;
  return true;
}

void evenGrayPalette(gdImagePtr im) {
  for (int i = 0; i < gdImageColorsTotal(im); ++i) {
    int g = (im->red[i] + im->green[i] + im->blue[i]) / 3;
    im->red[i] = im->green[i] = im->blue[i] = g;
  }
}

namespace {

// nubra's last line for a PNG refused before decoding (refusal_lines.h).
std::string refusal(imagecommon::PngLayout layout, std::span<const std::uint8_t> png) {
  switch (layout) {
    case imagecommon::PngLayout::kNoHeader: return kCanNotOpenImage;
    case imagecommon::PngLayout::kTooManyPixels:
      return kTooManyPixels + std::to_string(fileio::loadBe32(png.data() + 16)) + " x " +
             std::to_string(fileio::loadBe32(png.data() + 20)) + ", at most " +
             std::to_string(imagecommon::kMaxImagePixels);
    default: return kDamagedImage + std::string(imagecommon::describe(layout));
  }
}

// libgd keeps a PNG in memory until we free it.
struct GdFree {
  void operator()(void* p) const { gdFree(p); }
};

}  // namespace

int runNubra(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 5) {
    out << "usage: nubra OUTPUT INPUT COLORS SIZE g|c\n";
    return 2;
  }
  const std::string& outputPath = args[0];
  const std::string& inputPath = args[1];

  const int type = imagecommon::getImageType(inputPath);
  // A PNG is read once, whole: its chunks are checked on those bytes, not
  // with a seek and a read for each, and most frames are decoded from them.
  fileio::FileBytes input;
  bool whole = false;
  if (type == imagecommon::kPng) {
    try {
      if (fileio::Result<fileio::FileBytes> read = fileio::readWholeFileUnfilled(inputPath)) {
        input = std::move(*read);
        whole = true;
      }
    } catch (const std::bad_alloc&) {
      whole = false;
    }
  }
  // A PNG whose chunks claim more than the file holds, or more than any
  // frame needs, goes to no decoder; the line says which, for the message
  // the program that started nubra shows.
  if (type == imagecommon::kPng && whole) {
    if (const imagecommon::PngLayout layout = imagecommon::pngLayoutOf(std::span<const std::uint8_t>(input));
        layout != imagecommon::PngLayout::kSound) {
      out << refusal(layout, input) << "\n";
      return 1;
    }
  } else if (type == imagecommon::kPng && !imagecommon::imageLayoutSound(inputPath)) {
    out << kCanNotOpenImage << "\n";
    return 1;
  }
  // Most frames are decoded here; libgd reads the rest.
  std::unique_ptr<PixelRows> source;
  if (whole) source = decodePlainPngInPlace(input);
  fileio::FileBytes().swap(input);  // not needed past the decoding
  GdImage image;
  if (!source) {
    image = imagecommon::getImage(inputPath);
    if (!image) {
      out << kCanNotOpenImage << "\n";
      return 1;
    }
    source = std::make_unique<GdPixelRows>(image.get());
  }

  GdImage fitted = resize(*source, readInt(args[3]), out);
  out << args[4] << "\n";
  if (!fitted) {
    out << "can not fit image\n";
    return 1;
  }
  const bool grey = !args[4].empty() && args[4][0] == 'g';
  if (grey) convGray(fitted.get());

  // libgd takes at most 256 colours and needs at least one.
  int colours = readInt(args[2]);
  if (colours < 1) colours = 1;
  if (colours > gdMaxColors) colours = gdMaxColors;
  if (!decColorDepth(fitted.get(), colours)) {
    out << "can not reduce colours\n";
    return 1;
  }
  if (grey) evenGrayPalette(fitted.get());

  // Encode first, so a failure of the encoder never truncates the frame.
  int size = 0;
  std::unique_ptr<void, GdFree> png(gdImagePngPtr(fitted.get(), &size));
  if (!png || size <= 0) {
    out << "can not encode image\n";
    return 1;
  }
  // The frame is replaced only once the new one is whole: a full disk leaves
  // the old file as it was. In a program's work folder it is not synced.
  fileio::AtomicFile file(outputPath, 0666, fileio::outputSync());
  if (!file.ok()) {
    out << kCanNotCreate << outputPath << ": " << fileio::reason(file.error()) << "\n";
    return 1;
  }
  file.write(std::span(static_cast<const std::uint8_t*>(png.get()), static_cast<std::size_t>(size)));
  if (const fileio::Status written = file.commit(); !written) {
    out << kCanNotWrite << outputPath << ": " << written.message() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace normaliser
