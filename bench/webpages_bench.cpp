// webpages_bench [--grey] SAMPLES FRAME...
// Bytes and similarity of the web edition's page pictures: for the first
// SAMPLES frames, each scaled to its full picture's size and encoded as
// JPEG (libjpeg-turbo, quality 85), WebP at several qualities and AVIF at
// several quantizers, each decoded again and compared with the scaled frame
// (structural similarity of the luma), and the full picture as a publish
// makes it (scaled in WebP's planes, encoded at the chosen setting). Then
// the time makePages takes for all the frames on 2 workers: cold (empty
// cache), cached into a fresh folder, and cached into the folder of the
// first run; last, libwebp's encoding of all the pictures by itself.
#include <avif/avif.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fileio/read_file.h"
#include "webpages/picture.h"
#include "webpages/planes.h"
#include "webpages/webpages.h"

namespace fs = std::filesystem;
using webpages::Image;

namespace {

double seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Processor time of this thread: the encoders' own cost, which the other
// programs running on the machine do not stretch.
double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
// Processor time of all the program's threads together: two workers busy for one second make two
// seconds.
double processSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Repeats each grey value as red, green and blue, since the decoded pictures here have three
// channels and both sides of a comparison must have the same layout.
Image rgbOf(const Image& image) {
  if (image.channels == 3) return image;
  Image rgb{image.width, image.height, 3, webpages::Pixels(image.pixels.size() * 3)};
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    rgb.pixels[i * 3] = rgb.pixels[i * 3 + 1] = rgb.pixels[i * 3 + 2] = image.pixels[i];
  }
  return rgb;
}

// The outcome of one encoding, or in a Row the sums over several; seconds are processor time.
struct Coded {
  std::size_t bytes = 0;
  double similarity = 0;
  double seconds = 0;
};

Coded viaJpeg(const Image& image, int quality) {
  Coded out;
  const double start = threadSeconds();
  tjhandle c = tjInitCompress();
  // Starting from null and 0, TurboJPEG allocates the buffer itself, which is why tjFree must
  // release it.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  tjCompress2(c, image.pixels.data(), image.width, 0, image.height, image.channels == 1 ? TJPF_GRAY : TJPF_RGB,
              &buffer, &size, image.channels == 1 ? TJSAMP_GRAY : TJSAMP_420, quality, 0);
  // Read before the decoding starts, so the decoder and the comparison stay off the clock.
  out.seconds = threadSeconds() - start;
  out.bytes = size;
  tjhandle d = tjInitDecompress();
  Image decoded{image.width, image.height, 3, webpages::Pixels(std::size_t(image.width) * image.height * 3)};
  tjDecompress2(d, buffer, size, decoded.pixels.data(), image.width, 0, image.height, TJPF_RGB, 0);
  out.similarity = webpages::similarity(rgbOf(image), decoded);
  tjFree(buffer);
  tjDestroy(c);
  tjDestroy(d);
  return out;
}

// `bytes` decoded and compared with `reference`.
double webpSimilarity(const std::vector<std::uint8_t>& bytes, const Image& reference) {
  int w = 0, h = 0;
  // The decoder sets the size and returns a buffer of its own, which is copied into the image and
  // then given back with WebPFree.
  std::uint8_t* rgb = WebPDecodeRGB(bytes.data(), bytes.size(), &w, &h);
  Image decoded{w, h, 3, webpages::Pixels(rgb, rgb + std::size_t(w) * h * 3)};
  WebPFree(rgb);
  return webpages::similarity(rgbOf(reference), decoded);
}

Coded viaWebp(const Image& image, float quality, int method) {
  Coded out;
  const double start = threadSeconds();
  std::vector<std::uint8_t> bytes = webpages::encodeWebp(image, quality, method);
  out.seconds = threadSeconds() - start;
  out.bytes = bytes.size();
  out.similarity = webpSimilarity(bytes, image);
  return out;
}

// As a publish makes it: the frame's planes scaled (the time counted is
// the scaling's and the encoder's), against the frame scaled in RGB.
Coded viaPublished(const webpages::Planes& source, const Image& reference, float quality) {
  Coded out;
  const double start = threadSeconds();
  // Made after the clock has started, so memory that resamplePlanes allocates for them is part of
  // the time.
  webpages::Planes scaled;
  std::vector<float> scratch;
  // The reference gives the target size here; its pixels matter just for the similarity, which
  // therefore also shows any difference between the two ways of scaling.
  webpages::resamplePlanes(source, reference.width, reference.height, &scaled, &scratch);
  std::vector<std::uint8_t> bytes = webpages::encodeWebp(scaled, quality, webpages::kMethod);
  out.seconds = threadSeconds() - start;
  out.bytes = bytes.size();
  out.similarity = webpSimilarity(bytes, reference);
  return out;
}

