// A build checked through the ToolRunner seam: the tools are functions that
// leave the files a real run would, so no process is started.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "builder/build/build.h"
#include "builder/build/naming.h"
#include "builder/build/trace.h"
#include "builder/common/probes.h"
#include "builder_fixture.h"
#include "fileio/read_file.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace buildertest {
namespace {

// Records every command and runs the function named by the tool instead of
// a process; a tool without a function cannot be started.
class ScriptedTools : public builder::ToolRunner {
 public:
  // Given the arguments after the tool's name and the work folder; gives
  // what the tool writes on standard output.
  using Tool = std::function<std::string(const std::vector<std::string>& args, const fs::path& folder)>;

  int start(const std::vector<std::string>& args, const fs::path& folder,
            const builder::ToolVariables& variables) override {
    const std::string tool = fs::path(args[0]).filename().string();
    std::string line = tool;
    for (std::size_t i = 1; i < args.size(); ++i) line += " " + args[i];
    commands.push_back(line);
    givenVariables.push_back(variables);
    const auto it = tools.find(tool);
    if (it == tools.end()) return -1;
    ended_.push_back({next_, it->second({args.begin() + 1, args.end()}, folder)});
    return next_++;
  }
  int run(const std::vector<std::string>& args, const fs::path& folder, const builder::ToolVariables& variables,
          std::string* output) override {
    const int started = start(args, folder, variables);
    if (started < 0) return -1;
    *output = ended_.back().second;
    ended_.pop_back();
    return 0;
  }
  int wait(std::string* output) override {
    if (ended_.empty()) return -1;
    *output = ended_.front().second;
    const int run = ended_.front().first;
    ended_.pop_front();
    return run;
  }

  std::map<std::string, Tool> tools;
  std::vector<std::string> commands;
  std::vector<builder::ToolVariables> givenVariables;

 private:
  std::deque<std::pair<int, std::string>> ended_;
  int next_ = 0;
};

class FixedOptions : public builder::BuildOptions {
 public:
  int colorCount() override { return 32; }
  int targetSize() override { return 200; }
  int isGrayOn() override { return 0; }
};

// nubra as far as a build can tell: the frame replaced by a new file of the
// same bytes.
std::string keepFrame(const std::vector<std::string>& args, const fs::path& folder) {
  const fs::path frame = folder / args.at(1);
  const fileio::Result<std::vector<std::uint8_t>> bytes = fileio::readWholeFile(folder / args.at(0));
  if (!bytes) return "cannot read";
  // Made beside it and moved over it, as a new file.
  testsupport::writeBytes(frame.string() + ".new", *bytes);
  fs::rename(frame.string() + ".new", frame);
  return {};
}

// vexmo leaving a movie of `sizes[k]` bytes on its k-th run, none (and a
// complaint) when the size is 0.
ScriptedTools::Tool movies(std::vector<std::size_t> sizes) {
  auto run = std::make_shared<std::size_t>(0);
  return [sizes, run](const std::vector<std::string>&, const fs::path& folder) -> std::string {
    const std::size_t size = sizes.at(std::min(*run, sizes.size() - 1));
    ++*run;
    // As vexmo does, the lines of its work first, and last why it stopped.
    if (size == 0) return "\n0.png\nopened file:0.png width=200 height=150\nvexmo cannot read the frames";
    testsupport::writeBytes(folder / "out.swf", std::vector<std::uint8_t>(size, 0x46));
    return {};
  };
}

class ToolRunnerBuild : public BuilderTest {
 protected:
  std::vector<std::string> frames(int count, std::size_t size) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) paths.push_back(userFrame("f" + std::to_string(i) + ".png", 200, 150, size));
    return paths;
  }
  // The tool runs of the build are its own, over the scripted tools; the
  // session gives only its work folder and start seed.
  builder::BuildResult build(const std::vector<std::string>& paths) {
    builder::ToolRuns runs(tools, session->folder(), log);
    runs.setToolVariables(toolVariables);
    runs.setJobs(jobs);
    return builder::buildComic(
        builder::BuildRequest{paths, builder::BuildKind::Preview, options, session->startSeed()}, *platform, runs,
        session->folder());
  }
  std::string segmentName(const std::vector<std::string>& paths, int s) {
    std::int32_t sum = 0;
    for (const auto& p : paths) sum += builder::fileByteSum(p, log);
    return builder::makeSegmentName(session->startSeed(), sum, s);
  }

  ScriptedTools tools;
  builder::ToolVariables toolVariables;
  int jobs = 0;
  FixedOptions options;
};

