/*
 * Holds a GameObject's component list, layer, tag and active-list link, and carries engine
 * messages to the listed components. Class queries and message dispatch go by the class ID stored
 * in the list entry, so that ID has to match the component. Attaching and removing change the list
 * first, then tell the components through DeliverMessage, then recompute the mask of handled bits.
 * DeliverMessage and RemoveComponentAtIndex note the instance ID before calling out and return
 * once it no longer names this object.
 */
#include "Runtime/Core/Scene/GameObject/GameObject.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Core/Scene/Internal/SceneTransfer.h"
#include "Runtime/Core/Scene/SceneScriptingBridge.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <vector>

namespace Orvix
{
namespace
{
bool IsTransformClass(int classID)
{
    // Class IDs are compared exactly, without the class registry, so a further class deriving from
    // Transform would not be recognised by GetTransform.
    return classID == Transform::kClassID || classID == 224;
}

// One stored entry of "m_Component": the class ID and the reference.
struct StoredComponentPair
{
    std::int32_t first = 0;
    PPtr<Component> second;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};
} // namespace

void ActiveListNode::Unlink()
{
    // A null next marks a node that is in no list, which makes repeated calls harmless.
    if (next == nullptr)
        return;
    // Both neighbours are written without a null check: a linked node must have a previous as well
    // as a next.
    next->previous = previous;
    previous->next = next;
    next = nullptr;
    previous = nullptr;
}

GameObject::GameObject(MemoryLabel label, ObjectCreationMode mode)
    : EditorExtension(label, mode), m_Components(label)
{
    // Set once here; Unlink leaves the owner alone, so UpdateActiveList can link the same node
    // again.
    m_ActiveListNode.owner = this;
}

GameObject::~GameObject() = default;

void GameObject::PrepareForDelete()
{
    EditorExtension::PrepareForDelete();
    // The node is a member of this object, so its neighbours would point into freed memory if it
    // stayed linked.
    m_ActiveListNode.Unlink();
    // Entries of a list not yet checked may name components destroyed
    // earlier: only components still registered under their ID are touched.
    for (const ComponentPair& pair : m_Components)
    {
        // The order of the tests matters: GetGameObjectPtr reads the component's memory, so the
        // registry must confirm the component first. The last test spares a component that is
        // listed here but linked to another GameObject.
        if (pair.component != nullptr &&
            IsObjectStillRegistered(pair.componentID, pair.component) &&
            pair.component->GetGameObjectPtr() == this)
            pair.component->SetGameObjectInternal(nullptr);
    }
    m_Components.clear();
}

void GameObject::OnAfterLoad(int mode)
{
    EditorExtension::OnAfterLoad(mode);
    RefreshHandledMessages();
    // Goes through IsActive, which fills the active cache when it is not computed. From then on
    // RefreshActivation walks the subtree instead of doing nothing.
    UpdateActiveList();
}

void GameObject::Reset()
{
    EditorExtension::Reset();
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    m_Name.Create(name, GetMemoryLabel());
}

void GameObject::CopyStateForClone(const GameObject& source)
{
    m_Layer = source.m_Layer;
    m_Tag = source.m_Tag;
    m_IsActive = source.m_IsActive;
    m_Name.Assign(source.m_Name);
    // The cached state depends on the parent chain, which the clone need not share. A source with
    // its own flag set under an inactive parent caches 0, while its clone, unparented and not
    // persistent, must come out as 1.
    m_ActiveCache = kActiveNotComputed;
}

void GameObject::SetHideFlags(int flags)
{
    EditorExtension::SetHideFlags(flags);
    for (std::size_t i = 0; i < m_Components.size(); ++i)
    {
        if (Component* component = m_Components[i].component)
            component->SetHideFlags(flags);
    }
}

Component* GameObject::QueryComponentExactClassID(int classID) const
{
    for (const ComponentPair& pair : m_Components)
    {
        // The first matching entry decides: when its component is null, null is returned and later
        // entries are not tried.
        if (pair.classID == classID)
            return pair.component;
    }
    return nullptr;
}

Component* GameObject::QueryComponentDerivedFrom(int classID) const
{
    for (const ComponentPair& pair : m_Components)
    {
        // The entry's class goes first and the wanted base second; swapping them would ask whether
        // the base derives from the component.
        if (IsDerivedFromClassID(pair.classID, classID))
            return pair.component;
    }
    return nullptr;
}

Component* GameObject::QueryComponentForBinding(int classID, const Object* script) const
{
    constexpr int kScriptComponentClassID = 114;
    if (classID != kScriptComponentClassID)
        return QueryComponentDerivedFrom(classID);
    ISceneScriptingBridge* bridge = GetSceneScriptingBridge();
    if (script == nullptr || bridge == nullptr)
        return nullptr;
    ScriptingClassPtr scriptClass = bridge->GetScriptObjectClass(const_cast<Object&>(*script));
    if (scriptClass == nullptr)
        return nullptr;
    for (const ComponentPair& pair : m_Components)
    {
        // Script components share one class ID, so the managed class tells them apart. The
        // comparison is plain equality: a component whose managed class merely derives from the
        // script's does not match.
        if (pair.classID == kScriptComponentClassID && pair.component != nullptr &&
            bridge->GetScriptComponentClass(*pair.component) == scriptClass)
            return pair.component;
    }
    return nullptr;
}

Transform* GameObject::GetTransform() const
{
    for (const ComponentPair& pair : m_Components)
    {
        // The cast is unchecked and rests on the stored class ID. An entry whose component did not
        // resolve yields null.
        if (IsTransformClass(pair.classID))
            return static_cast<Transform*>(pair.component);
    }
    return nullptr;
}

int GameObject::FindComponentIndex(const Component* component) const
{
    for (std::size_t i = 0; i < m_Components.size(); ++i)
    {
        // Compares pointers only, so a null argument finds the first entry without a component, if
        // there is one.
        if (m_Components[i].component == component)
            return static_cast<int>(i);
    }
    return -1;
}

Component* GameObject::FindAncestorComponentExact(int classID) const
{
    // The walk starts from this GameObject's own Transform; without one nothing is searched, not
    // even its own components.
    for (const Transform* transform = GetTransform(); transform != nullptr;
         transform = transform->GetParent())
    {
        const GameObject* owner = transform->GetGameObjectPtr();
        // The loop step still moves on to the parent, so a Transform without a GameObject does not
        // end the search.
        if (owner == nullptr)
            continue;
        if (Component* found = owner->QueryComponentExactClassID(classID))
            return found;
    }
    return nullptr;
}

void GameObject::RemoveComponentAtIndex(int index)
{
    ORVIX_PRECONDITION(index >= 0 && static_cast<std::size_t>(index) < m_Components.size(), ,
                       "RemoveComponentAtIndex: index %d is out of range", index);
    // Read before the erase, which moves later entries down: after removing index 1 of three,
    // index 1 names the former third entry.
    Component* component = m_Components[static_cast<std::size_t>(index)].component;
    m_Components.erase(m_Components.begin() + index);
    if (component != nullptr)
    {
        // Entry and back pointer are both gone before the message goes out, so handlers see the
        // list without the component, and the component itself is not among the receivers.
        component->SetGameObjectInternal(nullptr);
        MessageData data = MessageData::FromObject(component, Component::kClassID);
        const InstanceID selfID = GetInstanceID();
        DeliverMessage(kMessageOnDidRemoveComponent, data);
        if (!IsObjectStillRegistered(selfID, this))
            return;
    }
    RefreshHandledMessages();
}

void GameObject::SetLayer(int layer)
{
    // The cast folds both bounds into one test: -1 becomes 4294967295 and is refused like 32. The
    // limit also keeps the shift in GetLayerMask within 32 bits.
    if (static_cast<unsigned>(layer) >= 32u)
    {
        ReportLogMessage(
            "A game object can only be in one layer. The layer needs to be in the range [0...31]",
            0, "", __LINE__, kLogModeError, 0);
        return;
    }
    m_Layer = static_cast<std::uint32_t>(layer);
    DeliverMessage(kMessageOnLayersChanged);
}

void GameObject::SetTag(std::uint16_t tag)
{
    m_Tag = tag;
    // Relinked before the message, so handlers find the GameObject in the list that fits the new
    // tag.
    UpdateActiveList();
    DeliverMessage(kMessageOnLayersChanged);
}

void GameObject::DeliverMessage(const EngineMessageInfo& message, MessageData& data)
{
    const MessageDispatchTable* table = GetMessageDispatchTable();
    if (table == nullptr)
        return;
    const int messageIndex = message.messageIndex;
    // A handler may destroy this GameObject: nothing of it is touched once
    // its ID no longer names it.
    const InstanceID selfID = GetInstanceID();
    for (std::size_t i = 0; i < m_Components.size(); ++i)
    {
        // A copy, because a handler may add or remove components and so move the array under a
        // reference.
        const ComponentPair pair = m_Components[i];
        if (pair.component == nullptr || !table->HasMessageCallback(pair.classID, messageIndex))
            continue;
        if (MessageHandlerFunction handler = table->GetHandler(pair.classID, messageIndex))
        {
            // The same data object goes to the handlers in turn, so what one writes into it the
            // next one can read.
            handler(pair.component, messageIndex, data);
            if (!IsObjectStillRegistered(selfID, this))
                return;
        }
    }
}

void GameObject::DeliverMessage(const EngineMessageInfo& message)
{
    MessageData data;
    DeliverMessage(message, data);
}

bool GameObject::WillHandleMessage(const EngineMessageInfo& message) const
{
    const MessageDispatchTable* table = GetMessageDispatchTable();
    if (table == nullptr)
        return false;
    for (const ComponentPair& pair : m_Components)
    {
        // Stricter than DeliverMessage: besides the class having a callback, WillClassHandle is
        // asked about this particular component.
        if (pair.component != nullptr &&
            table->HasMessageCallback(pair.classID, message.messageIndex) &&
            table->WillClassHandle(pair.component, pair.classID, message.messageIndex))
            return true;
    }
    return false;
}

void GameObject::RefreshHandledMessages()
{
    if (IsBeingDestroyed())
        return;
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < m_Components.size(); ++i)
    {
        // Bits 0x1 and 0x4 from two components give 0x5; once the second is removed the mask falls
        // to 0x1 and the change is announced.
        if (Component* component = m_Components[i].component)
            mask |= component->GetHandledMessages();
    }
    // A component attached with bits the mask already holds therefore gets no
    // OnHandledMessagesChanged call.
    if (mask == m_HandledMessagesMask)
        return;
    // Stored before the callbacks, so a component that asks for the mask inside one gets the new
    // value.
    m_HandledMessagesMask = mask;
    for (std::size_t i = 0; i < m_Components.size(); ++i)
    {
        if (Component* component = m_Components[i].component)
            component->OnHandledMessagesChanged(mask);
    }
}

