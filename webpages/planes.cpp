#include "webpages/planes.h"

#include <webp/encode.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "webpages/vector_clones.h"

namespace webpages {
namespace {

// libwebp's fixed point: 16 bits of fraction, luma from 16 up.
constexpr int kFix = 16;

std::uint8_t lumaOf(int r, int g, int b) {
  return static_cast<std::uint8_t>((16839 * r + 33059 * g + 6420 * b + (1 << (kFix - 1)) + (16 << kFix)) >> kFix);
}

// r, g, b: sums of four pixels.
std::uint8_t chromaOf(int sum) {
  const int v = (sum + (1 << (kFix + 1)) + (128 << (kFix + 2))) >> (kFix + 2);
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Over whole rows, which the compiler vectorises; built also for the
// processors of the last ten years, picked when the program starts.
WEBPAGES_VECTOR_CLONES bool rgbToPlanes(const Image& image, Planes* out, const Cancel& cancel) {
  const int w = image.width, h = image.height;
  for (int y = 0; y < h; ++y) {
    if (y % kRowsBetweenChecks == 0 && cancel()) return false;
    const std::uint8_t* p = image.row(y);
    std::uint8_t* luma = out->y.row(y);
    for (int x = 0; x < w; ++x) luma[x] = lumaOf(p[x * 3], p[x * 3 + 1], p[x * 3 + 2]);
  }
  // Each chroma row in two loops the compiler vectorises: the two rows'
  // sums per pixel and channel, then per pair of pixels (an odd width's
  // last pixel counting twice); the pairs' six bytes apart in one loop it
  // did not.
  const int cw = out->u.width;
  std::vector<std::uint16_t> sums(3 * static_cast<std::size_t>(2 * cw));
  std::uint16_t* const red = sums.data();
  std::uint16_t* const green = red + 2 * cw;
  std::uint16_t* const blue = green + 2 * cw;
  for (int cy = 0; cy < out->u.height; ++cy) {
    if (cy % kRowsBetweenChecks == 0 && cancel()) return false;
    const std::uint8_t* a = image.row(2 * cy);
    const std::uint8_t* b = image.row(std::min(2 * cy + 1, h - 1));
    for (int x = 0; x < w; ++x) {
      red[x] = static_cast<std::uint16_t>(a[3 * x] + b[3 * x]);
      green[x] = static_cast<std::uint16_t>(a[3 * x + 1] + b[3 * x + 1]);
      blue[x] = static_cast<std::uint16_t>(a[3 * x + 2] + b[3 * x + 2]);
    }
    if (w < 2 * cw) {
      red[w] = red[w - 1];
      green[w] = green[w - 1];
      blue[w] = blue[w - 1];
    }
    std::uint8_t* u = out->u.row(cy);
    std::uint8_t* v = out->v.row(cy);
    for (int cx = 0; cx < cw; ++cx) {
      const int r = red[2 * cx] + red[2 * cx + 1];
      const int g = green[2 * cx] + green[2 * cx + 1];
      const int bl = blue[2 * cx] + blue[2 * cx + 1];
      u[cx] = chromaOf(-9719 * r - 19081 * g + 28800 * bl);
      v[cx] = chromaOf(28800 * r - 24116 * g - 4684 * bl);
    }
  }
  return true;
}

// The mapping libwebp gives an RGB pixel with three equal channels, in
// arithmetic rather than a table, so that the compiler vectorises it.
std::uint8_t lumaOfGrey(int v) { return lumaOf(v, v, v); }

// n pixels.
WEBPAGES_VECTOR_CLONES void greyToLuma(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = lumaOfGrey(in[i]);
}

// toGrey's luma and then greyToLuma's, in one pass over n pixels.
WEBPAGES_VECTOR_CLONES void rgbToGreyLuma(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = lumaOfGrey(greyOf(in[3 * i], in[3 * i + 1], in[3 * i + 2]));
  }
}

// One of the two above over a picture's rows, a band at a time, asking
// `cancel` between bands.
template <typename Pass>
bool inBands(const Image& from, Image* luma, const Cancel& cancel, Pass pass) {
  const std::size_t width = static_cast<std::size_t>(from.width);
  for (int top = 0; top < from.height; top += kRowsBetweenChecks) {
    if (cancel()) return false;
    const int rows = std::min(kRowsBetweenChecks, from.height - top);
    pass(from.row(top), luma->row(top), width * static_cast<std::size_t>(rows));
  }
  return true;
}

// libwebp's writer: the file straight into the vector it is returned in.
int appendBytes(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
  try {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(picture->custom_ptr);
    bytes->insert(bytes->end(), data, data + size);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void shape(Image* plane, int width, int height) {
  plane->width = width;
  plane->height = height;
  plane->channels = 1;
  plane->pixels.resize(static_cast<std::size_t>(width) * height);
}

}  // namespace

bool toPlanes(const Image& image, Planes* out, const Cancel& cancel) {
  shape(&out->y, image.width, image.height);
  if (image.channels == 1) {
    out->u = {};
    out->v = {};
    return inBands(image, &out->y, cancel, greyToLuma);
  }
  shape(&out->u, (image.width + 1) / 2, (image.height + 1) / 2);
  shape(&out->v, out->u.width, out->u.height);
  return rgbToPlanes(image, out, cancel);
}

bool toGreyPlanes(const Image& rgb, Planes* out, const Cancel& cancel) {
  shape(&out->y, rgb.width, rgb.height);
  out->u = {};
  out->v = {};
  return inBands(rgb, &out->y, cancel, rgbToGreyLuma);
}

bool resamplePlanes(const Planes& source, int width, int height, Planes* out, std::vector<float>* scratch,
                    const Cancel& cancel) {
  if (!resampleInto(source.y, width, height, &out->y, scratch, cancel)) return false;
  if (source.grey()) {
    out->u = {};
    out->v = {};
    return true;
  }
  return resampleInto(source.u, (width + 1) / 2, (height + 1) / 2, &out->u, scratch, cancel) &&
         resampleInto(source.v, (width + 1) / 2, (height + 1) / 2, &out->v, scratch, cancel);
}

Planes cropPlanes(const Planes& planes, int top, int height) {
  Planes part;
  part.y = cropRows(planes.y, top, height);
  if (planes.grey()) return part;
  const int rows = (height + 1) / 2;
  if (top % 2 == 0) {
    part.u = cropRows(planes.u, top / 2, rows);
    part.v = cropRows(planes.v, top / 2, rows);
    return part;
  }
  // Chroma row k covers luma rows 2k and 2k + 1; this part's rows pair up
  // across two of them.
  const int first = top / 2, last = planes.u.height - 1;
  for (auto [from, to] : {std::pair{&planes.u, &part.u}, std::pair{&planes.v, &part.v}}) {
    shape(to, from->width, rows);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* a = from->row(first + r);
      const std::uint8_t* b = from->row(std::min(first + r + 1, last));
      std::uint8_t* o = to->row(r);
      for (int x = 0; x < from->width; ++x) o[x] = static_cast<std::uint8_t>((a[x] + b[x] + 1) / 2);
    }
  }
  return part;
}

namespace {

// libwebp asks after each row of macroblocks; 0 stops it.
int askCancel(int /*percent*/, const WebPPicture* picture) {
  return (*static_cast<const Cancel*>(picture->user_data))() ? 0 : 1;
}

}  // namespace

std::vector<std::uint8_t> encodeWebp(const Planes& planes, float quality, int method, const Cancel& cancel) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) return {};
  config.quality = quality;
  config.method = method;
  config.thread_level = 0;
  if (!WebPValidateConfig(&config)) return {};
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return {};
  picture.width = planes.width();
  picture.height = planes.height();
  picture.use_argb = 0;
  picture.colorspace = WEBP_YUV420;
  // libwebp reads the planes where they are: no copy of its own, whose
  // fresh memory was a share of the time on a virtual machine.
  const int uvWidth = (planes.width() + 1) / 2, uvHeight = (planes.height() + 1) / 2;
  std::vector<std::uint8_t> neutral;
  picture.y = const_cast<std::uint8_t*>(planes.y.pixels.data());
  picture.y_stride = planes.width();
  picture.uv_stride = uvWidth;
  if (planes.grey()) {
    neutral.assign(static_cast<std::size_t>(uvWidth) * uvHeight, 128);
    picture.u = picture.v = neutral.data();
  } else {
    picture.u = const_cast<std::uint8_t*>(planes.u.pixels.data());
    picture.v = const_cast<std::uint8_t*>(planes.v.pixels.data());
  }
  std::vector<std::uint8_t> bytes;
  picture.writer = appendBytes;
  picture.custom_ptr = &bytes;
  picture.progress_hook = askCancel;
  picture.user_data = const_cast<Cancel*>(&cancel);
  const bool encoded = WebPEncode(&config, &picture) != 0;
  WebPPictureFree(&picture);
  if (!encoded) bytes.clear();
  return bytes;
}

}  // namespace webpages
