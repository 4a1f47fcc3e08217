// OrvixEngine.UI.RaycastEntry: one raycast hit under a pointer, as a
// raycaster appends it to the event system's result list; a value, copied.
// Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
}

namespace OrvixEngine::UI
{
struct RaycasterBase;

struct RaycastEntry
{
    OrvixEngine::GameObject* target;
    RaycasterBase* raycaster;
    float distance;
    // The count of entries already in the result list when this one was
    // appended: the order of hits that tie on every other key.
    float index;
    // Of the hit graphic within its canvas (0 from the physics raycasters).
    std::int32_t depth;
    // A sorting layer id: compare layers by their value, never by id.
    std::int32_t sortingLayer;
    std::int32_t sortingOrder;
    Vector3 worldPosition;
    Vector3 worldNormal;
    // Pointer position in screen pixels when the ray was cast.
    Vector2 screenPosition;

    // Both the raycaster and the target are alive.
    bool IsValid();
    // Everything zero or null, except worldNormal, which points up.
    void Clear();
    // Empty for an entry that is not valid.
    System::String* ToString_Impl();
};

// The first label of an entry's text, shared by the raycasters' texts.
System::String* RaycastTargetLabel();
} // namespace OrvixEngine::UI
