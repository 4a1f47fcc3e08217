#include "SettingsTestSupport.h"
