/*
 * Feeds the compiler scripts it must refuse and checks the exact message together with the
 * position. The tables go from characters through grammar to the meaning of calls and properties,
 * and each row passes through expectError, which also checks that a failed compile leaves the
 * caller's bytes alone. The last test probes size and nesting limits, with some scripts that just
 * fit.
 */
#include <gtest/gtest.h>

#include <string>

#include "action_bytes.h"
#include "swf/action/compiler.h"

namespace {

using actionbytes::Bytes;
using swf::action::compileScript;
using swf::action::CompileError;

// Lines and columns count from 1. An error at the end of the script is placed one column past its
// last character.
struct ErrorCase {
  std::string script;
  int line;
  int column;
  std::string message;
};

void expectError(const ErrorCase& c) {
  // The limit tests pass scripts of up to 100000 characters or more, which would swamp a failure
  // report.
  SCOPED_TRACE(c.script.size() > 80 ? c.script.substr(0, 80) + "..." : c.script);
  // Recognisable filler: a compiler that cleared the output or wrote part of a list before failing
  // would change it.
  Bytes actions{0xAA, 0xBB};
  CompileError error;
  EXPECT_FALSE(compileScript(c.script, &actions, &error));
  EXPECT_EQ(error.message, c.message);
  EXPECT_EQ(error.line, c.line);
  EXPECT_EQ(error.column, c.column);
  EXPECT_EQ(actions, (Bytes{0xAA, 0xBB})) << "actions must stay untouched";
}

TEST(CompileErrorTest, DescribeNamesPositionAndProblem) {
  CompileError error;
  // The column is where ')' was expected: 10 characters for "gotoFrame(", 16 for the name and 2
  // for "+1" put the ';' at 29.
  ASSERT_FALSE(compileScript("gotoFrame(ac_LastStopFlame+1;play();", nullptr, &error));
  EXPECT_EQ(error.describe(), "line 1, column 29: expected ')' after arguments of gotoFrame, found ';'");
}

TEST(CompileErrorTest, Lexical) {
  // An unterminated string or comment is reported where it opens, but a bad escape at its
  // backslash and a malformed number at the character that spoils it. Scripts holding a NUL need
  // an explicit length, because building from a plain literal would stop there. In the last row
  // '@' is character 10, though it would be byte 14 in UTF-8.
  const ErrorCase cases[] = {
      {"x = 1 # 2;", 1, 7, "unexpected character '#'"},
      {"x = \"abc", 1, 5, "unterminated string"},
      {"x = 'abc\n';", 1, 5, "unterminated string"},
      {"x = \"a\\q\";", 1, 7, "unknown escape sequence '\\q'"},
      {"x = \"\\x4\";", 1, 6, "\\x must be followed by two hexadecimal digits"},
      {"x = \"\\x00\";", 1, 6, "a string cannot hold a NUL character"},
      {std::string("x = \"a\0b\";", 10), 1, 7, "a string cannot hold a NUL character"},
      {std::string("stop();\0", 8), 1, 8, "unexpected character \\x00"},
      {"stop();\n/* open", 2, 1, "unterminated comment"},
      {"x = 12abc;", 1, 7, "malformed number '12a'"},
      {"x = 1.2.3;", 1, 8, "malformed number '1.2.'"},
      {"x = 5 % 2;", 1, 7, "unexpected character '%'"},
      // Columns count characters, not bytes.
      {"x = \"漫画\" @;", 1, 10, "unexpected character '@'"},
  };
  for (const ErrorCase& c : cases) expectError(c);
}

TEST(CompileErrorTest, Syntax) {
  // The position is that of the token that did not fit, not of the construct left open: the
  // unclosed block in "{ stop();" is reported at column 10, just after the text.
  const ErrorCase cases[] = {
      {"gotoFrame(ac_LastStopFlame+1;", 1, 29, "expected ')' after arguments of gotoFrame, found ';'"},
      {"stop() play();", 1, 8, "expected ';' after the call of stop, found 'play'"},
      {"x = 1 y = 2;", 1, 7, "expected ';' after the assignment to x, found 'y'"},
      {"x = ;", 1, 5, "expected an expression, found ';'"},
      {"x = (1 + 2;", 1, 11, "expected ')' to close '(', found ';'"},
      {"x = 1 +;", 1, 8, "expected an expression, found ';'"},
      {"x == 1;", 1, 3, "expected '=' or '(' after 'x', found '=='"},
      {"foo;", 1, 4, "expected '=' or '(' after 'foo', found ';'"},
      {"1 = x;", 1, 1, "expected a statement, found number '1'"},
      {"\"text\";", 1, 1, "expected a statement, found a string"},
      {"{ stop();", 1, 10, "expected '}' to close the block, found end of script"},
      {"stop(); }", 1, 9, "expected a statement, found '}'"},
      {"if a < b) stop();", 1, 4, "expected '(' after 'if', found 'a'"},
      {"if (a < b stop();", 1, 11, "expected ')' after the condition of 'if', found 'stop'"},
      {"if (a)", 1, 7, "expected a statement after 'if (...)', found end of script"},
      {"if (a) stop(); else", 1, 20, "expected a statement after 'else', found end of script"},
      {"stop();\nelse play();", 2, 1, "'else' without 'if'"},
      {"x = if;", 1, 5, "expected an expression, found 'if'"},
      {"getURL(\"a\",);", 1, 12, "expected an expression, found ')'"},
      {"getURL(\"a\" \"b\");", 1, 12, "expected ')' after arguments of getURL, found a string"},
  };
  for (const ErrorCase& c : cases) expectError(c);
}

TEST(CompileErrorTest, Meaning) {
  // A wrong argument count is reported at the function's name, an unknown property at the
  // property's name, and an assignment to a read-only property at 'this'.
  const ErrorCase cases[] = {
      {"launch();", 1, 1, "unknown function 'launch'"},
      {"x = 1 + stop();", 1, 9, "stop gives no value to use in an expression"},
      {"x = sqrt(2);", 1, 5, "unknown function 'sqrt'"},
      {"gotoFrame();", 1, 1, "gotoFrame takes 1 argument, not 0"},
      {"gotoFrame(1, 2);", 1, 1, "gotoFrame takes 1 argument, not 2"},
      {"stop(1);", 1, 1, "stop takes 0 arguments, not 1"},
      {"  getURL();", 1, 3, "getURL takes 1 or 2 arguments, not 0"},
      {"getURL(\"a\", \"b\", \"c\");", 1, 1, "getURL takes 1 or 2 arguments, not 3"},
      {"x = this.frame;", 1, 10, "unknown property 'frame'"},
      {"x = this;", 1, 9, "expected '.' after 'this', found ';'"},
      {"x = this.;", 1, 10, "expected a property name after 'this.', found ';'"},
      {"this.currentFrame = 3;", 1, 1, "property 'currentFrame' is read-only"},
      {"this._x + 1;", 1, 9, "expected '=' after 'this._x', found '+'"},
  };
  for (const ErrorCase& c : cases) expectError(c);
}

TEST(CompileErrorTest, Limits) {
  std::string body;
  // 2521 times 13 bytes. As a then branch this is the whole distance to skip; as an else branch
  // the 5-byte Jump behind it counts too, which gives 32778.
  for (int i = 0; i < 2521; ++i) body += "x=1;";  // 32773 bytes, beyond a 16-bit offset
  expectError({"stop();\nif (a) {" + body + "}", 2, 1,
               "the branch of this 'if' is too long (32773 bytes; at most 32767)"});
  expectError({"if (a) stop(); else {" + body + "}", 1, 1,
               "the branch of this 'if' is too long (32778 bytes; at most 32767)"});

  // The push length also counts the type byte and the NUL, so 65533 characters give 65535, the
  // largest 16-bit value, and 65534 would overflow it.
  const std::string huge(65534, 'a');
  expectError({"x = \"" + huge + "\";", 1, 5,
               "string of 65534 bytes is too long for one value (at most 65533)"});
  // Dropping one character reaches exactly the longest string allowed.
  EXPECT_TRUE(compileScript("x = \"" + huge.substr(1) + "\";", nullptr, nullptr));

  // Deep nesting is refused, not a stack overflow. The statement holding an
  // expression takes one of the 200 levels.
  expectError({"x=" + std::string(100000, '(') + "1", 1, 202, "expression nested too deeply"});
  // The statement takes level 1 and the operators in columns 3 to 201 take levels 2 to 200, so the
  // one in column 202 is refused.
  expectError({"x=" + std::string(100000, '!') + "1;", 1, 202, "expression nested too deeply"});
  // Here the braces alone use up the 200 levels, so the error falls on column 201.
  expectError({std::string(100000, '{'), 1, 201, "statements nested too deeply"});
  std::string chain = "x=1";
  // A flat chain has no brackets, yet it must meet the same depth limit. Its position is left
  // unchecked.
  for (int i = 0; i < 100000; ++i) chain += "+1";
  CompileError error;
  EXPECT_FALSE(compileScript(chain + ";", nullptr, &error));
  EXPECT_EQ(error.message, "expression nested too deeply");
  // Depth that stays within the bound compiles.
  EXPECT_TRUE(compileScript("x=" + std::string(150, '(') + "1" + std::string(150, ')') + ";",
                            nullptr, nullptr));
}

}  // namespace
