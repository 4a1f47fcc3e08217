// The process-wide engine of the script component tests (see
// BehaviourTestSupport.h).
#include "BehaviourTestSupport.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/Behaviours/BehaviourManager.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingRuntimeStartup.h"
#include "Runtime/Services/Time/DelayedCallManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
std::vector<std::string> s_ScriptLog;
std::string s_Phase = "setup";
int s_FrameIndex = 0;
// IDs and not pointers, because a test may destroy an object itself. The reset then finds nothing
// under that ID and goes on.
std::vector<InstanceID> s_GameObjects;

constexpr const char* kTestImage = "BehaviourTests.dll";

// Stores the new manager in its global slot before handing it back. If creation gives null, the
// slot and the result are both null and the caller reports it.
template <class T> T* CreateManagerObject(int slot)
{
    auto* manager = static_cast<T*>(
        Object::CreateByClassID(T::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    SetGlobalManager(slot, manager);
    return manager;
}

class BehaviourEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { StartBehaviourTestEngine(); }
    void TearDown() override { StopBehaviourTestEngine(); }
};

// The live objects in one pass's order: sorted IDs, looked up again when
// their turn comes (destroying one may destroy others).
template <class Takes> void DestroyLiveObjects(Takes takes)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ListInstanceIDsOfClass(0, ids, true);
    for (InstanceID id : ids)
    {
        Object* object = FindObjectInInstanceIDMap(id);
        if (object != nullptr && takes(*object))
        {
            if (auto* gameObject = dynamic_cast<Orvix::GameObject*>(object))
                DestroyGameObjectHierarchy(*gameObject);
            else
                DestroyObjectNow(object);
        }
    }
}

::testing::Environment* const g_BehaviourEnvironment =
    ::testing::AddGlobalTestEnvironment(new BehaviourEnvironment);
} // namespace

