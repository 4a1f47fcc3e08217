// RuntimeAnimatorController (class 93, abstract): what the Animator and the
// controller playable ask of a controller asset: its compiled constant, its
// clips and their bindings, the names behind its path IDs and its state
// machine behaviours. It keeps two user lists: the objects that use it
// (told "OnDidModifyAnimatorController" when it changes or goes) and the
// clips it depends on (which tell it of their own changes). Main thread.
#pragma once

#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/ObjectUserList.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>
#include <utility>

struct ControllerConstant;
// The clip list and parameter-to-curve map the evaluation uses, built by the
// binding set (null until that is built).
struct ClipBindingConstant;

// A reference to a state machine behaviour (a script component, class 114),
// kept as its instance ID.
struct BehaviourReference
{
    InstanceID m_InstanceID = kInstanceIDNone;

    static const char* GetTypeString() { return "PPtr<MonoBehaviour>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(m_InstanceID);
    }
};

// Which behaviours a state owns: the state (ID, layer) and its range in the
// behaviour index list.
struct StateKey
{
    std::uint32_t m_StateID = 0;
    std::int32_t m_LayerIndex = -1;

    static const char* GetTypeString() { return "StateKey"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }
};
struct StateRange
{
    std::uint32_t m_StartIndex = 0;
    std::uint32_t m_Count = 0;

    static const char* GetTypeString() { return "StateRange"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
};
struct StateBehaviourRange
{
    StateKey first;
    StateRange second;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

struct StateMachineBehaviourVectorDescription
{
    // In stored order: ascending state ID (unsigned), then layer (signed).
    dynamic_array<StateBehaviourRange> m_StateMachineBehaviourRanges{kMemDynamicArray};
    dynamic_array<std::uint32_t> m_StateMachineBehaviourIndices{kMemDynamicArray};

    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    // Instantiated with the controller's transfer.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The range of the state in the layer, found by halving; null for none.
    const StateRange* FindRange(std::uint32_t stateID, std::int32_t layerIndex) const;
    void Clear();
};

typedef dynamic_array<PPtr<AnimationClip>> AnimationClipReferences;
typedef dynamic_array<BehaviourReference> StateMachineBehaviours;
// (original clip, replacement) pairs.
typedef dynamic_array<std::pair<PPtr<AnimationClip>, PPtr<AnimationClip>>> AnimationClipOverrides;

class RuntimeAnimatorController : public NamedObject
{
public:
    static constexpr int kClassID = 93;

    RuntimeAnimatorController(MemoryLabel label, ObjectCreationMode mode);

    int GetClassID() const override { return kClassID; }
    // Users hear "OnDidModifyAnimatorController", then both lists are cleared.
    void PrepareForDelete() override;

    virtual const ControllerConstant* GetControllerConstant() const = 0;
    virtual const ClipBindingConstant* GetClipBindings() const = 0;
    virtual const AnimationClipReferences& GetClipReferences() const = 0;
    // The name the ID was hashed from; "" when the controller has none.
    virtual const char* GetPathName(std::uint32_t id) const = 0;
    virtual const StateMachineBehaviours& GetBehaviourList() const = 0;
    virtual const StateMachineBehaviourVectorDescription& GetBehaviourDescription() const = 0;
    // A plain controller replaces no clips.
    virtual void GetClipOverrides(AnimationClipOverrides& overrides) const { overrides.clear(); }
    // Links the dependency list with every clip that resolves.
    virtual void RebuildDependencies();
    virtual AnimationClipReferences GetAnimationClips() const = 0;

    ObjectUserList& GetUserList() { return m_Users; }
    ObjectUserList& GetDependencyList() { return m_Dependencies; }
    // "OnDidModifyAnimatorController" to every user.
    void NotifyUsers();

protected:
    ObjectUserList m_Users;
    ObjectUserList m_Dependencies;
};
