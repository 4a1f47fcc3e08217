/*
 * Moves the race's main camera between the menu, race and end views, lets it follow the racer's
 * lane, shakes it, and colours an overlay image. Awake subscribes to the game's events;
 * AttachLaneInput adds the lane input and the energy watcher, and DetachLaneInput takes both away.
 * Motion runs as tweens on three targets: the camera's transform, the camera itself and the
 * overlay. The flags laneFollowBlocked, viewMoving, powerMode and dangerView settle which of the
 * competing movements may run, so a new movement has to respect them.
 */
#include "Scripts/Game/Race/RaceCameraRig.h"

#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/GameStateSupport.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/SceneComponent.h"
#include "Scripts/Game/Race/ThemeManager.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <cmath>

namespace Kelvandor
{
namespace
{
using OrvixEngine::Color;
using OrvixEngine::Vector3;
using System::String;
using TweenKit::EaseType;
using TweenKit::LoopType;
using TweenKit::TweenCallback;
using TweenKit::TweenParams;
using TweenKit::Tweens;

constexpr Vector3 kRacePosition{7.23f, 40.3f, -40.8f};
constexpr Vector3 kMenuPosition{5.74f, 5.2f, -9.3f};
constexpr Vector3 kRaceRotation{45.0f, -11.84f, 0.0f};
constexpr Vector3 kMenuRotation{27.2f, -31.27f, 9.97f};
// Measured from the race position, the end view is 0.25 to the side and 15 further along z, at the
// same height of 40.3.
constexpr Vector3 kEndPosition{7.48f, 40.3f, -25.8f};
constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kViewMoveDelay = 0.05f;
constexpr float kMenuFieldOfView = 26.0f;
constexpr float kEndFieldOfView = 29.0f;
// The flash's starting alpha and the alpha it pulses to.
constexpr float kFlashStartAlpha = 30.0f / 255.0f;
constexpr float kFlashAlpha = 0.45f;
constexpr float kShakeAmplitude = 10.0f;
constexpr float kShakePeriod = 0.03f;
constexpr float kPowerShakeSeconds = 0.6f;

// The lane's sideways offset from the centre lane; 0 for a lane outside 0-2.
float LaneOffset(std::int32_t lane)
{
    // Lane 0 gives -kLaneOffset, lane 1 gives 0 and lane 2 gives +kLaneOffset, all relative to
    // racePosition.x.
    return lane >= 0 && lane <= 2 ? static_cast<float>(lane - 1) * RaceCameraRig::kLaneOffset
                                  : 0.0f;
}

Color WithAlpha(Color colour, float alpha)
{
    return Color{colour.r, colour.g, colour.b, alpha};
}

// The field holds some component of the camera's object, so the camera is looked up beside it. A
// missing holder or camera is passed over silently, which makes the second and the optional camera
// truly optional.
void SetCameraOf(OrvixEngine::Component* holder, bool enabled)
{
    if (Live(holder) == nullptr)
        return;
    if (OrvixEngine::Camera* camera = Live(holder->GetComponent<OrvixEngine::Camera>()))
        camera->set_enabled(enabled);
}

// Switches the component's whole game object, not just the component.
void SetActiveOf(OrvixEngine::Component* component, bool active)
{
    if (Live(component) != nullptr)
        component->get_gameObject()->SetActive(active);
}
} // namespace

// The constants are only starting values. The later moves read the two fields, so a changed field
// moves the lanes, shakes and views with it; the rotations have no such field.
void RaceCameraRig::Ctor()
{
    racePosition = kRacePosition;
    menuPosition = kMenuPosition;
}

void RaceCameraRig::Awake()
{
    instance = this;
    EventMessenger<>::AddListener(
        EventNames::RewardedVideoStarting(),
        ScriptDelegateNew<EventCallback<>, &RaceCameraRig::OnRewardedVideoStarting>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::RewardedVideoClosed(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &RaceCameraRig::OnRewardedVideoClosed>(
            this));
    EventMessenger<>::AddListener(
        EventNames::BoostRequestEvent(),
        ScriptDelegateNew<EventCallback<>, &RaceCameraRig::OnMeterSegmentUsed>(this));
    EventMessenger<>::AddListener(
        EventNames::FullBoostRequestEvent(),
        ScriptDelegateNew<EventCallback<>, &RaceCameraRig::EnterPowerMode>(this));
    // BoostOver and BoostReset share one handler. LeavePowerMode can therefore run twice in a row
    // or without power mode, and has to stand that.
    EventMessenger<>::AddListener(
        EventNames::BoostOver(),
        ScriptDelegateNew<EventCallback<>, &RaceCameraRig::LeavePowerMode>(this));
    EventMessenger<>::AddListener(
        EventNames::BoostReset(),
        ScriptDelegateNew<EventCallback<>, &RaceCameraRig::LeavePowerMode>(this));
    EventMessenger<String*, BeatEvent*>::AddListener(
        EventNames::BeatObjectTouched(),
        ScriptDelegateNew<EventCallback<String*, BeatEvent*>, &RaceCameraRig::OnBeatObjectTouched>(
            this));
    EventMessenger<String*, String*>::AddListener(
        EventNames::FinishGateReached(),
        ScriptDelegateNew<EventCallback<String*, String*>, &RaceCameraRig::OnFinishGateReached>(
            this));
    EventMessenger<String*, String*>::AddListener(
        EventNames::LoopGateReached(),
        ScriptDelegateNew<EventCallback<String*, String*>, &RaceCameraRig::OnLoopGateReached>(
            this));
    EventMessenger<std::int32_t, bool, std::int32_t>::AddListener(
        EventNames::ThemeLevelChanged(),
        ScriptDelegateNew<EventCallback<std::int32_t, bool, std::int32_t>,
                          &RaceCameraRig::OnThemeLevelChanged>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::SongFinished(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &RaceCameraRig::OnSongFinished>(this));
}

void RaceCameraRig::Start()
{
    Begin();
}

void RaceCameraRig::Begin_Impl()
{
    dangerView = false;
}

void RaceCameraRig::ResetComponent_Impl()
{
    ResetView();
}

// Starts a new energy watcher on every call, so each call needs its DetachLaneInput before the
// next; two watchers would step the field of view twice per frame.
void RaceCameraRig::AttachLaneInput_Impl()
{
    dangerView = false;
    AddLaneHandlers();
    StartCoroutine(EnergyWatchRoutine());
}

// Stopping all coroutines also ends a power shake that is still waiting for its second part.
// Tweens already running are not affected.
void RaceCameraRig::DetachLaneInput_Impl()
{
    RemoveLaneHandlers();
    StopAllCoroutines();
}

void RaceCameraRig::ResetView_Impl()
{
    // Killed first, since a position tween still running would overwrite the position set below on
    // its next update.
    KillCameraTransformTweens();
    dangerView = false;
    CameraTransform()->set_localPosition(racePosition);
    ScriptNullCheck(mainCamera)->set_fieldOfView(kRaceFieldOfView);
}

void RaceCameraRig::ShowCameras_Impl(bool keepOptional)
{
    SetCamerasEnabled(true, keepOptional);
    if (sceneObjects != nullptr)
    {
        for (OrvixEngine::GameObject* object : *sceneObjects)
        {
            RaceController* controller = LiveController();
            if (controller == nullptr)
                break;
            // Scene objects are switched back on only in the menu and outside test mode. During a
            // race this call brings back the cameras and the overlay but leaves the objects as
            // they are.
            if (controller->testMode || !RaceContext::inMenu)
                continue;
            if (Live(object) != nullptr)
                object->SetActive(true);
        }
    }
    // In the state kNoOverlayStateId the overlay stays as it is; in other states it is switched on
    // and faded to full alpha unless it is there already.
    if (RaceContext::stateId == kNoOverlayStateId || Live(overlay) == nullptr)
        return;
    SetActiveOf(overlay, true);
    const Color colour = overlay->get_color();
    if (colour.a != 1.0f)
        Tweens::To(overlay, 0.2f,
                   ScriptNew<TweenParams>()
                       ->Prop(ColorProperty(), WithAlpha(colour, 1.0f))
                       ->Ease(EaseType::EaseInCubic));
}

void RaceCameraRig::HideCameras_Impl(bool keepOptional)
{
    SetCamerasEnabled(false, keepOptional);
    if (sceneObjects == nullptr)
        return;
    // Mode 1 keeps two objects by name, AlwaysKeptObject and ModeOneKeptObject; any other mode
    // keeps only the first. Renaming one of these objects in the scene would make it disappear
    // here.
    const bool modeOne = RaceContext::mode == 1;
    for (OrvixEngine::GameObject* object : *sceneObjects)
    {
        RaceController* controller = LiveController();
        if (controller == nullptr)
            break;
        // In test mode the cameras above are switched off but every scene object stays active.
        if (controller->testMode || Live(object) == nullptr)
            continue;
        String* name = object->get_name();
        if (String::Equals(name, AlwaysKeptObject()) ||
            (modeOne && String::Equals(name, ModeOneKeptObject())))
            continue;
        object->SetActive(false);
    }
}

void RaceCameraRig::HideCamerasKeepingOptional()
{
    HideCameras(true);
}

// With clearAlpha the colour stays and only its alpha drops to 0, so the next ShowCameras finds an
// alpha other than 1 and fades the overlay in.
void RaceCameraRig::HideOverlay_Impl(bool clearAlpha)
{
    if (Live(overlay) == nullptr)
        return;
    SetActiveOf(overlay, false);
    if (clearAlpha)
        overlay->set_color(WithAlpha(overlay->get_color(), 0.0f));
}

void RaceCameraRig::GoToRaceView_Impl()
{
    SetActiveOf(menuBackdrop, false);
    RefreshOverlay(true);
    KillCameraTweens();
    KillCameraTransformTweens();
    // Lane input is ignored during the flight, because FollowLane kills every tween of the
    // transform and would cut off this move together with its completion callback. viewMoving
    // likewise holds back the energy watcher, which writes the field of view.
    laneFollowBlocked = true;
    viewMoving = true;
    OrvixEngine::Transform* transform = CameraTransform();
    // The position arrives after 0.05 + 2.7 = 2.75 seconds and the rotation after 1.75. Only the
    // longer one has the callback, so the flags are released when both are done.
    Tweens::To(transform, 2.7f,
               ScriptNew<TweenParams>()
                   ->Prop(LocalPositionProperty(), racePosition)
                   ->Delay(kViewMoveDelay)
                   ->Ease(EaseType::EaseInOutCubic)
                   ->OnComplete(
                       ScriptDelegateNew<TweenCallback, &RaceCameraRig::FinishRaceViewMove>(this)));
    Tweens::To(transform, 1.7f,
               ScriptNew<TweenParams>()
                   ->Prop(RotationProperty(), kRaceRotation)
                   ->Delay(kViewMoveDelay)
                   ->Ease(EaseType::EaseInOutCubic));
    // From far off 39 the view first narrows to 26, so the fly-in reads as
    // one zoom rather than a slow drift.
    if (std::fabs(mainCamera->get_fieldOfView() - kRaceFieldOfView) < 10.0f)
    {
        // From 35 the distance to 39 is 4, so the view widens directly. From the menu's 26 it is
        // 13 and from the end view's 29 exactly 10, which is not below 10, so both take the two
        // steps: 0.8 + 2.2 = 3 seconds.
        WidenToRaceFieldOfView();
        return;
    }
    Tweens::To(
        mainCamera, 0.8f,
        ScriptNew<TweenParams>()
            ->Prop(FieldOfViewProperty(), kMenuFieldOfView)
            ->Ease(EaseType::EaseOutCubic)
            ->OnComplete(
                ScriptDelegateNew<TweenCallback, &RaceCameraRig::WidenToRaceFieldOfView>(this)));
}

void RaceCameraRig::WidenToRaceFieldOfView()
{
    Tweens::To(ScriptNullCheck(mainCamera), 2.2f,
               ScriptNew<TweenParams>()
                   ->Prop(FieldOfViewProperty(), kRaceFieldOfView)
                   ->Ease(EaseType::EaseOutCubic));
}

// Lane changes during the flight were dropped, so the camera now goes to the lane the racer is in
// at this moment. The flags are released first, which gives lane input and the energy watcher
// their turn again.
void RaceCameraRig::FinishRaceViewMove()
{
    laneFollowBlocked = false;
    viewMoving = false;
    FollowLane(RaceContext::lane, EaseType::EaseInOutBack, 1.5f, 0.0f);
}

void RaceCameraRig::GoToMenuView_Impl()
{
    RefreshOverlay(true);
    if (Live(menuBackdrop) != nullptr)
    {
        SetActiveOf(menuBackdrop, true);
        const Color colour = menuBackdrop->get_color();
        if (colour.a < 1.0f)
            Tweens::To(menuBackdrop, 0.4f,
                       ScriptNew<TweenParams>()
                           ->Prop(ColorProperty(), WithAlpha(colour, 1.0f))
                           ->Ease(EaseType::EaseInCubic));
    }
    KillCameraTweens();
    KillCameraTransformTweens();
    OrvixEngine::Transform* transform = CameraTransform();
    // Already in place, so no move is started, and rotation and field of view stay as they are
    // too. The overlay, the backdrop and the killed tweens have been dealt with by then.
    if (transform->get_localPosition() == menuPosition)
        return;
    // Keeps lane input from killing the move below; ClearLaneFollowBlock lifts it when the
    // position has arrived.
    laneFollowBlocked = true;
    Tweens::To(
        transform, 1.5f,
        ScriptNew<TweenParams>()
            ->Prop(LocalPositionProperty(), menuPosition)
            ->Ease(EaseType::EaseOutCubic)
            ->OnComplete(
                ScriptDelegateNew<TweenCallback, &RaceCameraRig::ClearLaneFollowBlock>(this)));
    Tweens::To(transform, 1.5f,
               ScriptNew<TweenParams>()
                   ->Prop(RotationProperty(), kMenuRotation)
                   ->Ease(EaseType::EaseOutCubic));
    Tweens::To(mainCamera, 0.7f,
               ScriptNew<TweenParams>()
                   ->Prop(FieldOfViewProperty(), kMenuFieldOfView)
                   ->Ease(EaseType::EaseOutCubic));
    // Power mode turns the overlay upside down with a y scale of -1, so the menu sets it upright
    // in case power mode was still on.
    if (Live(overlay) != nullptr)
        overlay->get_transform()->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
}

void RaceCameraRig::ClearLaneFollowBlock()
{
    laneFollowBlocked = false;
}

void RaceCameraRig::GoToEndView_Impl()
{
    KillCameraTransformTweens();
    // The flash plays on the overlay alone, so it does not disturb the camera's move.
    Flash(2, 2, 0.1f, 0.0f);
    KillCameraTransformTweens();
    Tweens::To(CameraTransform(), 2.5f,
               ScriptNew<TweenParams>()
                   ->Prop(LocalPositionProperty(), kEndPosition)
                   ->Ease(EaseType::EaseOutCubic));
    // Ends a narrowing or widening still under way; two tweens on the field of view would
    // otherwise pull against each other.
    KillCameraTweens();
    Tweens::To(mainCamera, 1.0f,
               ScriptNew<TweenParams>()
                   ->Prop(FieldOfViewProperty(), kEndFieldOfView)
                   ->Ease(EaseType::EaseOutCubic));
}

// The camera stops wherever it is; only the overlay goes on, fading to the theme's colour.
void RaceCameraRig::StopAndRefreshOverlay_Impl()
{
    KillCameraTransformTweens();
    RefreshOverlay(true);
}

// Ignored in the menu and while a view change runs. A change missed during the flight to the race
// view is made up by FinishRaceViewMove.
void RaceCameraRig::OnLaneLeft(std::int32_t lane)
{
    if (RaceContext::inMenu || laneFollowBlocked)
        return;
    FollowLane(lane, EaseType::EaseInOutBack, 1.5f, 0.0f);
}

// Follows the same rules as OnLaneLeft; the direction comes from `lane` alone.
void RaceCameraRig::OnLaneRight(std::int32_t lane)
{
    if (RaceContext::inMenu || laneFollowBlocked)
        return;
    FollowLane(lane, EaseType::EaseInOutBack, 1.5f, 0.0f);
}

void RaceCameraRig::FollowLane(std::int32_t lane, EaseType ease, float duration, float delay)
{
    // In power mode and in the danger view a long shake runs on the same transform. Following the
    // lane would kill it, and nothing would start it again.
    if (powerMode || dangerView)
        return;
    const float targetX = lane >= 0 && lane <= 2 ? racePosition.x + LaneOffset(lane) : 0.0f;
    KillCameraTransformTweens();
    OrvixEngine::Transform* transform = CameraTransform();
    // Only the x axis is driven, so height and depth keep their values.
    Tweens::To(transform, duration,
               ScriptNew<TweenParams>()
                   ->PropAxis(LocalPositionProperty(), 0, targetX)
                   ->Ease(ease)
                   ->Delay(delay));
    // A camera that over-travelled past the outer lanes (a lane move on top
    // of a shake) comes back in two steps rather than swinging across.
    const float x = transform->get_localPosition().x;
    // `x` is where the camera is now, not where the new tween leads. Beyond the limit the lane's
    // tween is dropped for a 0.3 second move back to the limit, and SettleLeft then takes 1 second
    // to the outer lane.
    if (x < racePosition.x - kLaneLimit)
    {
        KillCameraTransformTweens();
        Tweens::To(
            transform, 0.3f,
            ScriptNew<TweenParams>()
                ->PropAxis(LocalPositionProperty(), 0, racePosition.x - kLaneLimit)
                ->Ease(EaseType::EaseInOutCubic)
                ->OnComplete(ScriptDelegateNew<TweenCallback, &RaceCameraRig::SettleLeft>(this)));
    }
    if (x > racePosition.x + kLaneLimit)
    {
        KillCameraTransformTweens();
        Tweens::To(
            transform, 0.3f,
            ScriptNew<TweenParams>()
                ->PropAxis(LocalPositionProperty(), 0, racePosition.x + kLaneLimit)
                ->Ease(EaseType::EaseInOutCubic)
                ->OnComplete(ScriptDelegateNew<TweenCallback, &RaceCameraRig::SettleRight>(this)));
    }
}

// Ends at the x that FollowLane uses for lane 0, so the next lane move starts from a regular
// place.
void RaceCameraRig::SettleLeft()
{
    Tweens::To(CameraTransform(), 1.0f,
               ScriptNew<TweenParams>()
                   ->PropAxis(LocalPositionProperty(), 0, racePosition.x - kLaneOffset)
                   ->Ease(EaseType::EaseInOutBack));
}

// The mirror of SettleLeft, ending at lane 2's x.
void RaceCameraRig::SettleRight()
{
    Tweens::To(CameraTransform(), 1.0f,
               ScriptNew<TweenParams>()
                   ->PropAxis(LocalPositionProperty(), 0, racePosition.x + kLaneOffset)
                   ->Ease(EaseType::EaseInOutBack));
}

// Replaces whatever moves the transform, including an earlier shake or a lane move. `offset` is
// the sideways distance of the tween's target from the lane's resting place, so 0.45 is a hard
// knock and 0.0005 a faint tremble.
void RaceCameraRig::Shake(std::int32_t loops, float duration, float delay, float offset)
{
    KillCameraTransformTweens();
    OrvixEngine::Transform* transform = CameraTransform();
    const std::int32_t lane = RaceContext::lane;
    // Puts the camera on its lane's resting place first. Without this a shake that interrupts
    // another would start from a displaced position, and the displacement could add up.
    if (lane >= 0 && lane <= 2)
        transform->set_localPosition(
            Vector3{racePosition.x + LaneOffset(lane), racePosition.y, racePosition.z});
    const Vector3 from{racePosition.x + offset + LaneOffset(lane), racePosition.y, racePosition.z};
    TweenParams* parameters = ScriptNew<TweenParams>()
                                  ->Prop(LocalPositionProperty(), from)
                                  ->Delay(delay)
                                  ->Loops(loops, LoopType::Yoyo);
    // Amplitude and period are the same for every shake; callers vary only loops, duration, delay
    // and offset.
    Tweens::StartShake(transform, duration, parameters, kShakeAmplitude, kShakePeriod);
}

// Kinds 0 and 2 use overlayTextureB, with the controller's base colour and its obstacle colour;
// kinds 1 and 3 use overlayTextureA in white. Without a controller all are white. Other kinds do
// nothing.
void RaceCameraRig::Flash(std::int32_t kind, std::int32_t loops, float duration, float delay)
{
    if (kind < 0 || kind > 3 || Live(overlay) == nullptr)
        return;
    RaceController* controller = LiveController();
    OrvixEngine::Texture2D* texture = kind == 0 || kind == 2 ? overlayTextureB : overlayTextureA;
    Color colour = kWhite;
    if (kind == 0 && controller != nullptr)
        colour = controller->baseColor;
    else if (kind == 2 && controller != nullptr)
        colour = controller->obstacleFlashColor;
    // Colour and upright scale are set even when the texture is missing. EnterPowerMode relies on
    // this order: it calls Flash first and then sets its own colour and scale.
    overlay->set_color(WithAlpha(colour, kFlashStartAlpha));
    overlay->get_transform()->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
    if (Live(texture) == nullptr)
        return;
    overlay->set_overrideSprite(OverlaySprite(texture));
    // Ends an earlier flash or fade, which would go on writing the same colour.
    Tweens::KillTweensOf(overlay);
    TweenParams* parameters = ScriptNew<TweenParams>()
                                  ->Prop(ColorProperty(), WithAlpha(colour, kFlashAlpha))
                                  ->Ease(EaseType::Linear)
                                  ->Delay(delay)
                                  ->Loops(loops, LoopType::Yoyo);
    // The short flashes 1 and 2 hand the overlay back to the theme when they end. Kind 0 belongs
    // to low energy and kind 3 to power mode, where LeavePowerMode brings the theme back, so
    // neither restores anything here.
    if (kind == 1 || kind == 2)
        parameters->OnComplete(
            ScriptDelegateNew<TweenCallback, &RaceCameraRig::RefreshOverlayAtOnce>(this));
    Tweens::To(overlay, duration, parameters);
}

void RaceCameraRig::RefreshOverlay(bool fade)
{
    if (Live(overlay) == nullptr)
        return;
    // A refresh also brings back an overlay that HideOverlay had switched off.
    SetActiveOf(overlay, true);
    const Color colour = ThemeColor();
    // Without a live texture the image keeps the sprite it has, and only the colour changes.
    if (OrvixEngine::Sprite* sprite = OverlaySprite(overlayTextureA))
        overlay->set_overrideSprite(sprite);
    if (!fade)
    {
        overlay->set_color(colour);
        return;
    }
    Tweens::KillTweensOf(overlay);
    Tweens::To(overlay, 0.4f,
               ScriptNew<TweenParams>()->Prop(ColorProperty(), colour)->Ease(EaseType::EaseInQuad));
}

// Tween callbacks take no arguments, so this gives Flash the version without a fade.
void RaceCameraRig::RefreshOverlayAtOnce()
{
    RefreshOverlay(false);
}

// Passes false so that the optional camera goes dark as well. OnRewardedVideoClosed undoes both
// steps, whatever result it is given.
void RaceCameraRig::OnRewardedVideoStarting()
{
    HideCameras(false);
    if (Live(switchedBehaviour) != nullptr)
        switchedBehaviour->set_enabled(false);
}

void RaceCameraRig::OnRewardedVideoClosed(std::int32_t)
{
    ShowCameras(false);
    if (Live(switchedBehaviour) != nullptr)
        switchedBehaviour->set_enabled(true);
}

// Skipped in power mode, since the shake and the flash would replace that mode's own. Both start
// after the same 0.2 seconds so that they fall together.
void RaceCameraRig::OnMeterSegmentUsed()
{
    if (powerMode)
        return;
    Shake(1, 0.8f, 0.2f, 0.2f);
    Flash(1, 2, 0.1f, 0.2f);
}

void RaceCameraRig::EnterPowerMode()
{
    // Set before anything else, so lane following, the meter effect and the energy watcher already
    // see the mode.
    powerMode = true;
    Flash(3, 2, 0.1f, 0.2f);
    if (Live(overlay) != nullptr)
    {
        // Flash has just set a colour and an upright scale, so these two have to come after it.
        // The flash waits 0.2 seconds, and until then the power colour shows.
        if (RaceController* controller = LiveController())
            overlay->set_color(controller->powerOverlayColor);
        overlay->get_transform()->set_localScale(Vector3{1.0f, -1.0f, 1.0f});
    }
    KillCameraTransformTweens();
    StartCoroutine(PowerShakeRoutine());
}

void RaceCameraRig::LeavePowerMode()
{
    powerMode = false;
    if (Live(overlay) != nullptr)
    {
        Tweens::KillTweensOf(overlay);
        // Fades to the theme's colour at alpha 0.3 first, so the overlay is faint when
        // EndPowerOverlay turns it upright. The full colour follows in another 0.4 seconds, 0.7 in
        // all.
        Tweens::To(
            overlay, 0.3f,
            ScriptNew<TweenParams>()
                ->Prop(ColorProperty(), WithAlpha(ThemeColor(), 0.3f))
                ->Ease(EaseType::EaseInQuad)
                ->OnComplete(
                    ScriptDelegateNew<TweenCallback, &RaceCameraRig::EndPowerOverlay>(this)));
    }
    // The energy watcher stops too: it runs again from the next AttachLaneInput.
    StopAllCoroutines();
    KillCameraTransformTweens();
}

void RaceCameraRig::EndPowerOverlay()
{
    if (Live(overlay) != nullptr)
        overlay->get_transform()->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
    RefreshOverlay(true);
}

void RaceCameraRig::OnBeatObjectTouched(String* name, BeatEvent* beat)
{
    if (!RacerParts::IsRacerPart(name) || beat == nullptr)
        return;
    // Only kinds 2 and 3 count as a hit, and neither does so under a shield or during the intro. A
    // touch of kind 1 ends here.
    if ((beat->kind != 2 && beat->kind != 3) || RaceContext::shieldActive ||
        RaceContext::introRunning)
        return;
    Shake(1, 0.8f, 0.0f, 0.45f);
    // In the danger view the long low-energy flash may be running; a short one would replace it
    // and then restore the plain theme overlay.
    if (!dangerView)
        Flash(2, 2, 0.1f, 0.0f);
}

// Uses the same flag as low energy: while it is set, lane moves do not shift the camera and
// obstacle hits do not flash.
void RaceCameraRig::OnFinishGateReached(String* name, String*)
{
    if (RacerParts::IsRacerPart(name))
        dangerView = true;
}

// The counterpart of OnFinishGateReached: another lap begins, so lane following is free again.
void RaceCameraRig::OnLoopGateReached(String* name, String*)
{
    if (RacerParts::IsRacerPart(name))
        dangerView = false;
}

void RaceCameraRig::OnThemeLevelChanged(std::int32_t, bool, std::int32_t)
{
    RefreshOverlay(true);
}

void RaceCameraRig::OnSongFinished(std::int32_t)
{
    StopAndRefreshOverlay();
}

// Only builds the iterator. `owner` has to be set before the first MoveNext, which reads the rig
// through it.
System::Collections::IEnumerator* RaceCameraRig::PowerShakeRoutine()
{
    auto* routine = ScriptNew<RigPowerShakeRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

System::Collections::IEnumerator* RaceCameraRig::EnergyWatchRoutine()
{
    auto* routine = ScriptNew<RigEnergyWatchRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// The watcher writes the field of view directly, so it would work against the tweens of a view
// change; in power mode and in the menu low energy is not to be shown.
bool RaceCameraRig::IsEnergyWatchBlocked()
{
    return viewMoving || powerMode || RaceContext::inMenu;
}

void RaceCameraRig::EnergyStep()
{
    const float energy = RaceContext::energy;
    if (energy < kLowEnergy)
    {
        // The view narrows with the energy: 39 at full, 29 at none.
        const float target = kRaceFieldOfView - 10.0f * (1.0f - energy);
        // Run once per frame, this covers a share of the remaining gap equal to the frame time. At
        // 60 frames per second, going from 39 towards 30 starts with 9 / 60 = 0.15 degrees, so the
        // view drifts and does not jump.
        mainCamera->set_fieldOfView(OrvixEngine::Mathf::Lerp(mainCamera->get_fieldOfView(), target,
                                                             OrvixEngine::Time::get_deltaTime()));
        // The flag lets the long shake and flash start once per spell of low energy; without it
        // they would begin anew every frame and never get past their start.
        if (!dangerView)
        {
            Shake(100, 0.07f, 0.0f, 0.005f);
            Flash(0, 100, 0.2f, 0.0f);
            dangerView = true;
        }
        return;
    }
    // Energy exactly at kLowEnergy changes nothing either way, so the danger view ends only once
    // the energy is above the threshold.
    if (!dangerView || energy <= kLowEnergy)
        return;
    KillCameraTweens();
    Tweens::To(mainCamera, 0.7f,
               ScriptNew<TweenParams>()
                   ->Prop(FieldOfViewProperty(), kRaceFieldOfView)
                   ->Ease(EaseType::EaseOutCubic));
    dangerView = false;
}

// White when there is no theme manager, which leaves the overlay's texture in its own colours.
OrvixEngine::Color RaceCameraRig::ThemeColor()
{
    ThemeManager* themes = Live(ThemeManager::instance);
    return themes != nullptr ? themes->GetTint() : kWhite;
}

OrvixEngine::Sprite* RaceCameraRig::OverlaySprite(OrvixEngine::Texture2D* texture)
{
    if (Live(texture) == nullptr)
        return nullptr;
    // A slot is reused only while its sprite is alive and was made from this very texture. Giving
    // the rig another texture thus leads to a new sprite on the next call.
    if (Live(overlaySpriteA) != nullptr && overlaySpriteSourceA == texture)
        return overlaySpriteA;
    if (Live(overlaySpriteB) != nullptr && overlaySpriteSourceB == texture)
        return overlaySpriteB;
    // A sprite per flash or refresh would pile up until the next unused-asset
    // sweep; one per texture looks the same.
    const bool slotA = texture == overlayTextureA;
    // Slot A belongs to overlayTextureA, and any other texture takes slot B.
    OrvixEngine::Sprite*& sprite = slotA ? overlaySpriteA : overlaySpriteB;
    // The old sprite may still be on the overlay when it is destroyed. Callers must therefore put
    // the returned sprite on the image at once, as Flash and RefreshOverlay do.
    if (Live(sprite) != nullptr)
        OrvixEngine::Object::Destroy(sprite);
    sprite = OrvixEngine::Sprite::Create(
        texture,
        OrvixEngine::Rect{0.0f, 0.0f, static_cast<float>(texture->get_width()),
                          static_cast<float>(texture->get_height())},
        OrvixEngine::Vector2{1.0f, 1.0f});
    (slotA ? overlaySpriteSourceA : overlaySpriteSourceB) = texture;
    return sprite;
}

OrvixEngine::Transform* RaceCameraRig::CameraTransform()
{
    return ScriptNullCheck(mainCamera)->get_transform();
}

// Covers position, rotation and shakes, which run on the transform. The field of view runs on the
// camera and is left alone; KillCameraTweens is its counterpart, so a full view change calls both.
void RaceCameraRig::KillCameraTransformTweens()
{
    Tweens::KillTweensOf(CameraTransform());
}

void RaceCameraRig::KillCameraTweens()
{
    Tweens::KillTweensOf(ScriptNullCheck(mainCamera));
}

void RaceCameraRig::SetCamerasEnabled(bool enabled, bool keepOptional)
{
    if (Live(mainCamera) != nullptr)
        mainCamera->set_enabled(enabled);
    SetCameraOf(secondaryCamera, enabled);
    // With keepOptional the optional camera keeps its present state, whether on or off.
    if (!keepOptional)
        SetCameraOf(optionalCamera, enabled);
}

void RaceCameraRig::AddLaneHandlers()
{
    InputEvents::Add(
        InputEvents::onLaneLeft,
        ScriptDelegateNew<InputEvents::LaneCallback, &RaceCameraRig::OnLaneLeft>(this));
    InputEvents::Add(
        InputEvents::onLaneRight,
        ScriptDelegateNew<InputEvents::LaneCallback, &RaceCameraRig::OnLaneRight>(this));
}

// Passes newly made delegates, so removal depends on delegates being equal when object and method
// are the same. Each pair here has to match the one in AddLaneHandlers.
void RaceCameraRig::RemoveLaneHandlers()
{
    InputEvents::Remove(
        InputEvents::onLaneLeft,
        ScriptDelegateNew<InputEvents::LaneCallback, &RaceCameraRig::OnLaneLeft>(this));
    InputEvents::Remove(
        InputEvents::onLaneRight,
        ScriptDelegateNew<InputEvents::LaneCallback, &RaceCameraRig::OnLaneRight>(this));
}

bool RigPowerShakeRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ScriptNullCheck(owner)->Shake(1, kPowerShakeSeconds, 0.0f, 0.15f);
    // Waits exactly as long as the first shake lasts, because the next Shake kills the one before
    // it.
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(kPowerShakeSeconds));
    // A long faint tremble after the first jolt: 100 loops of 0.04 seconds, about 4 seconds,
    // unless LeavePowerMode ends it sooner.
    ScriptNullCheck(owner)->Shake(100, 0.04f, 0.0f, 0.0005f);
    ORVIX_ITERATOR_END
}

bool RigEnergyWatchRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        // Held back one frame only: the step after the wait is not tested again.
        if (ScriptNullCheck(owner)->IsEnergyWatchBlocked())
            ORVIX_YIELD(nullptr);
        ScriptNullCheck(owner)->EnergyStep();
        // Gives control back until the next frame; without it the endless loop would not return.
        ORVIX_YIELD(nullptr);
    }
    ORVIX_ITERATOR_END
}

namespace
{
// Registered under a nested name, which differs from the C++ type's name. Script code that looks
// the class up needs the registered one.
ORVIX_SCRIPT_CLASS_NAMED(RigPowerShakeRoutine, kGameImage, kGameNamespace,
                         "RaceCameraRig/PowerShakeRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&RigPowerShakeRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS_NAMED(RigEnergyWatchRoutine, kGameImage, kGameNamespace,
                         "RaceCameraRig/EnergyWatchRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&RigEnergyWatchRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(RaceCameraRig, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<ISceneComponent>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(mainCamera, optionalCamera, secondaryCamera, switchedBehaviour, menuBackdrop,
                 overlay, overlayTextureA, overlayTextureB, sceneObjects, racePosition,
                 menuPosition, laneFollowBlocked, viewMoving, powerMode, dangerView, overlaySpriteA,
                 overlaySpriteSourceA, overlaySpriteB, overlaySpriteSourceB);
    ORVIX_CONSTRUCTOR();
    // Listed here without their suffix are the operations whose bodies end in _Impl; the handlers,
    // tween callbacks and helpers below are plain methods.
    ORVIX_VIRTUALS(Begin, ResetComponent, AttachLaneInput, DetachLaneInput, ResetView, ShowCameras,
                   HideCameras, HideOverlay, GoToRaceView, GoToMenuView, GoToEndView,
                   StopAndRefreshOverlay);
    ORVIX_METHODS(Awake, Start, HideCamerasKeepingOptional, OnLaneLeft, OnLaneRight, FollowLane,
                  FinishRaceViewMove, WidenToRaceFieldOfView, ClearLaneFollowBlock, SettleLeft,
                  SettleRight, Shake, Flash, RefreshOverlay, RefreshOverlayAtOnce, EndPowerOverlay,
                  OnRewardedVideoStarting, OnRewardedVideoClosed, OnMeterSegmentUsed,
                  EnterPowerMode, LeavePowerMode, OnBeatObjectTouched, OnFinishGateReached,
                  OnLoopGateReached, OnThemeLevelChanged, OnSongFinished, PowerShakeRoutine,
                  EnergyWatchRoutine, IsEnergyWatchBlocked, EnergyStep, ThemeColor, OverlaySprite);
}
} // namespace
} // namespace Kelvandor
