#pragma once

#include <string_view>

namespace swf::action {

struct PropertyInfo {
  int number;      // what GetProperty and SetProperty take
  bool writable;   // false for what only the player sets
};

// The SWF 4 movie-clip property named `name`, matched without case and with
// or without its leading underscore ("currentFrame", "_currentframe").
// false when there is no such property.
bool findProperty(std::string_view name, PropertyInfo* info);

}  // namespace swf::action
