// The race scene's camera rig: it moves the main camera between the menu,
// race and end views, follows the racer's lane, shakes the camera and
// flashes a full-screen overlay on meter segments, the power mode, obstacles
// and low energy, and switches its cameras and scene objects for the game
// states and while a rewarded video plays. One per race scene, published as
// `instance`; the states, the game flow and the screens call it. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/TweenKit/Ease.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct Behaviour;
struct Camera;
struct Component;
struct GameObject;
struct Sprite;
struct Texture2D;
struct Transform;
namespace UI
{
struct Graphic;
struct Image;
} // namespace UI
} // namespace OrvixEngine

namespace Kelvandor
{
struct BeatEvent;
struct RaceCameraRig;

// Started by EnterPowerMode: a short shake, 0.6 s, then a long fine one.
struct RigPowerShakeRoutine : ScriptIterator
{
    RaceCameraRig* owner;

    bool MoveNext_Impl();
};

// Started by AttachLaneInput: one energy step per frame (RaceCameraRig::
// EnergyStep), held back one frame while the view moves, in power mode or in
// a menu.
struct RigEnergyWatchRoutine : ScriptIterator
{
    RaceCameraRig* owner;

    bool MoveNext_Impl();
};

struct RaceCameraRig : OrvixEngine::MonoBehaviour
{
    using Vector3 = OrvixEngine::Vector3;
    using Color = OrvixEngine::Color;
    using ObjectList = System::Collections::Generic::List<OrvixEngine::GameObject*>;

    // The tween kit's names of the transform's local position and rotation,
    // the camera's field of view and the UI graphic's colour.
    static System::String* LocalPositionProperty() { return ORVIX_STR("localPosition"); }
    static System::String* RotationProperty() { return ORVIX_STR("rotation"); }
    static System::String* FieldOfViewProperty() { return ORVIX_STR("fieldOfView"); }
    static System::String* ColorProperty() { return ORVIX_STR("color"); }
    // Scene objects HideCameras keeps: in mode 1, and in every mode.
    static System::String* ModeOneKeptObject() { return ORVIX_STR("ModeOneKeptObject"); }
    static System::String* AlwaysKeptObject() { return ORVIX_STR("AlwaysKeptObject"); }

    // The field of view of the race view, and the camera's lane step.
    static constexpr float kRaceFieldOfView = 39.0f;
    static constexpr float kLaneOffset = 1.5f;
    // Past this distance from the centre lane a lane move over-travelled.
    static constexpr float kLaneLimit = 2.5f;
    static constexpr float kLowEnergy = 0.2f;
    // The state whose ShowCameras leaves the overlay alone.
    static constexpr std::int32_t kNoOverlayStateId = 11;

    static inline RaceCameraRig* instance;

    OrvixEngine::Camera* mainCamera;
    // Components whose game objects carry a camera.
    OrvixEngine::Component* optionalCamera;
    OrvixEngine::Component* secondaryCamera;
    OrvixEngine::Behaviour* switchedBehaviour;
    OrvixEngine::UI::Graphic* menuBackdrop;
    OrvixEngine::UI::Image* overlay;
    // Sprite sources: A for the normal overlay and flash kinds 1 and 3, B for
    // flash kinds 0 and 2.
    OrvixEngine::Texture2D* overlayTextureA;
    OrvixEngine::Texture2D* overlayTextureB;
    ObjectList* sceneObjects;
    // The main camera's local positions; racePosition.x is the centre lane's.
    Vector3 racePosition;
    Vector3 menuPosition;
    bool laneFollowBlocked;
    bool viewMoving;
    bool powerMode;
    bool dangerView;
    // One sprite per overlay texture, made on first use and reused, with the
    // texture it was made from (a changed texture gets a new sprite).
    OrvixEngine::Sprite* overlaySpriteA;
    OrvixEngine::Texture2D* overlaySpriteSourceA;
    OrvixEngine::Sprite* overlaySpriteB;
    OrvixEngine::Texture2D* overlaySpriteSourceB;

    void Ctor();
    void Awake();
    void Start();
    // The scene components' two operations: Begin the start values, and
    // ResetComponent the race view's reset.
    ORVIX_VIRTUAL(Begin) void Begin_Impl();
    ORVIX_VIRTUAL(ResetComponent) void ResetComponent_Impl();

    // What the game states, the game flow and the screens call (overridable,
    // so the states' calls can be recorded).
    ORVIX_VIRTUAL(AttachLaneInput) void AttachLaneInput_Impl();
    ORVIX_VIRTUAL(DetachLaneInput) void DetachLaneInput_Impl();
    ORVIX_VIRTUAL(ResetView) void ResetView_Impl();
    ORVIX_VIRTUAL(ShowCameras) void ShowCameras_Impl(bool keepOptional);
    ORVIX_VIRTUAL(HideCameras) void HideCameras_Impl(bool keepOptional);
    ORVIX_VIRTUAL(HideOverlay) void HideOverlay_Impl(bool clearAlpha);
    ORVIX_VIRTUAL(GoToRaceView) void GoToRaceView_Impl();
    ORVIX_VIRTUAL(GoToMenuView) void GoToMenuView_Impl();
    ORVIX_VIRTUAL(GoToEndView) void GoToEndView_Impl();
    ORVIX_VIRTUAL(StopAndRefreshOverlay) void StopAndRefreshOverlay_Impl();
    // HideCameras(true), for the game timer's delayed call.
    void HideCamerasKeepingOptional();

    // Lane following.
    void OnLaneLeft(std::int32_t lane);
    void OnLaneRight(std::int32_t lane);
    void FollowLane(std::int32_t lane, TweenKit::EaseType ease, float duration, float delay);
    void FinishRaceViewMove();
    // The race view's field of view from 26 on to 39.
    void WidenToRaceFieldOfView();
    void ClearLaneFollowBlock();
    void SettleLeft();
    void SettleRight();

    // Shakes and flashes. Flash kinds: 0 low energy, 1 meter segment, 2
    // obstacle, 3 power mode.
    void Shake(std::int32_t loops, float duration, float delay, float offset);
    void Flash(std::int32_t kind, std::int32_t loops, float duration, float delay);
    void RefreshOverlay(bool fade);
    void RefreshOverlayAtOnce();
    void EndPowerOverlay();

    // Event handlers.
    void OnRewardedVideoStarting();
    void OnRewardedVideoClosed(std::int32_t result);
    void OnMeterSegmentUsed();
    void EnterPowerMode();
    void LeavePowerMode();
    void OnBeatObjectTouched(System::String* name, BeatEvent* beat);
    void OnFinishGateReached(System::String* name, System::String* gateTag);
    void OnLoopGateReached(System::String* name, System::String* gateTag);
    void OnThemeLevelChanged(std::int32_t level, bool swap, std::int32_t direction);
    void OnSongFinished(std::int32_t songId);

    // The routines' bodies.
    System::Collections::IEnumerator* PowerShakeRoutine();
    System::Collections::IEnumerator* EnergyWatchRoutine();
    bool IsEnergyWatchBlocked();
    void EnergyStep();

    // The theme manager's colour of its level; white without a manager.
    Color ThemeColor();
    // The reused sprite over the whole texture, pivot (1, 1); null without a
    // texture.
    OrvixEngine::Sprite* OverlaySprite(OrvixEngine::Texture2D* texture);

private:
    OrvixEngine::Transform* CameraTransform();
    void KillCameraTransformTweens();
    void KillCameraTweens();
    void SetCamerasEnabled(bool enabled, bool keepOptional);
    void AddLaneHandlers();
    void RemoveLaneHandlers();
};
} // namespace Kelvandor
