// Failures that must not pass for success: publications killed part-way,
// two programs on one work folder, frames that are no files, and
// brixola-cli's answers to them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "builder/build/build.h"
#include "builder/build/build_command.h"
#include "builder/publish/publish.h"
#include "builder_fixture.h"
#include "cli_process.h"
#include "support/gd_images.h"

namespace fs = std::filesystem;
using builder::BuildKind;

namespace buildertest {
namespace {

// Keys are paths relative to `folder`, so the contents of two folders in different places can be
// compared directly.
std::map<std::string, std::vector<std::uint8_t>> filesIn(const fs::path& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = testsupport::readBytes(e.path());
  return files;
}

// A temporary file of a writer that was killed: a dot name ending in ".tmp".
bool isLeftTemporary(const std::string& relative) {
  const std::string name = fs::path(relative).filename().string();
  // The length check leaves out a file named just ".tmp", which has nothing before the ending.
  return name.size() > 4 && name[0] == '.' && name.ends_with(".tmp");
}

// Which file is which: a file replaced by rename is a new file.
std::map<std::string, ino_t> inodesIn(const fs::path& folder) {
  std::map<std::string, ino_t> inodes;
  std::error_code ec;
  // The folder is walked while another process writes in it, so an error ends the walk instead of
  // throwing.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    // An entry that vanished between the listing and this call is left out.
    if (::lstat(it->path().c_str(), &st) == 0) inodes[it->path().string()] = st.st_ino;
  }
  return inodes;
}

// The child is forked from the test itself and runs the build through the library, while the
// parent watches the publish folder and chooses the moment of the kill.
class KilledPublication : public BuilderTest {
 protected:
  // Runs a publication of `paths` in a child process (a process group of its
  // own, with its tools) and kills it `delay` after the first file in `out`
  // changed, so that the kill falls while it copies; a negative delay lets
  // it run to its end. Gives the time from the first change to the end.
  double publishInChild(const std::vector<std::string>& paths, const fs::path& out, std::chrono::microseconds delay) {
    // The pipe tells the parent that the child has reached the choice of the folder; the parent
    // starts to watch `out` only then.
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      ::close(ready[0]);
      struct Signalling : FakePlatform {
        using FakePlatform::FakePlatform;
        int fd = -1;
        std::optional<std::string> pickFolder(const std::string& t, const std::string& p) override {
          char byte = 'p';
          [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
          return FakePlatform::pickFolder(t, p);
        }
      } child(programFolder);
      child.fd = ready[1];
      child.pickAnswer = out.string();
      std::ostream quiet(nullptr);
      builder::Session s(child, child, standInModules(), quiet);
      (void)s.startProgram();
      // Every child gets the same seed: movie names come from the start time, and the test matches
      // files of separate runs by name.
      s.setStartSeed(1200000000);
      // The children run one after another on the same program folder, so a count left by an
      // earlier one must not carry over. Removing a file that is not there is no error.
      fs::remove(s.inWork("standin.vexmo.count"));
      ::_exit(builder::buildComic(s, paths, BuildKind::Publish).status == 0 ? 0 : 1);
    }
    ::setpgid(pid, pid);
    ::close(ready[1]);
    char byte = 0;
    // A child that dies before it writes the byte closes the pipe, and read gives 0. This works
    // only because the parent has closed its own copy of the writing end; otherwise it would block
    // here.
    const bool chosen = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    const auto unchanged = inodesIn(out);
    int status = 0;
    bool ended = false;
    // Polls without a pause, to catch the first change as closely as possible. The waitpid inside
    // ends the loop when the child finishes without changing anything.
    while (chosen && inodesIn(out) == unchanged) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
    }
    // The clock starts at the first change, so the time given covers the writing and not the build
    // before it.
    const auto start = std::chrono::steady_clock::now();
    // A child that has already ended was reaped in the loop and must be neither killed nor waited
    // for again.
    if (!ended) {
      if (chosen && delay.count() >= 0) {
        std::this_thread::sleep_for(delay);
        ::kill(-pid, SIGKILL);
      }
      ::waitpid(pid, &status, 0);
    }
    // In microseconds, the unit of `delay`, so the time of a full run can serve as the upper limit
    // for later delays.
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  }
};

