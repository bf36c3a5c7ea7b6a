#include "builder/modules.h"

#include <cstddef>

#define BRIXOLA_DECLARE_MODULE(sym)        \
  extern "C" const std::uint8_t sym##_start[]; \
  extern "C" const std::uint8_t sym##_end[];

BRIXOLA_DECLARE_MODULE(brixola_mod_loading)
BRIXOLA_DECLARE_MODULE(brixola_mod_next_btn)
BRIXOLA_DECLARE_MODULE(brixola_mod_prev_btn)
BRIXOLA_DECLARE_MODULE(brixola_mod_gd)
#ifdef BRIXOLA_HAS_NUBRA
BRIXOLA_DECLARE_MODULE(brixola_mod_nubra)
#endif
#ifdef BRIXOLA_HAS_VEXMO
BRIXOLA_DECLARE_MODULE(brixola_mod_vexmo)
#endif
#ifdef BRIXOLA_HAS_PELLOC
BRIXOLA_DECLARE_MODULE(brixola_mod_pelloc)
#endif

#define BRIXOLA_MODULE_BYTES(sym) \
  std::span<const std::uint8_t>(sym##_start, static_cast<std::size_t>(sym##_end - sym##_start))

namespace builder {
namespace {
// Windows finds "nubra" of a command line as nubra.exe, and the tools load
// the GD library as bgd.dll; elsewhere the tools carry no extension.
#ifdef _WIN32
constexpr const char* kSegmenter = "vexmo.exe";
constexpr const char* kNormaliser = "nubra.exe";
constexpr const char* kPacker = "pelloc.exe";
constexpr const char* kGdLibrary = "bgd.dll";
#else
constexpr const char* kSegmenter = "vexmo";
constexpr const char* kNormaliser = "nubra";
constexpr const char* kPacker = "pelloc";
constexpr const char* kGdLibrary = BRIXOLA_GD_SONAME;
#endif
}  // namespace

Modules embeddedModules() {
  Modules m;
  m.loading = {"loading.png", BRIXOLA_MODULE_BYTES(brixola_mod_loading), false};
  m.nextButton = {"next_btn.png", BRIXOLA_MODULE_BYTES(brixola_mod_next_btn), false};
  m.prevButton = {"prev_btn.png", BRIXOLA_MODULE_BYTES(brixola_mod_prev_btn), false};
  m.gdLibrary = {kGdLibrary, BRIXOLA_MODULE_BYTES(brixola_mod_gd), false};
  // A tool that is not part of this build stays without bytes: the build
  // then reports "can not open res" and goes on without it.
  m.segmenter = {kSegmenter, std::nullopt, true};
  m.normaliser = {kNormaliser, std::nullopt, true};
  m.packer = {kPacker, std::nullopt, true};
#ifdef BRIXOLA_HAS_VEXMO
  m.segmenter.bytes = BRIXOLA_MODULE_BYTES(brixola_mod_vexmo);
#endif
#ifdef BRIXOLA_HAS_NUBRA
  m.normaliser.bytes = BRIXOLA_MODULE_BYTES(brixola_mod_nubra);
#endif
#ifdef BRIXOLA_HAS_PELLOC
  m.packer.bytes = BRIXOLA_MODULE_BYTES(brixola_mod_pelloc);
#endif
  return m;
}

}  // namespace builder
