// Legacy animation sampling: four playing states on two layers over 200
// animated Transforms (position, rotation and scale curves), sampled and
// written by the Animation component, beside evaluating the same curves
// with EvaluateClamp and blending them into plain arrays in a loop.
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Together these fix the load: 4 clips with 200 bones and 3 curves per bone give 2,400 curves of 8
// keys for each sample. Item counts are reported in bones, so a change to kBoneCount scales both
// benchmarks alike.
constexpr int kBoneCount = 200;
constexpr int kClipCount = 4;
constexpr int kKeyCount = 8;
constexpr float kClipLength = 2.0f;

// Holds the scene that both benchmarks share. The constructor starts the engine, parents the bones
// under one root, fills the clips, then adds the Animation and sets up its states. The component
// benchmark goes through animation, while the array benchmark reads the curves straight from
// clips.
struct SampleWorld
{
    SampleWorld()
    {
        StartEngineBaseForTests();
        RunStartupCallbacks();
        InitializeEngineClassesForTests();
        Orvix::GameObject& root = *CreateGameObjectWithComponents("Rig", {"Transform"});
        for (int b = 0; b < kBoneCount; ++b)
        {
            // The same string names the GameObject and later becomes the curve path, so a curve
            // finds its bone only while the two stay equal.
            paths.push_back("bone" + std::to_string(b));
            Orvix::GameObject& bone = *CreateGameObjectWithComponents(paths.back().c_str(), {"Transform"});
            bone.GetTransform()->SetParent(root.GetTransform());
        }
        std::vector<AnimationClip*> clipList;
        for (int c = 0; c < kClipCount; ++c)
        {
            AnimationClip* clip = NewObjectOfClass<AnimationClip>(kMemBaseObject, kCreateObjectDefault);
            clip->AllocateInstanceID();
            clip->SetName(("Clip" + std::to_string(c)).c_str());
            clip->SetLegacy(true);
            clip->SetWrapMode(2);
            // The rate differs for each clip and bone, so no two rotation curves are alike: clip 2
            // and bone 10 get 3 + 0.1 = 3.1. Going in bone order puts bone b's curves at index b
            // of each list, which the array benchmark relies on.
            for (int b = 0; b < kBoneCount; ++b)
                AddBoneCurves(*clip, paths[b], float(c + 1) + 0.01f * float(b));
            clip->OnAfterLoad(kAfterLoadDefault);
            clips.push_back(clip);
            clipList.push_back(clip);
        }
        AddComponentsByName(root, {"Animation"});
        animation = root.QueryComponent<Animation>();
        animation->SetClips(clipList);
        for (int c = 0; c < kClipCount; ++c)
        {
            AnimationState& state = *animation->GetStateAtIndex(c);
            // Clips 0 and 1 play on layer 0 at weight 1, clips 2 and 3 on layer 1 at 0.25. The
            // weights array of the array benchmark has to be changed along with these.
            state.SetLayer(c < 2 ? 0 : 1);
            state.SetEnabled(true);
            state.SetWeight(c < 2 ? 1.0f : 0.25f);
        }
        // One sample is taken here so that work done only on a first sample stays out of the timed
        // loop.
        animation->Sample();
    }

    // Appends one position, one rotation and one scale curve for a single path, all three keyed at
    // the same times.
    static void AddBoneCurves(AnimationClip& clip, const std::string& path, float rate)
    {
        std::vector<KeyframeTpl<Vector3f>> positions(kKeyCount);
        std::vector<KeyframeTpl<Quaternionf>> rotations(kKeyCount);
        std::vector<KeyframeTpl<Vector3f>> scales(kKeyCount);
        for (int k = 0; k < kKeyCount; ++k)
        {
            // Dividing by kKeyCount - 1 puts the last key exactly on the clip's end: keys lie 2/7
            // s apart, and k = 7 gives 2.0.
            const float time = kClipLength * float(k) / float(kKeyCount - 1);
            // A quaternion holds the sine and cosine of half the turn, so a turn of rate * time
            // about y is halved here. At rate 1 and time 2 the turn is 2 radians and half is 1.
            const float half = 0.5f * rate * time;
            positions[k] = KeyframeTpl<Vector3f>(time, Vector3f(std::sin(rate * time), float(k), 0.5f));
            rotations[k] = KeyframeTpl<Quaternionf>(time, Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
            scales[k] = KeyframeTpl<Vector3f>(time, Vector3f(1.0f + 0.1f * float(k), 1.0f, 1.0f));
        }
        AnimationClip::Vector3Curve position;
        position.path = path;
        position.curve.AssignKeys(positions.data(), positions.size());
        clip.GetPositionCurves().push_back(position);
        AnimationClip::QuaternionCurve rotation;
        rotation.path = path;
        rotation.curve.AssignKeys(rotations.data(), rotations.size());
        clip.GetRotationCurves().push_back(rotation);
        AnimationClip::Vector3Curve scale;
        scale.path = path;
        scale.curve.AssignKeys(scales.data(), scales.size());
        clip.GetScaleCurves().push_back(scale);
    }

    std::vector<std::string> paths;
    std::vector<AnimationClip*> clips;
    Animation* animation = nullptr;
};

// Builds the world on first use, before the caller's timed loop starts, and keeps it for later
// runs. It is never deleted, so no destructor runs for it at exit.
SampleWorld& World()
{
    static SampleWorld* world = new SampleWorld();
    return *world;
}

// Moves on by a 60th of a second and wraps at the clip's end: 1.99 becomes about 0.007. One
// subtraction is enough because the step is far shorter than the clip.
float StepTime(float time)
{
    time += 1.0f / 60.0f;
    return time >= kClipLength ? time - kClipLength : time;
}
} // namespace

