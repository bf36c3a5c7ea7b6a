#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "swf/action/compiler.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using swf::action::compileScript;
using swf::action::CompileError;

// Walks an action list as a player would: every record must end inside the
// list, the only End is the last byte, and every If and Jump must land on the
// start of a record (or the End). Gives "" when sound, else what is wrong.
std::string checkActionList(const Bytes& actions) {
  if (actions.empty() || actions.back() != 0x00) return "no end byte";
  std::set<std::size_t> starts;
  std::vector<std::size_t> targets;
  std::size_t at = 0;
  while (at < actions.size()) {
    starts.insert(at);
    const std::uint8_t code = actions[at];
    if (code == 0x00) {
      if (at + 1 != actions.size()) return "end byte before the end at " + std::to_string(at);
      break;
    }
    if (code < 0x80) {
      ++at;
      continue;
    }
    if (at + 3 > actions.size()) return "record header cut short at " + std::to_string(at);
    const std::size_t length = actions[at + 1] | (actions[at + 2] << 8);
    const std::size_t next = at + 3 + length;
    if (next > actions.size()) return "record runs past the end at " + std::to_string(at);
    if (code == 0x9D || code == 0x99) {
      if (length != 2) return "branch of length " + std::to_string(length);
      const auto offset = static_cast<std::int16_t>(actions[at + 3] | (actions[at + 4] << 8));
      const long target = static_cast<long>(next) + offset;
      if (target < 0) return "branch before the start at " + std::to_string(at);
      targets.push_back(static_cast<std::size_t>(target));
    }
    if (code == 0x96 && (length < 2 || actions[at + 3] != 0x00 || actions[next - 1] != 0x00)) {
      return "malformed push at " + std::to_string(at);
    }
    at = next;
  }
  for (std::size_t target : targets) {
    if (!starts.count(target)) return "branch into the middle of a record: " + std::to_string(target);
  }
  return "";
}

// Scripts stitched from the language's own pieces reach far more parser and
// generator paths than random bytes; both must either compile to a sound
// action list or fail with a position and a message, never crash.
TEST(CompilerRobustnessTest, ArbitraryInputCompilesSoundlyOrFailsCleanly) {
  const std::vector<std::string> pieces = {
      "if", "(", ")", "{", "}", ";", "else", "this", ".", "_x", "currentFrame", "x", "y", "=",
      "1", "22", "-", "+", "*", "/", "<", ">", "<=", ">=", "==", "!=", "!", "&&", "||",
      "\"s\"", "'t'", "stop", "play", "nextFrame", "prevFrame", "gotoFrame", "getURL", ",",
      " ", "\n", "/*", "*/", "//", "\\", "\"", "\x01", "漫",
  };
  std::mt19937 random(20261215);
  int compiled = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string script;
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) {
      if (round % 4 == 0) {
        script += static_cast<char>(random() % 256);
      } else {
        script += pieces[random() % pieces.size()];
        if (random() % 3 == 0) script += ' ';
      }
    }
    Bytes actions{0xEE};
    CompileError error;
    if (compileScript(script, &actions, &error)) {
      ++compiled;
      const std::string problem = checkActionList(actions);
      ASSERT_EQ(problem, "") << "script: " << script;
    } else {
      ASSERT_EQ(actions, Bytes{0xEE}) << "script: " << script;
      ASSERT_GE(error.line, 1) << "script: " << script;
      ASSERT_GE(error.column, 1) << "script: " << script;
      ASSERT_FALSE(error.message.empty()) << "script: " << script;
    }
  }
  // The pieces must also form valid scripts now and then, or the generator
  // side of this test checks nothing.
  EXPECT_GT(compiled, 100);
}

// Well-formed scripts built to nest: the list must stay sound however the
// branches are stacked.
TEST(CompilerRobustnessTest, GeneratedNestedScriptsAreSound) {
  std::mt19937 random(7);
  auto statement = [&](auto&& self, int depth) -> std::string {
    switch (depth > 6 ? random() % 3 : random() % 6) {
      case 0: return "stop();";
      case 1: return "x = x + " + std::to_string(random() % 100) + ";";
      case 2: return "getURL(\"a\" + y, \"_self\");";
      case 3: return "if (x < this._totalframes) " + self(self, depth + 1);
      case 4:
        return "if (!(y == \"q\")) " + self(self, depth + 1) + " else " + self(self, depth + 1);
      default: {
        std::string block = "{";
        for (int i = static_cast<int>(random() % 4); i > 0; --i) block += self(self, depth + 1);
        return block + "}";
      }
    }
  };
  for (int round = 0; round < 500; ++round) {
    const std::string script = statement(statement, 0) + statement(statement, 0);
    Bytes actions;
    CompileError error;
    ASSERT_TRUE(compileScript(script, &actions, &error)) << script << "\n" << error.describe();
    ASSERT_EQ(checkActionList(actions), "") << script;
  }
}

}  // namespace
