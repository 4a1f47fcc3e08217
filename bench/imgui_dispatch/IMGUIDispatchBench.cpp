// One frame of the immediate-mode GUI: 20 queued mouse and key events and
// the repaint through 10 behaviours with automatic layout, each asking for
// 50 control IDs per pass; beside the same number of OnGUI calls made
// directly through ScriptingInvocationNoArgs, each followed by a plain loop
// that matches 50 hints the way the ID list does. Before the run the program
// prints the engine allocators' live allocation counts around one
// dispatched event.
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/MemoryRouter.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/Behaviours/BehaviourManager.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "bench/Support/ScriptingManagerBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Bench
{
// Asks for 50 control IDs, as a GUI with 50 controls does.
struct Controls : OrvixEngine::MonoBehaviour
{
    // Kept out of line so that the body stays a call of its own; DoNotOptimize makes each returned
    // ID count as used.
    __attribute__((noinline)) void OnGUI()
    {
        for (std::int32_t hint = 0; hint < 50; ++hint)
            benchmark::DoNotOptimize(GetControlID(hint, 0));
    }
};
} // namespace Bench

namespace
{
constexpr int kBehaviours = 10;
constexpr int kEvents = 20;
constexpr int kHints = 50;
// Every event has a layout and a real pass; the repaint too.
constexpr int kCallsPerFrame = (kEvents + 1) * 2 * kBehaviours;

// Describes the class to the script runtime under Bench.dll and namespace Bench;
// StartGUIBehaviours attaches it through ScriptClassOf, and the direct benchmark fetches its OnGUI
// by cache slot.
ORVIX_SCRIPT_CLASS(Bench::Controls, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnGUI);
}

// Filled once by StartGUIBehaviours before any benchmark runs. The direct benchmark calls front()
// on it, so it must not be empty by then.
std::vector<MonoBehaviour*> s_Behaviours;

// Cycles through the four types, so 20 events give five of each, at x = 0 to 19 and y = 10.
void QueueFrameEvents()
{
    GUIEventManager& queue = GetInputEventQueue();
    for (int i = 0; i < kEvents; ++i)
    {
        InputEventRecord event;
        static constexpr int kTypes[] = {kEventMouseDown, kEventMouseUp, kEventKeyDown,
                                         kEventKeyUp};
        event.type = kTypes[i % 4];
        event.mousePosition = Vector2f(static_cast<float>(i), 10.0f);
        queue.QueueEvent(event);
    }
}

// Queues before dispatching, since the input pass works on the queue. Clearing at the end makes
// each frame start with exactly its own 20 events, whatever the dispatcher leaves behind.
void RunGUIFrame(GUIDispatcher& dispatcher)
{
    QueueFrameEvents();
    dispatcher.DoGUIInputEvents();
    dispatcher.DoGUIRepaint();
    GetInputEventQueue().Clear();
}

void BM_GUIFrameDispatch(benchmark::State& state)
{
    GUIDispatcher& dispatcher = *GetGUIDispatcherPtr();
    for (auto _ : state)
        RunGUIFrame(dispatcher);
    // Counts OnGUI calls, not frames: (20 + 1) * 2 * 10 = 420 per iteration, the same unit as the
    // direct benchmark, so items per second compare directly.
    state.SetItemsProcessed(state.iterations() * kCallsPerFrame);
}
BENCHMARK(BM_GUIFrameDispatch);

struct PlainEntry
{
    std::int32_t hint;
    std::int32_t id;
};

