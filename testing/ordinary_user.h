// Root may write any file, so a test that a file its user may not write is
// refused must run as an ordinary user: as the test itself where it is one,
// else in a child that has given up root for nobody's uid and gid.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testlib {

inline constexpr uid_t kNobody = 65534;

// `check`'s code (0 for a pass, the test's own numbers for what failed),
// run as an ordinary user; -1 where root could not be given up or the
// child did not end by itself. Files the child must own are the test's to
// give to kNobody first.
inline int AsAnOrdinaryUser(const std::function<int()>& check) {
  if (::geteuid() != 0) return check();
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(255);
    _exit(check());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

}  // namespace testlib
