// The music's frequency magnitudes in a few bands, for decorations that move
// with the music: every frame the audio listener's magnitudes are read and
// each band of the chosen set gets its instant level (the largest magnitude
// in the band), a peak that falls at `fallSpeed` per second and a mean
// smoothed at `sensitivity` per second. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
struct SpectrumAnalyzer : OrvixEngine::MonoBehaviour
{
    // The band sets, in hertz. A band reaches from centre / width to
    // centre x width (both ends included), so within a set whose centres are
    // spaced by width squared the bands meet without a gap:
    //   0: 4 two-octave bands from 62.5 Hz (width 2; 31 Hz to 8 kHz)
    //   1: the same four bands shifted up to start at 100 Hz (width 2)
    //   2: 8 bands four third-octaves apart, 25 Hz to 16 kHz (width 10^0.2)
    //   3: the 10 octave centres 31.5 Hz to 16 kHz (width sqrt 2)
    //   4: the 26 third-octave centres 63 Hz to 20 kHz (width 2^(1/6))
    //   5: the 31 third-octave centres 20 Hz to 20 kHz (width 2^(1/6))
    static constexpr std::int32_t kBandSetCount = 6;
    static constexpr float kBandSet0[] = {62.5f, 250.0f, 1000.0f, 4000.0f};
    static constexpr float kBandSet1[] = {100.0f, 400.0f, 1600.0f, 6400.0f};
    static constexpr float kBandSet2[] = {25.0f,   63.0f,   160.0f,  400.0f,
                                          1000.0f, 2500.0f, 6300.0f, 16000.0f};
    static constexpr float kBandSet3[] = {31.5f,   63.0f,   125.0f,  250.0f,  500.0f,
                                          1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f};
    static constexpr float kBandSet4[] = {
        63.0f,    80.0f,    100.0f,   125.0f,   160.0f,   200.0f,  250.0f,
        315.0f,   400.0f,   500.0f,   630.0f,   800.0f,   1000.0f, 1250.0f,
        1600.0f,  2000.0f,  2500.0f,  3150.0f,  4000.0f,  5000.0f, 6300.0f,
        8000.0f,  10000.0f, 12500.0f, 16000.0f, 20000.0f};
    static constexpr float kBandSet5[] = {
        20.0f,    25.0f,    31.5f,    40.0f,    50.0f,    63.0f,    80.0f,    100.0f,
        125.0f,   160.0f,   200.0f,   250.0f,   315.0f,   400.0f,   500.0f,   630.0f,
        800.0f,   1000.0f,  1250.0f,  1600.0f,  2000.0f,  2500.0f,  3150.0f,  4000.0f,
        5000.0f,  6300.0f,  8000.0f,  10000.0f, 12500.0f, 16000.0f, 20000.0f};
    static constexpr float kBandWidths[kBandSetCount] = {
        2.0f, 2.0f, 1.58489319f, 1.41421356f, 1.12246205f, 1.12246205f};

    // Built from the tables above by the class's static set-up.
    static inline ScriptStatic<ScriptArray<ScriptArray<float>*>*, SpectrumAnalyzer> bandCentres;
    static inline ScriptStatic<ScriptArray<float>*, SpectrumAnalyzer> bandWidths;

    std::int32_t sampleCount;
    // 0 to 5.
    std::int32_t bandSet;
    // Per second.
    float fallSpeed;
    // Per second.
    float sensitivity;
    ScriptArray<float>* rawSpectrum;
    ScriptArray<float>* levels;
    ScriptArray<float>* peakLevels;
    ScriptArray<float>* meanLevels;

    static void StaticCtor();
    void Ctor();

    ScriptArray<float>* get_levels() { return levels; }
    ScriptArray<float>* get_peakLevels() { return peakLevels; }
    ScriptArray<float>* get_meanLevels() { return meanLevels; }

    void Awake();
    // Remakes the magnitudes when their length is not `sampleCount`, and the
    // three band arrays (zeros) when they do not fit the band set. A band
    // set outside 0 to 5 raises IndexOutOfRangeException.
    void CheckBuffers();
    // floor(f / output rate x 2 x magnitude count), clamped to the array;
    // reads the output rate from the engine.
    std::int32_t FrequencyToSpectrumIndex(float frequency);
    // The same with the rate and length given. A rate of 0 (no audio output)
    // gives the last index.
    static std::int32_t SpectrumIndex(float frequency, std::int32_t outputRate,
                                      std::int32_t length);
    void Update();
};
} // namespace Kelvandor