void BM_DirectInvocationsWithPlainIDLoop(benchmark::State& state)
{
    // One handle serves every instance because all the behaviours have the same script class. The
    // lookup, the instance list and the entries stay outside the timed loop.
    const ScriptingMethodHandle onGUI = s_Behaviours.front()->GetMethod(kScriptCacheOnGUI);
    std::vector<ScriptingObjectPtr> instances;
    for (MonoBehaviour* behaviour : s_Behaviours)
        instances.push_back(behaviour->GetInstance());
    std::vector<PlainEntry> entries;
    for (std::int32_t hint = 0; hint < kHints; ++hint)
        entries.push_back(PlainEntry{hint, hint + 1});
    for (auto _ : state)
    {
        // 420 / 10 = 42 passes over the 10 instances give the same 420 calls as one dispatched
        // frame.
        for (int pass = 0; pass < kCallsPerFrame / kBehaviours; ++pass)
        {
            for (ScriptingObjectPtr instance : instances)
            {
                ScriptingInvocationNoArgs invocation(onGUI);
                invocation.m_Target = instance;
                benchmark::DoNotOptimize(invocation.Invoke());
                // The search starts over for each call, as a new pass would.
                std::size_t position = 0;
                for (std::int32_t hint = 0; hint < kHints; ++hint)
                {
                    // Entries and hints both ascend from 0, so the entry at position already
                    // matches and the loop body does not run: one comparison per hint. The read
                    // after it relies on every hint being present in that order.
                    while (position < entries.size() && entries[position].hint != hint)
                        ++position;
                    benchmark::DoNotOptimize(entries[position].id);
                    ++position;
                }
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerFrame);
}
BENCHMARK(BM_DirectInvocationsWithPlainIDLoop);

// Adds up the counts of all registered allocators, skipping slots that hold null. The sum is of
// allocations alive now, so a block allocated and freed between two readings leaves no trace in
// it.
std::int64_t LiveAllocations()
{
    std::int64_t count = 0;
    MemoryRouter& router = GetMemoryRouter();
    for (int i = 0; i < router.GetRegisteredAllocatorCount(); ++i)
        if (BaseAllocator* allocator = router.GetRegisteredAllocator(i))
            count += allocator->GetAllocationCount();
    return count;
}

// The live allocations around one dispatched event once the listener pool
// has its bubble.
void ReportEventAllocations()
{
    GUIDispatcher& dispatcher = *GetGUIDispatcherPtr();
    // A full frame first, so that whatever is set up on first use already exists when the first
    // count is taken.
    RunGUIFrame(dispatcher);
    InputEventRecord event;
    event.type = kEventMouseDown;
    // Read after the event has been built, so that only DispatchEvent lies between the two counts.
    const std::int64_t before = LiveAllocations();
    dispatcher.DispatchEvent(event, true);
    const std::int64_t after = LiveAllocations();
    std::printf("live allocations around one dispatched event: %lld before, %lld after\n",
                static_cast<long long>(before), static_cast<long long>(after));
}

// Brings the pieces up in dependency order: scripting, the time manager, the IMGUI module, then
// the behaviours. The first step found to have failed returns false, and main then exits with 1
// before any benchmark runs.
bool StartGUIBehaviours()
{
    if (!StartScriptingManagerForBench("Bench.dll"))
        return false;
    auto* time = static_cast<TimeManager*>(Object::CreateByClassID(
        TimeManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    if (time == nullptr)
        return false;
    SetGlobalManager(kManagerTimeManager, time);
    time->Reset();
    time->ResetTime(true);
    IMGUIModule::Create();
    ScriptingClassPtr controls = ScriptClassOf<Bench::Controls>();
    for (int i = 0; i < kBehaviours; ++i)
    {
        Orvix::GameObject* gameObject = CreateGameObjectWithComponents("GUI", {"Transform"});
        std::string error;
        auto* behaviour = dynamic_cast<MonoBehaviour*>(AttachNewComponentOfScriptClass(
            *gameObject, MonoBehaviour::kClassID, controls, &error));
        // The cast gives null when the attached component is missing or of another type; a null
        // instance means the behaviour has no script object to call OnGUI on.
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            return false;
        s_Behaviours.push_back(behaviour);
    }
    // Checked here because the benchmark and the allocation report dereference the dispatcher
    // without a test.
    return GetGUIDispatcherPtr() != nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartGUIBehaviours())
        return 1;
    // Runs before the benchmarks so that their frames do not affect the counts.
    ReportEventAllocations();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopScriptingManagerForBench();
    return 0;
}
