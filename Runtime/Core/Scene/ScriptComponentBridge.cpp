/*
 * Keeps one unowned bridge pointer for the process; setting it replaces the previous one without
 * deleting it.
 */
#include "Runtime/Core/Scene/ScriptComponentBridge.h"

namespace
{
IScriptComponentBridge* s_ScriptComponentBridge = nullptr;
} // namespace

void SetScriptComponentBridge(IScriptComponentBridge* bridge)
{
    s_ScriptComponentBridge = bridge;
}

IScriptComponentBridge* GetScriptComponentBridge()
{
    return s_ScriptComponentBridge;
}
