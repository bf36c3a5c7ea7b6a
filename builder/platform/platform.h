#pragma once
// A front end as a whole: the desktop and the tool runner, plus where the
// program lives. The window and brixola-cli each implement one and hand its
// parts to a build (build.h), which sees each part only through its own
// interface; the build's options come to the session separately
// (build_options.h).

#include <filesystem>

#include "builder/platform/desktop.h"
#include "builder/platform/tool_runner.h"

namespace builder {

class Platform : public Desktop, public ToolRunner {
 public:
  // The folder that holds the running program's executable.
  virtual std::filesystem::path programFolder() = 0;
};

}  // namespace builder
