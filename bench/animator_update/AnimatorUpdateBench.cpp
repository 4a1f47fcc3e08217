// The Animator's frame: 1,000 generic Animators (one layer, one looping clip
// moving two child transforms) advanced and updated through the director's
// two batches at update points 3 and 4 on the job workers, beside a plain
// loop that samples the same clip with SampleClip and writes the same
// transforms' local positions.
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampleCache.h"
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "Tools/AnimationBuilder/MuscleClipBuilder.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
// Each Animator has two children, so 1,000 of them make 2,000 transforms to write in a frame.
constexpr int kAnimatorCount = 1000;
// A double, so that times added up over many frames drift less than they would in float.
constexpr double kDelta = 1.0 / 60.0;

// Uses one slope on both sides of the key. When it equals the rise between two keys, the curve
// between them is a straight line.
Keyframe Key(float time, float value, float slope)
{
    Keyframe key(time, value);
    key.inSlope = slope;
    key.outSlope = slope;
    return key;
}

// Builds one clip and one controller that all Animators share, then the Animators with their
// children. The order matters: the clip is finished before the controller refers to it, and the
// controller before an Animator binds to it. The baseline reads the same clip data through muscle
// and cache and writes to the same transforms.
struct World
{
    World()
    {
        StartEngineBaseForTests();
        RunStartupCallbacks();
        InitializeEngineClassesForTests();
        // The job workers have to exist before the director's batches are run.
        JobSchedulerCreate();

        clip = static_cast<AnimationClip*>(Object::CreateByClassID(
            AnimationClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        MuscleClipDescription description;
        for (int child = 0; child < 2; ++child)
        {
            // Three curves per child in x, y, z order: x stays at 1, y climbs from 0 to 2 in one
            // second, and z holds the child's number. At 0.5 s child b is at (1, 1, 1).
            description.streamedCurves.push_back({Key(0.0f, 1.0f, 0.0f), Key(1.0f, 1.0f, 0.0f)});
            description.streamedCurves.push_back({Key(0.0f, 0.0f, 2.0f), Key(1.0f, 2.0f, 2.0f)});
            description.streamedCurves.push_back(
                {Key(0.0f, float(child), 0.0f), Key(1.0f, float(child), 0.0f)});
            // One position binding covers three curves, so bindings must be added in the same
            // order as the curves: a takes curves 0 to 2, b takes 3 to 5.
            GenericBinding binding;
            // The hashed names must match those of the child objects created below.
            binding.path = GetNameID(child == 0 ? "a" : "b");
            binding.attribute = kBindLocalPosition;
            binding.classID = Transform::kClassID;
            clip->GetBindingConstant().genericBindings.push_back(binding);
        }
        muscle = BuildMuscleClip(description, clip->GetAllocator());
        // Set on the clip data before it is handed to the clip.
        muscle->m_LoopTime = true;
        clip->SetMuscleClip(muscle, 4096);
        clip->OnAfterLoad(0);

        controller = static_cast<AnimatorController*>(Object::CreateByClassID(
            AnimatorController::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        ControllerDescription controllerDescription;
        controllerDescription.clipCount = 1;
        StateMachineDescription machine;
        machine.name = "Base";
        StateDescription state;
        state.name = "Loop";
        state.loop = true;
        MotionDescription motion;
        motion.kind = MotionDescription::kClip;
        // An index into the controller's clip references. The single clip pushed below is number
        // 0, in line with a clipCount of 1.
        motion.clip = 0;
        state.motions.push_back(motion);
        machine.states.push_back(state);
        controllerDescription.stateMachines.push_back(machine);
        controllerDescription.layers.resize(1);
        std::map<std::uint32_t, std::string> names;
        std::string error;
        const BuiltControllerConstant built = BuildControllerConstant(
            controllerDescription, controller->GetAllocator(), names, error);
        controller->SetControllerConstant(built.constant, built.reservationSize);
        controller->GetClipReferences().push_back(PPtr<AnimationClip>(clip));
        controller->OnAfterLoad(0);

        for (int i = 0; i < kAnimatorCount; ++i)
        {
            const std::string name = "Animated" + std::to_string(i);
            Orvix::GameObject& object =
                *CreateGameObjectWithComponents(name.c_str(), {"Transform", "Animator"});
            // Children are stored in pairs, a before b, so Animator i owns transforms 2 * i and 2
            // * i + 1. The baseline depends on this layout.
            for (const char* childName : {"a", "b"})
            {
                Orvix::GameObject& child =
                    *CreateGameObjectWithComponents(childName, {"Transform"});
                child.GetTransform()->SetParent(object.GetTransform());
                transforms.push_back(child.GetTransform());
            }
            auto* animator = object.QueryComponent<Animator>();
            animator->SetRuntimeController(controller);
            // Binding is done here, so the timed frames hold only advancing, evaluation and
            // writing.
            animator->EnsureBound();
            animators.push_back(animator);
        }
        // Sized for the clip's six curves. The cache comes from the allocator member, which
        // therefore has to live as long as the cache is used.
        cache = CreateClipSampleCache(*muscle->m_Clip, 6, allocator);
    }

    AnimationClip* clip = nullptr;
    ClipMuscleConstant* muscle = nullptr;
    AnimatorController* controller = nullptr;
    std::vector<Animator*> animators;
    std::vector<Transform*> transforms;
    kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    ClipSampleCache* cache = nullptr;
};

World& GetWorld()
{
    static World world;
    return world;
}

void BM_AnimatorsThroughTheDirectorsBatches(benchmark::State& state)
{
    World& world = GetWorld();
    DirectorManager& manager = *GetDirectorManagerPtr();
    for (auto _ : state)
    {
        // All play states are advanced first, since the update points below then work on the new
        // times. This loop runs on the calling thread and is part of the measured frame.
        for (Animator* animator : world.animators)
            DirectorManager::Advance(*animator->GetPlayState(), kDelta);
        manager.RunUpdatePoint(kDirectorBeforeAnimation);
        manager.RunUpdatePoint(kDirectorAfterAnimation);
    }
    benchmark::DoNotOptimize(world.transforms[1]->GetLocalPosition());
}
// Wall-clock time is used because the work is spread over job workers, which the calling thread's
// CPU time would leave out.
BENCHMARK(BM_AnimatorsThroughTheDirectorsBatches)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BaselineSampleClipAndWriteLocalPositions(benchmark::State& state)
{
    World& world = GetWorld();
    std::vector<double> times(kAnimatorCount, 0.0);
    float output[6] = {};
    for (auto _ : state)
    {
        for (int i = 0; i < kAnimatorCount; ++i)
        {
            times[static_cast<std::size_t>(i)] += kDelta;
            double whole = 0.0;
            // The clip lasts one second, so the fractional part is the looped time: 1.25 s samples
            // the clip at 0.25.
            const auto time =
                static_cast<float>(std::modf(times[static_cast<std::size_t>(i)], &whole));
            // Fills all six floats at once: 0 to 2 are a's position and 3 to 5 are b's. One cache
            // serves every Animator, whose times are equal within a frame.
            SampleClip(*world.muscle->m_Clip, time, *world.cache, output);
            world.transforms[static_cast<std::size_t>(2 * i)]->SetLocalPosition(
                Vector3f(output[0], output[1], output[2]));
            world.transforms[static_cast<std::size_t>(2 * i + 1)]->SetLocalPosition(
                Vector3f(output[3], output[4], output[5]));
        }
    }
    benchmark::DoNotOptimize(output[1]);
}
// Measured in real time too, so that both figures come from the same clock.
BENCHMARK(BM_BaselineSampleClipAndWriteLocalPositions)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
} // namespace

BENCHMARK_MAIN();
