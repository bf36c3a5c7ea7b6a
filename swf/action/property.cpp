/*
 * Looks up a movie-clip property in a fixed table that gives its number and whether a script may
 * set it. The parser uses the result both to refuse unknown or read-only names and to fill in the
 * tree.
 */
#include "swf/action/property.h"

#include <cctype>

namespace swf::action {
namespace {

struct Entry {
  std::string_view name;
  PropertyInfo info;
};

// Names stand here without their underscore, since findProperty strips it before comparing.
constexpr Entry kProperties[] = {
    {"x", {0, true}},
    {"y", {1, true}},
    {"xscale", {2, true}},
    {"yscale", {3, true}},
    {"currentframe", {4, false}},
    {"totalframes", {5, false}},
    {"alpha", {6, true}},
    {"visible", {7, true}},
    {"width", {8, true}},
    {"height", {9, true}},
    {"rotation", {10, true}},
    {"target", {11, false}},
    {"framesloaded", {12, false}},
    {"name", {13, true}},
    {"droptarget", {14, false}},
    {"url", {15, false}},
    {"highquality", {16, true}},
    {"focusrect", {17, true}},
    {"soundbuftime", {18, true}},
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool findProperty(std::string_view name, PropertyInfo* info) {
  // Drops one underscore only: "_X" finds x, while "__x" becomes "_x" and finds nothing.
  if (!name.empty() && name.front() == '_') name.remove_prefix(1);
  for (const Entry& entry : kProperties) {
    if (equalsIgnoringCase(name, entry.name)) {
      *info = entry.info;
      return true;
    }
  }
  return false;
}

}  // namespace swf::action