Coded viaAvif(const Image& image, int quantizer, int speed) {
  Coded out;
  // Widened before the clock starts, because the conversion below is given RGB for grey pictures
  // too; those are then stored as luma alone (YUV400).
  const Image rgbImage = rgbOf(image);
  const double start = threadSeconds();
  avifImage* avif = avifImageCreate(static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height),
                                    8, image.channels == 1 ? AVIF_PIXEL_FORMAT_YUV400 : AVIF_PIXEL_FORMAT_YUV420);
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, avif);
  rgb.format = AVIF_RGB_FORMAT_RGB;
  // The struct's pointer is not const, but the conversion to YUV just reads from it. rgbImage
  // keeps ownership and must live until then.
  rgb.pixels = const_cast<std::uint8_t*>(rgbImage.pixels.data());
  rgb.rowBytes = static_cast<std::uint32_t>(image.width * 3);
  avifImageRGBToYUV(avif, &rgb);
  avifEncoder* encoder = avifEncoderCreate();
  encoder->speed = speed;
  // threadSeconds sees the calling thread alone, so work done on further encoder threads would be
  // missing from the time.
  encoder->maxThreads = 1;
  // Equal lower and upper bounds hold the encoder to this one quantizer; a lower number means
  // better quality and more bytes.
  encoder->minQuantizer = quantizer;
  encoder->maxQuantizer = quantizer;
  avifRWData output = AVIF_DATA_EMPTY;
  const avifResult written = avifEncoderWrite(encoder, avif, &output);
  out.seconds = threadSeconds() - start;
  out.bytes = output.size;
  // If encoding or decoding fails, the similarity stays 0 and still enters the row's average.
  if (written == AVIF_RESULT_OK) {
    avifImage* back = avifImageCreateEmpty();
    avifDecoder* decoder = avifDecoderCreate();
    if (avifDecoderReadMemory(decoder, back, output.data, output.size) == AVIF_RESULT_OK) {
      avifRGBImage decodedRgb;
      avifRGBImageSetDefaults(&decodedRgb, back);
      // Format and depth must be set before the pixels are allocated, as the row size is worked
      // out from them.
      decodedRgb.format = AVIF_RGB_FORMAT_RGB;
      decodedRgb.depth = 8;
      avifRGBImageAllocatePixels(&decodedRgb);
      avifImageYUVToRGB(back, &decodedRgb);
      Image decoded{image.width, image.height, 3, {}};
      // Copied row by row, because rowBytes is the distance between rows and need not equal width
      // * 3.
      for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = decodedRgb.pixels + std::size_t(y) * decodedRgb.rowBytes;
        decoded.pixels.insert(decoded.pixels.end(), row, row + image.width * 3);
      }
      out.similarity = webpages::similarity(rgbImage, decoded);
      avifRGBImageFreePixels(&decodedRgb);
    }
    avifDecoderDestroy(decoder);
    avifImageDestroy(back);
  }
  // Freed after the decoding, since the decoder reads from this memory.
  avifRWDataFree(&output);
  avifEncoderDestroy(encoder);
  avifImageDestroy(avif);
  return out;
}

