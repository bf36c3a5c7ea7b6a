/*
 * Runs a probe without root's rights, in a forked child if needed, and passes its result back as
 * an exit status shifted by one.
 */
#include "support/ordinary_user.h"

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

int asOrdinaryUser(const std::function<int()>& probe) {
  if (geteuid() != 0) return probe();
  pid_t pid = fork();
  if (pid == 0) {
    // The group goes first: after setuid the process may no longer change it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(255);
    _exit(probe() + 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) - 1 : 99;
}

}  // namespace testsupport
