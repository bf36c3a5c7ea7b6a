// Validators and the conditions compared with them, without a network.

#include "builder/preview/validators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using builder::preview::Conditions;
using builder::preview::FileStamp;
using builder::preview::entityTagListMatches;
using builder::preview::httpDate;
using builder::preview::notModified;
using builder::preview::parseHttpDate;

// 2026-12-18 09:00:00 UTC: decides the century of a two-digit year.
constexpr std::int64_t kNow = 1797584400;
// Sun, 06 Nov 1994 08:49:37 GMT
constexpr std::int64_t kNov1994 = 784111777;

// The rows are chosen where calendar arithmetic tends to slip. Second 4107542400 is the start of
// day 47541, which is 1 March only because 2100 has no 29 February. Second -1 must round down to
// the day before the epoch; plain integer division would cut -1 / 86400 to day 0 and leave a
// negative time of day.
TEST(HttpDate, WritesTheFixedForm) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {kNov1994, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {951868799, "Tue, 29 Feb 2000 23:59:59 GMT"},
      {4107542400, "Mon, 01 Mar 2100 00:00:00 GMT"},
      {kNow, "Fri, 18 Dec 2026 09:00:00 GMT"},
      {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},
  };
  for (const Case& c : cases) EXPECT_EQ(httpDate(c.seconds), c.text) << c.seconds;
}

