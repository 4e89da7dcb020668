// The installer's settings for the run.
#include "tp/settings.h"

namespace kemlu {

Installer_settings settings;

}  // namespace kemlu
