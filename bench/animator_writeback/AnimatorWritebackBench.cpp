// The Animator's write-back: WriteTransformValues over 1,000 transform
// targets (a position and a rotation on each of 500 Transforms) beside a flat
// loop storing the same values into the same Transforms' local fields, and
// WriteFloatValues over 1,000 float targets (10 fields on each of 100
// components) beside a loop of plain float stores into the same fields.
#include "Runtime/Animation/AnimatorBinding/AnimatorBindingConstant.h"
#include "Runtime/Animation/AnimatorBinding/AnimatorWriteBack.h"
#include "Runtime/Animation/AnimatorBinding/TransformPathHash.h"
#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"
#include "Runtime/Animation/Kinevra/ChainedAllocator.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Scene/Behaviours/Behaviour.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Tools/AnimationBuilder/MuscleClipBuilder.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Ten animated floats; class GUILayer (92), which no library here registers.
class BenchDials : public Behaviour
{
public:
    // The same number is used for registration and in the float bindings, so all of them have to
    // change together.
    static constexpr int kClassID = 92;
    BenchDials(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassID() const override { return kClassID; }
    // Left empty, so enabling the component puts it on no manager's list and no per-frame work is
    // added to the benchmark.
    void AddToManager() override {}
    void RemoveFromManager() override {}
    // Declares the transfer members, among them the TransferFields template defined below.
    ORVIX_DECLARE_OBJECT_TRANSFER

    float values[10] = {};
};

// Gives the ten floats the names m_Dial0 to m_Dial9. The float bindings carry hashes of exactly
// these names, so renaming a field here means renaming it there.
template <class TransferFunction> void BenchDials::TransferFields(TransferFunction& transfer)
{
    for (int i = 0; i < 10; ++i)
        transfer.Transfer(values[i], ("m_Dial" + std::to_string(i)).c_str());
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(BenchDials, Behaviour)

namespace
{
constexpr int kTransformCount = 500;
constexpr int kComponentCount = 100;
constexpr int kFieldCount = 10;

// Makes sure the base class is registered first, then registers the class under the name that
// AddComponentsByName is given below. The lambda creates the instances.
void RegisterBenchDials()
{
    EnsureClassRegistered(Behaviour::kClassID);
    RegisterClassInfo(
        BenchDials::kClassID, Behaviour::kClassID, "GUILayer", sizeof(BenchDials),
        [](MemoryLabel label, ObjectCreationMode mode) -> Object*
        { return NewObjectOfClass<BenchDials>(label, mode); },
        false);
}
// Built during static initialisation, so the registration function is already known when the
// engine classes are set up.
const EngineClassRegistration s_BenchDials(BenchDials::kClassID, &RegisterBenchDials, nullptr,
                                           nullptr, nullptr);

// CRC-32 over the characters without a terminator. Object names and field names both go through
// it, so paths and attributes are hashed the same way.
std::uint32_t Hash(const std::string& text)
{
    return CRC32Finish(CRC32Update(CRC32Begin(), text.data(), text.size()));
}

// One clip animating every binding; the set and the binding constant over it.
struct Bound
{
    // Works in three steps: build a clip with the given number of curves, build a binding set from
    // that clip and the bindings, then resolve the set against the objects under root. The
    // hierarchy must therefore be complete beforehand. The curve count has to fit the bindings: 7
    // for a position with a rotation, 1 for a float.
    Bound(Transform& root, const std::vector<GenericBinding>& bindings, std::uint32_t curves)
    {
        MuscleClipDescription description;
        for (std::uint32_t i = 0; i < curves; ++i)
            description.streamedCurves.push_back({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)});
        muscleClip = BuildMuscleClip(description, clipMemory);
        // A local that describes the single source. The counts of 1 in the next call go with this
        // one entry.
        const ClipBindingSource source = {muscleClip, bindings.data(),
                                          std::uint32_t(bindings.size())};
        set = BuildClipBindingSetFromSources(&source, 1, 1, nullptr, memory);
        constant = CreateAnimatorBindingConstant(*set, root, nullptr, nullptr, false, memory);
    }
    // The clip has an allocator of its own, while the set and the binding constant share the
    // second. Both are members, so the memory lasts as long as the pointers below are kept.
    kinevra::memory::ChainedAllocator clipMemory;
    kinevra::memory::ChainedAllocator memory;
    ClipMuscleConstant* muscleClip = nullptr;
    ClipBindingConstant* set = nullptr;
    AnimatorBindingConstant* constant = nullptr;
};

// Builds one root with 500 plain children and 100 children carrying float components, then makes
// two separate bindings over that root. The engine writers work through the binding constants; the
// baselines use flat pointer lists taken from the same constants, so both sides write to the same
// places.
struct WriteBackWorld
{
    WriteBackWorld()
    {
        StartEngineBaseForTests();
        RunStartupCallbacks();
        InitializeEngineClassesForTests();
        Orvix::GameObject& root = *CreateGameObjectWithComponents("Animator", {"Transform"});
        std::vector<GenericBinding> transformBindings;
        for (int i = 0; i < kTransformCount; ++i)
        {
            const std::string name = "t" + std::to_string(i);
            Orvix::GameObject& child = *CreateGameObjectWithComponents(name.c_str(), {"Transform"});
            child.GetTransform()->SetParent(root.GetTransform());
            // Two bindings per Transform give 1,000 transform targets.
            for (std::uint32_t attribute : {kBindLocalPosition, kBindLocalRotation})
            {
                GenericBinding binding;
                // The path is the hash of the child's name, since each child sits directly under
                // the root.
                binding.path = Hash(name);
                binding.attribute = attribute;
                binding.classID = Transform::kClassID;
                transformBindings.push_back(binding);
            }
        }
        std::vector<GenericBinding> floatBindings;
        for (int c = 0; c < kComponentCount; ++c)
        {
            const std::string name = "d" + std::to_string(c);
            Orvix::GameObject& holder =
                *CreateGameObjectWithComponents(name.c_str(), {"Transform"});
            holder.GetTransform()->SetParent(root.GetTransform());
            AddComponentsByName(holder, {"GUILayer"});
            dials.push_back(holder.QueryComponent<BenchDials>());
            // Ten bindings per component on 100 components give 1,000 float targets.
            for (int f = 0; f < kFieldCount; ++f)
            {
                GenericBinding binding;
                binding.path = Hash(name);
                binding.attribute = Hash("m_Dial" + std::to_string(f));
                binding.classID = BenchDials::kClassID;
                floatBindings.push_back(binding);
            }
        }
        // A position takes 3 curves and a rotation 4, so 500 Transforms need 3,500. The floats
        // below need one curve each, 1,000 in all.
        transforms = new Bound(*root.GetTransform(), transformBindings, kTransformCount * 7);
        floats = new Bound(*root.GetTransform(), floatBindings, kComponentCount * kFieldCount);
        // The same Transforms and fields in target order, for the baselines.
        for (std::uint32_t i = 0; i < transforms->constant->transformTargetCount; ++i)
            targetTransforms.push_back(
                static_cast<Transform*>(transforms->constant->transformTargets[i].targetObject));
        // The target stores the field's address as an integer, so it is turned back into a float
        // pointer here. The components must stay alive and in place while the list is used.
        for (std::uint32_t i = 0; i < floats->constant->floatTargetCount; ++i)
            fieldAddresses.push_back(reinterpret_cast<float*>(
                static_cast<std::uintptr_t>(floats->constant->floatTargets[i].data)));
    }

    std::vector<BenchDials*> dials;
    Bound* transforms = nullptr;
    Bound* floats = nullptr;
    std::vector<Transform*> targetTransforms;
    std::vector<float*> fieldAddresses;
};

// Created on first use, before the timed loop, and never deleted, so the stored addresses stay
// usable until the process ends.
WriteBackWorld& World()
{
    static WriteBackWorld* world = new WriteBackWorld();
    return *world;
}

// New values every frame, so that every write changes something.
void FillTransformValues(ValueArray& values, float frame)
{
    // Only x changes between frames; y holds the index, so neighbouring targets get different
    // values.
    for (std::uint32_t i = 0; i < values.m_PositionCount; ++i)
        values.m_PositionValues.Get()[i] = float4(frame, float(i), 0.5f, 0.0f);
    // Half of the turn about y, as a quaternion needs it: frame 100 gives 1, a turn of 2 radians.
    // All rotations in a frame are equal, so one sine and cosine pair would serve them all.
    const float half = 0.01f * frame;
    for (std::uint32_t i = 0; i < values.m_QuaternionCount; ++i)
        values.m_QuaternionValues.Get()[i] = float4(0.0f, std::sin(half), 0.0f, std::cos(half));
}

void FillFloatValues(ValueArray& values, float frame)
{
    for (std::uint32_t i = 0; i < values.m_FloatCount; ++i)
        values.m_FloatValues.Get()[i] = frame + float(i);
}
} // namespace

static void BM_WriteTransformValues(benchmark::State& state)
{
    WriteBackWorld& world = World();
    // Borrows the workspace's default values as the input array because it already has the right
    // counts for this binding. Its contents are overwritten on every pass.
    ValueArray& values = *world.transforms->constant->workspace->defaultValues;
    float frame = 0.0f;
    for (auto _ : state)
    {
        // The frame number is raised before it is passed, so the first fill uses 1. Filling is
        // timed here and in the baseline alike, so it adds a similar cost to both.
        FillTransformValues(values, frame += 1.0f);
        WriteTransformValues(*world.transforms->constant, values, nullptr);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) *
                            world.transforms->constant->transformTargetCount);
}
BENCHMARK(BM_WriteTransformValues)->Unit(benchmark::kMicrosecond);

