// Orvix::GameObject: a named, layered, tagged container of components, the
// node of the scene. Its component list holds the Transform first once
// consistent; its activation state follows its own flag and its parent's
// (GameObjectActivation.cpp); while active in the hierarchy it is linked into
// one of the two active lists (ActiveGameObjectLists.h). Engine messages sent
// to a GameObject reach every component whose class handles them. Main thread.
#pragma once

#include "Runtime/Core/Objects/ConstantString.h"
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>

struct EngineMessageInfo;
struct MessageData;
class Transform;
class AwakeQueue;

namespace Orvix
{
class Component;
class GameObject;

// A link of an active list: the owner points back at the GameObject; all null
// while in no list.
struct ActiveListNode
{
    ActiveListNode* next = nullptr;
    ActiveListNode* previous = nullptr;
    GameObject* owner = nullptr;

    bool IsInList() const { return next != nullptr; }
    void Unlink();
};

class GameObject : public EditorExtension
{
public:
    static constexpr int kClassID = 1;

    // One entry of the component list. componentID keeps the component's
    // instance ID so that a component that failed to load can still be named
    // and repaired; the entry is 16 bytes like a (class ID, pointer) pair.
    struct ComponentPair
    {
        int classID;
        InstanceID componentID;
        Component* component;
    };
    typedef dynamic_array<ComponentPair> ComponentList;

    // Not active, cache not computed, layer and tag 0, empty name.
    GameObject(MemoryLabel label, ObjectCreationMode mode);
    // Releases the name and the component array; the components stay.
    ~GameObject() override;

    // Leaves the active list and clears the listed components' GameObject, so
    // that nothing keeps a pointer to this object.
    void PrepareForDelete() override;
    // RefreshHandledMessages, then UpdateActiveList.
    void OnAfterLoad(int mode) override;
    // The component-list repair after loading (GameObjectConsistency.cpp).
    void CheckConsistency() override;
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    // Interns the text under the GameObject's own memory label.
    void SetName(const char* name) override;
    // Its own flags, then the same flags on every component.
    void SetHideFlags(int flags) override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Component list.
    int GetComponentCount() const { return static_cast<int>(m_Components.size()); }
    Component& GetComponentAtIndex(int index) const { return *m_Components[index].component; }
    Component* GetComponentPtrAtIndex(int index) const { return m_Components[index].component; }
    int GetComponentClassIDAtIndex(int index) const { return m_Components[index].classID; }
    // The list itself, for the loader and the repair code.
    ComponentList& GetComponentListInternal() { return m_Components; }
    const ComponentList& GetComponentList() const { return m_Components; }

    // Queries in list order; none allocates.
    Component* QueryComponentExactClassID(int classID) const;
    Component* QueryComponentDerivedFrom(int classID) const;
    // The component an animation curve of that class animates. A script
    // component (class 114) is the one whose managed class is the script's
    // (through the scene's scripting bridge); without a script, none.
    Component* QueryComponentForBinding(int classID, const Object* script) const;
    template <class T> T* QueryComponent() const
    {
        return static_cast<T*>(QueryComponentDerivedFrom(T::kClassID));
    }
    // The first component of class Transform or RectTransform, or null.
    Transform* GetTransform() const;
    // -1 when the component is not listed.
    int FindComponentIndex(const Component* component) const;
    // The first exact match on this GameObject or on any GameObject up the
    // chain of parent Transforms.
    Component* FindAncestorComponentExact(int classID) const;
    // Removes the entry (the rest moves down), clears the component's
    // GameObject, delivers "OnDidRemoveComponent", RefreshHandledMessages.
    void RemoveComponentAtIndex(int index);

    // Layer 0..31; a layer of 32 or more is reported and ignored.
    std::uint32_t GetLayer() const { return m_Layer; }
    std::uint32_t GetLayerMask() const { return 1u << m_Layer; }
    void SetLayer(int layer);
    int GetTag() const { return m_Tag; }
    // Stores the tag, moves the GameObject between the active lists and
    // delivers "OnLayersChanged".
    void SetTag(std::uint16_t tag);

    // Activation (GameObjectActivation.cpp).
    // Active in the hierarchy: own flag set, not persistent, parent active.
    bool IsActive() const;
    // The own flag m_IsActive.
    bool IsSelfActive() const { return m_IsActive != 0; }
    void SetActive(bool active);
    void Activate();
    void Deactivate(int mode);
    void ActivateWithAwakeQueue(int mode);
    // Walks the Transform subtree: newly active components are queued for
    // OnAfterLoad, newly inactive ones are deactivated at once.
    void ActivateHierarchy(int mode, AwakeQueue& queue);
    // Re-walks when the cached state is known (the parent changed).
    void RefreshActivation();
    bool IsActivating() const { return m_IsActivating != 0; }
    // Sets the own flag without any walk (the loader and cloning use it).
    void SetSelfActiveInternal(bool active) { m_IsActive = active ? 1 : 0; }
    // A clone's start: the source's layer, tag, own active flag and (shared)
    // name, the active state not computed. No messages.
    void CopyStateForClone(const GameObject& source);

    // Set once destruction of the GameObject has begun; never cleared.
    bool IsBeingDestroyed() const { return m_IsBeingDestroyed != 0; }
    void SetBeingDestroyed() { m_IsBeingDestroyed = 1; }

    // Messages.
    // To each handling component in list order; the count is re-read after
    // each call, so components added by a handler are reached.
    void DeliverMessage(const EngineMessageInfo& message, MessageData& data);
    void DeliverMessage(const EngineMessageInfo& message);
    bool WillHandleMessage(const EngineMessageInfo& message) const;
    // OR of every component's GetHandledMessages; a change is announced to
    // every component. Nothing while being destroyed.
    void RefreshHandledMessages();
    std::uint32_t GetHandledMessagesMask() const { return m_HandledMessagesMask; }

    // Unlinks from whichever active list holds it, then, when active in the
    // hierarchy, links it at the front of the tagged or untagged list.
    void UpdateActiveList();
    ActiveListNode& GetActiveListNode() { return m_ActiveListNode; }

private:
    // 255: not computed.
    static constexpr std::uint8_t kActiveNotComputed = 255;

    ComponentList m_Components;
    std::uint32_t m_Layer = 0;
    std::uint16_t m_Tag = 0;
    std::uint8_t m_IsActive = 0;
    mutable std::uint8_t m_ActiveCache = kActiveNotComputed;
    std::uint8_t m_IsBeingDestroyed = 0;
    std::uint8_t m_IsActivating = 0;
    std::uint32_t m_HandledMessagesMask = 0;
    ConstantString m_Name;
    ActiveListNode m_ActiveListNode;
};

} // namespace Orvix

// Appends (class ID, component), gives the component the GameObject's hide
// flags and the GameObject, runs its OnAfterLoad (8 when the GameObject is
// active in the hierarchy, else 0), delivers "OnDidAddComponent" and
// RefreshHandledMessages.
void AttachComponent(Orvix::GameObject& gameObject, Orvix::Component& component);
// Appends the entry and sets the component's GameObject, nothing else.
void AttachComponentQuietly(Orvix::GameObject& gameObject, Orvix::Component& component);
