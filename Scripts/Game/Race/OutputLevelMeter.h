// The level of one audio source's output, for presentation that swells with
// the music: every frame the latest samples of channel 0 give their
// root-mean-square value and its level in decibels against
// `referenceValue`; the root-mean-square value becomes
// RaceContext.musicLevel. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct AudioSource;
}

namespace Kelvandor
{
struct OutputLevelMeter : OrvixEngine::MonoBehaviour
{
    // Silence and anything quieter.
    static constexpr float kFloorDb = -160.0f;

    OrvixEngine::AudioSource* source;
    std::int32_t sampleCount;
    // The root-mean-square value that counts as 0 dB.
    float referenceValue;
    float rmsValue;
    float dbValue;
    ScriptArray<float>* samples;

    void Ctor();
    void Start();
    // A missing source raises NullReferenceException.
    void Analyze();
    // Analyze, a log line with the value (every frame, as the measuring
    // tools expect), then the race record's music level.
    void Update();
};
} // namespace Kelvandor