TEST_F(ToolRunnerBuild, PreviewRunsTheToolsGivenAndReturnsWhatItMade) {
  toolVariables = {"BRIXOLA_TEST=1"};
  const auto paths = frames(5, 20000);
  const std::string link = "vexmo " + segmentName(paths, 1) + ".html ";
  // With two jobs the segment after the first starts beside it, where it
  // would begin if the first kept its frames; it is not used.
  const std::string ahead = "vexmo none 3.png 4.png";
  for (int j : {1, 2}) {
    SCOPED_TRACE(j);
    jobs = j;
    tools = ScriptedTools{};
    tools.tools["nubra"] = keepFrame;
    tools.tools["vexmo"] = movies({100000, 3000, 3000});
    platform->openedPages.clear();
    const builder::BuildResult result = build(paths);

    ASSERT_EQ(result.status, 0) << (platform->messages.empty() ? "" : platform->messages[0]);
    // The options come from the request, the frames from nubra, and a movie
    // too large has vexmo run again with a frame less.
    std::vector<std::string> expected = {"nubra 0.png 0.png 32 200 c", "nubra 1.png 1.png 32 200 c",
                                         "nubra 2.png 2.png 32 200 c", "nubra 3.png 3.png 32 200 c",
                                         "nubra 4.png 4.png 32 200 c", link + "0.png 1.png 2.png"};
    if (jobs == 2) expected.push_back(ahead);
    expected.insert(expected.end(), {link + "0.png 1.png", "vexmo none 2.png 3.png 4.png"});
    EXPECT_EQ(tools.commands, expected);
    for (const auto& variables : tools.givenVariables) EXPECT_EQ(variables, builder::ToolVariables{"BRIXOLA_TEST=1"});
    EXPECT_EQ(result.movies, (std::vector<std::string>{segmentName(paths, 0), segmentName(paths, 1)}));
    EXPECT_EQ(result.frameCount, 5);
    EXPECT_EQ(result.chunkCount, 0);
    EXPECT_EQ(result.firstPage, work() / builder::pageNameOf(segmentName(paths, 0)));
    EXPECT_EQ(platform->openedPages, std::vector<fs::path>{result.firstPage});
    EXPECT_EQ(fs::file_size(work() / segmentName(paths, 1)), 3000u);
    // Nothing reached the platform's own runner.
    EXPECT_TRUE(platform->commands.empty());
  }
}

// The trace names each tool run's start and end, in time order, and
// changes nothing a build shows or leaves.
TEST_F(ToolRunnerBuild, TheTraceNotesEachRunsStartAndEnd) {
  tools.tools["nubra"] = keepFrame;
  tools.tools["vexmo"] = movies({100000, 3000, 3000});
  const auto paths = frames(5, 20000);
  std::ostringstream trace;
  builder::trace::enable(&trace);
  jobs = 2;  // the first segment's follower also starts, beside it
  const builder::BuildResult result = build(paths);
  builder::trace::enable(nullptr);
  ASSERT_EQ(result.status, 0);
  ASSERT_EQ(tools.commands.size(), 9u);

  std::istringstream lines(trace.str());
  std::string line;
  double last = 0;
  std::vector<std::string> started;
  std::vector<std::string> ended;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string head, unit, threadWord, what;
    double ms = -1;
    int thread = -1;
    words >> head >> ms >> unit >> threadWord >> thread;
    std::getline(words >> std::ws, what);
    ASSERT_EQ(head + " " + unit + " " + threadWord, "trace ms thread") << line;
    EXPECT_GE(ms, last) << line;
    last = ms;
    if (what.rfind("start ", 0) == 0) started.push_back(what.substr(6));
    if (what.rfind("end ", 0) == 0) ended.push_back(what.substr(4));
  }
  EXPECT_EQ(started, tools.commands);
  std::sort(ended.begin(), ended.end());
  std::vector<std::string> commands = tools.commands;
  std::sort(commands.begin(), commands.end());
  EXPECT_EQ(ended, commands);
  // Nothing of it reached the messages or the progress line.
  for (const auto& text : platform->progress) EXPECT_EQ(text.find("trace"), std::string::npos) << text;
  EXPECT_TRUE(platform->messages.empty());
}

TEST_F(ToolRunnerBuild, AMovieThatIsNotMadeStopsTheBuildWithTheToolsWords) {
  tools.tools["nubra"] = keepFrame;
  tools.tools["vexmo"] = movies({0});
  const auto paths = frames(4, 1000);
  const builder::BuildResult result = build(paths);

  EXPECT_EQ(result.status, -1);
  EXPECT_TRUE(result.movies.empty());
  EXPECT_TRUE(result.firstPage.empty());
  EXPECT_EQ(platform->messages, std::vector<std::string>{"failed in wait loop\nvexmo: vexmo cannot read the frames\n" +
                                                         paths[0] + "\n" + paths[1] + "\n" + paths[2] + "\n" +
                                                         paths[3]});
  EXPECT_TRUE(platform->commands.empty());
}

// A nubra that cannot be started (a work folder on a file system that runs
// no programs) leaves the frames as given: the build stops at the first,
// where it went on with the frames unfitted and said nothing.
TEST_F(ToolRunnerBuild, ANormaliserThatCannotStartStopsAtTheFirstFrame) {
  tools.tools["vexmo"] = movies({3000});
  for (int j : {1, 2}) {
    SCOPED_TRACE(std::to_string(j) + " jobs");
    jobs = j;
    platform->messages.clear();
    tools.commands.clear();
    const auto paths = frames(4, 1000);
    EXPECT_EQ(build(paths).status, -1);
    EXPECT_EQ(platform->messages, std::vector<std::string>{"以下のファイルを縮小できませんでした。\n" + paths[0] +
                                                           "\nnubra: could not be started"});
    for (const auto& command : tools.commands) EXPECT_EQ(command.rfind("vexmo", 0), std::string::npos);
  }
}

}  // namespace
}  // namespace buildertest
