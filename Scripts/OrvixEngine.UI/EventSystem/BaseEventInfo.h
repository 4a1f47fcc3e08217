// The event records every UI event carries: OrvixEngine.UI.BaseEventInfo
// (the event system that made it and a consumed flag a receiver sets when it
// used the event) and OrvixEngine.UI.AxisEventInfo (a navigation move), with
// the enumerations PointerButton and NavigationDirection. Records belong to
// the module or event system that made them and are reused: receivers must
// not keep them beyond the call. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
}

namespace OrvixEngine::UI
{
struct EventSystem;
struct InputModuleBase;

enum class PointerButton : std::int32_t
{
    Left = 0,
    Right = 1,
    Middle = 2,
};

enum class NavigationDirection : std::int32_t
{
    Left = 0,
    Up = 1,
    Right = 2,
    Down = 3,
    None = 4,
};

struct BaseEventInfo : System::Object
{
    EventSystem* owner;
    bool consumed;

    void Ctor(EventSystem* eventSystem) { owner = eventSystem; }

    void ClearConsumed() { consumed = false; }
    void Consume() { consumed = true; }
    bool get_consumed() { return consumed; }

    // The owner's; a record without an owner raises NullReferenceException.
    InputModuleBase* get_activeModule();
    OrvixEngine::GameObject* get_selectedObject();
    // Selects through the owner, so Deselected and Selected carry this record.
    void set_selectedObject(OrvixEngine::GameObject* value);
};

struct AxisEventInfo : BaseEventInfo
{
    Vector2 moveAmount;
    NavigationDirection direction;

    void Ctor(EventSystem* eventSystem);

    Vector2 get_moveAmount() { return moveAmount; }
    void set_moveAmount(Vector2 value) { moveAmount = value; }
    NavigationDirection get_direction() { return direction; }
    void set_direction(NavigationDirection value) { direction = value; }
};
} // namespace OrvixEngine::UI
