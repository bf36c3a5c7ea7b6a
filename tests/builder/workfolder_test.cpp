/*
 * Checks the life of the work folder that a builder session owns: where it is placed, how it is
 * locked, what start, clearing and end delete from it, how the modules are written out and
 * removed, and how a command line runs from it. The tests share a fixture with a program folder, a
 * session and a fake platform, and judge results from two sides: the entries left on disk, and the
 * messages, programs and commands the fake platform recorded. Tests of placement and locking build
 * further sessions on platforms of their own, since the folder follows from the program folder a
 * platform is given.
 */
#include "builder/workfolder/session.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "builder_fixture.h"

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::writeBytes;
using testsupport::writeText;

namespace buildertest {
namespace {

using WorkFolder = BuilderTest;
using Lock = builder::WorkFolder::Lock;

// Deletions rest on these rules: case is ignored, so A.PNG falls to *.png; the pattern must reach
// the end of the name, so x.png.html stays; and *.* takes names without a dot too, such as merge.
TEST(Wildcard, MatchesAsTheDeletionsNeed) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"0.png", "*.png", true},       {"loading.png", "*.png", true}, {"A.PNG", "*.png", true},
      {"x.png.html", "*.png", false}, {"data0.zpk", "*.zpk", true},   {"merge", "*.*", true},
      {"sub", "*.*", true},           {"out.swf", "*.gif", false},    {"a.swf", "*.swf", true},
      {"png", "*.png", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(builder::matchesWildcard(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

TEST_F(WorkFolder, StartCreatesTheFolderAndDeletesOldMoviesOnly) {
  // Removed first, so that the folder found below can only come from startProgram.
  fs::remove_all(work());
  (void)session->startProgram();
  ASSERT_TRUE(fs::is_directory(programFolder / "temp"));
  EXPECT_EQ(work(), programFolder / "temp");
  writeText(work() / "a.swf", "old movie");
  writeText(work() / "b.png", "old frame");
  (void)session->startProgram();
  // The second start takes a.swf but leaves b.png: starting clears movies only, while endProgram
  // empties the folder.
  EXPECT_EQ(entriesOf(work()), (std::vector<std::string>{"b.png"}));
}

TEST_F(WorkFolder, EndEmptiesTheFolderButKeepsIt) {
  writeText(work() / "page.html", "x");
  writeText(work() / "merge", "x");
  // A folder with content two levels down needs a recursive delete; removing "sub" as a single
  // entry would fail because it is not empty.
  fs::create_directories(work() / "sub" / "deeper");
  writeText(work() / "sub" / "deeper" / "f", "x");
  // The name is recorded before the file exists, so recording must not depend on the file being
  // there.
  session->recordProducedFiles({"m.swf"});
  writeText(work() / "m.swf", "x");
  EXPECT_EQ(session->endProgram(), 0);
  EXPECT_TRUE(fs::is_directory(work()));
  EXPECT_TRUE(entriesOf(work()).empty());
}

TEST_F(WorkFolder, ProducedFilesAreDeletedByName) {
  for (const char* name : {"x.swf", "y.swf", "z.swf"}) writeText(work() / name, name);
  // z.swf is left off the list on purpose. It has the same extension and must survive, which shows
  // that deletion goes by recorded name and not by *.swf.
  session->recordProducedFiles({"x.swf", "y.swf"});
  EXPECT_EQ(session->producedFiles(), (std::vector<std::string>{"x.swf", "y.swf"}));
  session->deleteProducedFiles();
  // Deleting also empties the list, so names from one build are not deleted again after the next.
  EXPECT_TRUE(session->producedFiles().empty());
  EXPECT_EQ(entriesOf(work()), (std::vector<std::string>{"z.swf"}));
  session->recordProducedFiles({});
  EXPECT_TRUE(session->producedFiles().empty());
}

TEST_F(WorkFolder, ManyProducedFilesAreAllKept) {
  // Far more names than the 259 characters the list once had.
  std::vector<std::string> names;
  // Ten names of 10 characters and thirty of 11 make 430 characters even without separators, well
  // past 259.
  for (int i = 0; i < 40; ++i) {
    names.push_back("movie" + std::to_string(i) + ".swf");
    writeText(work() / names.back(), "x");
  }
  session->recordProducedFiles(names);
  session->deleteProducedFiles();
  EXPECT_TRUE(entriesOf(work()).empty());
}

TEST_F(WorkFolder, ClearTakesOutSwfAndTheMatches) {
  for (const char* name : {"0.png", "loading.png", "out.swf", "keep.swf", "a.gif"}) writeText(work() / name, "x");
  // A folder whose name matches the pattern has to go as well, not just files.
  fs::create_directory(work() / "dir.png");
  session->folder().clear("*.png");
  // out.swf is gone although the pattern was *.png, while keep.swf stays: clear removes that one
  // movie by name, whatever the pattern.
  EXPECT_EQ(entriesOf(work()), (std::vector<std::string>{"a.gif", "keep.swf"}));
}

TEST_F(WorkFolder, ClearDeletesNothingWithoutAWorkFolder) {
  // The program folder holds a file named like the work folder.
  fs::remove_all(work());
  writeText(programFolder / "temp", "not a folder");
  writeText(programFolder / "x.png", "x");
  EXPECT_FALSE(session->folder().enter().ok());
  // The widest pattern, used after enter() has failed: if clear fell back to the program folder,
  // both x.png and temp would match and be lost.
  session->folder().clear("*.*");
  EXPECT_TRUE(fs::exists(programFolder / "x.png"));
  EXPECT_TRUE(fs::exists(programFolder / "temp"));
}

TEST_F(WorkFolder, ModulesAreWrittenInOrderAndRemoved) {
  EXPECT_EQ(session->folder().extractModules(session->desktop()), 0);
  EXPECT_TRUE(platform->messages.empty());
  EXPECT_EQ(entriesOf(work()), (std::vector<std::string>{"loading.png", "next_btn.png", "nubra",
                                                          "pelloc", "prev_btn.png", "vexmo"}));
  EXPECT_EQ(readBytes(work() / "nubra"), standInBytes);
  struct stat st {};
  ASSERT_EQ(stat((work() / "vexmo").c_str(), &st), 0);
  // The tools must be executable to be started from the work folder; the images next to them must
  // not carry that bit.
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  ASSERT_EQ(stat((work() / "loading.png").c_str(), &st), 0);
  EXPECT_FALSE(st.st_mode & S_IXUSR);

  writeText(work() / "0.png", "frame");
  session->folder().removeModules();
  // 0.png is no module and stays, so removal goes by the modules' own names and not by *.png.
  EXPECT_EQ(entriesOf(work()), (std::vector<std::string>{"0.png"}));
  session->folder().removeModules();  // missing files are no error
}

TEST_F(WorkFolder, UnwritableButtonStopsTheModules) {
  fs::create_directory(work() / "next_btn.png");  // cannot be created as a file
  session->folder().extractModules(session->desktop());
  EXPECT_EQ(platform->messages, (std::vector<std::string>{"can not create modules\n" +
                                                          (work() / "next_btn.png").string() + ": Is a directory"}));
  // loading.png was written before the failure and next_btn.png is the folder in the way. None of
  // the other modules is there, so extraction ends at the first file it cannot create.
  EXPECT_EQ(entriesOf(work()), (std::vector<std::string>{"loading.png", "next_btn.png"}));
}

TEST_F(WorkFolder, MissingResourceIsReportedAndTheRestWritten) {
  builder::Modules modules = standInModules();
  // Without bytes the segmenter cannot be written. The modules are handed over when a session is
  // built, so the changed set needs a session of its own.
  modules.segmenter.bytes.reset();
  builder::Session without(*platform, *platform, modules, log);
  without.folder().extractModules(without.desktop());
  EXPECT_EQ(platform->messages, (std::vector<std::string>{"can not open res"}));
  // Unlike a file that cannot be created, an absent resource does not end the extraction: vexmo is
  // left out, yet pelloc is still written.
  EXPECT_FALSE(fs::exists(work() / "vexmo"));
  EXPECT_TRUE(fs::exists(work() / "pelloc"));
}

TEST_F(WorkFolder, CommandLineRunsTheToolFromTheWorkFolder) {
  // The tools have to be on disk before a command line can start one.
  session->folder().extractModules(session->desktop());
  session->runs().runCommandLine("nubra  0.png 0.png 16 240 g");
  ASSERT_EQ(platform->programs.size(), 1u);
  // The program is started by its full path in the work folder, while the command keeps the bare
  // name, with the two blanks after it reduced to one.
  EXPECT_EQ(platform->programs[0], (work() / "nubra").string());
  EXPECT_EQ(platform->commands[0], "nubra 0.png 0.png 16 240 g");
  EXPECT_EQ(toolLog(), (std::vector<std::string>{"nubra 0.png 0.png 16 240 g"}));
}

TEST_F(WorkFolder, MissingToolReturnsAtOnce) {
  // No modules were extracted, so vexmo does not exist. The command still reaches the platform
  // once, but no tool runs and no log appears.
  session->runs().runCommandLine("vexmo none 0.png ");
  EXPECT_EQ(platform->commands.size(), 1u);
  EXPECT_FALSE(fs::exists(work() / "standin.log"));
}

TEST_F(WorkFolder, UnwritableProgramFolderMovesToTheUserFolders) {
  fs::path installed = dir.path() / "installed";
  fs::create_directories(installed);
  // The ordinary user must be able to pass through this folder and create the cache and config
  // folders in it.
  fs::permissions(dir.path(), fs::perms::all);
  // No one gets write permission here. The check has to run as an ordinary user, because root may
  // write regardless of these bits.
  fs::permissions(installed, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
  setToolEnv("XDG_CACHE_HOME", (dir.path() / "cache").string());
  setToolEnv("XDG_CONFIG_HOME", (dir.path() / "config").string());
  builder::Modules modules = standInModules();
  // Gives 1 when both folders are the user's, 0 when both are with the program, and -1 for any
  // mix, so a session that moves only one of the two fails either check.
  auto placed = [&](const fs::path& programFolder) {
    FakePlatform elsewhere(programFolder);
    builder::Session s(elsewhere, elsewhere, modules, log);
    if (s.workFolder() == dir.path() / "cache" / "brixola" / "temp" &&
        s.folder().settingsFolder() == dir.path() / "config" / "brixola")
      return 1;
    if (s.workFolder() == programFolder / "temp" && s.folder().settingsFolder() == programFolder) return 0;
    return -1;
  };
  EXPECT_EQ(asOrdinaryUser([&] { return placed(installed); }), 1);
  // The same folder made writable brings both folders back to the program, even though the user
  // folders may exist from the first run.
  fs::permissions(installed, fs::perms::all);
  EXPECT_EQ(asOrdinaryUser([&] { return placed(installed); }), 0);
}

TEST_F(WorkFolder, OneProgramAtATime) {
  ASSERT_EQ(session->folder().lock(false), Lock::held);
  // A second platform on the same program folder, so that both sessions compete for one work
  // folder.
  FakePlatform second(programFolder);
  builder::Session other(second, second, standInModules(), log);
  EXPECT_EQ(other.folder().lock(false), Lock::busy);
  // Both sessions live in this test process, so the holder's process number is our own.
  EXPECT_EQ(other.folder().lockHolder(), "builder_test, process " + std::to_string(::getpid()));
  // The holder's exit empties the folder, the lock file last; then the
  // folder is free for the next one.
  session->endProgram();
  EXPECT_TRUE(fs::is_empty(work()));
  EXPECT_EQ(other.folder().lock(false), Lock::held);
  // The roles are now reversed: the session that ended is refused like any other while the second
  // one holds the lock.
  EXPECT_EQ(session->folder().lock(false), Lock::busy);
  other.folder().clear("*.*");  // the lock file stays while held
  EXPECT_EQ(entriesOf(work()), std::vector<std::string>{builder::kLockFileName});
}

// A "temp" beside the program that is not a plain folder of its own is never
// used: the user's files behind a link stay through start, build and exit.
TEST_F(WorkFolder, TempThatIsALinkOrAFileIsNotUsed) {
  setToolEnv("XDG_CACHE_HOME", (dir.path() / "cache").string());
  const fs::path userWork = dir.path() / "cache" / "brixola" / "temp";
  // The folder the link leads to, standing for a user's own files. Nothing in it may change.
  const fs::path mine = dir.path() / "my drawings";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    // The wording for the obstacle that must appear in the message shown to the user.
    const char* kind;
  } cases[] = {
      {"link", [&](const fs::path& temp) { fs::create_directory_symlink(mine, temp); }, "シンボリックリンク"},
      {"file", [&](const fs::path& temp) { testsupport::writeText(temp, "not a folder"); }, "フォルダではない"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path program = dir.path() / (std::string("program-") + c.what);
    fs::create_directories(program);
    fs::create_directories(mine / "sub");
    // Names that the deletions look for, such as old.swf at start, so a deletion that followed the
    // link would show.
    for (const char* f : {"old.swf", "a.png", "b.gif", "data0.zpk", "sub/x.png"}) testsupport::writeText(mine / f, f);
    c.make(program / "temp");
    FakePlatform user(program);
    builder::Session s(user, user, standInModules(), log);
    EXPECT_EQ(s.workFolder(), userWork);
    ASSERT_TRUE(s.startProgram().ok());
    (void)s.startProgram();
    // Two starts, but exactly one message: the notice about the other folder is not repeated.
    EXPECT_EQ(user.messages, std::vector<std::string>{(program / "temp").string() + " は" + c.kind +
                                                      "なので、作業フォルダには " + userWork.string() + " を使います。"});
    s.folder().prepare(s.desktop());
    s.folder().finish();
    s.endProgram();
    EXPECT_EQ(entriesOf(mine), (std::vector<std::string>{"a.png", "b.gif", "data0.zpk", "old.swf", "sub"}));
    EXPECT_EQ(entriesOf(mine / "sub"), std::vector<std::string>{"x.png"});
    // The obstacle itself must stay too: neither the link nor the file is removed to make room for
    // a folder.
    EXPECT_TRUE(fs::exists(program / "temp"));
  }
}

TEST_F(WorkFolder, ClearingRemovesLinksNotWhatTheyPointTo) {
  const fs::path mine = dir.path() / "mine";
  fs::create_directories(mine);
  testsupport::writeText(mine / "keep.png", "k");
  // Both link names match the pattern, so the links must go, but a recursive delete that followed
  // the first one would empty "mine".
  fs::create_directory_symlink(mine, work() / "linked.png");
  fs::create_symlink(mine / "keep.png", work() / "file-link.png");
  session->folder().clear("*.png");
  EXPECT_TRUE(entriesOf(work()).empty());
  EXPECT_EQ(entriesOf(mine), std::vector<std::string>{"keep.png"});
}

TEST_F(WorkFolder, InstalledProgramWritesOnlyIntoTheUserFolders) {
  setToolEnv("XDG_CACHE_HOME", (dir.path() / "cache").string());
  setToolEnv("XDG_CONFIG_HOME", (dir.path() / "config").string());
  // Every program folder here is writable: only the layout around it decides.
  struct Case {
    const char* name;
    const char* programFolder;
    // Only a share/brixola next to bin marks an installed program. With opt/share/other the
    // folders stay with the program, although both XDG variables are set in every case.
    const char* dataFolder;  // made beside it, or none
    bool userFolders;
  } cases[] = {
      {"build tree", "tree/builder", nullptr, false},
      {"installed in a prefix", "usr/bin", "usr/share/brixola", true},
      {"another program's data", "opt/bin", "opt/share/other", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path program = dir.path() / c.programFolder;
    fs::create_directories(program);
    if (c.dataFolder) fs::create_directories(dir.path() / c.dataFolder);
    FakePlatform platformThere(program);
    builder::Session s(platformThere, platformThere, standInModules(), log);
    if (c.userFolders) {
      EXPECT_EQ(s.workFolder(), dir.path() / "cache" / "brixola" / "temp");
      EXPECT_EQ(s.folder().settingsFolder(), dir.path() / "config" / "brixola");
    } else {
      EXPECT_EQ(s.workFolder(), program / "temp");
      EXPECT_EQ(s.folder().settingsFolder(), program);
    }
  }
}

}  // namespace
}  // namespace buildertest
