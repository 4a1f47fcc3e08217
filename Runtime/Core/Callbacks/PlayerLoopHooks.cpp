/*
 * Holds the process-wide hook table, whose entries all start null.
 */
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"

namespace
{
constinit PlayerLoopHooks s_Hooks = {};
} // namespace

PlayerLoopHooks& GetPlayerLoopHooks()
{
    return s_Hooks;
}
