// The steps the track record, rank-up and notice popups share around their
// content: the base show at 1.6 with the particle burst armed 0.3 s later,
// the closing sound 7, and the hide at 2.0 that stops the burst. A hide
// within 0.3 s of the show lets the timer start the particles afterwards;
// they lie under the hidden root and draw nothing. Main thread only.
#pragma once

#include "Scripts/Game/Foundation/EventMessenger.h"

#include <cstdint>

namespace OrvixEngine
{
struct ParticleSystem;
}

namespace Kelvandor
{
struct ScreenBase;

struct BurstPopupSteps
{
    static constexpr float kShowSpeed = 1.6f;
    static constexpr float kHideSpeed = 2.0f;
    static constexpr float kParticleDelay = 0.3f;
    static constexpr std::int32_t kShowSound = 7;

    // Base show at 1.6; `particleStart` once, 0.3 s of game time later.
    static void BeginShow(ScreenBase* popup, EventCallback<>* particleStart);
    // After the content: sound 7.
    static void EndShow();
    // Base hide with (false, 2.0), then the burst stopped with its children.
    static void Hide(ScreenBase* popup, OrvixEngine::ParticleSystem* particles);
    // The burst with its children; a popup without one shows none.
    static void PlayParticles(OrvixEngine::ParticleSystem* particles);
};
} // namespace Kelvandor
