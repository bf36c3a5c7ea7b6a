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

BuildResult buildComic(Session& session, const std::vector<std::string>& framePaths, BuildKind kind) {
  const BuildRequest request{framePaths, kind, session.options(), session.startSeed()};
  BuildResult result = buildComic(request, session.desktop(), session.runs(), session.folder());
  // Only a build that stops on a failure before its movies are done names none.
  if (!result.movies.empty()) session.recordProducedFiles(result.movies);
  return result;
}

BuildResult runBuildCommand(Session& session, const std::vector<std::string>& framePaths, BuildKind kind) {
  if (checkBuildCommand(session, framePaths) != 0) return {};
  return buildComic(session, framePaths, kind);
}

}  // namespace builder
