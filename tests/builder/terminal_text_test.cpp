// Names on their way to a terminal are shown, never obeyed; text on its way
// into a publication is UTF-8 that strict parsers accept.
#include "builder/common/terminal_text.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "builder/common/utf8.h"
#include "builder/publish/web_text.h"

namespace {

// Bytes that are not UTF-8, each with where it goes wrong and what the
// repair makes of it: one U+FFFD for each maximal subpart, as browsers and
// the Unicode standard do.
struct Malformed {
  const char* what;
  std::string bytes;
  std::size_t firstBad;
  std::string repaired;
};

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

const Malformed kMalformed[] = {
    {"a lone continuation byte", "a\x80z", 1, "a" + R + "z"},
    {"two continuation bytes", "\x80\xBF", 0, R + R},
    {"an overlong slash", "\xC0\xAF", 0, R + R},
    {"an overlong NUL", "\xC1\x80", 0, R + R},
    {"an overlong three-byte form", "\xE0\x80\xAF", 0, R + R + R},
    {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", 0, R + R + R + R},
    {"a high surrogate", "\xED\xA0\x80", 0, R + R + R},
    {"a low surrogate", "x\xED\xBF\xBF", 1, "x" + R + R + R},
    {"past U+10FFFF", "\xF4\x90\x80\x80", 0, R + R + R + R},
    {"a lead byte of no character", "\xF5\x80", 0, R + R},
    {"a three-byte character cut off at the end", "\xE6\x9C", 0, R},
    {"a four-byte character cut off by another", "\xF0\x9F\x8C" "a", 0, R + "a"},
    {"a two-byte lead before a new character", "\xC3\xE6\x9C\x88", 0, R + "\xE6\x9C\x88"},
    {"an 0xFF", "ok\xFF", 2, "ok" + R},
};

TEST(Utf8, WellFormedTextIsKeptAsItIs) {
  for (const std::string& text : {std::string(), std::string("plain"), std::string("月の庭"),
                                 std::string("\xF0\x9F\x8C\x99 \xF4\x8F\xBF\xBF \xEF\xBF\xBD"),
                                 std::string("\x7F\xC2\x80\xDF\xBF\xEE\x80\x80", 8)}) {
    EXPECT_EQ(builder::firstInvalidUtf8(text), std::nullopt) << text;
    EXPECT_EQ(builder::repairedUtf8(text), text);
  }
}

TEST(Utf8, MalformedSequencesAreFoundAndReplaced) {
  for (const Malformed& m : kMalformed) {
    SCOPED_TRACE(m.what);
    EXPECT_EQ(builder::firstInvalidUtf8(m.bytes), m.firstBad);
    EXPECT_EQ(builder::repairedUtf8(m.bytes), m.repaired);
    EXPECT_EQ(builder::firstInvalidUtf8(builder::repairedUtf8(m.bytes)), std::nullopt);
  }
}

// What goes into comic.json, the manifest and the page is UTF-8 whatever
// the title's bytes, and the rest of the title is kept.
TEST(Utf8, PublishedTextIsAlwaysUtf8) {
  for (const Malformed& m : kMalformed) {
    SCOPED_TRACE(m.what);
    EXPECT_EQ(builder::jsonString(m.bytes), "\"" + m.repaired + "\"");
    EXPECT_EQ(builder::htmlEscaped(m.bytes), m.repaired);
  }
}

TEST(TerminalText, ControlCharactersAreWrittenOut) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      {"a plain name", "frames/月の庭 01.png", "frames/月の庭 01.png"},
      {"line ends and tabs", "one\n\ttwo\n", "one\n\ttwo\n"},
      {"the window title set", "\x1B]0;owned\x07.png", "\\x1b]0;owned\\x07.png"},
      {"the screen cleared", "\x1B[2J\x1B[H.png", "\\x1b[2J\\x1b[H.png"},
      {"a line overwritten", "good.png\rbad", "good.png\\x0dbad"},
      {"backspace and NUL", std::string("a\b\0z", 4), "a\\x08\\x00z"},
      {"DEL", "a\x7F", "a\\x7f"},
      {"a C1 CSI in UTF-8", "\xC2\x9B" "2J", "\\u009b2J"},
      {"a C1 OSC in UTF-8", "\xC2\x9D" "0;x", "\\u009d0;x"},
      {"no-break space stays", "a\xC2\xA0z", "a\xC2\xA0z"},
      {"a raw 8-bit CSI", "\x9B" "2J", "\\x9b2J"},
      {"Shift_JIS", "\x8C\x8E.png", "\\x8c\\x8e.png"},
      {"a surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(builder::terminalSafe(c.text), c.shown) << c.what;
}

// However the text is cut into writes, what reaches the terminal is the
// same: a character split in two is neither escaped nor held back for good.
TEST(TerminalText, TheStreamEscapesTheSameWhateverTheWrites) {
  const std::string text = "月の庭\x1B[2J \xC2\x9B \xF0\x9F\x8C\x99 \xE6\x9C end\n\xE6\x9C\x88";
  for (std::size_t piece = 1; piece <= text.size(); ++piece) {
    SCOPED_TRACE(piece);
    std::ostringstream target;
    {
      builder::TerminalSafeBuffer safe(target.rdbuf());
      std::ostream out(&safe);
      for (std::size_t at = 0; at < text.size(); at += piece) {
        out << text.substr(at, piece) << std::flush;
        // What is shown is the text so far, less at most the three bytes
        // of a character cut off.
        const std::size_t written = std::min(text.size(), at + piece);
        bool shownSoFar = false;
        for (std::size_t held = 0; held <= 3 && held <= written; ++held)
          shownSoFar = shownSoFar || target.str() == builder::terminalSafe(text.substr(0, written - held));
        EXPECT_TRUE(shownSoFar) << target.str();
      }
    }
    EXPECT_EQ(target.str(), builder::terminalSafe(text));
  }
}

// The build's threads trace to standard error while the main thread shows
// progress: every line written whole arrives whole.
TEST(TerminalText, LinesFromSeveralThreadsArriveWhole) {
  std::ostringstream target;
  constexpr int kThreads = 4;
  constexpr int kLines = 5000;
  {
    builder::TerminalSafeBuffer safe(target.rdbuf());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&safe, t] {
        std::ostream out(&safe);
        const std::string line = "thread " + std::to_string(t) + " \x1B[2J line\n";
        for (int i = 0; i < kLines; ++i) out << line << std::flush;
      });
    }
    for (auto& thread : threads) thread.join();
  }
  std::map<std::string, int> counted;
  std::istringstream lines(target.str());
  for (std::string line; std::getline(lines, line);) ++counted[line];
  std::map<std::string, int> expected;
  for (int t = 0; t < kThreads; ++t) expected["thread " + std::to_string(t) + " \\x1b[2J line"] = kLines;
  EXPECT_EQ(counted, expected);
}

TEST(TerminalText, AStreamGetsItsOwnBufferBack) {
  std::ostringstream target;
  std::streambuf* own = target.rdbuf();
  {
    const builder::TerminalSafeStream safe(target);
    target << "\x1B[2J" << "ok";
  }
  EXPECT_EQ(target.rdbuf(), own);
  EXPECT_EQ(target.str(), "\\x1b[2Jok");
}

}  // namespace
