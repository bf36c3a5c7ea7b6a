// The tool runs over a runner that starts no process: which tool, folder and
// variables each command line reaches, and whose end each wait hands back.
#include "builder/workfolder/tool_runs.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace buildertest {
namespace {

// Records each start; the runs end in the order `endings` gives, each
// saying "said N".
class RecordingRunner : public builder::ToolRunner {
 public:
  struct Start {
    std::vector<std::string> args;
    fs::path folder;
    builder::ToolVariables variables;
  };
  int start(const std::vector<std::string>& args, const fs::path& folder,
            const builder::ToolVariables& variables) override {
    starts.push_back({args, folder, variables});
    return static_cast<int>(starts.size()) - 1;
  }
  int wait(std::string* output) override {
    if (endings.empty()) return -1;
    const int run = endings.front();
    endings.pop_front();
    *output = "said " + std::to_string(run);
    return run;
  }
  int run(const std::vector<std::string>& args, const fs::path& folder, const builder::ToolVariables& variables,
          std::string* output) override {
    starts.push_back({args, folder, variables});
    *output = "ran";
    return 0;
  }

  std::vector<Start> starts;
  std::deque<int> endings;
};

class ToolRunsTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"toolruns"};
  builder::WorkFolder folder{dir.path(), builder::Modules{}};
  RecordingRunner runner;
  std::ostringstream log;
  builder::ToolRuns runs{runner, folder, log};
};

TEST_F(ToolRunsTest, CommandLinesStartTheToolInTheWorkFolder) {
  runs.setToolVariables({"A=1"});
  EXPECT_EQ(runs.runCommandLine("  nubra\t0.png  0.png 8 "), "ran");
  EXPECT_EQ(runs.startCommandLine("pelloc"), 1);
  EXPECT_EQ(runs.startCommandLineIn("vexmo none 0.png", dir.path() / "lane"), 2);
  // A line without words starts nothing.
  EXPECT_EQ(runs.runCommandLine(" \t "), "");
  EXPECT_EQ(runs.startCommandLine(""), -1);
  EXPECT_EQ(runs.startCommandLineIn(" ", dir.path()), -1);

  ASSERT_EQ(runner.starts.size(), 3u);
  const fs::path work = folder.path();
  EXPECT_EQ(runner.starts[0].args, (std::vector<std::string>{(work / "nubra").string(), "0.png", "0.png", "8"}));
  EXPECT_EQ(runner.starts[0].folder, work);
  EXPECT_EQ(runner.starts[1].args, std::vector<std::string>{(work / "pelloc").string()});
  EXPECT_EQ(runner.starts[1].folder, work);
  // The tool is still the work folder's; only its current folder is the lane.
  EXPECT_EQ(runner.starts[2].args, (std::vector<std::string>{(work / "vexmo").string(), "none", "0.png"}));
  EXPECT_EQ(runner.starts[2].folder, dir.path() / "lane");
  for (const auto& start : runner.starts) EXPECT_EQ(start.variables, builder::ToolVariables{"A=1"});
}

TEST_F(ToolRunsTest, RunsThatEndBeforeTheOneWaitedForAreKeptForLaterWaits) {
  for (int i = 0; i < 4; ++i) ASSERT_EQ(runs.startCommandLine("nubra"), i);
  runner.endings = {2, 0, 3, 1};
  std::string output;
  EXPECT_EQ(runs.waitForRun(3, &output), 3);
  EXPECT_EQ(output, "said 3");
  // Kept ends come first, lowest run first, before the runner is asked.
  EXPECT_EQ(runs.waitForCommand(&output), 0);
  EXPECT_EQ(output, "said 0");
  EXPECT_EQ(runs.waitForRun(2, &output), 2);
  EXPECT_EQ(output, "said 2");
  EXPECT_EQ(runner.endings, std::deque<int>{1});
  EXPECT_EQ(runs.waitForCommand(&output), 1);
  EXPECT_EQ(output, "said 1");
  // Nothing left: both waits say so.
  EXPECT_EQ(runs.waitForCommand(&output), -1);
  EXPECT_EQ(runs.waitForRun(7, &output), -1);
}

}  // namespace
}  // namespace buildertest
