/*
 * Keeps a beam cast forward every frame and, on two separate kit timers, changes its texture and
 * redraws its jagged shape. The cast in Update measures beamLength, sets tiling and flares and
 * pushes the hit body. RedrawLine later spreads its points over that stored length, so the shape
 * follows the cast with a short lag. Both timers are set without a repeat count, so
 * OnPoolDespawned has to stop them.
 */
#include "Scripts/Game/WeaponKit/Effects/LightningBeamEffect.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/Effects/BeamSupport.h"
#include "Scripts/Game/WeaponKit/KitServices.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <cmath>

namespace Kelvandor::WeaponKit
{
using OrvixEngine::Vector3;

void LightningBeamEffect::Awake()
{
    beamLine = GetComponent<OrvixEngine::LineRenderer>();
    scrollOffset = BeamStartUp(beamLine, frameTextures, scrollTexture);
}

void LightningBeamEffect::OnPoolSpawned()
{
    if (frameTextures != nullptr && frameTextures->Length() >= 2)
    {
        nextFrame = 0;
        ShowBeamFrame(beamLine, frameTextures->At(0));
        frameTimerId = KitTimers()->AddTimer(
            ScriptDelegateNew<WeaponTimerCallback, &LightningBeamEffect::NextFrameStep>(this),
            frameInterval);
        nextFrame = 1;
    }
    if (jitterLine && pointsPer10Units >= 1)
        jitterTimerId = KitTimers()->AddTimer(
            ScriptDelegateNew<WeaponTimerCallback, &LightningBeamEffect::RedrawLine>(this),
            jitterInterval);
    // The lightning plays without an audio controller too.
    if (auto* audio = static_cast<WeaponAudioController*>(WeaponAudioController::activeInstance))
        audio->LightningOpen(get_transform(), get_transform()->get_position());
}

void LightningBeamEffect::OnPoolDespawned()
{
    nextFrame = 0;
    // Either timer left running would go on calling back into a beam that lies in the pool.
    StopKitTimer(frameTimerId);
    StopKitTimer(jitterTimerId);
    if (auto* audio = static_cast<WeaponAudioController*>(WeaponAudioController::activeInstance))
        audio->LightningClose(get_transform()->get_position());
}

void LightningBeamEffect::Update()
{
    if (scrollTexture)
        ScrollBeam(beamLine, scrollSpeed, scrollOffset);
    CastBeam();
}

void LightningBeamEffect::CastBeam()
{
    Vector3 origin;
    Vector3 forward;
    const bool hit = CastBeamRay(get_transform(), rayHit, maxBeamLength, hitLayers.m_Mask, origin,
                                 forward, beamLength);
    OrvixEngine::LineRenderer* line = ScriptNullCheck(beamLine);
    // In jitter mode point 1 is usually an inner point of the jagged line, so moving it to the far
    // end here would spoil the shape; RedrawLine sets the end itself.
    if (!jitterLine)
        line->SetPosition(1, Vector3{0.0f, 0.0f, beamLength});
    SetBeamTiling(line, BeamTiling(beamLength, tilesPer10Units));
    // The push is repeated in every frame of contact: at 60 frames a second, 0.1 each time adds up
    // to about 6 units per second of speed after one second.
    if (hit)
        PushHitBody(rayHit, forward, 0.1f);
    PlaceBeamFlares(endFlare, startFlare, origin, forward, hit, rayHit.get_point(), beamLength);
}

void LightningBeamEffect::RedrawLine()
{
    OrvixEngine::LineRenderer* line = ScriptNullCheck(beamLine);
    // The count grows with the beam and drops fractions: 35 units at 2 points per 10 give 7
    // points, while 8 units at 1 per 10 give 0.
    const auto points = static_cast<std::int32_t>(
        std::trunc(beamLength / 10.0f * static_cast<float>(pointsPer10Units)));
    // A line needs a start and an end, and a count of 0 would make the last index -1, so short
    // beams fall back to a straight two-point line.
    if (points <= 1)
    {
        line->SetVertexCount(2);
        line->SetPosition(0, Vector3::get_zero());
        line->SetPosition(1, Vector3{0.0f, 0.0f, beamLength});
        return;
    }
    line->SetVertexCount(points);
    line->SetPosition(0, Vector3::get_zero());
    // Only the inner points are shifted, which keeps the beam fixed at both ends. Dividing by
    // points - 1 spaces them evenly: 7 points over 35 units lie about 5.83 apart. With 2 points
    // the loop is skipped.
    for (std::int32_t i = 1; i <= points - 2; ++i)
    {
        const float x = OrvixEngine::Random::Range(-jitter, jitter);
        const float y = OrvixEngine::Random::Range(-jitter, jitter);
        line->SetPosition(
            i, Vector3{x, y, static_cast<float>(i) * beamLength / static_cast<float>(points - 1)});
    }
    line->SetPosition(points - 1, Vector3{0.0f, 0.0f, beamLength});
}

void LightningBeamEffect::NextFrameStep()
{
    ScriptArray<OrvixEngine::Texture*>* frames = ScriptNullCheck(frameTextures);
    // A random pick replaces the running index on every tick, so the same frame may come twice in
    // a row, and the increment below matters only when the frames loop in order.
    if (randomFrames)
        nextFrame = OrvixEngine::Random::RandomRangeInt(0, frames->Length());
    ShowBeamFrame(beamLine, frames->At(nextFrame));
    ++nextFrame;
    if (nextFrame == frames->Length())
        nextFrame = 0;
}

namespace
{
ORVIX_SCRIPT_CLASS(LightningBeamEffect, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(hitLayers, frameTextures, frameInterval, randomFrames, pointsPer10Units,
                 maxBeamLength, tilesPer10Units, scrollTexture, scrollSpeed, jitterLine, jitter,
                 jitterInterval, endFlare, startFlare);
    ORVIX_PRIVATE_FIELDS(beamLine, rayHit, nextFrame, frameTimerId, jitterTimerId, beamLength,
                         scrollOffset);
    ORVIX_METHODS(Awake, OnPoolSpawned, OnPoolDespawned, Update, CastBeam, RedrawLine,
                  NextFrameStep);
}
} // namespace
} // namespace Kelvandor::WeaponKit
