// AnimatorController (class 91): the controller asset of this engine. It owns
// the compiled controller constant in its own chained allocator (4096-byte
// blocks), the clips the constant's blend trees play, the names behind the
// constant's path IDs ("m_TOS") and its state machine behaviours with the
// description of which state owns which.
//
// Life cycle: the first read creates the constant (AnimatorControllerTransfer
// .cpp); a constant whose stored indices do not fit what they index is
// refused with one error and the controller keeps none. After load links the
// controller to its clips. Deletion tells the users first, while the
// constant still exists, then releases it. Main thread; reading runs
// wherever the serialization system reads objects.
#pragma once

#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animation/Kinevra/ChainedAllocator.h"

#include <cstdint>
#include <map>
#include <string>

class AnimatorController final : public RuntimeAnimatorController
{
public:
    static constexpr int kClassID = 91;
    static constexpr int kVersion = 5;

    AnimatorController(MemoryLabel label, ObjectCreationMode mode);
    ~AnimatorController() override;

    int GetClassID() const override { return kClassID; }
    // Users hear "OnDidModifyAnimatorController" while the constant still
    // exists; then the constant data is released and both lists cleared.
    void PrepareForDelete() override;
    // Nothing when the clip bindings exist or there is no constant; else the
    // dependencies are rebuilt and the clips resolved.
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override {}

    // Version 5; see AnimatorControllerTransfer.cpp for the stored form.
    ORVIX_DECLARE_OBJECT_TRANSFER

    const ControllerConstant* GetControllerConstant() const override { return m_Controller; }
    const ClipBindingConstant* GetClipBindings() const override { return m_ClipBindings; }
    // The bindings point into the clips' muscle constants: a clip that goes
    // takes them along (their blocks stay until the constant is released);
    // the next after load builds them again.
    void DropClipBindings() { m_ClipBindings = nullptr; }
    const AnimationClipReferences& GetClipReferences() const override { return m_AnimationClips; }
    const char* GetPathName(std::uint32_t id) const override;
    const StateMachineBehaviours& GetBehaviourList() const override
    {
        return m_StateMachineBehaviours;
    }
    // For building controllers in code.
    StateMachineBehaviours& GetBehaviourList() { return m_StateMachineBehaviours; }
    StateMachineBehaviourVectorDescription& GetBehaviourDescription()
    {
        return m_StateMachineBehaviourVectorDescription;
    }
    const StateMachineBehaviourVectorDescription& GetBehaviourDescription() const override
    {
        return m_StateMachineBehaviourVectorDescription;
    }
    AnimationClipReferences GetAnimationClips() const override;

    std::uint32_t GetControllerSize() const { return m_ControllerSize; }
    const std::map<std::uint32_t, std::string>& GetStringTable() const { return m_TOS; }
    const kinevra::memory::ChainedAllocator& GetAllocator() const { return m_Allocator; }

    // For builders: the constant is made in this controller's allocator
    // (AllocateConstant reserves size bytes first and gives a default one).
    kinevra::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    ControllerConstant* AllocateConstant(std::uint32_t size);
    // A constant the builder made in GetAllocator(), and the size a reader
    // should reserve for it.
    void SetControllerConstant(ControllerConstant* constant, std::uint32_t size)
    {
        m_Controller = constant;
        m_ControllerSize = size;
    }
    void SetStringTable(std::map<std::uint32_t, std::string> table) { m_TOS = std::move(table); }
    AnimationClipReferences& GetClipReferences() { return m_AnimationClips; }

private:
    // Nulls the bindings and the constant, empties the table, frees every
    // block, the clip and behaviour lists and the description.
    void ReleaseConstantData();
    // After a read: drops the constant when the read failed (the reader
    // reported that) or when its indices do not fit what they index (one
    // error naming the asset).
    void FinishReading(bool readFailed);
    void DropConstant();

    AnimationClipReferences m_AnimationClips{kMemDynamicArray};
    kinevra::memory::ChainedAllocator m_Allocator{
        kinevra::memory::ChainedAllocator::kDefaultBlockSize};
    ControllerConstant* m_Controller = nullptr;
    std::uint32_t m_ControllerSize = 0;
    ClipBindingConstant* m_ClipBindings = nullptr;
    std::map<std::uint32_t, std::string> m_TOS;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    StateMachineBehaviours m_StateMachineBehaviours{kMemDynamicArray};
};
