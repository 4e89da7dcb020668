// The platform's identification.
#include "base/arch2.h"

#include <sys/utsname.h>

#include "base/version.h"

namespace kemlu::arch2 {

// Reports the platform: the architecture is fixed at compile time on x86 and asked of uname
// elsewhere, the system name is constant.
std::string architecture() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__i386__)
  return "x86";
#else
  utsname u{};
  if (::uname(&u) == 0) return u.machine;
  return "unknown";
#endif
}

std::string operating_system() { return "unix"; }

std::string program_version() { return version; }

}  // namespace kemlu::arch2
