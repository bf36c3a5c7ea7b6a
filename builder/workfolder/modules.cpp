/*
 * Hands out the files linked into the program as modules: a file name, a span over the bytes and
 * whether it is to be executable. The bytes are not copied; the spans point at data that lives as
 * long as the program. web_reader_files.inc is read twice, first to declare the symbols and then
 * to add one module per entry, so BRIXOLA_WEB_FILE is defined anew before each.
 */
#include "builder/workfolder/modules.h"

#include <cstddef>

// The end symbol marks the place just past the last byte, so end minus start is the size. C
// linkage keeps the names free of C++ mangling.
#define BRIXOLA_DECLARE_MODULE(sym)        \
  extern "C" const std::uint8_t sym##_start[]; \
  extern "C" const std::uint8_t sym##_end[];

BRIXOLA_DECLARE_MODULE(brixola_mod_loading)
BRIXOLA_DECLARE_MODULE(brixola_mod_next_btn)
BRIXOLA_DECLARE_MODULE(brixola_mod_prev_btn)
BRIXOLA_DECLARE_MODULE(brixola_mod_nubra)
BRIXOLA_DECLARE_MODULE(brixola_mod_vexmo)
BRIXOLA_DECLARE_MODULE(brixola_mod_pelloc)

// The web reader's files: BRIXOLA_WEB_FILE(symbol, "name") for each, made by CMake.
#define BRIXOLA_WEB_FILE(sym, name) BRIXOLA_DECLARE_MODULE(sym)
#include "web_reader_files.inc"
#undef BRIXOLA_WEB_FILE

#define BRIXOLA_MODULE_BYTES(sym) \
  std::span<const std::uint8_t>(sym##_start, static_cast<std::size_t>(sym##_end - sym##_start))

namespace builder {
namespace {
// Windows finds "nubra" of a command line as nubra.exe; elsewhere the tools
// carry no extension.
#ifdef _WIN32
constexpr const char* kSegmenter = "vexmo.exe";
constexpr const char* kNormaliser = "nubra.exe";
constexpr const char* kPacker = "pelloc.exe";
#else
constexpr const char* kSegmenter = "vexmo";
constexpr const char* kNormaliser = "nubra";
constexpr const char* kPacker = "pelloc";
#endif
}  // namespace

Modules embeddedModules() {
  Modules m;
  // The braces follow the field order of Module. Only the three tools pass true at the end, which
  // gives them execute permission when they are written out.
  m.loading = {"loading.png", BRIXOLA_MODULE_BYTES(brixola_mod_loading), false};
  m.nextButton = {"next_btn.png", BRIXOLA_MODULE_BYTES(brixola_mod_next_btn), false};
  m.prevButton = {"prev_btn.png", BRIXOLA_MODULE_BYTES(brixola_mod_prev_btn), false};
  m.segmenter = {kSegmenter, BRIXOLA_MODULE_BYTES(brixola_mod_vexmo), true};
  m.normaliser = {kNormaliser, BRIXOLA_MODULE_BYTES(brixola_mod_nubra), true};
  m.packer = {kPacker, BRIXOLA_MODULE_BYTES(brixola_mod_pelloc), true};
#define BRIXOLA_WEB_FILE(sym, name) m.webReader.push_back({name, BRIXOLA_MODULE_BYTES(sym), false});
#include "web_reader_files.inc"
#undef BRIXOLA_WEB_FILE
  return m;
}

}  // namespace builder
