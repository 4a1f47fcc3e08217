// An on-screen lane button: a press moves the racer one lane through the
// input controller 0.06 s later, unless the button has become
// non-interactable, disabled or blocked meanwhile. A burst of presses moves
// one lane. The input controller clears `blocked` when input is switched on
// or off. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct Transform;
namespace UI
{
struct Button;
}
} // namespace OrvixEngine

namespace Kelvandor
{
struct LaneButton;

// Waits 0.06 s of game time, then moves.
struct LaneButtonMoveRoutine : ScriptIterator
{
    LaneButton* owner;

    bool MoveNext_Impl();
};

struct LaneButton : OrvixEngine::MonoBehaviour
{
    static constexpr float kMoveDelay = 0.06f;

    bool blocked;
    // 0 moves left, 2 right; any other value nothing.
    std::int32_t direction;
    OrvixEngine::Transform* anchor;
    OrvixEngine::Vector3 restPosition;
    OrvixEngine::UI::Button* button;

    void Awake();
    // Takes the button of this object and listens to its clicks.
    void Init();
    void RecordRestPosition();
    void OnPress();
    void Move();
    void Block() { blocked = true; }
    void Unblock() { blocked = false; }
    // Whether the button takes presses; neither changes anything.
    bool CanPress();
    bool CanRelease();
};
} // namespace Kelvandor
