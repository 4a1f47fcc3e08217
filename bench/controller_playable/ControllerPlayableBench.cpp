// The controller layer's own cost: UpdateController of 1,000 controller
// playables (two layers, four states each, at rest) beside EvaluateStateMachine
// over the same 2,000 state machines alone; and writing the snapshot of one
// such controller memory beside copying the same number of bytes.
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/ControllerMemory/ControllerMemory.h"
#include "Runtime/Animation/ControllerPlayable/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "Runtime/Animation/Playables/AnimationMixers.h"
#include "Runtime/Animation/StateMachine/StateMachine.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Object.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kPlayableCount = 1000;
constexpr int kLayerCount = 2;
constexpr float kDelta = 1.0f / 60.0f;

// Builds a ring S0, S1, S2, S3 and back to S0: for s = 3 the destination is (3 + 1) % 4 = 0. Each
// step waits for the trigger "Go", which nothing here sets, so the transitions are tested on every
// update but not taken.
StateMachineDescription FourStates(const std::string& name)
{
    StateMachineDescription machine;
    machine.name = name;
    for (int s = 0; s < 4; ++s)
    {
        StateDescription state;
        state.name = "S" + std::to_string(s);
        MotionDescription motion;
        motion.kind = MotionDescription::kClip;
        motion.clip = 0;
        state.motions.push_back(motion);
        TransitionDescription next;
        next.destination = "S" + std::to_string((s + 1) % 4);
        next.conditions.push_back({1, "Go", 0.0f, 0.0f});
        state.transitions.push_back(next);
        machine.states.push_back(state);
    }
    return machine;
}

