#include "packer/pelloc.h"

#include <exception>

#include "imagecommon/image_io.h"
#include "packer/convert.h"
#include "packer/merge.h"

namespace packer {
namespace {

int pack(const Workspace& ws) {
  File layout = File::open(ws.file(kLayoutFile), "wb");
  if (!layout) {
    ws.out << "can not create " << kLayoutFile << "\n";
    return 1;
  }

  ScanResult scan;
  for (int f = 0;; ++f) {
    const std::string name = frameName(f);
    imagecommon::GdImage frame = imagecommon::getImage(ws.file(name));
    if (!frame) {
      // Printed on every run: it marks the end of the frames.
      ws.out << "can not open image\n";
      break;
    }
    ws.out << name << ":w=" << gdImageSX(frame.get()) << " h=" << gdImageSY(frame.get()) << "\n";
    if (convertFrame(ws, name, frame.get(), layout.get(), scan) != 0) return 1;
  }

  if (!layout.close()) {
    ws.out << "can not write " << kLayoutFile << "\n";
    return 1;
  }
  return divToZpk(ws, scan.gifCount, scan.frameCount(), scan.sizeTable) == 0 ? 0 : 1;
}

}  // namespace

int runPelloc(const Workspace& ws) {
  try {
    return pack(ws);
  } catch (const std::exception& e) {  // out of memory for a table or a name
    ws.out << "can not pack: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace packer
