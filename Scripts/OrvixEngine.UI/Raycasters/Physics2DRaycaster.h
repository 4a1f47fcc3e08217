// OrvixEngine.UI.Physics2DRaycaster: hits of 2D colliders under a pointer,
// in the order the physics returns them; the event system's sort puts a
// sprite drawn on a higher sorting layer or order first, whatever the
// distances. Main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/Raycasters/PhysicsRaycaster.h"

namespace OrvixEngine::UI
{
struct Physics2DRaycaster : PhysicsRaycaster
{
    void Ctor() { PhysicsRaycaster::Ctor(); }

    void Raycast_Impl(PointerEventInfo* pointer, EntryList* results);
};
} // namespace OrvixEngine::UI
