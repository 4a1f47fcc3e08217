/*
 * Holds the storage of the callback lists and hands out references to it, so whoever registers and
 * whoever runs a list work on the same instance.
 */
#include "Runtime/Core/Callbacks/EngineCallbacks.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <type_traits>

namespace
{
// Every list has the same size whatever its signature; 36 of them.
static_assert(sizeof(EngineCallbackLists) ==
              36 * sizeof(GlobalCallbackList<EngineCallbackFunction>));
static_assert(std::is_trivial_v<EngineCallbackLists>);

// Constant initialisation comes before any dynamic one, so a static constructor elsewhere can
// already register and no later initialiser resets the count.
constinit EngineCallbackLists s_EngineCallbacks{};
constinit GlobalCallbackList<EngineCallbackFunction> s_AfterSceneDestruction{};
constinit GlobalCallbackList<PostCullCallbackFunction> s_PostCull{};
constinit GlobalCallbackList<BeforeStandaloneRenderCallbackFunction> s_BeforeStandaloneRender{};
} // namespace

// Defined here so the list template needs no logging header; Register calls it when 32 entries are
// already held.
void ReportCallbackListFull()
{
    ReportLogMessage("Callback registration failed. Increase kMaxCallback.", 0, "", __LINE__,
                     kLogModeRegistryFull, 0);
}

EngineCallbackLists& GetEngineCallbackLists()
{
    return s_EngineCallbacks;
}

GlobalCallbackList<EngineCallbackFunction>& GetAfterSceneDestructionCallbacks()
{
    return s_AfterSceneDestruction;
}

GlobalCallbackList<PostCullCallbackFunction>& GetPostCullCallbacks()
{
    return s_PostCull;
}

GlobalCallbackList<BeforeStandaloneRenderCallbackFunction>& GetBeforeStandaloneRenderCallbacks()
{
    return s_BeforeStandaloneRender;
}
