#pragma once

#include <functional>

namespace testsupport {

// Root opens files without write permission and writes into any folder, so
// such cases are checked as an ordinary user: as ourselves, or, when we are
// root, in a child process that has become "nobody". Gives what `probe`
// gave there (a value from -1 to 253).
int asOrdinaryUser(const std::function<int()>& probe);

}  // namespace testsupport
