// A controller whose clip bindings drive one parameter by a curve (output
// value 0), everything else coming from the controller it wraps; for the
// tests of setters that a curve-driven parameter refuses.
#pragma once

#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"

#include <cstdint>
#include <vector>

// A controller whose clip bindings drive one parameter by output value 0;
// the rest comes from the wrapped controller.
class CurveController final : public RuntimeAnimatorController
{
public:
    CurveController(AnimatorController& inner, std::uint32_t drivenParameter)
        : RuntimeAnimatorController(kMemBaseObject, kCreateObjectDefault), m_Inner(inner)
    {
        const std::uint32_t count = inner.GetControllerConstant()->m_Values->m_Count;
        m_Map.assign(count, -1);
        const std::int32_t index =
            FindValueIndex(inner.GetControllerConstant()->m_Values.Get(), drivenParameter);
        if (index >= 0)
            m_Map[static_cast<std::size_t>(index)] = 0;
        m_Set.indices = m_Map.data();
        m_Set.indexCount = count;
        m_Bindings.animationSet = &m_Set;
    }
    ~CurveController() override { m_Bindings.animationSet = nullptr; }
    const ControllerConstant* GetControllerConstant() const override
    {
        return m_Inner.GetControllerConstant();
    }
    const ClipBindingConstant* GetClipBindings() const override { return &m_Bindings; }
    const AnimationClipReferences& GetClipReferences() const override
    {
        return m_Inner.GetClipReferences();
    }
    const char* GetPathName(std::uint32_t id) const override { return m_Inner.GetPathName(id); }
    const StateMachineBehaviours& GetBehaviourList() const override
    {
        return m_Inner.GetBehaviourList();
    }
    const StateMachineBehaviourVectorDescription& GetBehaviourDescription() const override
    {
        return m_Inner.GetBehaviourDescription();
    }
    AnimationClipReferences GetAnimationClips() const override
    {
        return m_Inner.GetAnimationClips();
    }

private:
    AnimatorController& m_Inner;
    std::vector<std::int32_t> m_Map;
    ClipBindingSet m_Set;
    ClipBindingConstant m_Bindings;
};
