// The Windows registry, as far as the program reads it: the install path
// that the App Paths key of a game's executable names, and the User
// Account Control switch. There is no registry here, so every App Paths
// lookup finds nothing and User Account Control is off; callers still ask
// through these functions, so that what they do with the answers stays
// the same everywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kemlu::platform {

/// The default value of the key "App Paths\EXECUTABLE" under
/// HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion: nothing
/// here.
std::optional<std::string> app_path(std::string_view executable);

/// The first byte of the value EnableLUA of the key "Policies\System"
/// under HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion:
/// nothing here.
std::optional<unsigned char> enable_lua();

}  // namespace kemlu::platform