static void BM_AnimationSample(benchmark::State& state)
{
    SampleWorld& world = World();
    float time = 0.0f;
    for (auto _ : state)
    {
        time = StepTime(time);
        // The states run 0.1 s apart, so each samples a different point of its curves. The sum is
        // not wrapped here and can pass the clip's 2 s.
        for (int c = 0; c < kClipCount; ++c)
            world.animation->GetStateAtIndex(c)->SetTime(time + 0.1f * float(c));
        world.animation->Sample();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kBoneCount);
}
BENCHMARK(BM_AnimationSample)->Unit(benchmark::kMicrosecond);

// The same curves and weights (layer 1's two states take 0.25 each, layer 0's
// two share the 0.5 left) blended into plain arrays.
static void BM_EvaluateCurvesIntoArrays(benchmark::State& state)
{
    SampleWorld& world = World();
    const float weights[kClipCount] = {0.25f, 0.25f, 0.25f, 0.25f};
    std::vector<Vector3f> positions(kBoneCount);
    std::vector<Quaternionf> rotations(kBoneCount);
    std::vector<Vector3f> scales(kBoneCount);
    float time = 0.0f;
    for (auto _ : state)
    {
        time = StepTime(time);
        for (int b = 0; b < kBoneCount; ++b)
        {
            Vector3f position(0.0f, 0.0f, 0.0f);
            Vector3f scale(0.0f, 0.0f, 0.0f);
            float rotation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int c = 0; c < kClipCount; ++c)
            {
                AnimationClip& clip = *world.clips[c];
                // Wraps by hand, since EvaluateClamp would hold the end value beyond the last key:
                // 1.95 + 0.3 = 2.25 reads the curve at 0.25.
                const float at = std::fmod(time + 0.1f * float(c), kClipLength);
                position = position + clip.GetPositionCurves()[b].curve.EvaluateClamp(at) * weights[c];
                scale = scale + clip.GetScaleCurves()[b].curve.EvaluateClamp(at) * weights[c];
                const Quaternionf q = clip.GetRotationCurves()[b].curve.EvaluateClamp(at);
                // q and -q are the same rotation, so a quaternion pointing away from the running
                // sum is negated before it is added, or the two would partly cancel. For the first
                // clip the sum is zero, the dot product is 0 and the sign stays 1.
                const float sign =
                    q.x * rotation[0] + q.y * rotation[1] + q.z * rotation[2] + q.w * rotation[3] < 0.0f ? -1.0f : 1.0f;
                rotation[0] += q.x * weights[c] * sign;
                rotation[1] += q.y * weights[c] * sign;
                rotation[2] += q.z * weights[c] * sign;
                rotation[3] += q.w * weights[c] * sign;
            }
            // A weighted sum of unit quaternions is usually shorter than 1 and must be scaled
            // back. Because the signs were aligned, four unit inputs at 0.25 give a length of at
            // least 0.5.
            const float length = std::sqrt(rotation[0] * rotation[0] + rotation[1] * rotation[1] +
                                           rotation[2] * rotation[2] + rotation[3] * rotation[3]);
            positions[b] = position;
            scales[b] = scale;
            rotations[b] = Quaternionf(rotation[0] / length, rotation[1] / length, rotation[2] / length,
                                       rotation[3] / length);
        }
        // Hands the arrays to the benchmark library so that the compiler can't drop the blending
        // as unused.
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(rotations.data());
        benchmark::DoNotOptimize(scales.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kBoneCount);
}
BENCHMARK(BM_EvaluateCurvesIntoArrays)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
