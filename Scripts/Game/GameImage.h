// The game's script image and namespace, and the registration of the game's
// generic instances (the templates' static member `s_ScriptRegistration`
// calls it for every closed instance the code names).
#pragma once

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace Kelvandor
{
inline constexpr const char* kGameImage = "Kelvandor.dll";
inline constexpr const char* kGameNamespace = "Kelvandor";

template <class C>
const void* RegisterGameGenericClass(const char* name, void (*build)(ScriptClassBuilder<C>&))
{
    static const ScriptClassRegistration<C> s_Registration(kGameImage, kGameNamespace, name, build);
    return &s_Registration;
}
} // namespace Kelvandor
