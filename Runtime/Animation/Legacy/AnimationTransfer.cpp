// The stored form of the Animation component, version 3, after the Behaviour
// fields: the default clip, the clip list, the wrap mode, play
// automatically, animate physics (aligned to 4 after the two bytes) and the
// culling type. Culling types 2 and 3 of older data read as 1. Version 2
// stored a bool "m_AnimateOnlyIfVisible" (earlier "m_AnimateIfVisible")
// that becomes the culling type, and "m_PlayFixedFrameRate" for
// "m_AnimatePhysics"; the renames are registered with the class.
#include "Runtime/Animation/Legacy/Animation.h"

#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

#include <type_traits>

namespace
{
constexpr TransferMetaFlags kHideInInspector = 0x800;
} // namespace

template <class TransferFunction> void Animation::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Animation, "m_Animation", kHideInInspector);
    transfer.Transfer(m_Animations, "m_Animations", kHideInInspector);
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", kHideInInspector);
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
    {
        if (transfer.IsVersion(2))
        {
            bool animateOnlyIfVisible = false;
            transfer.Transfer(animateOnlyIfVisible, "m_AnimateOnlyIfVisible");
            m_CullingType = animateOnlyIfVisible ? kCullingBasedOnRenderers : kCullingAlwaysAnimate;
        }
    }
    transfer.Transfer(m_CullingType, "m_CullingType");
    if constexpr (TransferFunction::IsReading())
        SetCullingType(m_CullingType);
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(Animation, Behaviour)
