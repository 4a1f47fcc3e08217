// The process-wide animation binding cache: the custom bindings other
// subsystems register per custom binding kind (renderers 21-22, sprite
// renderers 23, script components 24). Main thread.
#pragma once

#include <array>

class IAnimationBinding;

class AnimationBindingCache
{
public:
    static constexpr int kCustomBindingCount = 25;

    // Stores the binding under its kind; a kind outside 0-24 is reported and
    // ignored. The binding stays the caller's.
    void RegisterBinding(int classID, int bindingKind, IAnimationBinding* binding);
    // Null when no binding has that kind.
    IAnimationBinding* GetCustomBinding(int bindingKind) const;

private:
    std::array<IAnimationBinding*, kCustomBindingCount> m_CustomBindings = {};
};

AnimationBindingCache& GetAnimationBindingCache();
