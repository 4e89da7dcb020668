// The platform as scripts see it: the architecture, operating system and
// program version that the variable store publishes as KEMLU_ARCH,
// KEMLU_OS and KEMLU_VER, and the runtime's operating-system type that
// decides where a game's CD folders are looked for.
#pragma once

#include <string>

namespace kemlu::arch2 {

/// "amd64" on x86-64, "x86" on 32-bit x86, otherwise the machine name
/// that the system reports.
std::string architecture();
/// "unix".
std::string operating_system();
/// The program's version text.
std::string program_version();
/// The runtime's operating-system type: "Unix".
inline constexpr const char* os_type = "Unix";

}  // namespace kemlu::arch2