template <class TransferFunction> void GameObject::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(4);
    if ((transfer.GetFlags() & kTransferIgnoreHierarchy) == 0)
    {
        // Stored as (class ID, reference) pairs; kept in memory with the
        // resolved component beside its instance ID.
        std::vector<StoredComponentPair> pairs;
        pairs.reserve(m_Components.size());
        for (const ComponentPair& pair : m_Components)
            pairs.push_back({pair.classID, PPtr<Component>(pair.componentID)});
        transfer.Transfer(pairs, "m_Component", kHierarchyReferenceMetaFlags);
        // Otherwise the list stays as it is, along with the component pointers already resolved.
        if (ChangesReferences(transfer))
        {
            const TransferFlags flags = transfer.GetFlags();
            m_Components.clear();
            m_Components.reserve(pairs.size());
            for (const StoredComponentPair& stored : pairs)
            {
                // The ID is kept even when resolving gives null; CheckConsistency uses it to try
                // again.
                const InstanceID componentID = stored.second.GetInstanceID();
                m_Components.push_back(
                    {stored.first, componentID,
                     ResolveTransferredReference<Component>(componentID, flags)});
            }
        }
    }
    transfer.Transfer(m_Layer, "m_Layer");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Tag, "m_Tag");
    bool isActive = m_IsActive != 0;
    transfer.Transfer(isActive, "m_IsActive");
    if constexpr (TransferFunction::IsReading())
    {
        // Sets only the own flag; neither the cache nor the components are touched here.
        m_IsActive = isActive ? 1 : 0;
        // Before version 4 a stored prefab GameObject could be inactive.
        if (transfer.IsOldVersion(3) && IsPersistent())
            m_IsActive = 1;
    }
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(GameObject, EditorExtension)

