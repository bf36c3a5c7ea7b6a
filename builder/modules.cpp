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

Modules embeddedModules() {
  Modules m;
  m.loading = {"loading.png", BRIXOLA_MODULE_BYTES(brixola_mod_loading), false};
  m.nextButton = {"next_btn.png", BRIXOLA_MODULE_BYTES(brixola_mod_next_btn), false};
  m.prevButton = {"prev_btn.png", BRIXOLA_MODULE_BYTES(brixola_mod_prev_btn), false};
  m.gdLibrary = {BRIXOLA_GD_SONAME, BRIXOLA_MODULE_BYTES(brixola_mod_gd), false};
  // A tool that is not part of this build stays without bytes: the build
  // then reports "can not open res" and goes on without it.
  m.segmenter = {"vexmo", std::nullopt, true};
  m.normaliser = {"nubra", std::nullopt, true};
  m.packer = {"pelloc", std::nullopt, true};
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
