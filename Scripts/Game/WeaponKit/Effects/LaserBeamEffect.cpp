/*
 * Draws a straight beam from a ray cast and answers what the ray hits. With castOnce set, the cast
 * runs once at hand-out, together with its impact and push; otherwise Update repeats it every
 * frame. Each cast stores beamLength, from which the line's end and the tiling are set. The
 * texture frames run separately on a kit timer. Awake comes first, as it caches the line renderer
 * that the casts and frames draw on.
 */
#include "Scripts/Game/WeaponKit/Effects/LaserBeamEffect.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/Effects/BeamSupport.h"
#include "Scripts/Game/WeaponKit/KitServices.h"
#include "Scripts/Game/WeaponKit/WeaponAudioController.h"
#include "Scripts/Game/WeaponKit/WeaponEffectController.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/Game/WeaponKit/WeaponTimerService.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor::WeaponKit
{
using OrvixEngine::Vector3;

void LaserBeamEffect::Awake()
{
    beamLine = GetComponent<OrvixEngine::LineRenderer>();
    scrollOffset = BeamStartUp(beamLine, frameTextures, scrollTexture);
}

void LaserBeamEffect::OnPoolSpawned()
{
    if (castOnce)
        CastBeam();
    // With fewer than two textures there is nothing to step through, so no timer is made.
    if (frameTextures != nullptr && frameTextures->Length() >= 2)
        StartFrames();
    OrvixEngine::Transform* self = get_transform();
    if (weaponKind == WeaponKind::PlasmaBeamHeavy)
        KitAudio()->PlasmaBeamHeavyOpen(self->get_parent(), self->get_position());
    else if (weaponKind == WeaponKind::PlasmaBeam)
        KitAudio()->PlasmaBeamOpen(self->get_parent(), self->get_position());
}

void LaserBeamEffect::OnPoolDespawned()
{
    nextFrame = 0;
    // A beam handed back in mid-animation would otherwise have its frames changed while it lies in
    // the pool.
    StopKitTimer(frameTimerId);
    if (weaponKind == WeaponKind::PlasmaBeamHeavy)
        KitAudio()->PlasmaBeamHeavyClose(get_transform()->get_position());
    else if (weaponKind == WeaponKind::PlasmaBeam)
        KitAudio()->PlasmaBeamClose(get_transform()->get_position());
}

void LaserBeamEffect::Update()
{
    if (scrollTexture)
        ScrollBeam(beamLine, scrollSpeed, scrollOffset);
    if (!castOnce)
        CastBeam();
}

void LaserBeamEffect::CastBeam()
{
    Vector3 origin;
    Vector3 forward;
    const bool hit = CastBeamRay(get_transform(), rayHit, maxBeamLength, hitLayers.m_Mask, origin,
                                 forward, beamLength);
    OrvixEngine::LineRenderer* line = ScriptNullCheck(beamLine);
    // Point 1 lies on z alone, so the line is expected to work in the object's local space, where
    // z is the forward axis the ray was cast along.
    line->SetPosition(1, Vector3{0.0f, 0.0f, beamLength});
    if (hit)
    {
        // The impact is placed 0.2 off the surface along its normal: a hit on a floor at height 0
        // puts it at height 0.2.
        const Vector3 off = rayHit.get_point() + rayHit.get_normal() * 0.2f;
        switch (weaponKind)
        {
        case WeaponKind::Sniper:
            KitController()->SniperImpact(off);
            PushHitBody(rayHit, forward, 4.0f);
            break;
        case WeaponKind::RailGun:
            KitController()->RailGunImpact(off);
            PushHitBody(rayHit, forward, 7.0f);
            break;
        // The plasma kinds only push, and with castOnce off they do so again every frame, so these
        // forces add up over the contact.
        case WeaponKind::PlasmaBeam:
            PushHitBody(rayHit, forward, 0.5f);
            break;
        case WeaponKind::PlasmaBeamHeavy:
            PushHitBody(rayHit, forward, 2.0f);
            break;
        default:
            break;
        }
    }
    PlaceBeamFlares(endFlare, startFlare, origin, forward, hit, rayHit.get_point(), beamLength);
    SetBeamTiling(line, BeamTiling(beamLength, tilesPer10Units));
}

void LaserBeamEffect::StartFrames()
{
    nextFrame = 0;
    ShowBeamFrame(beamLine, frameTextures->At(0));
    // Frame 0 is already shown, so Length - 1 ticks finish the set: with 4 textures, three ticks
    // show 1, 2 and 3, and the beam then rests on the last.
    frameTimerId = KitTimers()->AddTimer(
        frameTextures->Length() - 1,
        ScriptDelegateNew<WeaponTimerCallback, &LaserBeamEffect::NextFrameStep>(this),
        frameInterval);
    nextFrame = 1;
}

void LaserBeamEffect::NextFrameStep()
{
    ScriptArray<OrvixEngine::Texture*>* frames = ScriptNullCheck(frameTextures);
    ShowBeamFrame(beamLine, frames->At(nextFrame));
    ++nextFrame;
    if (nextFrame == frames->Length())
        nextFrame = 0;
}

namespace
{
ORVIX_SCRIPT_CLASS(LaserBeamEffect, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(hitLayers, weaponKind, castOnce, frameTextures, frameInterval, tilesPer10Units,
                 maxBeamLength, scrollTexture, scrollSpeed, endFlare, startFlare);
    ORVIX_PRIVATE_FIELDS(beamLine, rayHit, nextFrame, frameTimerId, beamLength, scrollOffset);
    ORVIX_METHODS(Awake, OnPoolSpawned, OnPoolDespawned, Update, CastBeam, NextFrameStep);
}
} // namespace
} // namespace Kelvandor::WeaponKit