// libwebp's encoding of every frame's full and small picture and nothing
// else, on 2 workers: the frames are read, converted and scaled first, off
// the clock. What no change outside the encoder can take below.
struct Floor {
  double wall = 0, cpu = 0;
  std::size_t pictures = 0;
};
// Prepares two pictures a frame in one thread, then lets the workers encode them and throws the
// results away. spreads must have an entry for each frame, at the same index.
Floor encodeOnly(const std::vector<fs::path>& frames, const std::vector<bool>& spreads, bool grey) {
  std::vector<webpages::Planes> pictures;
  std::vector<float> scratch;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const fs::path& frame = frames[i];
    const fileio::Result<std::vector<std::uint8_t>> bytes = fileio::readWholeFile(frame);
    Image source;
    // A frame that cannot be read is left out, where main's sampling loop would stop the program.
    if (!bytes || webpages::decodePng(*bytes, &source) != webpages::ReadError::None) continue;
    webpages::Planes planes;
    if (grey || webpages::isGreyPicture(source)) {
      webpages::toGreyPlanes(source, &planes);
    } else {
      webpages::toPlanes(source, &planes);
    }
    int w, h;
    webpages::fullPictureSize(source.width, source.height, spreads[i], &w, &h);
    webpages::Planes full, small;
    webpages::resamplePlanes(planes, w, h, &full, &scratch);
    // The small size comes from the frame's own measurements, but the pixels come from the full
    // picture. w and h are reused, so the full picture has to be made before this line.
    webpages::fitWidth(source.width, source.height, webpages::kSmallWidth, &w, &h);
    webpages::resamplePlanes(full, w, h, &small, &scratch);
    pictures.push_back(std::move(full));
    pictures.push_back(std::move(small));
  }
  // Shared by the workers as the index of the next picture to take.
  std::atomic<std::size_t> next{0};
  const auto start = std::chrono::steady_clock::now();
  // The clock of the whole process, because the encoding runs in the workers and not in this
  // thread.
  const double cpu = processSeconds();
  std::vector<std::thread> workers;
  for (int j = 0; j < 2; ++j) {
    workers.emplace_back([&] {
      // next++ hands out each index once, so no picture is encoded twice. With 10 pictures the
      // indexes 0 to 9 are worked on, and the workers then draw 10 and 11 and stop.
      for (std::size_t k; (k = next++) < pictures.size();) {
        webpages::encodeWebp(pictures[k], webpages::kQuality, webpages::kMethod);
      }
    });
  }
  // The clocks may be read only after both workers have ended, and the workers use this function's
  // local variables by reference.
  for (std::thread& worker : workers) worker.join();
  return {seconds(start), processSeconds() - cpu, pictures.size()};
}

// One line of the table: sums over the sampled frames, divided by n when printed.
struct Row {
  std::string name;
  Coded sum;
  int n = 0;
  void add(const Coded& c) {
    sum.bytes += c.bytes;
    sum.similarity += c.similarity;
    sum.seconds += c.seconds;
    ++n;
  }
};

}  // namespace

