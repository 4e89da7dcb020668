// Failures of the GLR engine's internal checks.
#include "elkhound/support.h"

namespace kemlu::elkhound {

void internal_failure(const std::string& what) { throw Failure(what); }

}  // namespace kemlu::elkhound
