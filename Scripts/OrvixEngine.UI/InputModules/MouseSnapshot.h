// The mouse as a pointer module read it this frame: per button (0 left,
// 1 right, 2 middle) whether it went down or up and the pointer record that
// stands for it. Filled once per processed frame by
// PointerInputModuleBase::ReadMouse and read by the modules' press and
// release steps. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine::UI
{
struct PointerEventInfo;

enum class ButtonFrameState : std::int32_t
{
    Pressed = 0,
    Released = 1,
    PressedAndReleased = 2,
    NotChanged = 3,
};

struct MouseButtonFrameData : System::Object
{
    ButtonFrameState frameState;
    PointerEventInfo* pointerRecord;

    // A fresh entry reads as unchanged until the snapshot sets it.
    void Ctor() { frameState = ButtonFrameState::NotChanged; }
    bool PressedThisFrame()
    {
        return frameState == ButtonFrameState::Pressed ||
               frameState == ButtonFrameState::PressedAndReleased;
    }
    bool ReleasedThisFrame()
    {
        return frameState == ButtonFrameState::Released ||
               frameState == ButtonFrameState::PressedAndReleased;
    }
};

struct MouseButtonEntry : System::Object
{
    std::int32_t button;
    MouseButtonFrameData* frameData;

    void Ctor() {}
};

struct MouseSnapshot : System::Object
{
    // Appended on first request, never removed: at most buttons 0 to 2, in
    // the order first asked for.
    System::Collections::Generic::List<MouseButtonEntry*>* buttonEntries;

    void Ctor();
    MouseButtonEntry* GetButton(std::int32_t button);
    void SetButton(std::int32_t button, ButtonFrameState frameState, PointerEventInfo* record);
    bool AnyPressedThisFrame();
    bool AnyReleasedThisFrame();
};
} // namespace OrvixEngine::UI
