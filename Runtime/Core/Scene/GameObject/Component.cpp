/*
 * Maintains the link between a component and its GameObject, stored as a pointer plus the
 * GameObject's instance ID. Deletion takes the component out of the GameObject's list, the
 * consistency check puts it back when the list lacks it, and transfer refreshes the ID along with
 * the pointer. Names, the Transform and messages are forwarded to the GameObject, while
 * DeliverMessageToSelf calls the handler registered for this component's class alone.
 */
#include "Runtime/Core/Scene/GameObject/Component.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Core/Scene/Internal/SceneTransfer.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"

namespace Orvix
{
void Component::SetGameObjectInternal(GameObject* gameObject)
{
    m_GameObject = gameObject;
    // Pointer and ID must change together, since PrepareForDelete uses the ID to tell whether the
    // pointer is still good.
    m_GameObjectID = gameObject != nullptr ? gameObject->GetInstanceID() : kInstanceIDNone;
}

void Component::PrepareForDelete()
{
    EditorExtension::PrepareForDelete();
    if (m_GameObject == nullptr)
        return;
    // The GameObject may already be gone; the stored ID allows the test without reading through
    // the pointer. If it is gone, there is no list left to clean.
    if (!IsObjectStillRegistered(m_GameObjectID, m_GameObject))
    {
        m_GameObject = nullptr;
        return;
    }
    GameObject::ComponentList& list = m_GameObject->GetComponentListInternal();
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].component == this)
        {
            // Erasing shifts the later entries down and keeps their order; the loop stops at once,
            // so the changed list isn't walked further.
            list.erase(list.begin() + i);
            break;
        }
    }
    m_GameObject = nullptr;
}

void Component::CheckConsistency()
{
    EditorExtension::CheckConsistency();
    // A negative index means the GameObject's list lacks this component although the component
    // points at it.
    if (m_GameObject == nullptr || m_GameObject->FindComponentIndex(this) >= 0)
        return;
    const std::string message =
        FormatString("CheckConsistency: GameObject does not reference component %s. Fixing.",
                     ClassNameOfObject(this));
    ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeError,
                     m_GameObject->GetInstanceID());
    AttachComponent(*m_GameObject, *this);
}

const char* Component::GetName() const
{
    // A component has no name of its own: it shows its GameObject's, or its class name while
    // unattached.
    if (m_GameObject != nullptr)
        return m_GameObject->GetName();
    return ClassIDToString(GetClassID());
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

Transform* Component::GetTransformPtr() const
{
    return m_GameObject != nullptr ? m_GameObject->GetTransform() : nullptr;
}

void Component::DeliverMessage(const EngineMessageInfo& message, MessageData& data)
{
    if (m_GameObject != nullptr)
        m_GameObject->DeliverMessage(message, data);
}

void Component::DeliverMessage(const EngineMessageInfo& message)
{
    MessageData data;
    DeliverMessage(message, data);
}

template <class TransferFunction> void Component::TransferFields(TransferFunction& transfer)
{
    if ((transfer.GetFlags() & kTransferIgnoreHierarchy) == 0)
    {
        TransferObjectPointer(transfer, m_GameObject, "m_GameObject", kHierarchyReferenceMetaFlags);
        // A transfer that changes references may have replaced the pointer, so the ID is taken
        // again to keep the pair matched.
        if (ChangesReferences(transfer))
            m_GameObjectID = m_GameObject != nullptr ? m_GameObject->GetInstanceID() : kInstanceIDNone;
    }
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(Component, EditorExtension)
} // namespace Orvix

void DeliverMessageToSelf(Orvix::Component& component, const EngineMessageInfo& message,
                          MessageData& data)
{
    // Before the table exists, messages are dropped silently.
    const MessageDispatchTable* table = GetMessageDispatchTable();
    if (table == nullptr)
        return;
    const int classID = component.GetCachedClassID();
    // The class and message pair is tested first, and the handler is still checked for null before
    // the call.
    if (!table->HasMessageCallback(classID, message.messageIndex))
        return;
    if (MessageHandlerFunction handler = table->GetHandler(classID, message.messageIndex))
        handler(&component, message.messageIndex, data);
}
