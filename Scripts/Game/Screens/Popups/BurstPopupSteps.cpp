/*
 * Runs the shared start and end of a burst popup; the caller fills its content between BeginShow
 * and EndShow.
 */
#include "Scripts/Game/Screens/Popups/BurstPopupSteps.h"

#include "Scripts/Game/Foundation/GameTimer.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"

namespace Kelvandor
{
void BurstPopupSteps::BeginShow(ScreenBase* popup, EventCallback<>* particleStart)
{
    ScriptNullCheck(popup)->ScreenBase::Show_Impl(kShowSpeed);
    GameTimer::Once(particleStart, kParticleDelay);
}

void BurstPopupSteps::EndShow()
{
    GameAudio::PlaySoundIfPresent(kShowSound);
}

void BurstPopupSteps::Hide(ScreenBase* popup, OrvixEngine::ParticleSystem* particles)
{
    // The qualified name skips dispatch: NoticePopup and RankUpPopup call this from their own Hide
    // override, and popup->Hide would come back here without end.
    ScriptNullCheck(popup)->ScreenBase::Hide_Impl(false, kHideSpeed);
    if (Alive(particles))
        particles->Stop(true);
}

void BurstPopupSteps::PlayParticles(OrvixEngine::ParticleSystem* particles)
{
    if (Alive(particles))
        particles->Play(true);
}
} // namespace Kelvandor