// Holds the two sides of the comparison: controller playables, and the same state machines with
// records of their own and no controller around them. Both read one constant, so they differ only
// in the layer on top.
struct World
{
    World()
    {
        // The engine base, the startup callbacks and the classes come up in this order before the
        // first object is created by its class ID.
        StartEngineBaseForTests();
        RunStartupCallbacks();
        InitializeEngineClassesForTests();
        controller = static_cast<AnimatorController*>(Object::CreateByClassID(
            AnimatorController::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        ControllerDescription description;
        ParameterDescription go;
        go.name = "Go";
        go.type = kValueKindTrigger;
        description.parameters = {go};
        description.clipCount = 1;
        description.stateMachines = {FourStates("Base"), FourStates("Upper")};
        // Layer 0 keeps the default state machine index; layer 1 has to name machine 1 itself, or
        // "Upper" would not be the machine it plays.
        description.layers.resize(kLayerCount);
        description.layers[0].name = "Base";
        description.layers[1].name = "Upper";
        description.layers[1].stateMachine = 1;
        std::map<std::uint32_t, std::string> names;
        std::string error;
        // The constant is built in the controller's own allocator, so it lives as long as the
        // controller that is handed it below.
        const BuiltControllerConstant built =
            BuildControllerConstant(description, controller->GetAllocator(), names, error);
        // Must come before the playables are given the controller, since they are set up from its
        // constant.
        controller->SetControllerConstant(built.constant, built.reservationSize);
        constant = built.constant;

        for (int p = 0; p < kPlayableCount; ++p)
        {
            auto* playable = CreateAnimationPlayable<AnimatorControllerPlayable>(allocator);
            playable->SetController(controller);
            playables.push_back(playable);
        }
        // The same state machines on their own records.
        consumed.assign(constant->m_DefaultValues->m_BoolCount, 0);
        // One record per playable and state machine: 1,000 playables with 2 machines each give
        // 2,000 records, the same number the controller playables evaluate.
        for (int p = 0; p < kPlayableCount; ++p)
        {
            for (std::uint32_t m = 0; m < constant->m_StateMachineCount; ++m)
            {
                const StateMachineConstant& machine = *constant->m_StateMachineArray[m];
                Machine instance;
                instance.constant = &machine;
                instance.memory = CreateStateMachineMemory(machine, allocator);
                // The workspace is sized for the largest blend tree of this machine, so one
                // workspace serves whichever state is being evaluated.
                instance.workspace =
                    CreateStateMachineWorkspace(machine, LargestBlendTreeSize(machine), allocator);
                instance.workspace->valueConstant = constant->m_Values.Get();
                // All records share one array of flags, with one byte for each bool value of the
                // constant. They keep its raw address, so the vector must not be resized once this
                // loop has begun.
                instance.workspace->triggerConsumed = consumed.data();
                instance.workspace->triggerConsumedCount = std::uint32_t(consumed.size());
                // The output is made for one motion set, which is why only mixer 0 is filled in
                // below.
                instance.output = CreateStateMachineOutput(1, allocator);
                instance.output->motionSetMixers[0] =
                    CreateAnimationPlayable<AnimationMixerPlayable>(allocator);
                // The input is shared by all records, but each needs a goto request of its own, so
                // it is kept here and put into the input just before the evaluation.
                instance.request = std::make_unique<GotoStateRequest>();
                // Moved because the unique_ptr inside makes a record impossible to copy.
                machines.push_back(std::move(instance));
            }
        }
        // The bare machines read the default values straight from the constant, so no parameter
        // changes between evaluations.
        input.values = constant->m_DefaultValues.Get();
        input.firstEvaluationStage = 2;
        input.allocator = &allocator;
        input.deltaTime = kDelta;
        // Past the first frames: subtrees built, nothing left to allocate.
        for (AnimatorControllerPlayable* playable : playables)
        {
            // The time passed here equals the step used later, so the warm-up frame is like the
            // measured ones. PrepareFrame has to run before the first evaluation is finished.
            FrameData frame;
            frame.time = kDelta;
            playable->PrepareFrame(frame);
            playable->FinishFirstEvaluation();
        }
        // The bare machines get their first evaluation here too, so neither side pays for it
        // inside the timed loop.
        EvaluateMachines();
    }

    void UpdatePlayables()
    {
        for (AnimatorControllerPlayable* playable : playables)
            playable->UpdateController(kDelta);
    }
    void EvaluateMachines()
    {
        for (Machine& machine : machines)
        {
            // Must be set for each machine before its call; otherwise a machine would work on the
            // request of the one before it.
            input.gotoRequest = machine.request.get();
            EvaluateStateMachine(*machine.constant, input, *machine.output, *machine.memory,
                                 *machine.workspace);
        }
    }

    // The raw pointers refer to memory from the world's allocator or to the shared constant, and
    // nothing frees them one by one. Only the request is owned by the record.
    struct Machine
    {
        const StateMachineConstant* constant = nullptr;
        StateMachineMemory* memory = nullptr;
        StateMachineWorkspace* workspace = nullptr;
        StateMachineOutput* output = nullptr;
        std::unique_ptr<GotoStateRequest> request;
    };

    kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    AnimatorController* controller = nullptr;
    const ControllerConstant* constant = nullptr;
    std::vector<AnimatorControllerPlayable*> playables;
    std::vector<Machine> machines;
    std::vector<std::uint8_t> consumed;
    StateMachineInput input;
};

// One world for the process: the objects and playables live until exit.
World& TheWorld()
{
    // Built by whichever benchmark asks first, before its timed loop. It is never deleted, so no
    // destructor runs at exit and the pointers between its members stay valid.
    static World* world = new World();
    return *world;
}

void BM_UpdateControllerAtRest(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state)
        world.UpdatePlayables();
    // One item is one controller with both its layers, not one state machine.
    state.SetItemsProcessed(state.iterations() * kPlayableCount);
}
BENCHMARK(BM_UpdateControllerAtRest);

void BM_EvaluateTheSameStateMachinesAlone(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state)
        world.EvaluateMachines();
    // Counts 1,000 although 2,000 machines are evaluated: an item is again the two machines of one
    // controller, so the time per item can be set directly against the other benchmark.
    state.SetItemsProcessed(state.iterations() * kPlayableCount);
}
BENCHMARK(BM_EvaluateTheSameStateMachinesAlone);

void BM_WriteControllerMemorySnapshot(benchmark::State& state)
{
    World& world = TheWorld();
    ControllerMemory& memory = *world.playables[0]->GetControllerMemory();
    dynamic_array<std::uint8_t> buffer(kMemTempAlloc);
    // The first write is not timed. It lets the buffer reach its size, so the loop measures the
    // writing rather than the growth.
    WriteControllerMemorySnapshot(memory, buffer);
    for (auto _ : state)
    {
        WriteControllerMemorySnapshot(memory, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(buffer.size()));
}
BENCHMARK(BM_WriteControllerMemorySnapshot);

void BM_CopyTheSameNumberOfBytes(benchmark::State& state)
{
    World& world = TheWorld();
    dynamic_array<std::uint8_t> snapshot(kMemTempAlloc);
    // The snapshot comes from the same playable as in the benchmark above, which is what makes the
    // byte counts match.
    WriteControllerMemorySnapshot(*world.playables[0]->GetControllerMemory(), snapshot);
    std::vector<std::uint8_t> source(snapshot.begin(), snapshot.end());
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as read, so the repeated copy of unchanged
        // data is not dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(source.size()));
}
BENCHMARK(BM_CopyTheSameNumberOfBytes);
} // namespace

BENCHMARK_MAIN();