void GameObject::UpdateActiveList()
{
    // Unlinked first because the node has a single pair of links and the tag or active state may
    // have changed; an inactive GameObject then stays out of both lists.
    m_ActiveListNode.Unlink();
    if (!IsActive())
        return;
    ActiveListNode* head = m_Tag != 0 ? GetTaggedActiveListHead() : GetUntaggedActiveListHead();
    if (head != nullptr)
        LinkAtFront(*head, m_ActiveListNode);
}
} // namespace Orvix

void AttachComponentQuietly(Orvix::GameObject& gameObject, Orvix::Component& component)
{
    // No search for an existing entry is made: attaching the same component twice lists it twice.
    gameObject.GetComponentListInternal().push_back(
        {component.GetCachedClassID(), component.GetInstanceID(), &component});
    component.SetGameObjectInternal(&gameObject);
}

void AttachComponent(Orvix::GameObject& gameObject, Orvix::Component& component)
{
    // Listed and linked before OnAfterLoad, so the component can already reach its GameObject and
    // siblings from there.
    AttachComponentQuietly(gameObject, component);
    component.SetHideFlags(gameObject.GetHideFlags());
    // OnAfterLoad may run script code that destroys either object: look both
    // up again afterwards.
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    const InstanceID componentID = component.GetInstanceID();
    component.OnAfterLoad(gameObject.IsActive() ? kAfterLoadActivated : kAfterLoadDefault);
    if (!IsObjectStillRegistered(gameObjectID, &gameObject))
        return;
    // When only the component is gone the message is skipped, but the mask is still recomputed.
    if (IsObjectStillRegistered(componentID, &component))
    {
        MessageData data = MessageData::FromObject(&component, Orvix::Component::kClassID);
        gameObject.DeliverMessage(kMessageOnDidAddComponent, data);
    }
    gameObject.RefreshHandledMessages();
}
