// State machine evaluation over 1,000 state machines of four states, each
// state a one-dimensional blend tree over two clips: at rest beside a plain
// loop advancing the same normalized times (the difference is the cost of
// the states, blend trees and clip parameters); and in frames in which every
// machine starts a transition (duration 0: it completes in its frame, the
// next frame rewires and builds again) beside the rest case.
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Kinevra/ChainedAllocator.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "Runtime/Animation/Playables/AnimationMixers.h"
#include "Runtime/Animation/StateMachine/StateMachine.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Object.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Builds one controller whose four blend-tree states form a ring, then evaluates a thousand
// machines against it in each Frame. The machines share the constant, the parameter values, the
// clips and one input struct, while each has its own memory, workspace, output and goto request.
// Both state machine benchmarks run on the same lazily built World and choose rest or transition
// only by writing Go in the shared values, so each runs one untimed Frame after that write. The
// plain loop never touches the World.
constexpr int kMachineCount = 1000;
constexpr int kStateCount = 4;
constexpr int kClipCount = 2 * kStateCount;
constexpr float kDelta = 1.0f / 60.0f;

struct World
{
    // The engine is started and its classes are initialized before the controller and the clip
    // objects are made, and the input must be filled before the closing Frame, which keeps each
    // machine's first evaluation out of the timings.
    World()
    {
        StartEngineBaseForTests();
        RunStartupCallbacks();
        InitializeEngineClassesForTests();

        ControllerDescription description;
        ParameterDescription go;
        go.name = "Go";
        go.type = kValueKindBool;
        ParameterDescription blend;
        blend.name = "X";
        blend.type = kValueKindFloat;
        description.parameters = {go, blend};
        description.clipCount = kClipCount;
        StateMachineDescription machine;
        machine.name = "Base";
        for (int s = 0; s < kStateCount; ++s)
        {
            StateDescription state;
            state.name = "S" + std::to_string(s);
            MotionDescription motion;
            motion.kind = MotionDescription::kBlendTree;
            motion.parameter = "X";
            for (int c = 0; c < 2; ++c)
            {
                BlendChildDescription child;
                child.clip = 2 * s + c;
                child.threshold = float(c);
                motion.children.push_back(child);
            }
            state.motions.push_back(motion);
            TransitionDescription next;
            // The remainder closes the ring: S3 leads back to S0, so a machine can keep
            // transitioning for as long as Go holds.
            next.destination = "S" + std::to_string((s + 1) % kStateCount);
            next.conditions.push_back({1, "Go", 0.0f, 0.0f});
            state.transitions.push_back(next);
            machine.states.push_back(state);
        }
        description.stateMachines.push_back(machine);
        LayerDescription layer;
        layer.name = "Base";
        description.layers.push_back(layer);
        std::map<std::uint32_t, std::string> names;
        std::string error;
        controller = BuildControllerConstant(description, constantMemory, names, error).constant;
        constant = controller->m_StateMachineArray[0].Get();
        for (std::uint32_t s = 0; s < constant->m_StateConstantCount; ++s)
        {
            // The trees are reached through a pointer to const but are themselves writable, so
            // each node's duration is set in place in the built constant, before any machine
            // memory is created from it.
            BlendTreeConstant& tree =
                *constant->m_StateConstantArray[s]->m_BlendTreeConstantArray[0];
            for (std::uint32_t n = 0; n < tree.m_NodeCount; ++n)
                tree.m_NodeArray[n]->m_Duration = 1.0f;
        }
        values = controller->m_DefaultValues.Get();
        // X is the only float parameter, so it is value 0; 0.5 lies midway between the thresholds
        // 0 and 1 and keeps both clips of a state in the blend.
        values->m_FloatValues[0] = 0.5f;
        // Go's slot among the bools comes from a lookup by name ID, and the benchmarks write
        // m_BoolValues through it.
        goIndex = controller->m_Values
                      ->m_ValueArray[FindValueIndex(controller->m_Values.Get(), GetNameID("Go"))]
                      .m_Index;
        // Sized once, before the machines take its data pointer: resizing it later could leave
        // every workspace with a dangling triggerConsumed.
        consumed.assign(values->m_BoolCount, 0);

        bindings = std::make_unique<ClipBindingEntry[]>(kClipCount);
        for (int c = 0; c < kClipCount; ++c)
        {
            muscles.push_back(std::make_unique<ClipMuscleConstant>());
            // Lengths differ by clip, from 1.0 for clip 0 to 2.75 for clip 7, so the two children
            // of a state never match in length.
            muscles.back()->m_StopTime = 1.0f + 0.25f * float(c);
            // The binding points at the heap object, not at the vector's slot, so later growth of
            // muscles does not invalidate it.
            bindings[c].clip = muscles.back().get();
            auto* clip = static_cast<AnimationClip*>(Object::CreateByClassID(
                AnimationClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            clip->OnAfterLoad(0);
            clips.push_back(clip);
        }

        const std::uint32_t largest = LargestBlendTreeSize(*constant);
        for (int m = 0; m < kMachineCount; ++m)
        {
            Instance instance;
            instance.memory = CreateStateMachineMemory(*constant, allocator);
            instance.workspace = CreateStateMachineWorkspace(*constant, largest, allocator);
            instance.workspace->valueConstant = controller->m_Values.Get();
            instance.workspace->triggerConsumed = consumed.data();
            instance.workspace->triggerConsumedCount = std::uint32_t(consumed.size());
            instance.output = CreateStateMachineOutput(1, allocator);
            instance.output->motionSetMixers[0] =
                CreateAnimationPlayable<AnimationMixerPlayable>(allocator);
            instance.request = std::make_unique<GotoStateRequest>();
            instances.push_back(std::move(instance));
        }
        input.clips = clips.data();
        input.clipCount = kClipCount;
        input.clipBindings = bindings.get();
        input.clipBindingCount = kClipCount;
        input.values = values;
        input.firstEvaluationStage = 2;
        input.allocator = &allocator;
        input.deltaTime = kDelta;
        Frame();
    }

    void Frame()
    {
        for (Instance& instance : instances)
        {
            // The input is shared, so the request of the machine about to run has to be put in
            // before each evaluation.
            input.gotoRequest = instance.request.get();
            EvaluateStateMachine(*constant, input, *instance.output, *instance.memory,
                                 *instance.workspace);
        }
    }

    struct Instance
    {
        StateMachineMemory* memory = nullptr;
        StateMachineWorkspace* workspace = nullptr;
        StateMachineOutput* output = nullptr;
        std::unique_ptr<GotoStateRequest> request;
    };

    kinevra::memory::ChainedAllocator constantMemory;
    kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    ControllerConstant* controller = nullptr;
    const StateMachineConstant* constant = nullptr;
    ValueArray* values = nullptr;
    std::uint32_t goIndex = 0;
    std::vector<std::uint8_t> consumed;
    std::vector<std::unique_ptr<ClipMuscleConstant>> muscles;
    std::unique_ptr<ClipBindingEntry[]> bindings;
    std::vector<AnimationClip*> clips;
    std::vector<Instance> instances;
    StateMachineInput input;
};

// One world for the process: the objects and playables live until exit.
World& TheWorld()
{
    static World* world = new World();
    return *world;
}

void BM_StateMachinesAtRest(benchmark::State& state)
{
    World& world = TheWorld();
    world.values->m_BoolValues[world.goIndex] = false;
    // Takes the first evaluation with Go false, and any work left over from the transition
    // benchmark, out of the timed loop.
    world.Frame();
    for (auto _ : state)
        world.Frame();
    state.SetItemsProcessed(state.iterations() * kMachineCount);
}
BENCHMARK(BM_StateMachinesAtRest);

void BM_PlainLoopAdvancingTheSameTimes(benchmark::State& state)
{
    std::vector<float> times(kMachineCount, 0.0f);
    std::vector<float> lengths(kMachineCount);
    // Lengths repeat every eight machines, from 1.0 to 1.875; machine 9 gets 1.125 and advances by
    // about 0.0148 a frame.
    for (int m = 0; m < kMachineCount; ++m)
        lengths[m] = 1.0f + 0.125f * float(m % kClipCount);
    for (auto _ : state)
    {
        for (int m = 0; m < kMachineCount; ++m)
            times[m] += kDelta / lengths[m];
        // Exposing the buffer and clobbering memory forces the stores to happen; otherwise the
        // compiler could drop or merge iterations.
        benchmark::DoNotOptimize(times.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMachineCount);
}
BENCHMARK(BM_PlainLoopAdvancingTheSameTimes);

void BM_StateMachinesStartingATransitionEachFrame(benchmark::State& state)
{
    World& world = TheWorld();
    // Stays true for the whole loop, so the condition of whichever state a machine has reached is
    // met again in the next frame.
    world.values->m_BoolValues[world.goIndex] = true;
    world.Frame();
    for (auto _ : state)
        world.Frame();
    world.values->m_BoolValues[world.goIndex] = false;
    state.SetItemsProcessed(state.iterations() * kMachineCount);
}
BENCHMARK(BM_StateMachinesStartingATransitionEachFrame);
} // namespace

BENCHMARK_MAIN();
