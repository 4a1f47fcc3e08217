// The game scene's one camera that draws the scene, for the player tests
// that read its view: the camera rig's other cameras draw nothing (a culling
// mask of 0) and the item carousel's camera is off outside its showcase, so
// both are left out. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"

namespace KelvandorTests
{
// Null unless exactly one loaded camera on an active object has a non-zero
// culling mask.
inline Camera* SceneCamera()
{
    dynamic_array<Object*> cameras(kMemTempAlloc);
    ListObjectsOfClass(Camera::kClassID, cameras, false);
    Camera* found = nullptr;
    for (Object* object : cameras)
    {
        auto* camera = static_cast<Camera*>(object);
        if (camera->GetCullingMask() == 0)
            continue;
        const auto* owner = camera->GetGameObjectPtr();
        if (owner == nullptr || !owner->IsActive())
            continue;
        if (found != nullptr)
            return nullptr;
        found = camera;
    }
    return found;
}
} // namespace KelvandorTests
