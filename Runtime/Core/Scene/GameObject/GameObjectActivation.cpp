// Activation of GameObjects: the active-in-hierarchy state and its cache, and
// the walk over a Transform subtree that notifies components whose
// GameObject changed state. Deactivation is told at once, bottom-up;
// activation is queued bottom-up and delivered by class group afterwards
// (the loader's AwakeQueue). Main thread.
#include "Runtime/Core/Scene/GameObject/GameObject.h"

#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/SerializedFile/AwakeQueue.h"
#include "Runtime/Base/Log/LogAssert.h"

namespace
{
void ReportAlreadyActivating(InstanceID instanceID)
{
    ReportLogMessage("GameObject is already being activated or deactivated.", 0, "", __LINE__,
                     kLogModeError, instanceID);
}
} // namespace

namespace Orvix
{
bool GameObject::IsActive() const
{
    if (m_ActiveCache != kActiveNotComputed)
        return m_ActiveCache != 0;
    const bool own = m_IsActive != 0 && !IsPersistent();
    m_ActiveCache = own ? 1 : 0;
    const Transform* transform = GetTransform();
    if (transform == nullptr)
        return own;
    const Transform* parent = transform->GetParent();
    if (parent == nullptr || parent->GetGameObjectPtr() == nullptr)
        return own;
    if (!own)
        return false;
    const bool active = parent->GetGameObjectPtr()->IsActive();
    m_ActiveCache = active ? 1 : 0;
    return active;
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kAfterLoadDefault);
}

void GameObject::Activate()
{
    if (IsActive())
        return;
    // Re-entered from a notification of this GameObject's own walk: the walk
    // would refuse, and the own flag must not claim an activation that never
    // happened (a later re-parent would otherwise activate it quietly).
    if (m_IsActivating != 0)
    {
        ReportAlreadyActivating(GetInstanceID());
        return;
    }
    m_IsActive = 1;
    ActivateWithAwakeQueue(0);
}

void GameObject::Deactivate(int mode)
{
    if (!IsActive())
    {
        m_IsActive = 0;
        return;
    }
    m_IsActive = 0;
    ActivateWithAwakeQueue(mode);
}

void GameObject::ActivateWithAwakeQueue(int mode)
{
    AwakeQueue queue(kMemTempAlloc);
    ActivateHierarchy(mode, queue);
    queue.AwakeInGroupOrder(kAfterLoadActivated, false);
}

void GameObject::RefreshActivation()
{
    if (m_ActiveCache != kActiveNotComputed)
        ActivateWithAwakeQueue(0);
}

void GameObject::ActivateHierarchy(int mode, AwakeQueue& queue)
{
    if (m_IsActivating != 0)
    {
        ReportAlreadyActivating(GetInstanceID());
        return;
    }
    m_IsActivating = 1;
    // Notifications run script code that may destroy this GameObject: once
    // its ID no longer names it, nothing of it is touched.
    const InstanceID selfID = GetInstanceID();

    const std::uint8_t old = m_ActiveCache;
    bool changed;
    bool active;
    if (old == kActiveNotComputed)
    {
        active = IsActive();
        changed = true;
    }
    else
    {
        m_ActiveCache = kActiveNotComputed;
        active = IsActive();
        changed = (old != 0) != active;
    }

    // Children first, whether or not this GameObject changed; the count is
    // re-read because a notification may change the hierarchy.
    for (int i = 0;; ++i)
    {
        Transform* transform = GetTransform();
        if (transform == nullptr || i >= transform->GetChildrenCount())
            break;
        Transform* childTransform = transform->GetChildren()[static_cast<std::size_t>(i)];
        if (childTransform == nullptr)
            continue;
        if (GameObject* child = childTransform->GetGameObjectPtr())
        {
            child->ActivateHierarchy(mode, queue);
            if (!IsObjectStillRegistered(selfID, this))
                return;
        }
    }

    if (changed)
    {
        for (std::size_t i = 0; i < m_Components.size(); ++i)
        {
            Component* component = m_Components[i].component;
            if (component == nullptr)
                continue;
            if (active)
            {
                component->SetGameObjectInternal(this);
                queue.Add(*component);
            }
            else
            {
                component->Deactivate(mode);
                if (!IsObjectStillRegistered(selfID, this))
                    return;
            }
        }
        if (active)
            UpdateActiveList();
        else
            m_ActiveListNode.Unlink();
    }
    m_IsActivating = 0;
}
} // namespace Orvix
