// The game's analytics moments turned into the SDK's resource, progression
// and design events, so game code never builds an event id itself.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace Kelvandor
{
// Ends the ids of the two race-end design events: the song's hits and the
// run's hits so far.
inline constexpr const char* DesignSuffixA = ":songHits";
inline constexpr const char* DesignSuffixB = ":runHits";
// The first progression text of the guided run, which has no mode of its own.
inline constexpr const char* GuidedRunAnalyticsLabel = "GuidedRun";
// Opens the id of the control-scheme design event.
inline constexpr const char* InputEventPrefix = "Input:";
// The two control schemes the input reports.
inline constexpr const char* ControlSchemeSwipe = "ControlSchemeSwipe";
inline constexpr const char* ControlSchemeButtons = "ControlSchemeButtons";

struct AnalyticsEvents : System::Object
{
    // Resources: flow source (1) or sink (2), the amount as a float.
    static void ResourceGained(System::String* currency, std::int32_t amount,
                               System::String* itemType, System::String* itemId);
    static void ResourceSinkEvent(System::String* currency, std::int32_t amount,
                                  System::String* itemType, System::String* itemId);
    // Progressions: start (1), fail (3), complete (2).
    static void ProgressionStarted(System::String* first, System::String* second,
                                   System::String* third);
    static void ProgressionFailed(System::String* first, System::String* second,
                                  System::String* third, std::int32_t score);
    static void ProgressionCompleted(System::String* first, System::String* second,
                                     System::String* third, std::int32_t score);
    // first : second's text : third + the suffix, with the value.
    static void DesignEventA(System::String* first, System::Object* second, System::String* third,
                             float value);
    static void DesignEventB(System::String* first, System::Object* second, System::String* third,
                             float value);
    // The three texts joined by the separator, with the value.
    static void DesignEvent(System::String* first, System::String* second, System::String* third,
                            float value);
    // InputEventPrefix + text, value 1.
    static void InputDesignEvent(System::String* text);
};
} // namespace Kelvandor
