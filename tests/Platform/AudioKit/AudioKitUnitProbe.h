// A unit made from a description for the kit's tests: it records what its
// callbacks saw and does one simple thing in its read (scale, a constant, a
// 1 kHz sine). The probe is the description's user data; create copies it
// into the state, so every later callback finds it there.
#pragma once

#include "Platform/AudioKit/AudioKit.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace AudioKitTestSupport
{
struct UnitProbe
{
    enum class Action
    {
        kScale,    // out = in x gain
        kConstant, // out = gain
        kSine,     // out = gain x sin(2 pi 1000 t), every channel
    };
    Action action = Action::kScale;
    std::atomic<float> gain{1.0f};
    std::atomic<int> reads{0};
    std::atomic<int> resets{0};
    std::atomic<bool> inputSilent{true}; // every read so far got silence
    // Plain, as a unit's own state would be: made by create, torn down by
    // release, used by read. A read after (or during) the release shows up
    // as readAfterRelease, and under ThreadSanitizer as a race.
    int live = 0;
    std::atomic<bool> readAfterRelease{false};
    int creates = 0;
    int releases = 0;
    void* userDataAtCreate = nullptr;
    std::vector<unsigned> positions;
    AudioKit::Result setParameterAnswer = AudioKit::kResultOK;
    AudioKit::Result createAnswer = AudioKit::kResultOK;
    double phase = 0.0;
};

inline UnitProbe* ProbeOf(AudioKit::DSPState* state)
{
    return static_cast<UnitProbe*>(state->instanceData);
}

inline AudioKit::Result ProbeCreate(AudioKit::DSPState* state)
{
    void* userData = nullptr;
    if (state->instance.getUserData(&userData) != AudioKit::kResultOK)
        return AudioKit::kResultInternal;
    UnitProbe* probe = static_cast<UnitProbe*>(userData);
    probe->creates++;
    probe->userDataAtCreate = userData;
    probe->live = 1;
    state->instanceData = probe;
    return probe->createAnswer;
}

inline AudioKit::Result ProbeRelease(AudioKit::DSPState* state)
{
    ProbeOf(state)->releases++;
    ProbeOf(state)->live = 0;
    return AudioKit::kResultOK;
}

inline AudioKit::Result ProbeReset(AudioKit::DSPState* state)
{
    ProbeOf(state)->resets++;
    return AudioKit::kResultOK;
}

inline AudioKit::Result ProbeRead(AudioKit::DSPState* state, float* in, float* out, unsigned length, int inChannels,
                                  int outChannels)
{
    UnitProbe& probe = *ProbeOf(state);
    probe.reads.fetch_add(1);
    if (probe.live != 1)
        probe.readAfterRelease.store(true);
    const float gain = probe.gain.load();
    const std::size_t floats = static_cast<std::size_t>(length) * static_cast<std::size_t>(inChannels);
    for (std::size_t i = 0; i < floats; ++i)
        if (in[i] != 0.0f)
            probe.inputSilent.store(false);
    if (probe.action == UnitProbe::Action::kScale)
    {
        for (std::size_t i = 0; i < floats; ++i)
            out[i] = in[i] * gain;
        return AudioKit::kResultOK;
    }
    for (unsigned n = 0; n < length; ++n)
    {
        float value = gain;
        if (probe.action == UnitProbe::Action::kSine)
        {
            value = gain * static_cast<float>(std::sin(probe.phase));
            probe.phase += 2.0 * 3.14159265358979323846 * 1000.0 / 48000.0;
        }
        for (int c = 0; c < outChannels; ++c)
            out[n * static_cast<unsigned>(outChannels) + static_cast<unsigned>(c)] = value;
    }
    return AudioKit::kResultOK;
}

inline AudioKit::Result ProbeSetPosition(AudioKit::DSPState* state, unsigned position)
{
    ProbeOf(state)->positions.push_back(position);
    return AudioKit::kResultOK;
}

inline AudioKit::Result ProbeSetParameter(AudioKit::DSPState* state, int index, float value)
{
    UnitProbe& probe = *ProbeOf(state);
    if (probe.setParameterAnswer != AudioKit::kResultOK)
        return probe.setParameterAnswer;
    if (index == 0)
        probe.gain.store(value);
    return AudioKit::kResultOK;
}

inline AudioKit::Result ProbeGetParameter(AudioKit::DSPState* state, int index, float* value, char* valueText)
{
    if (index == 0)
        *value = ProbeOf(state)->gain.load();
    std::snprintf(valueText, AudioKit::kDSPValueTextLength, "%.2f", static_cast<double>(*value));
    return AudioKit::kResultOK;
}

// One parameter: "Gain", 0..4, default 1.
inline const AudioKit::DSPParameterDescription* ProbeParameters()
{
    static const AudioKit::DSPParameterDescription parameters[1] = {
        {0.0f, 4.0f, 1.0f, "Gain", "x", "Scale of the output"},
    };
    return parameters;
}

inline AudioKit::DSPDescription ProbeDescription(const char* name, UnitProbe* probe)
{
    AudioKit::DSPDescription description;
    std::strncpy(description.name, name, sizeof(description.name) - 1);
    description.version = 0x100;
    description.create = ProbeCreate;
    description.release = ProbeRelease;
    description.reset = ProbeReset;
    description.read = ProbeRead;
    description.setPosition = ProbeSetPosition;
    description.parameterCount = 1;
    description.parameters = const_cast<AudioKit::DSPParameterDescription*>(ProbeParameters());
    description.setParameter = ProbeSetParameter;
    description.getParameter = ProbeGetParameter;
    description.userData = probe;
    return description;
}

inline AudioKit::DSP CreateProbeUnit(AudioKit::System system, const char* name, UnitProbe* probe)
{
    const AudioKit::DSPDescription description = ProbeDescription(name, probe);
    AudioKit::DSP unit;
    if (system.createDSP(&description, &unit) != AudioKit::kResultOK)
        return AudioKit::DSP();
    return unit;
}

inline std::string UnitName(AudioKit::DSP unit)
{
    char name[32] = {};
    if (unit.getInfo(name, nullptr, nullptr) != AudioKit::kResultOK)
        return "<no unit>";
    return name;
}
} // namespace AudioKitTestSupport
