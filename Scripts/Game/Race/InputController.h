// The race's lane input: the first touch's swipes (through the engine's mouse
// emulation), the keys A, D, W, S and the on-screen lane buttons become four
// directions, left (0), right (2), up (3) and down (4). Left and right move
// the lane between 0 and 2 and call the InputEvents lists; up and down hand
// the lane on. Only enabled directions act. The game states switch the
// polling and the directions; the settings choose swipes or buttons. One per
// scene, published as InputEvents.instance. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/SceneComponent.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace Kelvandor
{
struct InputController;
struct LaneButton;

// Every frame: the swipe detector unless the race is over or paused.
struct LanePollRoutine : ScriptIterator
{
    InputController* owner;

    bool MoveNext_Impl();
};

struct InputController : OrvixEngine::MonoBehaviour
{
    using LaneCallback = InputEvents::LaneCallback;

    static constexpr std::int32_t kLeft = 0;
    static constexpr std::int32_t kRight = 2;
    static constexpr std::int32_t kUp = 3;
    static constexpr std::int32_t kDown = 4;

    // The last direction code, or the new lane after a move.
    std::int32_t lastValue;
    // Button scheme: sideways swipes move the lane only in menus.
    bool laneSwipesInMenuOnly;
    LaneButton* laneButtonA;
    LaneButton* laneButtonB;
    // 0 to 2, as this controller knows it.
    std::int32_t lane;
    // A touch or key press armed and not yet turned into a direction.
    bool tracking;
    // Pixels, y up.
    OrvixEngine::Vector3 touchStart;
    // The callbacks this controller added to the InputEvents lists.
    LaneCallback* leftHandler;
    LaneCallback* rightHandler;
    LaneCallback* upHandler;
    LaneCallback* downHandler;
    System::Collections::Generic::List<std::int32_t>* enabledDirections;
    // Travel in pixels beyond which a touch fires (strictly beyond).
    float horizontalThreshold;
    float verticalThreshold;
    // Between EnableInput (or ResumePolling) and DisableInput: the keys are
    // read in Update exactly while the swipe polling runs.
    bool polling;

    void Ctor();
    void Awake();
    void Update();

    void ResumePolling();
    ORVIX_VIRTUAL(EnableInput) void EnableInput_Impl();
    ORVIX_VIRTUAL(DisableInput) void DisableInput_Impl();
    void SetDirectionHandler(std::int32_t direction, LaneCallback* callback);
    void DisableDirection(std::int32_t direction);
    ORVIX_VIRTUAL(EnableAllDirections) void EnableAllDirections_Impl();
    ORVIX_VIRTUAL(DisableAllDirections) void DisableAllDirections_Impl();
    // on: swipes steer everywhere, up and down need 60 pixels; off: buttons
    // steer in races, 30 pixels. The choice is saved in the player store.
    void SetControlScheme(bool on);
    // ISceneComponent.
    void Begin() {}
    ORVIX_VIRTUAL(ResetComponent) void ResetComponent_Impl();
    System::Collections::IEnumerator* PollRoutine();
    void DetectSwipe();
    void DetectKeys();
    // Degrees, -90 to 90, of the line from `from` to `to`.
    static float SwipeAngle(OrvixEngine::Vector3 from, OrvixEngine::Vector3 to);
    void SwipeUp();
    void SwipeDown();
    void MoveLeft();
    void MoveRight();

    bool IsEnabled(std::int32_t direction);
    // The rewarded-video end's listener: its ad result does not matter here.
    void OnRewardedVideoClosed(std::int32_t result);
    // A detected direction: remembered, the touch or key press used up, then
    // acted on (a swipe's sideways move under the menu-only rule).
    void Fire(std::int32_t direction, bool bySwipe);

private:
    void ClearButtonHolds();
    void StartPolling();
    // A sideways swipe's move, unless the button scheme keeps those to menus.
    bool SwipeMayMoveLane();
    // The field remembering this controller's callback of a valid direction.
    LaneCallback** HandlerSlot(std::int32_t direction);
};
} // namespace Kelvandor