// Only the form with a two-digit year depends on the second argument. Seen from 2026, 77 would be
// 2077, 51 years ahead, so it becomes 1977, while 30 is only 4 ahead and stays 2030. The rejected
// rows hold the parser to exact widths, letter case, zone and day counts, with nothing allowed
// after the date.
TEST(HttpDate, ReadsTheThreeFormsAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", kNov1994},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kNov1994},
      {"Sun Nov  6 08:49:37 1994", kNov1994},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Tue, 29 Feb 2000 23:59:59 GMT", 951868799},
      // A leap second is the last second of its minute.
      {"Sat, 31 Dec 2016 23:59:60 GMT", 1483228799},
      // Two-digit years: at most 50 years ahead of now, else the century before.
      {"Saturday, 01-Jan-77 00:00:00 GMT", 220924800},
      {"Tuesday, 01-Jan-30 00:00:00 GMT", 1893456000},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
      {"sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 94 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 8:49:37 GMT", std::nullopt},
      {"Sun, 29 Feb 1900 00:00:00 GMT", std::nullopt},
      {"Sun, 31 Apr 1994 00:00:00 GMT", std::nullopt},
      {"Sun, 00 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
      {"Sun Nov 6 08:49:37 1994", std::nullopt},
      {"784111777", std::nullopt},
      {"", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT, Sun, 06 Nov 1994 08:49:37 GMT", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseHttpDate(c.text, kNow), c.seconds) << c.text;
}

TEST(HttpDate, ReadsBackWhatItWrites) {
  // The step is 1000 days less 3 seconds, so each round lands on another date and a slightly
  // earlier time of day: 0, then 26 Sep 1972 23:59:57. The 58 values run past 2^31 and 2^32, so
  // seconds narrowed to 32 bits would show.
  for (std::int64_t s = 0; s < 5'000'000'000; s += 86'399'997) {
    EXPECT_EQ(parseHttpDate(httpDate(s), kNow), s) << httpDate(s);
  }
}

// The tag is quoted and joins three numbers in lower-case hexadecimal: 99 gives 63, 1234 gives
// 4d2, and the nanoseconds come last. The exact text is pinned, so a change of format fails here
// even if tags still differ from each other.
TEST(EntityTag, ChangesWithEveryPartOfTheFilesIdentity) {
  const FileStamp stamp{1234, 99, 1'700'000'000'123'456'789};
  const std::string tag = builder::preview::entityTag(stamp);
  EXPECT_EQ(tag, "\"63-4d2-17979cfe3d85cd15\"");
  FileStamp resized = stamp;
  resized.size += 1;
  FileStamp moved = stamp;
  moved.inode += 1;
  // Rewritten within the same second: only the nanoseconds tell.
  FileStamp touched = stamp;
  touched.modifiedNs += 1;
  // Each copy differs from the stamp in one field only, so a tag that left out a field would
  // compare equal here.
  for (const FileStamp& other : {resized, moved, touched}) EXPECT_NE(builder::preview::entityTag(other), tag);
  // The optional second argument goes inside the closing quote, so two answers made from one file
  // can carry different tags.
  EXPECT_EQ(builder::preview::entityTag(stamp, "player"), "\"63-4d2-17979cfe3d85cd15-player\"");
}

// Tags are compared whole, quotes included, so 63-4d2-10 does not match 63-4d2-1. Blanks and empty
// items around commas are accepted, but a star counts only when it stands alone, and the weak mark
// must be a capital W.
TEST(EntityTagList, MatchesByWeakComparison) {
  const std::string tag = "\"63-4d2-1\"";
  struct Case {
    const char* ifNoneMatch;
    bool matches;
  } cases[] = {
      {"\"63-4d2-1\"", true},
      {"W/\"63-4d2-1\"", true},
      {"\"other\", \"63-4d2-1\"", true},
      {"\"other\",W/\"63-4d2-1\" , \"x\"", true},
      {" , \"63-4d2-1\",", true},
      {"*", true},
      {"  *  ", true},
      {"\"other\"", false},
      {"\"63-4d2-1 \"", false},
      {"\"63-4d2-\"", false},
      {"\"63-4d2-10\"", false},
      {"63-4d2-1", false},
      {"w/\"63-4d2-1\"", false},
      {"\"63-4d2-1", false},
      {"\"63-4d2-1\" \"x\"", false},
      // A list that is not well formed matches nothing, even a tag in it.
      {"\"63-4d2-1\", garbage", false},
      {"*, \"63-4d2-1\"", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(entityTagListMatches(c.ifNoneMatch, tag), c.matches) << c.ifNoneMatch;
  // The server's own tag may be weak too: weak comparison ignores the mark on both sides.
  EXPECT_TRUE(entityTagListMatches("\"a\"", "W/\"a\""));
}

// A condition that holds gives true, meaning the client's copy is still good. A date holds when it
// is equal to the modification time or later; one second earlier fails. A date that can't be
// parsed counts as no condition, which gives false.
TEST(NotModified, TheTagFirstThenTheDate) {
  const std::string tag = "\"1-2-3\"";
  const std::string modified = httpDate(kNov1994);
  const std::string earlier = httpDate(kNov1994 - 1);
  const std::string later = httpDate(kNov1994 + 3600);
  struct Case {
    const char* what;
    Conditions conditions;
    bool notModified;
  } cases[] = {
      {"no condition", {}, false},
      {"its tag", {tag, std::nullopt}, true},
      {"another tag", {"\"1-2-4\"", std::nullopt}, false},
      {"the date it was modified", {std::nullopt, modified}, true},
      {"a later date", {std::nullopt, later}, true},
      {"an earlier date", {std::nullopt, earlier}, false},
      {"a date in the obsolete form", {std::nullopt, "Sunday, 06-Nov-94 08:49:37 GMT"}, true},
      {"a malformed date", {std::nullopt, "yesterday"}, false},
      {"an empty date", {std::nullopt, ""}, false},
      {"two dates", {std::nullopt, later + ", " + later}, false},
      // A date says nothing once there is a tag to compare.
      {"another tag and a later date", {"\"1-2-4\"", later}, false},
      {"its tag and an earlier date", {tag, earlier}, true},
  };
  // The member named notModified hides the function only inside the struct, so the call here still
  // reaches the function. kNow is needed for the row whose year is written as 94.
  for (const Case& c : cases) EXPECT_EQ(notModified(c.conditions, tag, kNov1994, kNow), c.notModified) << c.what;
}

}  // namespace
