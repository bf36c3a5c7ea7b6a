#pragma once
// Whether the copy of a served file a browser kept is still the file: the
// validators a reply carries (an entity tag and the time of the last change)
// and the conditions of a request that are compared with them. A browser
// that asks again with its validators is answered 304 without the body, so
// a second visit moves a few hundred bytes a file instead of the files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace builder::preview {

// What names one version of a file without reading it, as the file system
// keeps it: a file rewritten in place changes its time (to the nanosecond)
// and mostly its size; one replaced by a rename has another inode.
struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t inode = 0;
  std::int64_t modifiedNs = 0;  // since 1970-01-01 UTC
};

// A strong entity tag for the file at `stamp`, quoted: "INODE-SIZE-TIME" in
// hex. `variant` tells apart replies made from one file in different ways
// (a page with the player added), so that a kept copy of one is never
// taken for the other.
std::string entityTag(const FileStamp& stamp, std::string_view variant = {});

// The time of the last change a reply states for the file at `stamp`: its
// whole second, never later than `nowSeconds` (a file from a machine whose
// clock ran ahead would otherwise be dated after the reply that sends it).
std::int64_t lastModified(const FileStamp& stamp, std::int64_t nowSeconds);

// `seconds` since 1970 as an IMF-fixdate, the form HTTP sends
// ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string httpDate(std::int64_t seconds);

// The seconds since 1970 that an HTTP-date names, in any of the three forms
// a recipient must accept (IMF-fixdate, the obsolete RFC 850 form with a
// two-digit year, C's asctime() form); nullopt for anything else.
// `nowSeconds` settles the century of a two-digit year: the most recent
// year with those digits that is not more than 50 years ahead.
std::optional<std::int64_t> parseHttpDate(std::string_view text, std::int64_t nowSeconds);

// True when If-None-Match's value holds `tag` by weak comparison (the
// "W/" marks ignored on both sides, the quoted parts equal), or is "*".
// A value that is not a well-formed list matches nothing: the file is sent
// whole, which is never wrong.
bool entityTagListMatches(std::string_view ifNoneMatch, std::string_view tag);

// The conditional fields of a GET or HEAD request; a field sent more than
// once holds its values joined by ", ", as a list field reads.
struct Conditions {
  std::optional<std::string> ifNoneMatch;
  std::optional<std::string> ifModifiedSince;
};

// True when the browser's copy is the file: If-None-Match matches `tag`,
// or, only when there is no If-None-Match, If-Modified-Since is one valid
// date not earlier than `lastModified`. A date that is not valid is
// ignored (the file is sent).
bool notModified(const Conditions& conditions, std::string_view tag, std::int64_t lastModified,
                 std::int64_t nowSeconds);

}  // namespace builder::preview
