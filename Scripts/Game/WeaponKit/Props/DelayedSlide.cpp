/*
 * Runs the slide as a small state machine over sliding and slideTimerId. OnPoolSpawned rewinds the
 * part and arms the timer, StartSliding clears the id and raises the flag, and Update moves the
 * part only while the flag is up, with PlaceFollower run after each move.
 */
#include "Scripts/Game/WeaponKit/Props/DelayedSlide.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/WeaponEffectPool.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/Game/WeaponKit/WeaponTimerService.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor::WeaponKit
{
using OrvixEngine::Vector3;

void DelayedSlide::Start()
{
    if (spawnOnStart)
        BroadcastMessage(WeaponEffectPool::SpawnedMessage(),
                         OrvixEngine::SendMessageOptions::DontRequireReceiver);
}

void DelayedSlide::PlaceFollower()
{
    // Copies the world position, so the two transforms need not share a parent.
    ScriptNullCheck(follower)->set_position(ScriptNullCheck(slidingPart)->get_position());
}

void DelayedSlide::OnPoolSpawned()
{
    sliding = false;
    ScriptNullCheck(slidingPart)->set_localPosition(startLocalPosition);
    PlaceFollower();
    WeaponTimerService* timers =
        ScriptNullCheck(static_cast<WeaponTimerService*>(WeaponTimerService::activeInstance));
    // The last use's start would slide this one early.
    if (slideTimerId != -1)
        timers->RemoveTimer(slideTimerId);
    slideTimerId = timers->AddTimer(
        1, ScriptDelegateNew<WeaponTimerCallback, &DelayedSlide::StartSliding>(this),
        kSlideDelaySeconds);
}

void DelayedSlide::StartSliding()
{
    // The one-shot timer has fired, so its id is dropped; otherwise the next hand-out would ask
    // the service to remove a timer that is already done.
    slideTimerId = -1;
    sliding = true;
}

void DelayedSlide::Update()
{
    if (!sliding)
        return;
    OrvixEngine::Transform* part = ScriptNullCheck(slidingPart);
    // Starts from the current position, so each frame covers a share of what is left and the part
    // slows towards the end: slideSpeed 2 at 0.02 s takes 4 % of the remaining way.
    part->set_localPosition(Vector3::Lerp(part->get_localPosition(), endLocalPosition,
                                          OrvixEngine::Time::get_deltaTime() * slideSpeed));
    PlaceFollower();
}

namespace
{
ORVIX_SCRIPT_CLASS(DelayedSlide, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(slidingPart, follower, slideSpeed, startLocalPosition, endLocalPosition,
                 spawnOnStart);
    ORVIX_PRIVATE_FIELDS(sliding, slideTimerId);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, OnPoolSpawned, Update, StartSliding);
}
} // namespace
} // namespace Kelvandor::WeaponKit
