#include "builder/cli/cli_options.h"

#include <gtest/gtest.h>

namespace {

using builder::BuildKind;
using builder::cli::CliOptions;
using builder::cli::parseCliOptions;

TEST(CliOptions, DefaultsAreTheWindowsStartValues) {
  CliOptions o;
  std::string error;
  ASSERT_EQ(parseCliOptions({"preview", "a.png", "b.png"}, o, error), 0) << error;
  EXPECT_EQ(o.kind, BuildKind::Preview);
  EXPECT_EQ(o.colors, 16);
  EXPECT_EQ(o.size, 240);
  EXPECT_TRUE(o.gray);
  EXPECT_FALSE(o.open);
  EXPECT_FALSE(o.serve);  // decided by where standard output goes
  EXPECT_EQ(o.jobs, 0);  // as many as there are processors
  EXPECT_EQ(o.frames, (std::vector<std::string>{"a.png", "b.png"}));
}

TEST(CliOptions, ReadsEveryOption) {
  CliOptions o;
  std::string error;
  ASSERT_EQ(parseCliOptions({"publish", "--colors", "8", "--size", "190", "--color", "--out", "/srv/comic", "--open",
                             "--jobs", "3", "x.png", "--", "--odd name.png"},
                            o, error),
            0)
      << error;
  EXPECT_EQ(o.kind, BuildKind::Publish);
  EXPECT_EQ(o.colors, 8);
  EXPECT_EQ(o.size, 190);
  EXPECT_FALSE(o.gray);
  EXPECT_EQ(o.out, "/srv/comic");
  EXPECT_TRUE(o.open);
  EXPECT_EQ(o.jobs, 3);
  EXPECT_EQ(o.frames, (std::vector<std::string>{"x.png", "--odd name.png"}));
}

TEST(CliOptions, PublishWithTheReaderAndServe) {
  CliOptions o;
  std::string error;
  ASSERT_EQ(parseCliOptions({"publish", "--web", "--out", "o", "a.png"}, o, error), 0) << error;
  EXPECT_TRUE(o.web);
  EXPECT_FALSE(o.serveFolder);
  ASSERT_EQ(parseCliOptions({"publish", "--out", "o", "a.png"}, o, error), 0) << error;
  EXPECT_FALSE(o.web);
  ASSERT_EQ(parseCliOptions({"serve", "--open", "/srv/comic"}, o, error), 0) << error;
  EXPECT_EQ(o.serveFolder, "/srv/comic");
  EXPECT_TRUE(o.open);
  EXPECT_TRUE(o.frames.empty());
}

TEST(CliOptions, ServingAPreviewIsChosenEitherWay) {
  CliOptions o;
  std::string error;
  ASSERT_EQ(parseCliOptions({"preview", "--serve", "a.png"}, o, error), 0) << error;
  EXPECT_EQ(o.serve, true);
  ASSERT_EQ(parseCliOptions({"preview", "--serve", "--no-serve", "a.png"}, o, error), 0) << error;
  EXPECT_EQ(o.serve, false);  // the last one counts
}

TEST(CliOptions, RefusesWhatTheWindowWouldNotOffer) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{}, "no command given"},
      {{"show", "a.png"}, "unknown command: show"},
      {{"preview", "--colors", "7", "a.png"}, "--colors must be one of 4 6 8 10 12 14 16 32 64 128 256"},
      {{"preview", "--colors", "16x", "a.png"}, "--colors must be one of 4 6 8 10 12 14 16 32 64 128 256"},
      {{"preview", "--size", "241", "a.png"}, "--size must be one of 240 235 230 225 220 215 210 205 200 195 190"},
      {{"preview", "--size"}, "--size needs a value"},
      {{"preview", "--jobs", "0", "a.png"}, "--jobs must be a number from 1 to 64"},
      {{"preview", "--jobs", "two", "a.png"}, "--jobs must be a number from 1 to 64"},
      {{"preview", "--fast", "a.png"}, "unknown option: --fast"},
      {{"publish", "a.png"}, "publish needs --out DIR"},
      {{"preview"}, "no frames given"},
      {{"preview", "--web", "a.png"}, "--web belongs to publish"},
      {{"publish", "--serve", "--out", "o", "a.png"}, "--serve belongs to preview"},
      {{"publish", "--no-serve", "--out", "o", "a.png"}, "--no-serve belongs to preview"},
      {{"serve", "a", "--serve"}, "unknown option: --serve"},
      {{"serve"}, "serve needs the publish folder"},
      {{"serve", "a", "b"}, "serve takes one folder"},
      {{"serve", "a", "--web"}, "unknown option: --web"},
  };
  for (const auto& c : cases) {
    CliOptions o;
    std::string error;
    EXPECT_EQ(parseCliOptions(c.args, o, error), -1);
    EXPECT_EQ(error, c.error);
  }
}

TEST(CliOptions, UsageListsTheMenusChoicesAndStartValues) {
  const std::string text = builder::cli::usage();
  EXPECT_NE(text.find("\n  --colors N   colour count: 4 6 8 10 12 14 16 32 64 128 256 (16)\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\n  --size S     target size: 240 235 230 225 220 215 210 205 200 195 190 (240)\n"),
            std::string::npos)
      << text;
}

}  // namespace
