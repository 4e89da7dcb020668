// The program's version.
#pragma once

namespace kemlu {

/// The version as decimal digits; also published to scripts as KEMLU_VER.
inline constexpr const char* version = "21400";
/// The motto shown in the usage header.
inline constexpr const char* version_tagline = "Will always remain free beer *and* free speech";

}  // namespace kemlu
