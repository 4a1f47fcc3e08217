/*
 * Transfers and clamps a system's main settings, hands out automatic seeds and moves the playback
 * clock. ApplyStartDelay turns a step into the time left to simulate, and AdvanceTime moves the
 * cycle and the ages of queued requests.
 */
#include "Runtime/Particles/ParticleSystemState.h"

#include "Runtime/Particles/ParticleSettingLimits.h"
#include "Runtime/Particles/ParticleTransfer.h"

#include <atomic>

namespace
{
constinit std::atomic<std::uint32_t> g_AutomaticSeedCounter{4919};
} // namespace

template <class TransferFunction> void ParticleSystemMainState::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(lengthInSec, "lengthInSec");
    transfer.Transfer(startDelay, "startDelay");
    transfer.Transfer(speed, "speed");
    transfer.Transfer(randomSeed, "randomSeed");
    transfer.Transfer(looping, "looping");
    transfer.Transfer(prewarm, "prewarm");
    transfer.Transfer(playOnAwake, "playOnAwake");
    transfer.Transfer(moveWithTransform, "moveWithTransform");
}

ORVIX_INSTANTIATE_PARTICLE_TRANSFER(ParticleSystemMainState)

void ParticleSystemMainState::Validate()
{
    lengthInSec = ClampParticleSetting(lengthInSec, 0.1f, 100000.0f);
    startDelay = RaiseParticleSetting(startDelay, 0.0f);
    speed = RaiseParticleSetting(speed, 0.0f);
}

std::uint32_t NextAutomaticSeed()
{
    // fetch_add returns the old value, hence the + 1. Relaxed order is enough because the counter
    // guards no other data.
    return g_AutomaticSeedCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void ParticleSystemState::AdvanceTime(const ParticleSystemMainState& main, float dt)
{
    time += dt;
    for (int i = 0; i < subEmissionRequestCount; ++i)
        subEmissionRequests[i].age += dt;
    if (!main.looping)
    {
        if (time > main.lengthInSec)
            time = main.lengthInSec;
    }
    else if (time > main.lengthInSec)
    {
        // Subtracting keeps the overshoot: 4.9 + 0.2 in a cycle of 5 goes on at 0.1.
        time -= main.lengthInSec;
        ++loopCount;
    }
}

float ApplyStartDelay(float& delayRemaining, float t)
{
    if (delayRemaining > 0.0f)
    {
        // With 0.3 left and t = 0.5 the delay falls to -0.2, so 0.2 is returned and the delay
        // becomes 0.
        delayRemaining -= t;
        t = delayRemaining >= 0.0f ? 0.0f : -delayRemaining;
        if (delayRemaining < 0.0f)
            delayRemaining = 0.0f;
    }
    return t;
}
