// The outside ad SDK as the game calls it, over the engine's ads script API:
// start with the settings' game id and test mode, ask whether a placement
// can show, and show with a result callback that hears exactly one result
// per show on the main thread: 0 not shown, 1 skipped (or hidden without a
// completion), 2 finished; a show while one waits takes its place. This
// platform has no ad network: nothing is ever ready and a show ends with 0
// at once.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace Kelvandor
{
struct AdResultCallback : ScriptDelegate<void(std::int32_t)>
{
};

struct AdShowOptions : System::Object
{
    AdResultCallback* resultCallback;

    void Ctor() {}
};

struct AdvertisingSdk : System::Object
{
    static constexpr std::int32_t kResultFailed = 0;
    static constexpr std::int32_t kResultSkipped = 1;
    static constexpr std::int32_t kResultFinished = 2;

    // The show waiting for its result; null when none.
    static inline AdShowOptions* pendingShow;
    static inline bool listening;

    static void Initialize();
    static bool IsReady(System::String* placement);
    static void Show(System::String* placement, AdShowOptions* options);
    // The engine's ad events while a show waits.
    static void OnVideoCompleted(System::String* rewardItemKey, bool skipped);
    static void OnHide();
};
} // namespace Kelvandor
