#include "packer/workspace.h"

namespace packer {

std::string gifName(int n) { return std::to_string(n) + ".gif"; }
std::string frameName(int n) { return std::to_string(n) + ".png"; }
std::string chunkName(int n) { return "data" + std::to_string(n) + ".zpk"; }

}  // namespace packer
