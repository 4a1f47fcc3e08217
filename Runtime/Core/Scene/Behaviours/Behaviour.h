// Behaviour: a component that can be switched on and off and that takes part
// in the per-frame update passes. A behaviour is registered with its update
// managers exactly while its GameObject is active and it is enabled; each
// concrete behaviour embeds one BehaviourListNode per manager it uses and
// links them in AddToManager. Main thread.
#pragma once

#include "Runtime/Core/Scene/GameObject/Component.h"

#include <cstdint>

class Behaviour;

// A behaviour's link in one update manager list: in at most one list at a
// time, in none while its pointers are null. Unlinks itself when destroyed.
class BehaviourListNode
{
public:
    explicit BehaviourListNode(Behaviour* owner) : m_Owner(owner) {}
    ~BehaviourListNode() { RemoveFromList(); }
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

    bool IsInList() const { return m_Next != nullptr; }
    void RemoveFromList();
    Behaviour* GetOwner() const { return m_Owner; }

private:
    friend class BehaviourList;

    BehaviourListNode* m_Previous = nullptr;
    BehaviourListNode* m_Next = nullptr;
    Behaviour* m_Owner;
};

class Behaviour : public Orvix::Component
{
public:
    static constexpr int kClassID = 8;

    Behaviour(MemoryLabel label, ObjectCreationMode mode) : Orvix::Component(label, mode) {}

    // Leaves the update managers before the object is gone.
    void PrepareForDelete() override;
    // The component's after-load step, then UpdateEnabledState.
    void OnAfterLoad(int mode) override;
    // Leaves the managers when registered.
    void Deactivate(int mode) override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Virtual operations after Component's, in this order.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    // Stores a changed flag and updates the registration.
    virtual void SetEnabled(bool enabled);
    // Link and unlink the concrete behaviour's nodes with its managers.
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    bool GetEnabled() const { return m_Enabled != 0; }
    bool IsAddedToManager() const { return m_IsAddedToManager != 0; }
    // Registers when active and enabled, unregisters otherwise; each once.
    void UpdateEnabledState(bool active);

protected:
    // Serialized.
    std::uint8_t m_Enabled = 1;
    // Run-time only.
    std::uint8_t m_IsAddedToManager = 0;
};
