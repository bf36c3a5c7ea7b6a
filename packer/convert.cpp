/*
 * Turns one loaded frame into numbered GIF files and an entry in the layout table. convertFrame
 * gets the plan, appends the header and strip records to the table and has writeStripGif store
 * each strip. The GIF count in scan carries the numbering from frame to frame, so successive
 * frames must share one scan.
 */
#include "packer/convert.h"

#include "imagecommon/gd_image.h"
#include "imagecommon/image_io.h"

namespace packer {
namespace {

bool append(std::FILE* f, const std::vector<std::uint8_t>& bytes) {
  // Empty bytes count as success, as 0 equals 0.
  return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// Writes one strip of the frame as "%d.gif" with g; gives its file size or -1.
std::int64_t writeStripGif(const Workspace& ws, gdImagePtr frame, const Strip& s, int g) {
  const std::string name = gifName(g);
  imagecommon::GdImage canvas(gdImageCreate(s.width, s.height));
  if (!canvas) {
    ws.out << "can not make the picture for " << name << "\n";
    return -1;
  }
  gdImagePaletteCopy(canvas.get(), frame);
  gdImageCopy(canvas.get(), frame, 0, 0, s.srcX, s.srcY, s.width, s.height);

  File stream = openDstFile(ws, g);
  if (!stream) {
    ws.out << "can not create " << name << "\n";
    return -1;
  }
  gdImageGif(canvas.get(), stream.get());
  if (!stream.close()) {
    ws.out << "can not write " << name << "\n";
    return -1;
  }
  // Measured after the close, since buffered bytes may not have reached the file earlier.
  const std::int64_t size = imagecommon::getFileSize(ws.file(name));
  if (size < 0) ws.out << "can not read " << name << "\n";
  return size;
}

}  // namespace

File openDstFile(const Workspace& ws, int n) { return File::open(ws.file(gifName(n)), "wb"); }

int convertFrame(const Workspace& ws, const std::string& name, gdImagePtr frame, std::FILE* layout,
                 ScanResult& scan) {
  const FramePlan plan = planFrame(gdImageSX(frame), gdImageSY(frame));
  // Pushed before any cutting, so a frame without pictures still keeps its place, with size 0. The
  // reference below holds only while nothing else is pushed.
  scan.sizeTable.push_back(0);
  std::int64_t& size = scan.sizeTable.back();

  std::vector<std::uint8_t> entry = encodeFrameHeader(plan);
  if (plan.kind == FrameKind::kEmpty) {
    ws.out << name << ":too large to cut, packed without pictures\n";
  } else if (plan.kind == FrameKind::kSingle) {
    // A single frame's entry goes out whole before its picture.
    const auto record = encodeStripRecord(plan.strips.front());
    entry.insert(entry.end(), record.begin(), record.end());
  }
  if (!append(layout, entry)) {
    ws.out << "can not write " << kLayoutFile << "\n";
    return -1;
  }
  for (const Strip& strip : plan.strips) {
    const std::int64_t gifSize = writeStripGif(ws, frame, strip, scan.gifCount);
    if (gifSize < 0) return -1;
    // Wide and tall frames get each record only after its GIF is stored.
    if (plan.kind != FrameKind::kSingle && !append(layout, encodeStripRecord(strip))) {
      ws.out << "can not write " << kLayoutFile << "\n";
      return -1;
    }
    // A GIF of 1000 bytes adds 1004.
    size += gifSize + 4;
    ++scan.gifCount;
  }
  return 0;
}

}  // namespace packer
