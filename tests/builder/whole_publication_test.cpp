// A publication is all or nothing: whatever stops it (a full disk, a name
// taken, a read-only folder, a kill), the publish folder afterwards reads in
// full as the earlier publication or as the new one, never as a mix.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "builder/build/build_command.h"
#include "builder/build/frame_cache.h"
#include "builder/common/text.h"
#include "builder/publish/publish.h"
#include "builder_fixture.h"
#include "cli_process.h"
#include "preview/http_client.h"
#include "publication_check.h"
#include "support/small_fs.h"

namespace fs = std::filesystem;

namespace buildertest {
namespace {

using Files = std::map<std::string, std::vector<std::uint8_t>>;

Files filesIn(const fs::path& folder) {
  Files files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = testsupport::readBytes(e.path());
  return files;
}

void copyInto(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) fs::copy(e.path(), to / e.path().filename(), fs::copy_options::recursive);
}

void clearFolder(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
}

std::uintmax_t bytesFree(const fs::path& folder) {
  struct statvfs st {};
  return ::statvfs(folder.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.f_bavail) * st.f_frsize : 0;
}

class WholePublication : public BuilderTest {
 protected:
  // A comic as a build leaves it in the work folder, and how it reads once published.
  struct Comic {
    std::vector<std::string> built;  // movies in chain order, then chunks
    Files files;
    fs::path published;              // its own publication, for copies
    PublicationReading reading;
    std::uintmax_t bytes = 0;
    std::vector<fs::path> frames;    // the author's frames, for the web edition's pictures
  };

  void SetUp() override {
    startSession(Tools::Real);
    platform->webReader = true;
  }