TEST_F(KilledPublication, LeavesEachFileAsItWasOrWholeAndNew) {
  auto paths = [&] {
    std::vector<std::string> p;
    for (int i = 0; i < 4; ++i) p.push_back(userFrame("f" + std::to_string(i) + ".png", 200, 150, 20000));
    return p;
  }();
  const fs::path out = dir.path() / "published";
  const fs::path reference = dir.path() / "reference";
  fs::create_directories(out);
  fs::create_directories(reference);

  // The earlier publication, and what the new one writes when nothing stops it.
  setToolEnv("STANDIN_CHUNKS", "3000,3000");
  setToolEnv("STANDIN_MOVIE_EXTRA", "1000");
  ASSERT_GE(publishInChild(paths, out, std::chrono::microseconds(-1)), 0);
  const auto earlier = filesIn(out);
  ASSERT_EQ(earlier.size(), 7u);  // two movies, two pages; two chunks, one page (default.ini is elsewhere)
  // Eight chunks in place of two turn the 7 files into 13 (7 - 2 + 8). They are also far larger,
  // over a million bytes together against 6000, which gives the kill more copying to fall into.
  setToolEnv("STANDIN_CHUNKS", "153600,153600,153600,153600,153600,153600,153600,20000");
  setToolEnv("STANDIN_MOVIE_EXTRA", "9000");
  // This run goes to its end and gives two things: the files of a complete new publication and the
  // time that writing them takes.
  const double publishing = publishInChild(paths, reference, std::chrono::microseconds(-1));
  const auto whole = filesIn(reference);
  ASSERT_EQ(whole.size(), 13u);
  for (const auto& [name, bytes] : whole) {
    auto old = earlier.find(name);
    // A movie or chunk with the same bytes in both publications could not show whether it is old
    // or new. Pages are left out, as they may be equal.
    if (old != earlier.end() && name.find(".html") == std::string::npos) {
      ASSERT_NE(old->second, bytes) << name;
    }
  }

  std::mt19937 random(20261216);
  // Delays are spread evenly from the first change to the measured end, so kills fall early,
  // midway and late in the copying.
  std::uniform_real_distribution<double> when(0.0, publishing);
  int mixed = 0;
  const int kills = 24;
  for (int k = 0; k < kills; ++k) {
    // Each round starts again from the complete earlier publication, because the kill before it
    // may have left a mixture.
    fs::remove_all(out);
    for (const auto& [name, bytes] : earlier) {
      fs::create_directories((out / name).parent_path());
      testsupport::writeBytes(out / name, bytes);
    }
    publishInChild(paths, out, std::chrono::microseconds(static_cast<long>(when(random))));
    bool anyNew = false;
    bool anyOld = false;
    for (const auto& [name, bytes] : filesIn(out)) {
      // What a killed publication left in its staging folder is never read.
      if (isLeftTemporary(name) || name.rfind(builder::kPublishStagingName, 0) == 0) continue;
      SCOPED_TRACE("kill " + std::to_string(k) + ": " + name);
      auto old = earlier.find(name);
      auto fresh = whole.find(name);
      // A file cut short matches neither the old bytes nor the new ones and fails below. A page
      // that is equal in both publications matches both, and so counts neither as new nor as old.
      const bool asBefore = old != earlier.end() && old->second == bytes;
      const bool wholeAndNew = fresh != whole.end() && fresh->second == bytes;
      EXPECT_TRUE(asBefore || wholeAndNew) << bytes.size() << " bytes";
      if (!asBefore) anyNew = true;
      if (!wholeAndNew) anyOld = true;
    }
    if (anyNew && anyOld) ++mixed;
  }
  // The number of mixed results depends on timing, so it is printed and not checked.
  std::cout << kills << " kills, " << mixed << " left old and new files side by side (copying takes "
            << static_cast<int>(publishing / 1000) << " ms)\n";
}

// Each test copies the program into a temporary folder of its own, so the work folder and
// default.ini beside it are not shared with other tests. Processes started within one test do
// share them, which the tests on locking need.
class CliFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin);
    fs::copy_file(BRIXOLA_CLI_PATH, cli);
  }
  // The log files are emptied at each start. Processes with the same `log` overwrite each other's
  // output, so read it before the next start or give another name. Dropping the pointer kills a
  // process that still runs.
  std::unique_ptr<CliProcess> start(const std::vector<std::string>& args, const std::string& log) {
    return std::make_unique<CliProcess>(cli, args, dir.path(), dir.path() / log);
  }
  // Runs to the end (at most a minute) and gives the process.
  std::unique_ptr<CliProcess> run(const std::vector<std::string>& args, const std::string& log = "run") {
    auto p = start(args, log);
    // An ASSERT cannot be used in a function that returns a value, so a process that is still
    // running is handed back after the failure is noted.
    EXPECT_TRUE(p->waitFor(60)) << "still running";
    return p;
  }
  std::vector<std::string> frames(const std::string& prefix, int count, int height) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      fs::path file = dir.path() / (prefix + std::to_string(i) + ".png");
      // Heights differ within a set: four frames from 200 are 200, 230, 260 and 290 pixels high.
      testsupport::writePng(file, 300, height + i * 30);
      paths.push_back(file.string());
    }
    return paths;
  }
  std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  }
  testsupport::TempDir dir{"cli-failures"};
  fs::path bin = dir.path() / "bin";
  fs::path cli = bin / "brixola-cli";
  fs::path work = bin / "temp";
};

