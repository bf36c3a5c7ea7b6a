/*
 * Makes the validators of a reply and weighs a request's conditions against them. A FileStamp
 * yields the entity tag and a change time in whole seconds; httpDate() writes such a time and
 * parseHttpDate() reads one, both by integer calendar arithmetic free of time zone and locale.
 * Each date form has a reader that moves a Cursor from left to right and fills a Parts, whose
 * ranges are checked only after a form has matched. notModified() brings tag and date together. No
 * state is kept between calls.
 */
#include "builder/preview/validators.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace builder::preview {
namespace {

constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::int64_t kDay = 86400;

// Days from 1970-01-01 to year-month-day of the proleptic Gregorian
// calendar (month 1 to 12), without the C library's time zone.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the very end of a year.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is shifted by 399 first to land in the
  // 400-year era below it.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March. For 1970-01-01, y is 1969, era 4 and yoe 369; doy is (153 * 10 + 2) / 5 =
  // 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Rounds down where "/" rounds toward zero: second -1 belongs to day -1, not to day 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysIn(std::int64_t year, unsigned month) {
  static constexpr unsigned kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kLengths[month - 1];
}

// A left-to-right reader of the fixed-width forms of a date.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : rest_(text) {}

  // Moves on only when the text matches. A failed try leaves the position alone, which lets
  // oneOf() test one name after another.
  bool literal(std::string_view expected) {
    if (rest_.substr(0, expected.size()) != expected) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }
  template <std::size_t N>
  std::optional<unsigned> oneOf(const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
      if (literal(names[i])) return unsigned(i);
    }
    return std::nullopt;
  }
  // Takes exactly `count` digits, with no sign or space, so the value is never negative; nothing
  // is consumed on failure.
  std::optional<int> digits(std::size_t count) {
    if (rest_.size() < count) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = rest_[i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    rest_.remove_prefix(count);
    return value;
  }
  bool atEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

struct Parts {
  std::int64_t year = 0;
  unsigned month = 0;  // 1 to 12
  int day = 0, hour = 0, minute = 0, second = 0;
};

bool readTime(Cursor& c, Parts& p) {
  const auto h = c.digits(2);
  if (!h || !c.literal(":")) return false;
  const auto m = c.digits(2);
  if (!m || !c.literal(":")) return false;
  const auto s = c.digits(2);
  if (!s) return false;
  p.hour = *h;
  p.minute = *m;
  p.second = *s;
  return true;
}

bool readMonth(Cursor& c, Parts& p) {
  const auto month = c.oneOf(kMonths);
  if (!month) return false;
  p.month = *month + 1;
  return true;
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
bool readFixdate(std::string_view text, Parts& p) {
  Cursor c(text);
  if (!c.oneOf(kDays) || !c.literal(", ")) return false;
  const auto day = c.digits(2);
  if (!day || !c.literal(" ") || !readMonth(c, p) || !c.literal(" ")) return false;
  const auto year = c.digits(4);
  if (!year || !c.literal(" ") || !readTime(c, p) || !c.literal(" GMT")) return false;
  p.day = *day;
  p.year = *year;
  return c.atEnd();
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
bool readRfc850(std::string_view text, std::int64_t nowYear, Parts& p) {
  Cursor c(text);
  if (!c.oneOf(kLongDays) || !c.literal(", ")) return false;
  const auto day = c.digits(2);
  if (!day || !c.literal("-") || !readMonth(c, p) || !c.literal("-")) return false;
  const auto yy = c.digits(2);
  if (!yy || !c.literal(" ") || !readTime(c, p) || !c.literal(" GMT")) return false;
  p.day = *day;
  // Starts from the current century: in 2024, "30" stays 2030, while "94" gives 2094, more than 50
  // years ahead, and becomes 1994.
  p.year = nowYear - nowYear % 100 + *yy;
  if (p.year > nowYear + 50) p.year -= 100;
  return c.atEnd();
}

// "Sun Nov  6 08:49:37 1994"
bool readAsctime(std::string_view text, Parts& p) {
  Cursor c(text);
  if (!c.oneOf(kDays) || !c.literal(" ") || !readMonth(c, p) || !c.literal(" ")) return false;
  // A one-digit day is padded with a space. The separator is already consumed, so a second space
  // here means that a single digit follows.
  std::optional<int> day = c.literal(" ") ? c.digits(1) : c.digits(2);
  if (!day || !c.literal(" ") || !readTime(c, p) || !c.literal(" ")) return false;
  const auto year = c.digits(4);
  if (!year) return false;
  p.day = *day;
  p.year = *year;
  return c.atEnd();
}

// Everything but controls, space, the double quote and DEL. A comma passes, so a list can't be
// split at commas before its tags are read.
bool isEtagChar(unsigned char c) { return c == 0x21 || (c >= 0x23 && c != 0x7f); }

// The opaque part of the entity tag at the start of `rest` (quotes
// included), which it then leaves; nullopt when none is there.
std::optional<std::string_view> takeEntityTag(std::string_view& rest) {
  // Works on a copy, so `rest` stays where it was when no complete tag is found.
  std::string_view text = rest;
  if (text.substr(0, 2) == "W/") text.remove_prefix(2);
  if (text.empty() || text.front() != '"') return std::nullopt;
  std::size_t end = 1;
  while (end < text.size() && isEtagChar(static_cast<unsigned char>(text[end]))) ++end;
  if (end >= text.size() || text[end] != '"') return std::nullopt;
  rest = text.substr(end + 1);
  return text.substr(0, end + 1);
}

std::string_view withoutWeakMark(std::string_view tag) { return tag.substr(0, 2) == "W/" ? tag.substr(2) : tag; }

void skipSpace(std::string_view& rest) {
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
}

}  // namespace

std::string entityTag(const FileStamp& stamp, std::string_view variant) {
  char text[80];
  // The closing quote waits until the variant is in. Three numbers of at most 16 hex digits, the
  // quote, two dashes and the NUL take 52 bytes.
  std::snprintf(text, sizeof text, "\"%llx-%llx-%llx", static_cast<unsigned long long>(stamp.inode),
                static_cast<unsigned long long>(stamp.size), static_cast<unsigned long long>(stamp.modifiedNs));
  std::string tag(text);
  if (!variant.empty()) {
    tag += '-';
    tag += variant;
  }
  tag += '"';
  return tag;
}

std::int64_t lastModified(const FileStamp& stamp, std::int64_t nowSeconds) {
  return std::min(floorDiv(stamp.modifiedNs, 1'000'000'000), nowSeconds);
}

std::string httpDate(std::int64_t seconds) {
  const std::int64_t days = floorDiv(seconds, kDay);
  const std::int64_t inDay = seconds - days * kDay;
  // The civil date of `days`, the inverse of daysFromCivil().
  const std::int64_t z = days + 719468;
  // The same shift for negative values as in daysFromCivil(), here in days of a 400-year era.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. For day 0, doe is 135080 and yoe (135080 - 92
  // + 3 - 0) / 365 = 369; doy is then 306 and mp 10, which is 1 January 1970.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
  // 1970-01-01 was a Thursday.
  const auto weekday = static_cast<std::size_t>(days + 4 - floorDiv(days + 4, 7) * 7);
  char text[40];
  // The names come from string literals, so data() ends in a NUL as %s needs.
  std::snprintf(text, sizeof text, "%s, %02u %s %04lld %02d:%02d:%02d GMT", kDays[weekday].data(), day,
                kMonths[month - 1].data(), static_cast<long long>(year), int(inDay / 3600), int(inDay / 60 % 60),
                int(inDay % 60));
  return text;
}

std::optional<std::int64_t> parseHttpDate(std::string_view text, std::int64_t nowSeconds) {
  // Dividing by 366 can't overshoot from 1970 on, so the loop only has to climb: day 365 starts at
  // 1970 and steps once to 1971.
  const std::int64_t nowDays = floorDiv(nowSeconds, kDay);
  // The year of `nowDays`, near enough for the two-digit rule: found from
  // 1970 up by whole years.
  std::int64_t nowYear = 1970 + nowDays / 366;
  while (daysFromCivil(nowYear + 1, 1, 1) <= nowDays) ++nowYear;

  Parts p;
  // A form that fails may leave a month or time in `p`, but one that succeeds sets every field.
  if (!readFixdate(text, p) && !readRfc850(text, nowYear, p) && !readAsctime(text, p)) return std::nullopt;
  // The day is tested against 1 before its cast to unsigned. The weekday name isn't compared with
  // the date.
  if (p.day < 1 || unsigned(p.day) > daysIn(p.year, p.month) || p.hour > 23 || p.minute > 59 || p.second > 60) {
    return std::nullopt;
  }
  // A leap second counts as the last second of its minute.
  const int second = p.second == 60 ? 59 : p.second;
  return daysFromCivil(p.year, p.month, unsigned(p.day)) * kDay + p.hour * 3600 + p.minute * 60 + second;
}

bool entityTagListMatches(std::string_view ifNoneMatch, std::string_view tag) {
  std::string_view rest = ifNoneMatch;
  skipSpace(rest);
  std::string_view value = rest;
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  // "*" counts only as the whole value; among other members it is no entity tag and voids the
  // list.
  if (value == "*") return true;

  const std::string_view wanted = withoutWeakMark(tag);
  bool matched = false;
  while (true) {
    // Empty members (", ,") are allowed in a list and mean nothing.
    skipSpace(rest);
    while (!rest.empty() && rest.front() == ',') {
      rest.remove_prefix(1);
      skipSpace(rest);
    }
    if (rest.empty()) break;
    const auto member = takeEntityTag(rest);
    // One malformed member voids the whole list, even after a match. That is why a match is only
    // noted and the loop runs on to the end.
    if (!member) return false;
    if (*member == wanted) matched = true;
    skipSpace(rest);
    if (!rest.empty() && rest.front() != ',') return false;
  }
  return matched;
}

bool notModified(const Conditions& conditions, std::string_view tag, std::int64_t lastModified,
                 std::int64_t nowSeconds) {
  // Once the field is present its answer is final, even if nothing matches: the tag holds
  // nanoseconds and sees a change within one second that the date would miss.
  if (conditions.ifNoneMatch) return entityTagListMatches(*conditions.ifNoneMatch, tag);
  if (!conditions.ifModifiedSince) return false;
  const auto since = parseHttpDate(*conditions.ifModifiedSince, nowSeconds);
  return since && lastModified <= *since;
}

}  // namespace builder::preview
