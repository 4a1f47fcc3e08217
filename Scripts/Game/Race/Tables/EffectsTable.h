// The effects table (the boot loader's fourth data table): the hit-effect
// profiles and the effect levels of each note kind. Field-only.
#pragma once

#include "Scripts/Game/Foundation/Records/GameRecords.h"

#include <cstdint>

namespace Kelvandor
{
struct EffectProfile : System::Object
{
    System::String* profileName;
    float speedStep;
    float minScale;
    float scaleStart;
    float scaleStep;

    void Ctor() {}
};

struct EffectChildSetting : System::Object
{
    // Read by nothing.
    System::String* label;
    System::String* childName;
    bool childActive;
    float startSize;
    System::String* colorText;
    std::int32_t emitCount;

    void Ctor() {}
};

struct EffectLevel : System::Object
{
    // Read by nothing.
    System::String* label;
    RecordList<EffectChildSetting*>* children;

    void Ctor() {}
};

struct EffectsTable : System::Object
{
    RecordList<EffectProfile*>* profiles;
    RecordList<EffectLevel*>* levelsKind0;
    RecordList<EffectLevel*>* levelsKind1;

    void Ctor() {}
};
} // namespace Kelvandor
