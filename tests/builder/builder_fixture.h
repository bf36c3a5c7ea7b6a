#pragma once
// A work folder of its own for each test: the program folder is a fresh
// temporary folder, the modules are the real images with the stand-in tool
// (or the real tools), and the platform is the recording fake.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "builder/workfolder/modules.h"
#include "builder/workfolder/session.h"
#include "fake_platform.h"
#include "support/ordinary_user.h"
#include "support/temp_dir.h"

namespace buildertest {

// A file that the builder's probes take for a PNG of w x h pixels, exactly
// `size` bytes long (at least 64).
void writeFrame(const std::filesystem::path& file, int w, int h, std::size_t size);

using testsupport::asOrdinaryUser;

// The names of the entries of a folder, sorted.
std::vector<std::string> entriesOf(const std::filesystem::path& folder);

// Checks that a publication into `folder` ended with one message: "完了" on
// its first line, then what was written there (with the web edition or not).
// The one message of a publication that went well: the web edition's
// reading direction is rtl, the phone data grey unless `grey` is false.
void expectPublishedMessage(const std::vector<std::string>& messages, const std::filesystem::path& folder, bool web,
                            bool grey = true);

class BuilderTest : public ::testing::Test {
 protected:
  enum class Tools { StandIn, Real };

  void SetUp() override { startSession(Tools::StandIn); }
  void TearDown() override;

  void startSession(Tools tools);
  builder::Modules standInModules();

  // A frame file outside the work folder, as the user drops it.
  std::string userFrame(const std::string& name, int w, int h, std::size_t size);
  // Sets an environment variable for the stand-in tool until the test ends.
  void setToolEnv(const std::string& name, const std::string& value);
  // Lines of the stand-in tools' log in the work folder.
  std::vector<std::string> toolLog() const;

  std::filesystem::path work() const { return session->workFolder(); }
  // Where this test's builds cache their normalised frames.
  std::filesystem::path frameCache() const { return dir.path() / "cache" / "brixola" / "frames"; }

  testsupport::TempDir dir{"builder"};
  std::filesystem::path programFolder = dir.path() / "program";
  std::unique_ptr<FakePlatform> platform;
  std::unique_ptr<builder::Session> session;
  std::ostringstream log;
  std::vector<std::uint8_t> standInBytes;
  std::vector<std::pair<std::string, std::optional<std::string>>> envSet;  // with the value before
};

}  // namespace buildertest
