// Script components and coroutines per frame. A PlayerLoop Update pass over
// 10,000 script components with an empty Update, beside 10,000 calls of the
// same method through ScriptingInvocationNoArgs in a loop and 10,000 virtual
// C++ calls; 10,000 coroutines each yielding null for one frame, beside
// 10,000 delayed calls of a native callback that queue themselves again.
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/Behaviours/BehaviourManager.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/Coroutine.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Services/Time/DelayedCallManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "bench/Support/ScriptingManagerBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Bench
{
// A script component whose Update does nothing.
struct Idle : OrvixEngine::MonoBehaviour
{
    // noinline keeps a real function body to call; an empty method could otherwise vanish into its
    // caller and leave nothing to measure.
    __attribute__((noinline)) void Update() {}
};

// A coroutine that yields null for ever.
struct Forever : ScriptIterator
{
    // Always returning true means the coroutine never finishes by itself, so whoever starts one
    // has to stop it. The null current value asks to be resumed on the next frame.
    bool MoveNext_Impl()
    {
        SetCurrent(nullptr);
        return true;
    }
};
} // namespace Bench

namespace
{
constexpr int kCount = 10000;

// The assembly name has to match the one that StartScriptComponents passes to
// StartScriptingManagerForBench.
ORVIX_SCRIPT_CLASS(Bench::Idle, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(Update);
}
ORVIX_SCRIPT_CLASS(Bench::Forever, "Bench.dll", "Bench")
{
    builder.Parent<ScriptIterator>();
    ORVIX_OVERRIDES(MoveNext);
}

// The native baseline: a behaviour-like object with a virtual Update.
struct NativeUpdater
{
    virtual ~NativeUpdater() = default;
    virtual void Update() = 0;
};
struct IdleUpdater final : NativeUpdater
{
    // The clobber tells the compiler that memory may have changed, so an otherwise empty call
    // cannot be removed.
    __attribute__((noinline)) void Update() override { benchmark::ClobberMemory(); }
};

// Filled by StartScriptComponents before any benchmark runs. Several benchmarks take front() as
// their host or owner, so it must not be empty.
std::vector<MonoBehaviour*> s_Scripts;

// Advances the frame clock (so "not before the next frame" calls are due)
// and runs the after-Update pass.
void RunAfterUpdatePass()
{
    // The two calls together make one frame, clock first. A callback that queues itself during the
    // pass is therefore picked up by the next RunAfterUpdatePass, not by the current one.
    GetTimeManager()->Update();
    GetDelayedCallManager()->Update(kRunAfterUpdate);
}

void BM_UpdatePassOverScriptComponents(benchmark::State& state)
{
    BaseBehaviourManager* manager = GetBehaviourManager();
    for (auto _ : state)
        manager->Update();
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_UpdatePassOverScriptComponents);

void BM_InvocationNoArgsLoop(benchmark::State& state)
{
    // One lookup serves all 10,000 instances because they share the class Bench::Idle, and it
    // stays outside the timing.
    const ScriptingMethodHandle update =
        s_Scripts.front()->GetMethod(kScriptCacheUpdate);
    // Instances are collected ahead of the loop, so fetching them from their components is not
    // counted as part of a call.
    std::vector<ScriptingObjectPtr> instances;
    for (MonoBehaviour* script : s_Scripts)
        instances.push_back(script->GetInstance());
    for (auto _ : state)
    {
        for (ScriptingObjectPtr instance : instances)
        {
            // A new invocation is built for each call and its cost is counted. The constructor
            // takes only the method, so the target has to be set before Invoke.
            ScriptingInvocationNoArgs invocation(update);
            invocation.m_Target = instance;
            benchmark::DoNotOptimize(invocation.Invoke());
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_InvocationNoArgsLoop);

void BM_VirtualCalls(benchmark::State& state)
{
    // Holding the objects by base pointer sends each call through the virtual table, and separate
    // allocations keep them apart in memory as real components would be.
    std::vector<std::unique_ptr<NativeUpdater>> updaters;
    for (int i = 0; i < kCount; ++i)
        updaters.push_back(std::make_unique<IdleUpdater>());
    for (auto _ : state)
    {
        for (const std::unique_ptr<NativeUpdater>& updater : updaters)
            updater->Update();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_VirtualCalls);

void BM_CoroutinesYieldingNull(benchmark::State& state)
{
    MonoBehaviour& host = *s_Scripts.front();
    // All the coroutines hang on one script, so a single StopAllCoroutines can end them. Each gets
    // its own iterator, as an iterator holds its own current value.
    for (int i = 0; i < kCount; ++i)
        StartCoroutine(host, ScriptNew<Bench::Forever>(), ScriptingMethodHandle());
    for (auto _ : state)
        RunAfterUpdatePass();
    // Necessary because Forever never ends. The library may call this function several times while
    // settling on an iteration count, and each call would otherwise add another 10,000 coroutines.
    StopAllCoroutines(host);
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_CoroutinesYieldingNull);

// Declared ahead because the two functions refer to each other: queueing needs the callback's
// address and the callback queues again.
void RequeueNativeCall(Object* object, void*);

void QueueNativeCall(InstanceID owner)
{
    // The next-frame flag keeps a call that is queued from inside the pass out of that same pass.
    // Without it a callback that requeues itself could be due again at once.
    GetDelayedCallManager()->CallDelayed(&RequeueNativeCall, owner, nullptr, nullptr,
                                         kRunAfterUpdate | kCallNotBeforeNextFrame, 0.0f, 0.0f);
}

void RequeueNativeCall(Object* object, void*)
{
    // Replaces the call that has just run with one new call, so the number waiting stays at 10,000
    // from frame to frame.
    QueueNativeCall(object->GetInstanceID());
}

void BM_DelayedNativeCallbacks(benchmark::State& state)
{
    const InstanceID owner = s_Scripts.front()->GetInstanceID();
    for (int i = 0; i < kCount; ++i)
        QueueNativeCall(owner);
    for (auto _ : state)
        RunAfterUpdatePass();
    // The calls renew themselves for ever, so they are cancelled by owner and callback once timing
    // ends; left in place they would load every later pass.
    GetDelayedCallManager()->CancelCallDelayed(owner, &RequeueNativeCall);
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_DelayedNativeCallbacks);

template <class T> T* CreateManagerInSlot(int slot)
{
    // The object is created by T's own class ID, which is what makes the downcast valid. On
    // failure the slot is left alone and the caller gets null.
    auto* manager = static_cast<T*>(
        Object::CreateByClassID(T::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    if (manager != nullptr)
        SetGlobalManager(slot, manager);
    return manager;
}

bool StartScriptComponents()
{
    if (!StartScriptingManagerForBench("Bench.dll"))
        return false;
    // RunAfterUpdatePass uses both managers, so failing to create either one ends the set-up.
    TimeManager* time = CreateManagerInSlot<TimeManager>(kManagerTimeManager);
    if (time == nullptr || CreateManagerInSlot<DelayedCallManager>(kManagerDelayedCallManager) == nullptr)
        return false;
    time->Reset();
    time->ResetTime(true);
    ScriptingClassPtr idle = ScriptClassOf<Bench::Idle>();
    for (int i = 0; i < kCount; ++i)
    {
        Orvix::GameObject* gameObject = CreateGameObjectWithComponents("Idle", {"Transform"});
        std::string error;
        auto* script = dynamic_cast<MonoBehaviour*>(AttachNewComponentOfScriptClass(
            *gameObject, MonoBehaviour::kClassID, idle, &error));
        // Both checks are needed: the cast gives null if no script component was attached, and a
        // component can still lack the script instance that BM_InvocationNoArgsLoop calls.
        if (script == nullptr || script->GetInstance() == nullptr)
            return false;
        s_Scripts.push_back(script);
    }
    // The first pass runs every pending Start.
    GetBehaviourManager()->Update();
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // The components are created once here and shared, so the benchmarks must leave them as they
    // found them.
    if (!StartScriptComponents())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopScriptingManagerForBench();
    return 0;
}