// The engine the environment starts before the tests; fuzz targets start it
// themselves.
void StartBehaviourTestEngine()
{
    // The test clock goes in before the engine base starts, so start-up already runs on test time.
    SetClockSource(&GetTestClock());
    StartEngineBaseForTests();
    SetScriptBindingRegistration(&RegisterScriptBindings);
    const char* const arguments[] = {""};
    RequireForAllTests(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments),
                       "starting the scripting runtime");
    RegisterEngineClasses();
    InitializeAllClasses();
    BuildGlobalManagerTable();
    // Created before the post-initialisation and built after it, so whatever that pass adds is in
    // place when the table is built.
    CreateMessageDispatchTable();
    PostInitializeAllClasses();
    BuildMessageDispatchTable();
    // Not made through CreateManagerObject, because its assembly names are filled in before it
    // takes its global slot and OnAfterLoad runs.
    auto* manager = static_cast<MonoManager*>(Object::CreateByClassID(
        MonoManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    RequireForAllTests(manager != nullptr, "creating the scripting manager");
    // The players' script assemblies: only classes of a listed image are
    // stored as nested records, so the UI's and the game's records need theirs.
    for (const char* name :
         {"OrvixEngine.dll", "OrvixEngine.UI.dll", "Kelvandor.dll", "Sample.dll", kTestImage})
        manager->GetAssemblyNames().push_back(name);
    SetGlobalManager(kManagerMonoManager, manager);
    {
        // The scripting API is not complete: its missing classes are reported.
        ReportCapture quiet;
        manager->OnAfterLoad(kAfterLoadDefault);
    }
    TimeManager* time = CreateManagerObject<TimeManager>(kManagerTimeManager);
    RequireForAllTests(time != nullptr, "creating the time manager");
    time->Reset();
    time->ResetTime(true);
    RequireForAllTests(CreateManagerObject<DelayedCallManager>(kManagerDelayedCallManager) !=
                           nullptr,
                       "creating the delayed-call manager");
}

// The engine's clean-up in the player's order: the objects left (GameObjects
// with their components, then assets and script objects' native objects,
// then the managers, last slot first), the classes (fonts, the script
// component hooks), the script runtime with the finalisers of what script
// code still holds, then the services started with the base.
void StopBehaviourTestEngine()
{
    // Also drops the pending delayed calls, so they cannot run against objects destroyed below.
    ResetBehaviourTestWorld();
    DestroyLiveObjects([](const Object& object)
                       { return dynamic_cast<const Orvix::GameObject*>(&object) != nullptr; });
    DestroyLiveObjects([](const Object& object)
                       { return !object.IsDerivedFrom(GameManager::kClassID); });
    // Slot 0 is not visited. Each slot is cleared once its manager is destroyed, so later look-ups
    // do not return a dead pointer.
    for (int slot = kGlobalManagerCount - 1; slot >= 1; --slot)
    {
        if (GameManager* manager = GetGlobalManagerFromTable(slot))
        {
            DestroyObjectNow(manager);
            SetGlobalManager(slot, nullptr);
        }
    }
    // Has no filter, so it takes what the earlier passes left, such as a manager that sits in none
    // of the visited slots.
    DestroyLiveObjects([](const Object&) { return true; });
    DestroyMessageDispatchTable();
    CleanupAllClasses();
    ClearGlobalManagerPointers();
    CleanupScriptingRuntime();
    RunShutdownCallbacks();
}

namespace
{
void RunDelayedPass(int mode)
{
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->Update(mode);
}

// Gives labels such as "f3:update" for the third frame since the last reset.
void SetFramePhase(const char* phase)
{
    s_Phase = "f" + std::to_string(s_FrameIndex) + ":" + phase;
}
} // namespace

void SteppedTestClock::Advance(double seconds)
{
    // Time is kept in whole nanoseconds, so many small steps do not build up floating-point error.
    // A step of 0.02 s adds 20,000,000; rounding keeps a product that falls just short from losing
    // a nanosecond.
    m_Nanoseconds += static_cast<std::uint64_t>(std::llround(seconds * 1e9));
}

// A function-local static is made on first use, so the clock is ready whenever it is first asked
// for. Each caller shares the same one.
SteppedTestClock& GetTestClock()
{
    static SteppedTestClock s_Clock;
    return s_Clock;
}

std::vector<std::string>& ScriptLog()
{
    return s_ScriptLog;
}

const std::string& CurrentPhase()
{
    return s_Phase;
}

void SetCurrentPhase(const std::string& phase)
{
    s_Phase = phase;
}

// The phase is joined on at the moment of the call, so "Update" in the first frame becomes
// "Update@f1:update" and later phase changes do not touch it.
void AppendScriptLog(const std::string& what)
{
    s_ScriptLog.push_back(what + "@" + s_Phase);
}

int TestFrameIndex()
{
    return s_FrameIndex;
}

// Plays one frame in a set order: time and frame-start calls, fixed steps, Update, delayed calls,
// LateUpdate, delayed calls again, end of frame. The phase is set ahead of each part, so log lines
// show where they came from.
void RunTestFrame(double seconds, const std::function<void()>& duringUpdate)
{
    ++s_FrameIndex;
    // The clock moves before the time manager updates, so that update sees the new time.
    GetTestClock().Advance(seconds);
    TimeManager* time = GetTimeManager();
    SetFramePhase("start");
    time->Update();
    RunDelayedPass(kRunFrameStart);
    SetFramePhase("fixed");
    // May run no times or several. The steps of one frame share the label "fixed", so the log
    // tells them apart only by order.
    while (time->StepFixedTime())
    {
        GetFixedBehaviourManager()->Update();
        RunDelayedPass(kRunFixedStep);
    }
    SetFramePhase("update");
    GetBehaviourManager()->Update();
    // Optional; it runs after the behaviours' Update but under the same phase label.
    if (duringUpdate)
        duringUpdate();
    SetFramePhase("afterupdate");
    RunDelayedPass(kRunAfterUpdate);
    SetFramePhase("late");
    GetLateBehaviourManager()->Update();
    SetFramePhase("afterlate");
    // The same mode as before LateUpdate; the labels "afterupdate" and "afterlate" tell the two
    // runs apart in the log.
    RunDelayedPass(kRunAfterUpdate);
    SetFramePhase("end");
    RunDelayedPass(kRunEndOfFrame);
    s_Phase = "between";
}

ScriptingClassPtr TestScriptClass(const char* name)
{
    return FindScriptingClass(kTestImage, "BehaviourTests", name);
}

Orvix::GameObject* CreateTestGameObject(const char* name, bool active)
{
    Orvix::GameObject* gameObject = CreateFlaggedGameObject(name, active, 0, {"Transform"});
    // Only objects made here are listed for the reset. Others stay until a test or
    // StopBehaviourTestEngine destroys them.
    if (gameObject != nullptr)
        s_GameObjects.push_back(gameObject->GetInstanceID());
    return gameObject;
}

MonoBehaviour* AddTestScript(Orvix::GameObject& gameObject, ScriptingClassPtr klass)
{
    // The text is not passed on; a caller sees a failed attachment as a null result.
    std::string error;
    return dynamic_cast<MonoBehaviour*>(AttachNewComponentOfScriptClass(
        gameObject, MonoBehaviour::kClassID, klass, &error));
}

void ResetBehaviourTestWorld()
{
    // Objects go first, while the log and the delayed calls still stand: lines their callbacks
    // write and calls they queue are cleared below. The test clock is not turned back, and the
    // static switches of the script classes keep their values, so a test that sets one must put it
    // back.
    for (InstanceID instanceID : s_GameObjects)
    {
        if (auto* gameObject = dynamic_cast<Orvix::GameObject*>(FindObjectInInstanceIDMap(instanceID)))
            DestroyGameObjectHierarchy(*gameObject);
    }
    s_GameObjects.clear();
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->ClearAll();
    s_ScriptLog.clear();
    s_Phase = "setup";
    s_FrameIndex = 0;
}
