// brixola-pages [--jobs N] [--cache DIR] [--scratch] OUTPUT FRAME...
// Makes the web edition's page pictures of the frames into OUTPUT and prints
// the "pages" array of comic.json. --scratch: the files are not synced to
// the disk (a work folder a crash may lose). For the benchmarks and tests; a publish
// calls the library itself.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "webpages/webpages.h"

int main(int argc, char** argv) {
  webpages::Settings settings;
  std::vector<std::filesystem::path> frames;
  bool haveOutput = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--jobs" && i + 1 < argc) {
      settings.jobs = std::atoi(argv[++i]);
    } else if (arg == "--scratch") {
      settings.durable = false;
    } else if (arg == "--cache" && i + 1 < argc) {
      settings.cacheFolder = argv[++i];
    } else if (!haveOutput) {
      settings.outputFolder = arg;
      haveOutput = true;
    } else {
      frames.emplace_back(arg);
    }
  }
  if (!haveOutput) {
    std::fprintf(stderr, "usage: brixola-pages [--jobs N] [--cache DIR] [--scratch] OUTPUT FRAME...\n");
    return 2;
  }
  const webpages::Result result = webpages::makePages(frames, settings);
  if (!result.ok) {
    std::fprintf(stderr, "%s\n", result.failure.c_str());
    return 1;
  }
  std::printf("%s\n", webpages::pagesJson(result.pages).c_str());
  return 0;
}