  // Builds a comic with the real tools and publishes it into a folder of its own.
  Comic build(const std::string& tag, int frames, int colours, int grey, std::int32_t seed) {
    Comic c;
    const fs::path samples = dir.path() / ("frames-" + tag);
    auto run = testsupport::runTool(MAKE_SAMPLE_FRAMES_PATH, {samples.string(), std::to_string(frames)}, dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> paths;
    for (const auto& name : entriesOf(samples)) paths.push_back((samples / name).string());
    c.frames.assign(paths.begin(), paths.end());
    c.published = dir.path() / ("published-" + tag);
    fs::create_directories(c.published);
    platform->pickAnswer = c.published.string();
    platform->colors = colours;
    platform->gray = grey;
    session->setStartSeed(seed);
    EXPECT_EQ(builder::runBuildCommand(*session, paths, builder::BuildKind::Publish).status, 0);
    c.reading = readPublication(c.published, true);
    EXPECT_TRUE(c.reading.whole()) << c.reading.faultText();
    // The movies in the order of the chain, then the chunks.
    const auto page = testsupport::readBytes(c.published / "flash" / "mob.html");
    auto next = moviesNamedIn(std::string(page.begin(), page.end()));
    while (!next.empty()) {
      c.built.push_back(next.front());
      const auto bytes = testsupport::readBytes(c.published / "flash" / next.front());
      c.files[next.front()] = bytes;
      next = moviesNamedIn(std::string(bytes.begin(), bytes.end()));
    }
    for (int k = 0; fs::exists(c.published / "docomo" / ("data" + std::to_string(k) + ".zpk")); ++k) {
      const std::string name = "data" + std::to_string(k) + ".zpk";
      c.built.push_back(name);
      c.files[name] = testsupport::readBytes(c.published / "docomo" / name);
    }
    for (const auto& [name, bytes] : filesIn(c.published)) c.bytes += bytes.size();
    return c;
  }

  // Publishes `c` into `out` from the work folder, as its build would.
  builder::Published publish(const Comic& c, const fs::path& out) {
    for (const auto& [name, bytes] : c.files) testsupport::writeBytes(work() / name, bytes);
    platform->pickAnswer = out.string();
    platform->messages.clear();
    return publishFromWork(c);
  }

  // Publishes `c` from the files in the work folder, with the pictures of
  // its pages made as its build made them (from the cache).
  builder::Published publishFromWork(const Comic& c, const std::string& picturesFolder = builder::kPagePicturesFolderName) {
    webpages::Settings settings;
    settings.cacheFolder = webpages::defaultCacheFolder();
    settings.outputFolder = work() / picturesFolder;
    settings.durable = false;
    builder::PagePictures pictures(c.frames, settings);
    return builder::publishToFolder(session->desktop(), session->options(), session->folder(), c.built, &pictures);
  }

  std::string failed(const std::vector<std::string>& lines, const char* sentence) const {
    std::string text = builder::kPublishFailedMessage;
    for (const auto& line : lines) text += "\n" + line;
    return text + "\n" + sentence;
  }

  // Two comics that differ in every file: other frames, colours and seed.
  void buildBoth() {
    earlier = build("earlier", 24, 16, 1, 1200000000);
    later = build("later", 30, 64, 0, 1300000000);
    ASSERT_NE(earlier.reading.flash, later.reading.flash);
    ASSERT_NE(earlier.reading.data, later.reading.data);
  }

  // Which of the two publications `out` holds: "earlier", "later", or what is wrong.
  std::string which(const fs::path& out) const {
    const PublicationReading r = readPublication(out, true);
    if (!r.whole()) return r.faultText();
    if (r == earlier.reading) return "earlier";
    if (r == later.reading) return "later";
    if (r.flash == earlier.reading.flash || r.flash == later.reading.flash) return "a mix of the two";
    return "neither";
  }

  Comic earlier;
  Comic later;
};

TEST_F(WholePublication, WhileTheLastPicturesAreMadeTheProgressLineCountsThem) {
  const Comic c = build("counted", 6, 16, 1, 1200000000);
  for (const auto& [name, bytes] : c.files) testsupport::writeBytes(work() / name, bytes);
  const fs::path out = dir.path() / "counted-again";
  fs::create_directories(out);
  platform->pickAnswer = out.string();
  platform->progress.clear();
  // The pictures wait to begin until well after the folder is chosen, as
  // pictures of many frames do in a real publish.
  std::mutex mutex;
  std::condition_variable released;
  bool go = false;
  webpages::Settings settings;
  settings.jobs = 2;
  settings.outputFolder = work() / builder::kPagePicturesFolderName;
  settings.durable = false;
  settings.onWorkerStart = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    released.wait(lock, [&] { return go; });
  };
  builder::PagePictures pictures(c.frames, settings);
  std::thread release([&] {
    std::this_thread::sleep_for(3 * builder::kPictureProgressStep);
    std::lock_guard<std::mutex> lock(mutex);
    go = true;
    released.notify_all();
  });
  const builder::Published published =
      builder::publishToFolder(session->desktop(), session->options(), session->folder(), c.built, &pictures);
  release.join();
  EXPECT_EQ(published, builder::Published::kDone);
  const std::vector<std::string>& lines = platform->progress;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), builder::format(builder::kPictureProgressText, 0, 6));
  // A line each time the count moved, never the same one twice.
  for (std::size_t k = 1; k < lines.size(); ++k) EXPECT_NE(lines[k], lines[k - 1]) << k;
  EXPECT_EQ(readPublication(out, true), c.reading);
}

