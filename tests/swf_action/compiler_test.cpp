/*
 * Compiles scripts and compares the complete action list with expected bytes, printed as hex so
 * that a mismatch can be read. The segment scripts are checked against fixed hex strings, while
 * the other tables assemble their expectations from the builders in actionbytes. The remaining
 * tests cover branch offsets, up to nearly the largest one, and calls without output pointers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "action_bytes.h"
#include "swf/action/compiler.h"

namespace {

using namespace actionbytes;
using swf::action::compileScript;
using swf::action::CompileError;
using swf::action::quoteString;

Bytes compileOrFail(const std::string& script) {
  Bytes actions;
  CompileError error;
  // A failed compile is recorded without stopping the test, so the caller's comparison still runs,
  // and the message shows the script with the compiler's reason.
  EXPECT_TRUE(compileScript(script, &actions, &error)) << script << "\n" << error.describe();
  return actions;
}

// Everything after "this.currentFrame < (this. totalFrames-1)" in the Next
// scripts, and that condition itself as the movies of the old library hold it.
const char* const kCurrentFrame = "96 02 00 00 00 96 03 00 00 34 00 22";
// Reads as push "", push "5", get property (22), push "1", subtract (0b). The property number is
// itself pushed as text, so 35 is the character '5'; the current frame above is property "4".
const char* const kTotalFramesMinusOne =
    "96 02 00 00 00 96 03 00 00 35 00 22 96 03 00 00 31 00 0b";
// Length 0x12 is 18: the 16 characters of the name, the type byte and the NUL.
const char* const kLastStopFlame = "96 12 00 00 61 63 5f 4c 61 73 74 53 74 6f 70 46 6c 61 6d 65 00";

// Only the link is escaped. The target goes between bare quotes, so it must hold nothing that
// needs escaping.
std::string nextScriptWithLink(const std::string& link, const std::string& target) {
  return "if ( this.currentFrame < (this. totalFrames-1) ) play();else{ nextFrame();getURL(" +
         quoteString(link) + ", \"" + target + "\");}";
}

// Having no else, this script compiles to a negated condition (12) and a single If that skips the
// body, unlike the scripts with a link.
const std::string kNextScriptNoLink =
    "if ( this.currentFrame < (this. totalFrames-1) ){ gotoFrame(this.currentFrame);play();}";

// The scripts the segment builder compiles, against the bytes found in
// movies of the library whose output ours must match.
TEST(CompileScriptTest, SegmentScriptsMatchReferenceMovies) {
  struct Case {
    std::string script;
    std::string expected;
  };
  const std::string cf = kCurrentFrame;
  const std::string tf = kTotalFramesMinusOne;
  // The pushed name starts both uses of the variable: 1d after a value assigns to it, while 1c
  // directly after the name reads it.
  const std::string var = kLastStopFlame;
  // In the script without a link, If skips 0x11 = 17 bytes: 12 for the current frame, 4 for the 9f
  // record and 1 for play. With "./" and "_blank", the else code comes first and If skips 0x1c =
  // 28 bytes: 1 for nextFrame, 7 and 11 for the two pushes, 4 for the 9a record and 5 for the Jump
  // that passes over play.
  const Case cases[] = {
      {"ac_LastStopFlame=0;", var + "96 03 00 00 30 00 1d 00"},
      {"ac_LastStopFlame=0;stop();", var + "96 03 00 00 30 00 1d 07 00"},
      {"ac_LastStopFlame=1;stop();", var + "96 03 00 00 31 00 1d 07 00"},
      {"ac_LastStopFlame=22;stop();", var + "96 04 00 00 32 32 00 1d 07 00"},
      {"ac_LastStopFlame=44;stop();", var + "96 04 00 00 34 34 00 1d 07 00"},
      {"stop();\n", "07 00"},
      {"gotoFrame(ac_LastStopFlame+1);play();", var + "1c 96 03 00 00 31 00 0a 9f 01 00 00 06 00"},
      {kNextScriptNoLink,
       cf + tf + "0f 12 9d 02 00 11 00" + cf + "9f 01 00 00 06 00"},
      {nextScriptWithLink("./", "_blank"),
       cf + tf + "0f 9d 02 00 1c 00 04 96 04 00 00 2e 2f 00 96 08 00 00 5f 62 6c 61 6e 6b 00"
                 "9a 01 00 00 99 02 00 01 00 06 00"},
      {nextScriptWithLink("next.swf.html", "_self"),
       cf + tf + "0f 9d 02 00 26 00 04 96 0f 00 00 6e 65 78 74 2e 73 77 66 2e 68 74 6d 6c 00"
                 "96 07 00 00 5f 73 65 6c 66 00 9a 01 00 00 99 02 00 01 00 06 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(show(compileOrFail(c.script)), show(hex(c.expected)));
  }
}

// The sizes follow from the parts. Without a link: 12 + 19 for the two operands, 2 for Less and
// Not, 5 for If, 17 for the body and 1 for the end byte make 56. From the second script to the
// third, the link grows by 11 characters and the target shrinks by 1, hence 67 and 77.
TEST(CompileScriptTest, NextScriptSizes) {
  EXPECT_EQ(compileOrFail(kNextScriptNoLink).size(), 56u);
  EXPECT_EQ(compileOrFail(nextScriptWithLink("./", "_blank")).size(), 67u);
  EXPECT_EQ(compileOrFail(nextScriptWithLink("next.swf.html", "_self")).size(), 77u);
}

// Expressions and statements beyond the segment scripts, laid out in the
// same style: one push per value, operators after their operands.
TEST(CompileScriptTest, ExpressionsAndStatements) {
  // Reading a variable takes two actions, a push of its name and 1c, so a, b and c stand for
  // values here, while setX is the bare name that an assignment needs.
  const Bytes a = cat({push("a"), op(0x1c)});
  const Bytes b = cat({push("b"), op(0x1c)});
  const Bytes c = cat({push("c"), op(0x1c)});
  const Bytes one = push("1");
  const Bytes two = push("2");
  const Bytes three = push("3");
  const Bytes setX = push("x");
  // The target name goes below the value on the stack, so it is pushed before the value's code; 1d
  // then takes both, and 00 ends the script. For "x=a;" this gives push "x", push "a", 1c, 1d, 00.
  auto assignX = [&](std::initializer_list<Bytes> value) {
    Bytes out = setX;
    for (const Bytes& part : value) out.insert(out.end(), part.begin(), part.end());
    out.push_back(0x1d);
    out.push_back(0x00);
    return out;
  };
  struct Case {
    std::string script;
    Bytes expected;
  };
  // There is no greater-than action in these rows: a>b swaps the operands of Less, and a>=b
  // negates a<b. A string literal on either side selects the string forms 21, 13 and 29 in place
  // of 0a, 0e and 0f. A whole literal frame from 1 up uses the short record 81 with a zero-based
  // number, so 300 is stored as 299, or 2b 01; 0, 1.5 and variables are pushed and go through 9f.
  const Case cases[] = {
      // Precedence and associativity.
      {"x=1+2*3;", assignX({one, two, three, op(0x0c), op(0x0a)})},
      {"x=(1+2)*3;", assignX({one, two, op(0x0a), three, op(0x0c)})},
      {"x=a-b-c;", assignX({a, b, op(0x0b), c, op(0x0b)})},
      {"x=a-(b-c);", assignX({a, b, c, op(0x0b), op(0x0b)})},
      {"x=a/b*c;", assignX({a, b, op(0x0d), c, op(0x0c)})},
      {"x=a+1<b*2;", assignX({a, one, op(0x0a), b, two, op(0x0c), op(0x0f)})},
      {"x=a<b==c<a;", assignX({a, b, op(0x0f), c, a, op(0x0f), op(0x0e)})},
      {"x=a||b&&c;", assignX({a, b, c, op(0x10), op(0x11)})},
      {"x=(a||b)&&c;", assignX({a, b, op(0x11), c, op(0x10)})},
      {"x=!a&&b;", assignX({a, op(0x12), b, op(0x10)})},
      {"x=!(a&&b);", assignX({a, b, op(0x10), op(0x12)})},
      {"x=((((a))));", assignX({a})},
      // Comparisons built from Less, Equals and Not.
      {"x=a>b;", assignX({b, a, op(0x0f)})},
      {"x=a<=b;", assignX({b, a, op(0x0f), op(0x12)})},
      {"x=a>=b;", assignX({a, b, op(0x0f), op(0x12)})},
      {"x=a!=b;", assignX({a, b, op(0x0e), op(0x12)})},
      // Strings: concatenation and textual comparison.
      {"x=\"ab\"+c;", assignX({push("ab"), c, op(0x21)})},
      {"x=a+'-'+b;", assignX({a, push("-"), op(0x21), b, op(0x21)})},
      {"x=a==\"yes\";", assignX({a, push("yes"), op(0x13)})},
      {"x=a!=\"yes\";", assignX({a, push("yes"), op(0x13), op(0x12)})},
      {"x=\"a\"<b;", assignX({push("a"), b, op(0x29)})},
      // Numbers go as written; a negated literal is one value.
      {"x=-1;", assignX({push("-1")})},
      {"x=2.50;", assignX({push("2.50")})},
      {"x=-a;", assignX({push("0"), a, op(0x0b)})},
      {"x=--1;", assignX({push("0"), push("-1"), op(0x0b)})},
      {"x=1-1;", assignX({one, one, op(0x0b)})},
      // Properties of the movie, names matched without case or underscore.
      {"x=this._x;", assignX({push(""), push("0"), op(0x22)})},
      {"x=this.FramesLoaded;", assignX({push(""), push("12"), op(0x22)})},
      {"x=this .\n_URL;", assignX({push(""), push("15"), op(0x22)})},
      {"this._alpha=50;", cat({push(""), push("6"), push("50"), op(0x23), op(0x00)})},
      // Built-in calls.
      {"prevFrame();nextFrame();play();stop();", hex("05 04 06 07 00")},
      {"gotoFrame(1);", hex("81 02 00 00 00 00")},
      {"gotoFrame(300);", hex("81 02 00 2b 01 00")},
      {"gotoFrame(0);", cat({push("0"), hex("9f 01 00 00 00")})},
      {"gotoFrame(1.5);", cat({push("1.5"), hex("9f 01 00 00 00")})},
      {"gotoFrame(a);", cat({a, hex("9f 01 00 00 00")})},
      {"getURL(\"u\");", cat({push("u"), push(""), hex("9a 01 00 00 00")})},
      {"GETURL(a+\".html\", \"_top\");",
       cat({a, push(".html"), op(0x21), push("_top"), hex("9a 01 00 00 00")})},
      // Statement forms.
      {"", hex("00")},
      {";;{};{}", hex("00")},
      {"// a comment\nstop(); /* and\nanother */ play()", hex("07 06 00")},
      {"{ stop() }", hex("07 00")},
      {"x=a;y=b", cat({setX, a, op(0x1d), push("y"), b, op(0x1d), op(0x00)})},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.script);
    EXPECT_EQ(show(compileOrFail(row.script)), show(row.expected));
  }
}

