#include "Runtime/Animation/Legacy/AnimationBindingCache.h"

#include "Runtime/Base/Diagnostics/Check.h"

#include <cstddef>

void AnimationBindingCache::RegisterBinding(int classID, int bindingKind, IAnimationBinding* binding)
{
    ORVIX_CHECK_VOID(bindingKind >= 0 && bindingKind < kCustomBindingCount,
                "Custom animation binding kind %d of class %d is out of range", bindingKind, classID);
    m_CustomBindings[static_cast<std::size_t>(bindingKind)] = binding;
}

IAnimationBinding* AnimationBindingCache::GetCustomBinding(int bindingKind) const
{
    if (bindingKind < 0 || bindingKind >= kCustomBindingCount)
        return nullptr;
    return m_CustomBindings[static_cast<std::size_t>(bindingKind)];
}

AnimationBindingCache& GetAnimationBindingCache()
{
    static AnimationBindingCache s_Cache;
    return s_Cache;
}