TEST_F(WholePublication, FailureLeavesTheEarlierPublicationAndSaysSo) {
  buildBoth();
  const fs::path out = dir.path() / "out";
  const std::string notADirectory = std::make_error_code(std::errc::not_a_directory).message();
  for (const std::string sub : {"flash", "docomo", "web"}) {
    SCOPED_TRACE(sub + " taken by a file");
    fs::remove_all(out);
    copyInto(earlier.published, out);
    fs::remove_all(out / sub);
    testsupport::writeText(out / sub, "a file of the author's");
    const Files before = filesIn(out);
    EXPECT_EQ(publish(later, out), builder::Published::kFailed);
    EXPECT_EQ(platform->messages, (std::vector<std::string>{failed({(out / sub).string() + ": " + notADirectory},
                                                                   builder::kEarlierPublicationKeptMessage)}));
    EXPECT_EQ(filesIn(out), before);  // nothing written, nothing left behind
  }

  // Nothing there before: nothing published, and the message says that.
  fs::remove_all(out);
  fs::create_directories(out);
  testsupport::writeText(out / "docomo", "x");
  EXPECT_EQ(publish(later, out), builder::Published::kFailed);
  EXPECT_EQ(platform->messages, (std::vector<std::string>{failed({(out / "docomo").string() + ": " + notADirectory},
                                                                 builder::kNothingPublishedMessage)}));
  EXPECT_EQ(entriesOf(out), (std::vector<std::string>{"docomo"}));

  // A name of the new publication taken by a folder of the author's.
  fs::remove_all(out);
  copyInto(earlier.published, out);
  fs::create_directories(out / "flash" / later.built.front() / "keep");
  testsupport::writeText(out / "flash" / later.built.front() / "keep" / "mine", "the author's");
  EXPECT_EQ(publish(later, out), builder::Published::kFailed);
  EXPECT_EQ(platform->messages,
            (std::vector<std::string>{failed({(out / "flash" / later.built.front()).string() + ": " +
                                              std::make_error_code(std::errc::is_a_directory).message()},
                                             builder::kEarlierPublicationKeptMessage)}));
  EXPECT_EQ(which(out), "earlier");
  EXPECT_TRUE(fs::exists(out / "flash" / later.built.front() / "keep" / "mine"));

  // Whole and new when nothing stops it; files of the earlier one with other
  // names stay beside it, and a link to the flash folder stays a link.
  fs::remove_all(out);
  copyInto(earlier.published, out);
  fs::rename(out / "flash", dir.path() / "real flash");
  fs::create_directory_symlink(dir.path() / "real flash", out / "flash");
  testsupport::writeText(out / "docomo" / "notes.txt", "the author's");
  ASSERT_EQ(publish(later, out), builder::Published::kDone) << platform->messages.front();
  EXPECT_EQ(which(out), "later");
  EXPECT_TRUE(fs::is_symlink(out / "flash"));
  EXPECT_EQ(testsupport::readBytes(out / "flash" / earlier.built.front()), earlier.files[earlier.built.front()]);
  EXPECT_EQ(fs::file_size(out / "docomo" / "notes.txt"), 12u);
  EXPECT_FALSE(fs::exists(out / builder::kPublishStagingName));
}

