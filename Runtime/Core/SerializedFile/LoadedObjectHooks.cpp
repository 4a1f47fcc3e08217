/*
 * Keeps the one set of hooks, whose pointers are null until installed.
 */
#include "Runtime/Core/SerializedFile/LoadedObjectHooks.h"

namespace
{
LoadedObjectHooks s_Hooks;
} // namespace

void SetLoadedObjectHooks(const LoadedObjectHooks& hooks)
{
    s_Hooks = hooks;
}

const LoadedObjectHooks& GetLoadedObjectHooks()
{
    return s_Hooks;
}
