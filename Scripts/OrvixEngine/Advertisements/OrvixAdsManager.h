// OrvixEngine.Advertisements.OrvixAdsManager: the ads settings of the build
// (enabled, the platforms, start-up initialisation, test mode, the game IDs)
// as script code reads them. Static; main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace OrvixEngine::Advertisements
{
struct OrvixAdsManager : System::Object
{
    static bool get_enabled();
    // Platform codes as Application.platform gives them; they wrap at 32.
    static bool IsPlatformEnabled(std::int32_t platform);
    static bool get_initializeOnStartup();
    static bool get_testMode();
    // The game ID of the phone (8) or Android (11) build; any other platform
    // is an error (logged) and gives the empty string.
    static System::String* GetGameId(std::int32_t platform);
};
} // namespace OrvixEngine::Advertisements