TEST_F(WholePublication, ReadOnlyFoldersLeaveTheEarlierPublication) {
  testsupport::SmallFileSystem folder(16384);
  if (!folder.mounted()) GTEST_SKIP() << folder.why();
  buildBoth();
  const fs::path out = folder.path();
  copyInto(earlier.published, out);
  // The publish folder read-only.
  ASSERT_EQ(::mount(nullptr, out.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  EXPECT_EQ(publish(later, out), builder::Published::kFailed);
  ASSERT_EQ(platform->messages.size(), 1u);
  EXPECT_NE(platform->messages[0].find(std::make_error_code(std::errc::read_only_file_system).message()),
            std::string::npos)
      << platform->messages[0];
  EXPECT_NE(platform->messages[0].find(builder::kEarlierPublicationKeptMessage), std::string::npos);
  EXPECT_EQ(which(out), "earlier");
  ASSERT_EQ(::mount(nullptr, out.c_str(), nullptr, MS_REMOUNT, nullptr), 0);

  // One subfolder read-only (a file system of its own mounted there).
  testsupport::SmallFileSystem docomo(4096);
  ASSERT_TRUE(docomo.mounted()) << docomo.why();
  copyInto(out / "docomo", docomo.path());
  fs::remove_all(out / "docomo");
  fs::create_directory(out / "docomo");
  ASSERT_EQ(::mount(docomo.path().c_str(), (out / "docomo").c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(::mount(nullptr, (out / "docomo").c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  EXPECT_EQ(publish(later, out), builder::Published::kFailed);
  ASSERT_EQ(platform->messages.size(), 1u);
  EXPECT_NE(platform->messages[0].find((out / "docomo").string() + ": "), std::string::npos) << platform->messages[0];
  EXPECT_NE(platform->messages[0].find(builder::kEarlierPublicationKeptMessage), std::string::npos);
  EXPECT_EQ(which(out), "earlier");
  EXPECT_FALSE(fs::exists(out / builder::kPublishStagingName));
  ::umount2((out / "docomo").c_str(), MNT_DETACH);
}

TEST_F(WholePublication, FullDiskAtEveryLevelLeavesOneWholePublication) {
  buildBoth();
  // Room for both publications and a little more; then less and less left
  // for the second.
  const std::size_t kib = (earlier.bytes + later.bytes) / 1024 + 1024;
  testsupport::SmallFileSystem small(kib);
  if (!small.mounted()) GTEST_SKIP() << small.why();
  const fs::path out = small.path();
  int failures = 0;
  int successes = 0;
  const std::uintmax_t most = later.bytes + later.bytes / 4 + 64 * 1024;
  for (std::uintmax_t left = 0; left <= most; left += most / 16) {
    SCOPED_TRACE(std::to_string(left) + " bytes left");
    clearFolder(out);
    copyInto(earlier.published, out);
    const std::uintmax_t free = bytesFree(out);
    ASSERT_GT(free, left);
    testsupport::writeText(dir.path() / "filler", std::string(free - left, 'F'));
    fs::copy_file(dir.path() / "filler", out / "filler");
    const builder::Published status = publish(later, out);
    fs::remove(out / "filler");
    if (status == builder::Published::kDone) {
      ++successes;
      EXPECT_EQ(which(out), "later");
    } else {
      ++failures;
      EXPECT_EQ(status, builder::Published::kFailed);
      ASSERT_EQ(platform->messages.size(), 1u);
      EXPECT_EQ(platform->messages[0].rfind(builder::kPublishFailedMessage, 0), 0u);
      EXPECT_NE(platform->messages[0].find(std::make_error_code(std::errc::no_space_on_device).message()),
                std::string::npos)
          << platform->messages[0];
      EXPECT_NE(platform->messages[0].find(builder::kEarlierPublicationKeptMessage), std::string::npos);
      EXPECT_EQ(which(out), "earlier");
    }
    EXPECT_FALSE(fs::exists(out / builder::kPublishStagingName));
  }
  // Both ends were reached.
  EXPECT_GT(failures, 0);
  EXPECT_GT(successes, 0);
}

TEST_F(WholePublication, KilledAtAnyInstantLeavesOneWholePublication) {
  buildBoth();
  const fs::path out = dir.path() / "out";
  const fs::path before = dir.path() / "before";
  fs::create_directories(before);
  ASSERT_EQ(publish(earlier, before), builder::Published::kDone);
  for (const auto& [name, bytes] : later.files) testsupport::writeBytes(work() / name, bytes);
  platform->pickAnswer = out.string();

  // Runs the later publication in a child; kills it after `delay` unless negative.
  const auto publishInChild = [&](std::chrono::microseconds delay) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(publishFromWork(later) == builder::Published::kDone ? 0 : 1);
    int status = 0;
    if (delay.count() >= 0) {
      std::this_thread::sleep_for(delay);
      ::kill(pid, SIGKILL);
    }
    ::waitpid(pid, &status, 0);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  };
  const auto restore = [&] {
    fs::remove_all(out);
    copyInto(before, out);
  };
  restore();
  const double publishing = publishInChild(std::chrono::microseconds(-1));
  ASSERT_EQ(which(out), "later");

  std::mt19937 random(20261216);
  std::uniform_real_distribution<double> when(0.0, publishing * 1.1);
  std::map<std::string, int> outcomes;
  const int kills = 40;
  for (int k = 0; k < kills; ++k) {
    SCOPED_TRACE("kill " + std::to_string(k));
    restore();
    publishInChild(std::chrono::microseconds(static_cast<long>(when(random))));
    std::string found = which(out);
    if (found != "earlier" && found != "later" && fs::exists(out / builder::kPublishStagingName / "switching")) {
      // Killed between switching two subfolders: the next publication
      // completes the switch before anything else.
      builder::finishInterruptedPublication(out);
      found = which(out);
      ++outcomes["completed"];
    }
    EXPECT_TRUE(found == "earlier" || found == "later") << found;
    ++outcomes[found];
  }
  std::cout << kills << " kills in " << static_cast<int>(publishing / 1000) << " ms of publishing:";
  for (const auto& [outcome, count] : outcomes) std::cout << " " << outcome << " " << count;
  std::cout << "\n";
  // A publication after a killed one is not misled by what it left.
  ASSERT_EQ(publish(later, out), builder::Published::kDone);
  EXPECT_EQ(which(out), "later");
  EXPECT_FALSE(fs::exists(out / builder::kPublishStagingName));
}

// Where the publication in a child stops: after this many subfolders are
// switched (a kill), or held there until the test lets it go on.
std::size_t stopAfter = 0;
int holdSignal = -1;  // written to when held
int holdRelease = -1; // read from to go on

void killAtTheSeam(std::size_t switched) {
  if (switched == stopAfter) ::raise(SIGKILL);
}

void holdAtTheSeam(std::size_t switched) {
  if (switched != stopAfter) return;
  char byte = 'h';
  if (::write(holdSignal, &byte, 1) != 1 || ::read(holdRelease, &byte, 1) != 1) ::_exit(3);
}

// brixola-cli serve of a folder, until the test ends: what it wrote once it
// printed its address, and the port it serves on.
struct Served {
  std::unique_ptr<CliProcess> process;
  std::uint16_t port = 0;
};

Served serve(const fs::path& folder, const fs::path& logFolder) {
  // A log of its own, so that no earlier serve's address is read for its.
  static int runs = 0;
  const fs::path logBase = logFolder / ("serve-" + std::to_string(++runs));
  Served served;
  served.process = std::make_unique<CliProcess>(BRIXOLA_CLI_PATH, std::vector<std::string>{"serve", folder.string()},
                                                logBase.parent_path(), logBase);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until && served.process->running()) {
    const std::string out = served.process->out();
    const std::size_t colon = out.find("127.0.0.1:");
    if (colon != std::string::npos && out.find('\n') != std::string::npos) {
      served.port = static_cast<std::uint16_t>(std::stoi(out.substr(colon + 10)));
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return served;
}

// A publication stopped between two of its switches (by the seam, as a kill
// there would) is found whole by the next program of ours that opens the
// folder: the switch completed, or undone when a staged folder is gone.
TEST_F(WholePublication, StoppedBetweenSwitchesIsWholeForWhicheverProgramOpensTheFolderNext) {
  buildBoth();
  // Each publication under a title of its own, which comic.json shows.
  const fs::path before = dir.path() / "before";
  fs::create_directories(before);
  platform->title = "earlier";
  ASSERT_EQ(publish(earlier, before), builder::Published::kDone);
  const fs::path out = dir.path() / "out";
  const auto titled = [](const fs::path& folder, const std::string& title) {
    const auto json = testsupport::readBytes(folder / "web" / "comic.json");
    return std::string(json.begin(), json.end()).find("\"title\": \"" + title + "\"") != std::string::npos;
  };

  struct Opener {
    const char* name;
    std::function<void(const fs::path&)> open;
  };
  const Opener openers[] = {
      // A publication that fails after it has opened the folder (the
      // earlier comic's movies are gone from the work folder): what it
      // found there is what stays.
      {"publish",
       [this](const fs::path& folder) {
         fs::remove(work() / earlier.built.front());
         platform->pickAnswer = folder.string();
         EXPECT_EQ(publishFromWork(earlier), builder::Published::kFailed);
       }},
      {"serve",
       [this](const fs::path& folder) {
         Served served = serve(folder, dir.path());
         ASSERT_NE(served.port, 0) << served.process->err();
         // What a browser gets at the printed address is the publication
         // now in the folder.
         const auto json = previewtest::request(served.port, "GET", "/web/comic.json");
         EXPECT_EQ(json.status, 200);
         const auto onDisk = testsupport::readBytes(folder / "web" / "comic.json");
         EXPECT_EQ(json.body, std::string(onDisk.begin(), onDisk.end()));
         served.process->kill();
       }},
      // What the window's check runs first (its own test is the window's).
      {"openPublicationFolder", [](const fs::path& folder) { builder::openPublicationFolder(folder); }},
  };
  struct Case {
    std::size_t stop;
    const char* damaged;  // a staged folder removed before the folder is opened
    const char* expected;
  };
  const Case cases[] = {{1, nullptr, "later"}, {2, nullptr, "later"}, {1, "web", "earlier"}, {2, "web", "earlier"}};
  for (const auto& opener : openers) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(opener.name) + ", stopped after switch " + std::to_string(c.stop) +
                   (c.damaged ? std::string(", staged ") + c.damaged + " gone" : std::string()));
      fs::remove_all(out);
      copyInto(before, out);
      for (const auto& [name, bytes] : later.files) testsupport::writeBytes(work() / name, bytes);
      platform->pickAnswer = out.string();
      platform->title = "later";
      stopAfter = c.stop;
      const pid_t pid = ::fork();
      if (pid == 0) {
        builder::publishSwitchSeam = killAtTheSeam;
        ::_exit(publishFromWork(later) == builder::Published::kDone ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      // Stopped where it should: neither publication whole.
      ASSERT_NE(which(out), "earlier");
      ASSERT_NE(which(out), "later");
      ASSERT_TRUE(fs::exists(out / builder::kPublishStagingName / "switching"));
      if (c.damaged) fs::remove_all(out / builder::kPublishStagingName / c.damaged);
      opener.open(out);
      EXPECT_EQ(which(out), c.expected);
      EXPECT_FALSE(fs::exists(out / builder::kPublishStagingName));
      EXPECT_TRUE(titled(out, c.expected));
    }
  }
}

// Two publications into one folder at once: the later waits for the one
// that is writing its staging folder, which nothing else takes for what a
// killed publication left; serve says that it runs and leaves it alone.
TEST_F(WholePublication, APublicationIntoABusyFolderWaitsForTheRunningOne) {
  buildBoth();
  const fs::path out = dir.path() / "out";
  copyInto(later.published, out);
  for (const auto& [name, bytes] : earlier.files) testsupport::writeBytes(work() / name, bytes);
  platform->pickAnswer = out.string();
  int held[2];
  int release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  stopAfter = 0;
  holdSignal = held[1];
  holdRelease = release[0];
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Ends held (at the read's end of file) when the test ends first.
    ::close(held[0]);
    ::close(release[1]);
    builder::publishSwitchSeam = holdAtTheSeam;
    // Its pictures apart from the other publication's, which it would
    // clear as it ends.
    ::_exit(publishFromWork(earlier, "pages-held") == builder::Published::kDone ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(::read(held[0], &byte, 1), 1);  // staged whole, about to switch
  ASSERT_TRUE(fs::exists(out / builder::kPublishStagingName / "switching"));

  Served served = serve(out, dir.path());
  ASSERT_NE(served.port, 0) << served.process->err();
  EXPECT_NE(served.process->err().find("another publish into " + out.string() + " is running"), std::string::npos)
      << served.process->err();
  served.process->kill();
  EXPECT_TRUE(fs::exists(out / builder::kPublishStagingName / "switching"));

  std::thread goOn([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    (void)!::write(release[1], "g", 1);
  });
  platform->progress.clear();
  const builder::Published second = publish(later, out);
  goOn.join();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  for (const int fd : {held[0], held[1], release[0], release[1]}) ::close(fd);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(second, builder::Published::kDone) << (platform->messages.empty() ? "" : platform->messages.front());
  EXPECT_EQ(which(out), "later");
  EXPECT_FALSE(fs::exists(out / builder::kPublishStagingName));
  ASSERT_FALSE(platform->progress.empty());
  EXPECT_EQ(platform->progress.front(), builder::format(builder::kPublishFolderWaitText, out.string().c_str()));
}

// A publication killed in a folder that serve is serving is completed
// while it serves, without waiting for the next program to open it.
TEST_F(WholePublication, AFolderBeingServedIsMadeWholeAfterAPublicationKilledInIt) {
  buildBoth();
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  ASSERT_EQ(publish(earlier, out), builder::Published::kDone);
  Served served = serve(out, dir.path());
  ASSERT_NE(served.port, 0) << served.process->err();
  for (const auto& [name, bytes] : later.files) testsupport::writeBytes(work() / name, bytes);
  stopAfter = 1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    builder::publishSwitchSeam = killAtTheSeam;
    ::_exit(publishFromWork(later) == builder::Published::kDone ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fs::exists(out / builder::kPublishStagingName) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(out / builder::kPublishStagingName));
  EXPECT_EQ(which(out), "later");
  EXPECT_TRUE(served.process->running());
  served.process->kill();
}

}  // namespace
}  // namespace buildertest
