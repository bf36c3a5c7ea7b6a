#pragma once
// The six module files that the builder writes into its work folder at the
// start of every build: three images and the three tools (which carry their
// image library inside them).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace builder {

struct Module {
  std::string fileName;
  // nullopt when the program holds no such resource (a tool that was not
  // built into it): extracting it then reports "can not open res".
  std::optional<std::span<const std::uint8_t>> bytes;
  bool executable = false;
};

// By role; the write and removal orders are fixed by the work folder.
struct Modules {
  Module loading;     // loading.png, resource
  Module nextButton;  // next_btn.png, byte array: a failure stops the extraction
  Module prevButton;  // prev_btn.png, byte array: a failure stops the extraction
  Module segmenter;   // vexmo
  Module normaliser;  // nubra
  Module packer;      // pelloc
  // The web reader's files, written into "web" by a publication that asks
  // for them; never into the work folder.
  std::vector<Module> webReader;
};

// The modules built into this program (builder_modules library).
Modules embeddedModules();

}  // namespace builder
