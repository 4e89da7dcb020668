// Text mode as the program's scripts expect it from Windows: reading turns
// every CR LF into LF, writing writes LF (so writing needs no change).
// Binary mode passes bytes through; no code page is ever converted.
#pragma once

#include <string>
#include <string_view>

namespace kemlu::platform {

/// The text that a text-mode read of these bytes gives: each CR that
/// comes right before a LF is dropped; every other byte is kept.
std::string text_mode_input(std::string_view bytes);

}  // namespace kemlu::platform
