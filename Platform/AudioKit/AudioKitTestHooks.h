// Test hooks of the audio kit, for test programs only: the manual output,
// the call journal, forced answers and firing the system callback. The hooks
// only observe and inject; what a channel plays is always read from the mix.
#pragma once

#include "Platform/AudioKit/AudioKit.h"

#include <cstdint>
#include <vector>

namespace AudioKitTest
{
// Selects the no-sound output driven by hand (before init()): no mixer thread
// runs; MixBlocks renders blocks on the calling thread. Streams that have not
// decoded far enough are waited for, so every run mixes the same samples.
AudioKit::Result SelectManualOutput(AudioKit::System system);
// Every system created while this is on starts on the manual output, for
// code that creates its own system (the audio manager).
void SetManualOutputForNewSystems(bool manual);
// Renders `blocks` blocks of the DSP buffer length; appends the interleaved
// output (frames x output channels floats) to `output` when it is not null.
AudioKit::Result MixBlocks(AudioKit::System system, int blocks, std::vector<float>* output);

// One journaled call. Handles among the arguments are their ids.
struct JournalEntry
{
    const char* operation = nullptr; // "Channel::setVolume"
    std::uint64_t handle = 0;        // the object called; 0 for global calls
    double arguments[6] = {};
    int argumentCount = 0;
    AudioKit::Result result = AudioKit::kResultOK;
};

// Calls are journaled only while enabled (off at start).
void SetJournalEnabled(bool enabled);
void ClearJournal();
std::vector<JournalEntry> GetJournal();
// The journal's entries for one handle, in call order.
std::vector<JournalEntry> GetJournalFor(std::uint64_t handle);

// The next call of `operation` (as the journal names it) answers `result`
// without doing anything; later calls work again.
void ForceNextResult(const char* operation, AudioKit::Result result);
void ClearForcedResults();

// Calls the system's system callback on the calling thread, as update() does
// when the device count changed.
AudioKit::Result FireSystemCallback(AudioKit::System system, AudioKit::SystemCallbackType type);
} // namespace AudioKitTest
