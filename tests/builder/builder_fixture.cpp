/*
 * Sets up each builder test with a fresh fake platform and session, and provides the files, tools
 * and environment it needs. Environment changes are recorded as they are made and undone in
 * TearDown, so one test's settings don't reach the next.
 */
#include "builder_fixture.h"

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "builder/publish/published_message.h"

namespace fs = std::filesystem;

namespace buildertest {

// Writes a PNG signature, the start of an IHDR chunk with the sides, and filler up to the wanted
// size. It is no decodable image. The filler follows from the size alone, so equal arguments give
// identical files.
void writeFrame(const fs::path& file, int w, int h, std::size_t size) {
  std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  put32(static_cast<std::uint32_t>(w));
  put32(static_cast<std::uint32_t>(h));
  std::uint32_t state = static_cast<std::uint32_t>(size) ^ 0x9E3779B9u;
  while (bytes.size() < size) {
    state = state * 1664525u + 1013904223u;
    bytes.push_back(static_cast<std::uint8_t>(state >> 24));
  }
  // Matters only below 24 bytes, where it cuts the header short.
  bytes.resize(std::max<std::size_t>(size, 0));
  testsupport::writeBytes(file, bytes);
}

void expectPublishedMessage(const std::vector<std::string>& messages, const fs::path& folder, bool web, bool grey) {
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].substr(0, messages[0].find('\n')), "完了");
  builder::PublishedSummary summary;
  summary.webEdition = web;
  summary.direction = web ? "rtl" : "";
  summary.greyData = grey;
  EXPECT_EQ(messages[0], builder::publishedMessage(folder, summary));
}

std::vector<std::string> entriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error code form makes a missing folder an empty list instead of an exception.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void BuilderTest::startSession(Tools tools) {
  // The old session goes first because it works through the platform that is replaced below.
  session.reset();
  fs::create_directories(programFolder);
  // Normalised frames are cached per test, never in the user's cache.
  setToolEnv("XDG_CACHE_HOME", (dir.path() / "cache").string());
  platform = std::make_unique<FakePlatform>(programFolder);
  builder::Modules modules = tools == Tools::Real ? builder::embeddedModules() : standInModules();
  session = std::make_unique<builder::Session>(*platform, *platform, modules, log);
  (void)session->startProgram();
  session->setStartSeed(1200000000);
}

builder::Modules BuilderTest::standInModules() {
  if (standInBytes.empty()) standInBytes = testsupport::readBytes(STANDIN_TOOL_PATH);
  builder::Modules m = builder::embeddedModules();
  // The three modules share one binary under different names, and their spans point into
  // standInBytes, which must outlive them unchanged.
  m.segmenter = {"vexmo", std::span<const std::uint8_t>(standInBytes), true};
  m.normaliser = {"nubra", std::span<const std::uint8_t>(standInBytes), true};
  m.packer = {"pelloc", std::span<const std::uint8_t>(standInBytes), true};
  return m;
}

void BuilderTest::TearDown() {
  // Last set first, so each variable gets back the value it had before.
  for (auto it = envSet.rbegin(); it != envSet.rend(); ++it) {
    if (it->second) {
      setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      unsetenv(it->first.c_str());
    }
  }
  envSet.clear();
}

std::string BuilderTest::userFrame(const std::string& name, int w, int h, std::size_t size) {
  fs::path file = dir.path() / "frames" / name;
  fs::create_directories(file.parent_path());
  writeFrame(file, w, h, size);
  return file.string();
}

void BuilderTest::setToolEnv(const std::string& name, const std::string& value) {
  const char* before = std::getenv(name.c_str());
  // An unset variable is stored as nullopt, so that TearDown removes it instead of leaving it
  // empty.
  envSet.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
  setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::string> BuilderTest::toolLog() const {
  std::vector<std::string> lines;
  std::ifstream in(work() / "standin.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace buildertest