int main(int argc, char** argv) {
  int at = 1;
  bool grey = false;
  if (at < argc && std::string(argv[at]) == "--grey") {
    grey = true;
    ++at;
  }
  // At least two arguments must remain: SAMPLES and one frame.
  if (argc - at < 2) {
    std::fprintf(stderr, "usage: webpages_bench [--grey] SAMPLES FRAME...\n");
    return 2;
  }
  const int samples = std::atoi(argv[at++]);
  std::vector<fs::path> frames(argv + at, argv + argc);
  std::vector<webpages::FrameSize> sizes;
  // Sizes of all the frames, not just the samples: findSpreads is given the whole list, and
  // encodeOnly later needs the answer for every frame.
  for (const fs::path& frame : frames) sizes.push_back(webpages::pngFrameSize(frame));
  const std::vector<bool> spreads = webpages::findSpreads(sizes);

  std::vector<Row> rows;
  // Finds the row by name or appends it, so the table keeps the order of first use. A later append
  // may move the rows, so the reference is to be used at once, as the calls below do.
  auto rowOf = [&](const std::string& name) -> Row& {
    for (Row& row : rows) {
      if (row.name == name) return row;
    }
    rows.push_back({name, {}, 0});
    return rows.back();
  };
  // Ends at the smaller of the two numbers: 5 samples of 3 frames measure 3.
  for (int i = 0; i < samples && i < static_cast<int>(frames.size()); ++i) {
    const fileio::Result<std::vector<std::uint8_t>> bytes = fileio::readWholeFile(frames[i]);
    Image source;
    if (!bytes || webpages::decodePng(*bytes, &source) != webpages::ReadError::None) {
      std::fprintf(stderr, "cannot read %s\n", frames[i].c_str());
      return 1;
    }
    if (grey) source = webpages::toGrey(source);
    int w, h;
    webpages::fullPictureSize(source.width, source.height, spreads[i], &w, &h);
    // The common reference: each format below is compared with this picture.
    const Image full = webpages::resample(source, w, h);
    // Comes first for every sample, which makes JPEG rows[0], the 100 % of the "vs JPEG" column.
    rowOf("JPEG q85 (libjpeg-turbo)").add(viaJpeg(full, 85));
    // Four methods by four qualities give 16 rows, each with a name of its own so that the samples
    // add up in the right one.
    for (int method : {0, 1, 2, 4}) {
      for (float q : {75.0f, 85.0f, 88.0f, 90.0f}) {
        char name[64];
        std::snprintf(name, sizeof name, "WebP q%.0f m%d", static_cast<double>(q), method);
        rowOf(name).add(viaWebp(full, q, method));
      }
    }
    webpages::Planes planes;
    webpages::toPlanes(source, &planes);
    char published[64];
    std::snprintf(published, sizeof published, "published: q%.0f, in planes", static_cast<double>(webpages::kQuality));
    rowOf(published).add(viaPublished(planes, full, webpages::kQuality));
    for (int quantizer : {20, 30, 40}) {
      char name[64];
      std::snprintf(name, sizeof name, "AVIF q%d speed 8", quantizer);
      rowOf(name).add(viaAvif(full, quantizer, 8));
    }
  }
  std::printf("%s pictures of %d frames at full size (%s), AVIF through %s:\n", grey ? "grey" : "colour",
              rows.empty() ? 0 : rows[0].n, "width <= 1440",
              avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_ENCODE));
  const double jpegBytes = static_cast<double>(rows[0].sum.bytes);
  std::printf("  %-26s %12s %9s %8s %14s\n", "format", "bytes/page", "vs JPEG", "SSIM", "encode cpu ms");
  for (const Row& row : rows) {
    std::printf("  %-26s %12.0f %8.0f%% %8.4f %14.1f\n", row.name.c_str(), double(row.sum.bytes) / row.n,
                100.0 * double(row.sum.bytes) / jpegBytes, row.sum.similarity / row.n, 1000.0 * row.sum.seconds / row.n);
  }

  const fs::path work = fs::temp_directory_path() / ("webpages-bench-" + std::to_string(::getpid()));
  // makePages keeps each frame's colours, grey or not, whatever --grey says.
  webpages::Settings settings;
  // The same number of workers as encodeOnly uses, so the times can be set side by side.
  settings.jobs = 2;
  // One cache serves all three runs: the cold run must come first, as it finds the folder empty,
  // and afterwards just the output folder changes.
  settings.cacheFolder = work / "cache";
  settings.outputFolder = work / "out1";
  auto start = std::chrono::steady_clock::now();
  double cpu = processSeconds();
  webpages::Result cold = webpages::makePages(frames, settings);
  const double coldTime = seconds(start), coldCpu = processSeconds() - cpu;
  settings.outputFolder = work / "out2";
  start = std::chrono::steady_clock::now();
  cpu = processSeconds();
  webpages::Result cached = webpages::makePages(frames, settings);
  const double cachedTime = seconds(start), cachedCpu = processSeconds() - cpu;
  // Back to the first folder, which already holds the pictures of the cold run.
  settings.outputFolder = work / "out1";
  start = std::chrono::steady_clock::now();
  cpu = processSeconds();
  webpages::Result again = webpages::makePages(frames, settings);
  const double againTime = seconds(start), againCpu = processSeconds() - cpu;
  std::uintmax_t total = 0;
  // Adds up the files of the first folder, and must do so before the work folder is deleted.
  for (const auto& entry : fs::directory_iterator(work / "out1")) total += entry.file_size();
  std::error_code ec;
  // Deleted before the results are checked, so that the early return below does not skip it.
  fs::remove_all(work, ec);
  if (!cold.ok || !cached.ok || !again.ok) {
    std::fprintf(stderr, "makePages failed: %s%s%s\n", cold.failure.c_str(), cached.failure.c_str(),
                 again.failure.c_str());
    return 1;
  }
  // For example, 3072000 bytes for 20 frames print as 3000 KiB of pictures and 150 KiB a page.
  std::printf("makePages of %zu frames on 2 workers (%.0f KiB of pictures, %.0f KiB a page, full and small):\n",
              frames.size(), double(total) / 1024, double(total) / 1024 / double(frames.size()));
  std::printf("  %-32s %8s %10s\n", "run", "wall", "processor");
  std::printf("  %-32s %6.2f s %8.2f s\n", "cold (empty cache)", coldTime, coldCpu);
  std::printf("  %-32s %6.2f s %8.2f s\n", "cached, into a fresh folder", cachedTime, cachedCpu);
  std::printf("  %-32s %6.2f s %8.2f s\n", "cached, into the same folder", againTime, againCpu);
  const Floor floor = encodeOnly(frames, spreads, grey);
  std::printf("  %-32s %6.2f s %8.2f s\n", "libwebp alone, all pictures", floor.wall, floor.cpu);
  std::printf("  (load average when done: ");
  // Linux keeps the load here; where the file cannot be opened, the number is left out.
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    char line[64] = "";
    // Cuts the line at its first space: "0.52 0.58 0.59 1/467 12345" leaves "0.52", the average
    // over the last minute.
    if (std::fgets(line, sizeof line, f)) line[std::strcspn(line, " ")] = 0;
    std::printf("%s", line);
    std::fclose(f);
  }
  // The standard lets this be 0 when the number of processors is not known.
  std::printf(" on %u processors)\n", std::thread::hardware_concurrency());
  return 0;
}
