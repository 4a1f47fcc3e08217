/*
 * Keeps a behaviour's registration in step with its enabled flag and its GameObject's activity.
 * Loading and SetEnabled pass both through UpdateEnabledState, which calls the concrete class's
 * AddToManager or RemoveFromManager only when m_IsAddedToManager disagrees with the wanted state;
 * deactivation and deletion unregister whatever the enabled flag says.
 */
#include "Runtime/Core/Scene/Behaviours/Behaviour.h"

#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

void BehaviourListNode::RemoveFromList()
{
    // A null m_Next marks an unlinked node, so a second removal, or the destructor after one, does
    // nothing.
    if (m_Next == nullptr)
        return;
    m_Next->m_Previous = m_Previous;
    m_Previous->m_Next = m_Next;
    m_Next = nullptr;
    m_Previous = nullptr;
}

void Behaviour::PrepareForDelete()
{
    if (m_IsAddedToManager != 0)
    {
        // Cleared before the virtual call, so code it runs that checks the flag can't unregister a
        // second time.
        m_IsAddedToManager = 0;
        RemoveFromManager();
    }
    Orvix::Component::PrepareForDelete();
}

void Behaviour::OnAfterLoad(int mode)
{
    Orvix::Component::OnAfterLoad(mode);
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    UpdateEnabledState(gameObject != nullptr && gameObject->IsActive());
}

void Behaviour::Deactivate(int mode)
{
    Orvix::Component::Deactivate(mode);
    if (m_IsAddedToManager == 0)
        return;
    m_IsAddedToManager = 0;
    RemoveFromManager();
}

void Behaviour::SetEnabled(bool enabled)
{
    if ((m_Enabled != 0) == enabled)
        return;
    m_Enabled = enabled ? 1 : 0;
    // A behaviour without a GameObject counts as inactive and stays unregistered.
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    UpdateEnabledState(gameObject != nullptr && gameObject->IsActive());
}

void Behaviour::UpdateEnabledState(bool active)
{
    const bool wanted = active && m_Enabled != 0;
    if (wanted && m_IsAddedToManager == 0)
    {
        m_IsAddedToManager = 1;
        AddToManager();
    }
    else if (!wanted && m_IsAddedToManager != 0)
    {
        m_IsAddedToManager = 0;
        RemoveFromManager();
    }
}

template <class TransferFunction> void Behaviour::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Align();
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(Behaviour, Orvix::Component)
