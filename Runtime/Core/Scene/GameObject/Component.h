// Orvix::Component: the base of everything a GameObject holds (transform,
// renderers, colliders, behaviours, scripts). A component belongs to at most
// one GameObject; neither owns the other: components are destroyed
// explicitly. Main thread.
#pragma once

#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"

#include <cstdint>

struct EngineMessageInfo;
struct MessageData;
class Transform;

namespace Orvix
{
class GameObject;

class Component : public EditorExtension
{
public:
    static constexpr int kClassID = 2;

    Component(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    // Leaves the GameObject's list quietly when it is still listed there, so
    // that no GameObject keeps a pointer to a destroyed component.
    void PrepareForDelete() override;
    // Re-attaches the component when its GameObject does not list it.
    void CheckConsistency() override;
    // The GameObject's name; the class name while unattached.
    const char* GetName() const override;
    // Renames the GameObject; nothing while unattached.
    void SetName(const char* name) override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Virtual operations after Object's, in this order.
    // The message bits this component wants announced (0 in the base).
    virtual std::uint32_t GetHandledMessages() { return 0; }
    // The GameObject's OR of every component's handled bits changed.
    virtual void OnHandledMessagesChanged(std::uint32_t mask) {}
    // Destruction of the component (or of its GameObject) has begun.
    virtual void OnComponentDestroying() {}
    // The GameObject left the active hierarchy (mode 0), the component is
    // being destroyed (1) or its hierarchy is (2).
    virtual void Deactivate(int mode) {}

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    // The GameObject's Transform, or null (also while unattached).
    Transform* GetTransformPtr() const;
    // Forwards to the GameObject; nothing while unattached.
    void DeliverMessage(const EngineMessageInfo& message, MessageData& data);
    void DeliverMessage(const EngineMessageInfo& message);

    // Only the component-list code (attaching, detaching, activation) sets it.
    void SetGameObjectInternal(GameObject* gameObject);

private:
    GameObject* m_GameObject = nullptr;
    // The GameObject's instance ID when the link was set: a component read
    // but not yet checked may point at a GameObject that does not list it,
    // and that GameObject may be destroyed first. PrepareForDelete touches
    // the GameObject only while this ID still names it.
    InstanceID m_GameObjectID = kInstanceIDNone;
};

} // namespace Orvix

// Calls the component's own handler for the message, when its class has one.
void DeliverMessageToSelf(Orvix::Component& component, const EngineMessageInfo& message,
                          MessageData& data);