// If and Jump offsets count from the end of the branch action.
TEST(CompileScriptTest, IfElseOffsets) {
  const Bytes a = cat({push("a"), op(0x1c)});
  const Bytes b = cat({push("b"), op(0x1c)});
  struct Case {
    std::string script;
    Bytes expected;
  };
  // Without else, the condition is negated and If jumps over the body. With else, the condition
  // stays as it is, the else code comes first and a Jump takes it past the then code. For play and
  // stop, If skips 6 bytes, 1 for stop and 5 for the Jump, and the Jump skips the 1 byte of play.
  // In the nested row, 24 is the 19 bytes of the inner else code plus its 5-byte Jump.
  const Case cases[] = {
      {"if (a) stop();", cat({a, op(0x12), branch(0x9d, 1), op(0x07), op(0)})},
      {"if (a) {}", cat({a, op(0x12), branch(0x9d, 0), op(0)})},
      {"if (a < b) { play(); stop(); }",
       cat({a, b, op(0x0f), op(0x12), branch(0x9d, 2), op(0x06), op(0x07), op(0)})},
      {"if (a) play(); else stop();",
       cat({a, branch(0x9d, 6), op(0x07), branch(0x99, 1), op(0x06), op(0)})},
      {"if (a) {} else {}", cat({a, branch(0x9d, 5), branch(0x99, 0), op(0)})},
      // else binds to the nearest if.
      {"if (a) if (b) play(); else stop();",
       cat({a, op(0x12), branch(0x9d, 19), b, branch(0x9d, 6), op(0x07), branch(0x99, 1),
            op(0x06), op(0)})},
      // Nested in both branches; the outer offsets cover the whole inner code.
      {"if (a) { if (b) play(); } else { if (b) stop(); else nextFrame(); } prevFrame();",
       cat({a, branch(0x9d, 24),
            b, branch(0x9d, 6), op(0x04), branch(0x99, 1), op(0x07),  // else: 19 bytes
            branch(0x99, 14),
            b, op(0x12), branch(0x9d, 1), op(0x06),  // then: 14 bytes
            op(0x05), op(0)})},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.script);
    EXPECT_EQ(show(compileOrFail(row.script)), show(row.expected));
  }
}