TEST_F(CliFailures, PublishMakesItsFolderOrSaysWhyBeforeBuilding) {
  auto paths = frames("コマ", 4, 200);
  // Neither of the two levels exists yet, so publish must create both.
  const fs::path fresh = dir.path() / "new" / "deeper";
  auto made = run(with({"publish", "--out", fresh.string()}, paths));
  EXPECT_EQ(made->status(), 0) << made->err();
  EXPECT_TRUE(fs::exists(fresh / "flash" / "mob.html"));
  EXPECT_TRUE(fs::exists(fresh / "docomo" / "data0.zpk"));
  auto ini = testsupport::readBytes(bin / "default.ini");
  EXPECT_EQ(std::string(ini.begin(), ini.end()), fresh.string());

  testsupport::writeText(dir.path() / "a file", "x");
  // Removed so that the check further down can tell that the refused run did not write it again.
  fs::remove(bin / "default.ini");
  // A regular file stands where a parent folder is needed, so the folder cannot be created.
  auto refused = run(with({"publish", "--out", (dir.path() / "a file" / "out").string()}, paths));
  EXPECT_EQ(refused->status(), 1);
  EXPECT_NE(refused->err().find("brixola-cli: cannot create the publish folder " +
                                (dir.path() / "a file" / "out").string() + ": Not a directory"),
            std::string::npos)
      << refused->err();
  EXPECT_FALSE(fs::exists(work / "nubra"));  // nothing was built
  EXPECT_FALSE(fs::exists(bin / "default.ini"));

  // A publication that cannot write its files fails and says which.
  const fs::path blocked = dir.path() / "blocked";
  fs::create_directories(blocked);
  // Here the publish folder itself is fine and the run fails later, when it comes to writing the
  // phone data.
  testsupport::writeText(blocked / "docomo", "a file where the folder goes");
  auto failed = run(with({"publish", "--out", blocked.string()}, paths));
  EXPECT_EQ(failed->status(), 1);
  EXPECT_NE(failed->err().find(builder::kPublishFailedMessage), std::string::npos);
  EXPECT_NE(failed->err().find((blocked / "docomo").string() + ": Not a directory"), std::string::npos);
  EXPECT_NE(failed->err().find(builder::kNothingPublishedMessage), std::string::npos);
  // The message of success must not appear beside the one of failure.
  EXPECT_EQ(failed->err().find("完了"), std::string::npos);
}

TEST_F(CliFailures, TwoBuildsAtOnceComeOutAsOneAfterTheOther) {
  // The two comics differ in the number and height of their frames, so a build that picked up the
  // other's files would not match its reference.
  auto a = frames("a", 5, 200);
  auto b = frames("b", 6, 230);
  const auto outs = [&](const std::string& tag) {
    return std::make_pair(dir.path() / (tag + "-a"), dir.path() / (tag + "-b"));
  };
  // These two runs follow one another and are the reference for the pair started together below.
  const auto [sa, sb] = outs("seq");
  ASSERT_EQ(run(with({"publish", "--out", sa.string()}, a))->status(), 0);
  ASSERT_EQ(run(with({"publish", "--out", sb.string()}, b))->status(), 0);

  const auto [ca, cb] = outs("con");
  auto first = start(with({"publish", "--out", ca.string()}, a), "first");
  auto second = start(with({"publish", "--out", cb.string()}, b), "second");
  ASSERT_TRUE(first->waitFor(60));
  ASSERT_TRUE(second->waitFor(60));
  EXPECT_EQ(first->status(), 0) << first->err();
  EXPECT_EQ(second->status(), 0) << second->err();
  const std::string waited = "waiting for another brixola";
  // Adds two truth values. The sum is 0 when one build ended before the other asked for the folder
  // and 1 when one had to wait; both waiting would mean that neither held it.
  const int waits = (first->err().find(waited) != std::string::npos) + (second->err().find(waited) != std::string::npos);
  EXPECT_LE(waits, 1);

  // The chunks hold every frame's pictures: equal chunks, equal comics.
  // Movie names come from the start time, so movies are compared by size.
  const auto shape = [](const fs::path& out) {
    std::map<std::string, std::vector<std::uint8_t>> chunks = filesIn(out / "docomo");
    // A multiset, because two movies may have the same size and both must count.
    std::multiset<std::uintmax_t> movies;
    for (const auto& e : fs::directory_iterator(out / "flash"))
      if (e.path().extension() == ".swf") movies.insert(e.file_size());
    return std::make_pair(chunks, movies);
  };
  EXPECT_EQ(shape(ca), shape(sa));
  EXPECT_EQ(shape(cb), shape(sb));
}

