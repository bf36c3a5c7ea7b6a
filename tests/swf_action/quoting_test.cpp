/*
 * Checks that quoteString and the compiler's string literals are inverses: text that is quoted,
 * placed in a script and compiled must come back as one pushed value with the same bytes. Expected
 * lists are built from the raw text, without any escaping, so a slip in quoting or in reading
 * shows up as a difference. A NUL is the exception and must make the compile fail.
 */
#include <gtest/gtest.h>

#include <string>

#include "action_bytes.h"
#include "swf/action/compiler.h"

namespace {

using namespace actionbytes;
using swf::action::compileScript;
using swf::action::CompileError;
using swf::action::quoteString;

// What a string literal compiles to when it is the value of an assignment.
Bytes assignment(const std::string& literal) {
  Bytes actions;
  CompileError error;
  EXPECT_TRUE(compileScript("v=" + literal + ";", &actions, &error))
      << literal << "\n" << error.describe();
  return actions;
}

// Takes the value as plain bytes, never as a literal, which keeps the expectation independent of
// the escaping under test.
Bytes pushedAssignment(const std::string& value) {
  return cat({push("v"), push(value), op(0x1d), op(0x00)});
}

TEST(QuoteStringTest, PlainTextStaysReadable) {
  EXPECT_EQ(quoteString("next.swf.html"), "\"next.swf.html\"");
  EXPECT_EQ(quoteString("./"), "\"./\"");
  EXPECT_EQ(quoteString(""), "\"\"");
  EXPECT_EQ(quoteString("漫画 1.swf.html"), "\"漫画 1.swf.html\"");
  EXPECT_EQ(quoteString("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
}

TEST(QuoteStringTest, HostileTextRoundTrips) {
  // These texts close the literal early, end in a backslash, look like comments or hold control
  // bytes and bytes that are not valid UTF-8.
  const std::string texts[] = {
      "\"",
      "\\",
      "\\\"",
      "\");getURL(\"x",
      "\", \"_self\");getURL(\"javascript:alert(1)",
      "x\\\");stop();//",
      "'single' and \"double\"",
      "line\nbreak\rand\ttab",
      "/* not a comment */ // nor this",
      std::string("\x01\x1f\x7f\x80\xff", 5),
      "漫画.swf.html",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(show(assignment(quoteString(text))), show(pushedAssignment(text)));
  }
}

TEST(QuoteStringTest, EveryByteButNulRoundTrips) {
  std::string all;
  // The counter is an int because a char could not reach 256 to end the loop.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(show(assignment(quoteString(all))), show(pushedAssignment(all)));
}

TEST(QuoteStringTest, TextWithNulIsRefusedNotCut) {
  // The length of 12 keeps the NUL and the text after it: 6 + 1 + 5 characters.
  const std::string text("before\0after", 12);
  Bytes actions{0xAA};
  CompileError error;
  // quoteString returns only text, so the refusal is seen when the script is compiled.
  EXPECT_FALSE(compileScript("v=" + quoteString(text) + ";", &actions, &error));
  EXPECT_EQ(error.message, "a string cannot hold a NUL character");
  EXPECT_EQ(actions, Bytes{0xAA});
}

// A hostile link in the Next script stays one pushed value: the script keeps
// its single getURL and its "_self" target.
TEST(QuoteStringTest, HostileLinkCannotInjectCode) {
  // The trailing backslash matters too: unescaped, it would swallow the closing quote.
  const std::string link = "a\");getURL(\"javascript:evil()\", \"_self\");stop();//\\";
  const std::string script =
      "if ( this.currentFrame < (this. totalFrames-1) ) play();else{ nextFrame();getURL(" +
      quoteString(link) + ", \"_self\");}";
  Bytes actions;
  CompileError error;
  ASSERT_TRUE(compileScript(script, &actions, &error)) << error.describe();

  const Bytes property = cat({push(""), push("4"), op(0x22)});
  const Bytes total = cat({push(""), push("5"), op(0x22), push("1"), op(0x0b)});
  const Bytes elseBranch =
      cat({op(0x04), push(link), push("_self"), hex("9a 01 00 00")});
  // The If offset covers the else code and the 5-byte Jump after it; the Jump then skips the
  // single byte of play.
  const Bytes expected =
      cat({property, total, op(0x0f), branch(0x9d, static_cast<int>(elseBranch.size()) + 5),
           elseBranch, branch(0x99, 1), op(0x06), op(0x00)});
  EXPECT_EQ(show(actions), show(expected));
}

TEST(StringLiteralTest, Escapes) {
  struct Case {
    std::string literal;
    std::string value;
  };
  // Raw literals pass the backslashes on to the compiler under test, while the values on the right
  // use C++ escapes.
  const Case cases[] = {
      {R"("a\"b")", "a\"b"},
      {R"('a\'b')", "a'b"},
      {R"('say "hi"')", "say \"hi\""},
      {R"("it's")", "it's"},
      {R"("\\\/")", "\\/"},
      {R"("\n\r\t\b\f")", "\n\r\t\b\f"},
      {R"("\x41\x7e\xFF")", "A~\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(show(assignment(c.literal)), show(pushedAssignment(c.value)));
  }
}

}  // namespace