static void BM_StoreTransformFieldsBaseline(benchmark::State& state)
{
    WriteBackWorld& world = World();
    ValueArray& values = *world.transforms->constant->workspace->defaultValues;
    const AnimatorBindingConstant& constant = *world.transforms->constant;
    float frame = 0.0f;
    for (auto _ : state)
    {
        FillTransformValues(values, frame += 1.0f);
        // Positions and rotations lie in separate arrays, so each needs its own cursor. For
        // targets in the order position, rotation, position, the reads are position 0, rotation 0,
        // position 1.
        std::uint32_t position = 0, rotation = 0;
        for (std::uint32_t i = 0; i < constant.transformTargetCount; ++i)
        {
            Transform& transform = *world.targetTransforms[i];
            // Only position and rotation bindings were made, so whatever is not a position is a
            // rotation. Another kind of binding would need its own branch and cursor.
            if (constant.transformTargets[i].kind == std::int32_t(kBindLocalPosition))
            {
                const float4& v = values.m_PositionValues.Get()[position++];
                transform.StoreLocalPositionDeferred(Vector3f(v.x, v.y, v.z));
            }
            else
            {
                const float4& q = values.m_QuaternionValues.Get()[rotation++];
                transform.StoreLocalRotationDeferred(Quaternionf(q.x, q.y, q.z, q.w));
            }
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * constant.transformTargetCount);
}
BENCHMARK(BM_StoreTransformFieldsBaseline)->Unit(benchmark::kMicrosecond);

static void BM_WriteFloatValues(benchmark::State& state)
{
    WriteBackWorld& world = World();
    ValueArray& values = *world.floats->constant->workspace->defaultValues;
    float frame = 0.0f;
    for (auto _ : state)
    {
        FillFloatValues(values, frame += 1.0f);
        // Takes the whole value array in one call and finds the destination fields through the
        // binding constant.
        WriteFloatValues(*world.floats->constant, values);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) *
                            world.floats->constant->floatTargetCount);
}
BENCHMARK(BM_WriteFloatValues)->Unit(benchmark::kMicrosecond);

static void BM_StoreFloatsBaseline(benchmark::State& state)
{
    WriteBackWorld& world = World();
    ValueArray& values = *world.floats->constant->workspace->defaultValues;
    float frame = 0.0f;
    for (auto _ : state)
    {
        FillFloatValues(values, frame += 1.0f);
        const float* v = values.m_FloatValues.Get();
        // Value i belongs to address i, because the list was filled in float target order.
        for (std::size_t i = 0; i < world.fieldAddresses.size(); ++i)
            *world.fieldAddresses[i] = v[i];
        // Makes the compiler treat the stored floats as read, so the stores of one pass can't be
        // dropped in favour of the next.
        benchmark::ClobberMemory();
    }
    // The list has one address per float target, so this count equals the one used for
    // WriteFloatValues and the two rates compare directly.
    state.SetItemsProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(world.fieldAddresses.size()));
}
BENCHMARK(BM_StoreFloatsBaseline)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