TEST(CompileScriptTest, LongBranchesUseTheFullOffsetRange) {
  // 2520 assignments of 13 bytes: 32760, just within a signed 16-bit offset.
  std::string body;
  // One assignment takes 6 bytes for each of the two pushes and 1 for 1d. One more would bring the
  // body to 32773 bytes, past the limit of 32767.
  for (int i = 0; i < 2520; ++i) body += "x=1;";
  const Bytes actions = compileOrFail("if (a) {" + body + "}");
  // Push "a" (6 bytes), GetVariable, Not, then the If.
  ASSERT_GE(actions.size(), 13u);
  // The slice stops before the two offset bytes, which are decoded separately below.
  ASSERT_EQ(show(Bytes(actions.begin() + 6, actions.begin() + 11)), "1c 12 9d 02 00");
  const std::size_t offset = actions[11] | (actions[12] << 8);
  EXPECT_EQ(offset, 32760u);
  // 13 bytes lead up to the body, which fills the whole offset, and one end byte follows. The jump
  // therefore lands on that end byte.
  EXPECT_EQ(actions.size(), 13u + offset + 1);
}

// Failure must still show in the return value when the caller wants neither the bytes nor the
// error.
TEST(CompileScriptTest, NullOutputsAreAllowed) {
  EXPECT_TRUE(compileScript("stop();", nullptr, nullptr));
  EXPECT_FALSE(compileScript("stop(;", nullptr, nullptr));
}

}  // namespace
