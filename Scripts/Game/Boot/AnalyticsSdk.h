// The analytics SDK as the game calls it: started at first use with the game
// key and secret key given at run time (the environment variables below),
// then resource, progression and design events. Without a key nothing is
// recorded and one warning says which variable is missing. The secret lives
// only in a local of the start and in the SDK's memory.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace Kelvandor
{
inline constexpr const char* AnalyticsGameKeyVariable = "KELVANDOR_ANALYTICS_GAME_KEY";
inline constexpr const char* AnalyticsSecretKeyVariable = "KELVANDOR_ANALYTICS_SECRET_KEY";

struct AnalyticsSdk : System::Object
{
    // Whether the start was tried, and whether it succeeded. A test clears
    // `startTried` to start again under other variables.
    static inline bool startTried;
    static inline bool started;

    // Starts once; true while events are recorded.
    static bool EnsureStarted();
    static void AddResourceEvent(std::int32_t flow, System::String* currency, float amount,
                                 System::String* itemType, System::String* itemId);
    static void AddProgressionEvent(std::int32_t status, System::String* progression1,
                                    System::String* progression2, System::String* progression3,
                                    std::int32_t score);
    static void AddDesignEvent(System::String* eventId, float value);
};
} // namespace Kelvandor
