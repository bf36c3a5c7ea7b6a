#include "builder/build/build_command.h"

#include "builder/common/probes.h"

namespace builder {

int checkBuildCommand(Session& session, const std::vector<std::string>& framePaths) {
  session.deleteProducedFiles();
  if (framePaths.size() < 2) return -1;  // also a list that shows only the drop hint
  if (framePaths.size() < 4) {
    session.showMessage(kTooFewFramesMessage);
    return -1;
  }
  for (const auto& path : framePaths) {
    if (isPngFile(path) != 0) {
      session.showMessage(kNotPngMessagePrefix + path);
      return -1;
    }
  }
  return 0;
}

int runBuildCommand(Session& session, const std::vector<std::string>& framePaths, BuildKind kind) {
  if (checkBuildCommand(session, framePaths) != 0) return -1;
  return buildComic(session, framePaths, kind);
}

}  // namespace builder
