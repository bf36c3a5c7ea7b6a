#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// A zlib stream of `mib` MiB of zeros in about a thousandth of that, made
// without holding the zeros: image data that inflates far beyond what any
// picture of a small file needs.
std::vector<std::uint8_t> zlibOfZeros(int mib);

}  // namespace testsupport
