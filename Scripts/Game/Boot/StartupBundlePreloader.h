// A start-up behaviour a scene may carry instead of the boot: once it starts
// it brings up the bundle layer, loads every asset of a first bundle from the
// content server, fades the splash out (when a loading screen is alive),
// starts the game flow, then loads every asset of a second bundle, logging
// the engine time after the game's start and after the second load. The
// shipped scenes do not place it. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Boot/BundleLoaderBase.h"

namespace Kelvandor
{
struct StartupBundlePreloader;

// The two bundles it loads, in this order, from the shipped bundles' folder.
inline constexpr const char* FirstPreloadBundle = "preload-first";
inline constexpr const char* SecondPreloadBundle = "preload-second";
// Each followed by the engine time in seconds: after the game flow started,
// and after the second load.
inline constexpr const char* PreloadLogA = "Start-up preload: game started at ";
inline constexpr const char* PreloadLogB = "Start-up preload: second bundle loaded at ";
inline constexpr const char* PreloadNoGameFlowMessage =
    "Start-up preload: no game flow in the scene to start";

// The start routine; each step waits for the one before.
struct StartupPreloadRoutine : ScriptIterator
{
    StartupBundlePreloader* owner;

    bool MoveNext_Impl();
};

struct StartupBundlePreloader : BundleLoaderBase
{
    System::Collections::IEnumerator* Start();
};
} // namespace Kelvandor