TEST_F(CliFailures, SecondBuildWaitsForTheWorkFolderOrLeavesAtOnce) {
  auto paths = frames("c", 4, 200);
  fs::create_directories(work);
  // O_CLOEXEC matters here: a flock belongs to the open file, so a started program that inherited
  // the descriptor would keep the lock alive after the test closes its own.
  const int held = ::open((work / builder::kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // A start that has the work folder to itself removes old movies, so this file shows whether a
  // program cleaned up before it held the lock.
  testsupport::writeText(work / "theirs.swf", "another program's movie");

  auto refused = run(with({"preview", "--no-wait"}, paths), "refused");
  EXPECT_EQ(refused->status(), 1);
  EXPECT_NE(refused->err().find("another brixola"), std::string::npos) << refused->err();
  EXPECT_NE(refused->err().find("is using the work folder " + work.string()), std::string::npos);

  auto waiting = start(with({"preview"}, paths), "waiting");
  // The lock is still held, so a whole second must pass without the program ending.
  EXPECT_FALSE(waiting->waitFor(1.0));
  EXPECT_TRUE(fs::exists(work / "theirs.swf"));  // untouched while it waits
  ::close(held);
  ASSERT_TRUE(waiting->waitFor(60));
  EXPECT_EQ(waiting->status(), 0) << waiting->err();
  const std::string err = waiting->err();
  const std::string said = "brixola-cli: waiting for another brixola";
  // Position 0: the notice is the first thing on standard error.
  EXPECT_EQ(err.find(said), 0u) << err;
  EXPECT_EQ(err.find(said, 1), std::string::npos);  // said once
  // Once the lock was free the start went on as usual and cleared the movie away.
  EXPECT_FALSE(fs::exists(work / "theirs.swf"));
}

TEST_F(CliFailures, FifoAmongTheFramesIsRefusedAtOnce) {
  auto paths = frames("d", 4, 200);
  const fs::path fifo = dir.path() / "pipe.png";
  // Opening a FIFO to read blocks until someone opens it to write, and nobody does here, so the
  // program has to notice the kind of file before it opens it that way.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  paths[1] = fifo.string();
  auto p = start(with({"preview"}, paths), "fifo");
  // The limit turns a blocked program into a failed test instead of one that never ends.
  const bool ended = p->waitFor(10);
  ASSERT_TRUE(ended) << "blocked on the FIFO";
  EXPECT_EQ(p->status(), 1);
  EXPECT_NE(p->err().find(builder::kNotPngMessagePrefix + fifo.string()), std::string::npos) << p->err();
}

TEST_F(CliFailures, PreviewsInARowKeepOnlyTheLastComic) {
  auto first = run(with({"preview"}, frames("e", 6, 200)), "first");
  ASSERT_EQ(first->status(), 0) << first->err();
  // The output is the page's path and a newline, which is cut off here.
  const fs::path firstPage = first->out().substr(0, first->out().size() - 1);
  ASSERT_TRUE(fs::exists(firstPage));
  auto second = run(with({"preview"}, frames("f", 4, 230)), "second");
  ASSERT_EQ(second->status(), 0) << second->err();
  const fs::path secondPage = second->out().substr(0, second->out().size() - 1);
  EXPECT_FALSE(fs::exists(firstPage));
  EXPECT_TRUE(fs::exists(secondPage));
  int pages = 0;
  int movies = 0;
  for (const auto& e : fs::directory_iterator(work)) {
    pages += e.path().extension() == ".html";
    movies += e.path().extension() == ".swf";
    if (e.path().extension() == ".html") {
      // A page is named after its movie with .html added, so the stem of x.swf.html is x.swf, the
      // movie that must lie beside it.
      EXPECT_TRUE(fs::exists(work / e.path().stem())) << e.path();
    }
  }
  // Together with the check in the loop this rules out a movie left without its page.
  EXPECT_EQ(pages, movies);
  EXPECT_FALSE(fs::exists(work / builder::kLockFileName));  // gone with the program that held it
}

}  // namespace
}  // namespace buildertest
