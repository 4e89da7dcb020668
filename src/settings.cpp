// The installer's settings for the run.
#include "settings.h"

namespace kemlu {

Installer_settings settings;

}  // namespace kemlu
