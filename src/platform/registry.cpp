// The registry stand-ins: there is no registry to read.
#include "platform/registry.h"

namespace kemlu::platform {

std::optional<std::string> app_path(std::string_view) { return std::nullopt; }

std::optional<unsigned char> enable_lua() { return std::nullopt; }

}  // namespace kemlu::platform
