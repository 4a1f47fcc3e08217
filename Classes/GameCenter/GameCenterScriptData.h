// The script value types the Game Center bridge fills, laid out as the
// script runtime lays out their fields (in order, natural alignment).
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

struct GcUserProfileData
{
    ScriptingStringPtr userName;
    ScriptingStringPtr userID;
    std::int32_t isFriend;
    ScriptingObjectPtr image;
};

struct GcAchievementDescriptionData
{
    ScriptingStringPtr identifier;
    ScriptingStringPtr title;
    ScriptingObjectPtr image;
    ScriptingStringPtr achievedDescription;
    ScriptingStringPtr unachievedDescription;
    std::int32_t hidden;
    std::int32_t points;
};

struct GcAchievementData
{
    ScriptingStringPtr identifier;
    double percentCompleted;
    std::int32_t completed;
    std::int32_t hidden;
    // Seconds since 1970.
    std::int32_t lastReportedDate;
};

struct GcScoreData
{
    ScriptingStringPtr category;
    // The 64-bit score in two halves.
    std::int32_t valueLow;
    std::int32_t valueHigh;
    // Seconds since 1970.
    std::int32_t date;
    ScriptingStringPtr formattedValue;
    ScriptingStringPtr playerID;
    std::int32_t rank;
};
