#pragma once
// What the builder's operations say about how they went: the Status and
// Result<T> of the file routines (fileio/status.h), one type for both. A
// routine whose return value the program itself names (a count, 0 or -1 to
// the window) keeps it; the rest return a Status, or a Result<T> when they
// make a value.

#include "fileio/status.h"

namespace builder {

using fileio::Result;
using fileio::Status;

}  // namespace builder
