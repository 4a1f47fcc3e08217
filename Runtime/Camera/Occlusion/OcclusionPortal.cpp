/*
 * Looks at the game object before the stored flag, so a closed flag counts only while that object
 * is active.
 */
#include "Runtime/Camera/Occlusion/OcclusionPortal.h"

#include "Runtime/Core/Scene/GameObject/GameObject.h"

bool OcclusionPortal::IsOpen() const
{
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return true;
    return m_Open != 0;
}
