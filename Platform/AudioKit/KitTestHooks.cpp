// The test hooks that drive a system: the manual output and firing the
// system callback. (The journal and forced answers live with the call scope
// in KitRegistry.cpp.)
#include "Platform/AudioKit/AudioKitTestHooks.h"

#include "Platform/AudioKit/Internal/KitState.h"

#include <atomic>

namespace
{
// Atomic because both the setter and the getter touch it without the kit lock.
std::atomic<bool> s_NewSystemsUseManualOutput{false};
} // namespace

namespace AudioKit
{
bool NewSystemsUseManualOutput()
{
    return s_NewSystemsUseManualOutput.load();
}
} // namespace AudioKit

namespace AudioKitTest
{
// Must come before the system is initialized, since an initialized one is refused. MixBlocks()
// later wants both flags, so the order is select, initialize, mix. No hook here turns the manual
// output off again.
AudioKit::Result SelectManualOutput(AudioKit::System system)
{
    AudioKit::KitCall kitCall("AudioKitTest::SelectManualOutput", system.GetId());
    AutoLock lock(AudioKit::KitLock());
    AudioKit::SystemRecord* record = AudioKit::ResolveSystem(system.GetId());
    if (!record)
        return kitCall.Finish(AudioKit::kResultInvalidHandle);
    if (record->initialized)
        return kitCall.Finish(AudioKit::kResultAlreadyInitialized);
    record->manualOutput = true;
    return kitCall.Finish(AudioKit::kResultOK);
}

void SetManualOutputForNewSystems(bool manual)
{
    s_NewSystemsUseManualOutput.store(manual);
}

// Appends to output and keeps what is already there. Three blocks of 512 frames on 2 channels add
// 3 x 1024 = 3072 floats; a null output still mixes the blocks but drops the samples.
AudioKit::Result MixBlocks(AudioKit::System system, int blocks, std::vector<float>* output)
{
    // The record is used after the lock is dropped, so the system must stay open until this call
    // returns.
    AudioKit::SystemRecord* record = nullptr;
    {
        AutoLock lock(AudioKit::KitLock());
        record = AudioKit::ResolveSystem(system.GetId());
        if (!record)
            return AudioKit::kResultInvalidHandle;
        if (!record->initialized || !record->manualOutput || blocks < 0)
            return AudioKit::kResultInvalidParam;
    }
    // The manual output has no thread: this is the mixer thread now.
    float* block = AudioKit::OutputBlockBuffer(*record);
    const std::size_t floats = static_cast<std::size_t>(record->dspLength) * record->outputChannels;
    for (int i = 0; i < blocks; ++i)
    {
        AudioKit::MixBlock(*record, block);
        if (output)
            output->insert(output->end(), block, block + floats);
    }
    return AudioKit::kResultOK;
}

AudioKit::Result FireSystemCallback(AudioKit::System system, AudioKit::SystemCallbackType type)
{
    // Copied under the lock and called after it is released, so the callback may call the kit. A
    // system with no callback gives kResultOK.
    AudioKit::SystemCallback callback = nullptr;
    {
        AutoLock lock(AudioKit::KitLock());
        AudioKit::SystemRecord* record = AudioKit::ResolveSystem(system.GetId());
        if (!record)
            return AudioKit::kResultInvalidHandle;
        callback = record->callback;
    }
    return callback ? callback(system, type, nullptr, nullptr) : AudioKit::kResultOK;
}
} // namespace AudioKitTest
