/*
 * Runs a scene's start-up as one coroutine that chains child coroutines. Start only builds the
 * routine and returns it; the steps run as MoveNext_Impl is advanced, resuming after each yielded
 * child has finished. Splash, game start and the first log line run without a pause between the
 * two loads, so the second bundle is requested after the game flow was told to start.
 */
#include "Scripts/Game/Boot/StartupBundlePreloader.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Screens/LoadingScreen.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using OrvixEngine::Debug;
using System::String;

System::Collections::IEnumerator* StartupBundlePreloader::Start()
{
    auto* routine = ScriptNew<StartupPreloadRoutine>();
    // Set before the routine is handed out, because its first step already starts a coroutine on
    // owner.
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

bool StartupPreloadRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(owner->StartCoroutine(owner->Initialize()));
    ORVIX_YIELD(
        owner->StartCoroutine(owner->LoadAllAssets(ScriptStringNew(FirstPreloadBundle), false)));
    {
        // The splash fades while the game flow's first state comes up; the
        // routine does not wait for it.
        LoadingScreen* splash = LoadingScreen::instance;
        // Both instances are read after the first load, and neither local is needed beyond the
        // next yield.
        if (OrvixEngine::Object::op_Implicit(splash))
            splash->FadeOut();
        GameFlow* flow = GameFlow::instance;
        // A scene without a game flow is said once and still gets its second
        // bundle.
        if (OrvixEngine::Object::op_Implicit(flow))
            flow->StartGame(false);
        else
            Debug::LogError(ScriptStringNew(PreloadNoGameFlowMessage));
    }
    // Logged on either branch, so also when no game flow was found.
    Debug::Log(String::Concat(PreloadLogA, OrvixEngine::Time::get_time()));
    ORVIX_YIELD(
        owner->StartCoroutine(owner->LoadAllAssets(ScriptStringNew(SecondPreloadBundle), false)));
    Debug::Log(String::Concat(PreloadLogB, OrvixEngine::Time::get_time()));
    ORVIX_ITERATOR_END
}

namespace
{
// The slash gives the script-side name of a type nested in the preloader, although the C++ struct
// stands at namespace level.
ORVIX_SCRIPT_CLASS_NAMED(StartupPreloadRoutine, kGameImage, kGameNamespace,
                         "StartupBundlePreloader/StartRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&StartupPreloadRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(StartupBundlePreloader, kGameImage, kGameNamespace)
{
    builder.Parent<BundleLoaderBase>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(Start);
}
} // namespace
} // namespace Kelvandor
