// Kinds C and D of script fields, each beside its baseline in the same run:
// a remapping pass (no write-back, as a collecting pass runs) over 10,000
// objects of ten references each (six fields, an array of two, a nested
// class of two) through their cached command list, beside a plain loop
// handing the same functor the same IDs from an array; and the type tree of
// a 50-field script class beside the generator over a native class of the
// same shape.
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Transfer/Kinds/PPtrRemapper.h"
#include "Runtime/Core/Transfer/Kinds/TypeTreeGenerator.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/PPtrRemapCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/TypeTreeCommands.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "bench/Support/ScriptingManagerBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Bench
{
using System::String;

// An engine object a script refers to: only its instance ID is read.
struct LaneProp : OrvixEngine::Object
{
};

// The nested class inside LaneLinks. It adds two references to an object's ten, and m_Weight is a
// plain number among them.
struct PropPair : System::Object
{
    LaneProp* m_First;
    LaneProp* m_Second;
    std::int32_t m_Weight;
};

// Ten references among numbers the remapper's list leaves out.
struct LaneLinks : OrvixEngine::MonoBehaviour
{
    std::int32_t m_Lane;
    LaneProp* m_Track;
    LaneProp* m_Racer;
    float m_Speed;
    LaneProp* m_Camera;
    LaneProp* m_Music;
    std::int32_t m_Combo;
    LaneProp* m_Meter;
    LaneProp* m_Results;
    // The array holds two references, set in MakeLinks. Together with the six direct fields and
    // the two in m_Pair that makes ten, the value of kReferencesPerObject.
    ScriptArray<LaneProp*>* m_Beats;
    PropPair* m_Pair;
};

// 50 fields: 20 ints, 10 floats, 5 bools, 5 strings, 5 vectors, 5 int arrays.
#define ORVIX_FIFTY_FIELDS(INT, FLOAT, BOOL, STRING, VECTOR, ARRAY)                                \
    INT(i0) INT(i1) INT(i2) INT(i3) INT(i4) INT(i5) INT(i6) INT(i7) INT(i8) INT(i9) INT(i10)       \
    INT(i11) INT(i12) INT(i13) INT(i14) INT(i15) INT(i16) INT(i17) INT(i18) INT(i19)               \
    FLOAT(f0) FLOAT(f1) FLOAT(f2) FLOAT(f3) FLOAT(f4) FLOAT(f5) FLOAT(f6) FLOAT(f7) FLOAT(f8)       \
    FLOAT(f9) BOOL(b0) BOOL(b1) BOOL(b2) BOOL(b3) BOOL(b4) STRING(s0) STRING(s1) STRING(s2)        \
    STRING(s3) STRING(s4) VECTOR(v0) VECTOR(v1) VECTOR(v2) VECTOR(v3) VECTOR(v4) ARRAY(a0)         \
    ARRAY(a1) ARRAY(a2) ARRAY(a3) ARRAY(a4)

// These six macros turn the field list into script-side declarations. Each one brings its own
// semicolon, because the list puts nothing between its entries.
#define ORVIX_SCRIPT_INT(name) std::int32_t name;
#define ORVIX_SCRIPT_FLOAT(name) float name;
#define ORVIX_SCRIPT_BOOL(name) bool name;
#define ORVIX_SCRIPT_STRING(name) String* name;
#define ORVIX_SCRIPT_VECTOR(name) OrvixEngine::Vector3 name;
#define ORVIX_SCRIPT_ARRAY(name) ScriptArray<std::int32_t>* name;
struct FiftyFields : OrvixEngine::MonoBehaviour
{
    // The macros are matched by position, so they must follow the order INT, FLOAT, BOOL, STRING,
    // VECTOR, ARRAY.
    ORVIX_FIFTY_FIELDS(ORVIX_SCRIPT_INT, ORVIX_SCRIPT_FLOAT, ORVIX_SCRIPT_BOOL, ORVIX_SCRIPT_STRING,
                       ORVIX_SCRIPT_VECTOR, ORVIX_SCRIPT_ARRAY)
};
} // namespace Bench

namespace
{
using Bench::FiftyFields;
using Bench::LaneLinks;
using Bench::LaneProp;
using Bench::PropPair;

constexpr int kObjectCount = 10000;
// Must match what MakeLinks builds. It spaces out the instance IDs, scales the item counts, and
// main compares it with the number of references the remapper really visited.
constexpr int kReferencesPerObject = 10;

ORVIX_SCRIPT_CLASS(LaneProp, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::Object>();
}

// Unlike the other script classes here, this one is marked serializable. It derives from
// System::Object and is held by m_Pair as nested data, not as a reference to an engine object.
ORVIX_SCRIPT_CLASS(PropPair, "Bench.dll", "Bench")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(m_First, m_Second, m_Weight);
}

ORVIX_SCRIPT_CLASS(LaneLinks, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(m_Lane, m_Track, m_Racer, m_Speed, m_Camera, m_Music, m_Combo, m_Meter, m_Results,
                 m_Beats, m_Pair);
}

// The names are written out again and have to stay in step with ORVIX_FIFTY_FIELDS. A field left
// out here would be missing from the script tree, and main would stop on the differing node
// counts.
ORVIX_SCRIPT_CLASS(FiftyFields, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(i0, i1, i2, i3, i4, i5, i6, i7, i8, i9, i10, i11, i12, i13, i14, i15, i16, i17,
                 i18, i19, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, b0, b1, b2, b3, b4, s0, s1, s2,
                 s3, s4, v0, v1, v2, v3, v4, a0, a1, a2, a3, a4);
}

// The same shape as a native class with a hand-written transfer.
#define ORVIX_NATIVE_INT(name) std::int32_t name = 0;
#define ORVIX_NATIVE_FLOAT(name) float name = 0.0f;
#define ORVIX_NATIVE_BOOL(name) bool name = false;
#define ORVIX_NATIVE_STRING(name) std::string name;
#define ORVIX_NATIVE_VECTOR(name) Vector3f name;
#define ORVIX_NATIVE_ARRAY(name) std::vector<std::int32_t> name;
// The # turns the field's name into a string, so the native node is named like the script field.
#define ORVIX_NATIVE_TRANSFER(name) transfer.Transfer(name, #name);
// Expands to two statements, so an Align follows the field it belongs to. It is used for the
// bools.
#define ORVIX_NATIVE_TRANSFER_ALIGNED(name)                                                        \
    transfer.Transfer(name, #name);                                                                \
    transfer.Align();
struct NativeFiftyFields
{
    ORVIX_FIFTY_FIELDS(ORVIX_NATIVE_INT, ORVIX_NATIVE_FLOAT, ORVIX_NATIVE_BOOL, ORVIX_NATIVE_STRING,
                       ORVIX_NATIVE_VECTOR, ORVIX_NATIVE_ARRAY)

    static const char* GetTypeString() { return "NativeFiftyFields"; }
    // Runs through the same field list that declared the members, so the order of transfer is the
    // order of declaration. The aligned variant stands in the third place, that of BOOL.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ORVIX_FIFTY_FIELDS(ORVIX_NATIVE_TRANSFER, ORVIX_NATIVE_TRANSFER,
                           ORVIX_NATIVE_TRANSFER_ALIGNED, ORVIX_NATIVE_TRANSFER,
                           ORVIX_NATIVE_TRANSFER, ORVIX_NATIVE_TRANSFER)
    }
};

// What a collecting pass's functor does per reference: look at it and keep
// the ID. Virtual, as the remapper calls it.
class SummingIDFunctor final : public GenerateIDFunctor
{
public:
    // Adding to m_Sum gives the call a result the benchmark can use afterwards. The sum is
    // unsigned and 64 bits wide, so it wraps instead of overflowing. The ID is returned unchanged,
    // which means no reference is remapped.
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        m_Sum += static_cast<std::uint64_t>(instanceID) + metaFlags;
        return instanceID;
    }
    std::uint64_t m_Sum = 0;
};

// Static storage: the collector scans it.
ScriptArray<LaneLinks*>* s_Links = nullptr;
// Both caches are acquired in StartScripting and released at the end of main.
ScriptCache* s_LinksCache = nullptr;
ScriptCache* s_FiftyCache = nullptr;
FiftyFields* s_Fifty = nullptr;
// Filled once by the gathering pass in StartScripting and then read by BM_FunctorOverIDArray.
std::vector<std::int32_t> s_LinkIDs;

// Sets the instance ID directly and creates no engine object to go with it. That is enough here,
// because the functors take the ID as a number and look nothing up.
LaneProp* MakeProp(std::int32_t instanceID)
{
    auto* prop = ScriptNew<LaneProp>();
    prop->m_InstanceID = instanceID;
    return prop;
}

// Gives an object ten IDs of its own, all even. Object 0 has base 2 and takes 4 to 22, object 1
// has base 22 and takes 24 to 42, so neighbours never share an ID. The last object ends at 200002,
// well within 32 bits.
LaneLinks* MakeLinks(std::int32_t i)
{
    auto* links = ScriptNew<LaneLinks>();
    const std::int32_t base = 2 + i * kReferencesPerObject * 2;
    // Pointers to the six direct reference fields, in declaration order, so one loop can fill
    // them. The numbers between them in the class stay out of the list.
    LaneProp** fields[] = {&links->m_Track, &links->m_Racer,   &links->m_Camera,
                           &links->m_Music, &links->m_Meter, &links->m_Results};
    std::int32_t next = base;
    // next is raised before it is used, so the first ID is base + 2 and base itself is never given
    // out.
    for (LaneProp** field : fields)
        *field = MakeProp(next += 2);
    links->m_Beats = ScriptArrayNew<LaneProp*>(2);
    links->m_Beats->At(0) = MakeProp(next += 2);
    links->m_Beats->At(1) = MakeProp(next += 2);
    links->m_Pair = ScriptNew<PropPair>();
    links->m_Pair->m_First = MakeProp(next += 2);
    links->m_Pair->m_Second = MakeProp(next += 2);
    return links;
}

// One iteration passes over all 10,000 objects with a new remapper, so creating it is timed but
// spread over 100,000 references. The functor lives outside the loop and goes on summing across
// iterations.
void BM_ScriptRemapCommands(benchmark::State& state)
{
    ScriptingClassPtr klass = ScriptClassOf<LaneLinks>();
    SummingIDFunctor functor;
    for (auto _ : state)
    {
        PPtrRemapper remapper(kTransferNoFlags, functor, false);
        for (std::int32_t i = 0; i < kObjectCount; ++i)
            TransferScriptFields(remapper, s_Links->At(i), klass, s_LinksCache);
    }
    // Using the sum after the loop keeps the compiler from dropping the additions as unused work.
    benchmark::DoNotOptimize(functor.m_Sum);
    state.SetItemsProcessed(state.iterations() * kObjectCount * kReferencesPerObject);
}
BENCHMARK(BM_ScriptRemapCommands)->Unit(benchmark::kMillisecond);

// The floor: the same functor calls over the IDs already gathered.
void BM_FunctorOverIDArray(benchmark::State& state)
{
    SummingIDFunctor functor;
    // The call is made through the base class, the way the remapper reaches a functor.
    GenerateIDFunctor& called = functor;
    for (auto _ : state)
    {
        for (std::int32_t id : s_LinkIDs)
            benchmark::DoNotOptimize(called.GenerateInstanceID(id, 0x800));
    }
    benchmark::DoNotOptimize(functor.m_Sum);
    state.SetItemsProcessed(state.iterations() * kObjectCount * kReferencesPerObject);
}
BENCHMARK(BM_FunctorOverIDArray)->Unit(benchmark::kMillisecond);

// Tree and generator are made anew in each iteration, so the time includes building the tree from
// empty and freeing it again.
void BM_ScriptTypeTree(benchmark::State& state)
{
    ScriptingClassPtr klass = ScriptClassOf<FiftyFields>();
    for (auto _ : state)
    {
        TypeTree tree;
        TypeTreeGenerator generator(tree, kTransferNoFlags);
        // The root is opened by hand, because TransferScriptFields is used here for the fields
        // below it. It needs the matching TypeTreeEndNode after the fields. On the native side the
        // single Transfer call with the name Base covers the root as well.
        generator.TypeTreeAddNode("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
        TransferScriptFields(generator, s_Fifty, klass, s_FiftyCache);
        generator.TypeTreeEndNode();
        benchmark::DoNotOptimize(tree.Nodes().size());
    }
}
BENCHMARK(BM_ScriptTypeTree)->Unit(benchmark::kMicrosecond);

void BM_NativeTypeTree(benchmark::State& state)
{
    // Created once outside the loop, as s_Fifty is for the script side, so constructing the object
    // is not measured.
    NativeFiftyFields native;
    for (auto _ : state)
    {
        TypeTree tree;
        TypeTreeGenerator generator(tree, kTransferNoFlags);
        generator.Transfer(native, "Base");
        benchmark::DoNotOptimize(tree.Nodes().size());
    }
}
BENCHMARK(BM_NativeTypeTree)->Unit(benchmark::kMicrosecond);

// Builds the tree by the same steps as BM_ScriptTypeTree, and main uses the count to check that
// benchmark. A change to the steps in one place belongs in the other too.
std::size_t CountScriptTreeNodes()
{
    TypeTree tree;
    TypeTreeGenerator generator(tree, kTransferNoFlags);
    generator.TypeTreeAddNode("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
    TransferScriptFields(generator, s_Fifty, ScriptClassOf<FiftyFields>(), s_FiftyCache);
    generator.TypeTreeEndNode();
    return tree.Nodes().size();
}

// Does for the native class what CountScriptTreeNodes does for the script class, following
// BM_NativeTypeTree.
std::size_t CountNativeTreeNodes()
{
    NativeFiftyFields native;
    TypeTree tree;
    TypeTreeGenerator generator(tree, kTransferNoFlags);
    generator.Transfer(native, "Base");
    return tree.Nodes().size();
}

// The IDs the remapping pass hands the functor, gathered by a recording
// pass (so both benchmarks see the same calls).
class GatheringIDFunctor final : public GenerateIDFunctor
{
public:
    // Appends to s_LinkIDs in the order the remapper visits the references, so the baseline later
    // reads them in that same order. A second pass would add the IDs again and break the count
    // main expects.
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags) override
    {
        s_LinkIDs.push_back(instanceID);
        return instanceID;
    }
};

bool StartScripting()
{
    if (!StartScriptingManagerForBench("Bench.dll"))
        return false;
    // The array is stored in the static before it is filled, so the objects made so far stay
    // reachable while MakeLinks allocates more.
    s_Links = ScriptArrayNew<LaneLinks*>(kObjectCount);
    for (std::int32_t i = 0; i < kObjectCount; ++i)
        s_Links->At(i) = MakeLinks(i);
    s_LinksCache = AcquireScriptMethodCache(ScriptClassOf<LaneLinks>(), nullptr);
    s_Fifty = ScriptNew<FiftyFields>();
    s_FiftyCache = AcquireScriptMethodCache(ScriptClassOf<FiftyFields>(), nullptr);

    GatheringIDFunctor gather;
    // Set up with the same flags and the same false as in BM_ScriptRemapCommands, so the recorded
    // IDs are those the benchmark will meet. It has to come after the array is filled and the
    // cache acquired.
    PPtrRemapper remapper(kTransferNoFlags, gather, false);
    for (std::int32_t i = 0; i < kObjectCount; ++i)
        TransferScriptFields(remapper, s_Links->At(i), ScriptClassOf<LaneLinks>(), s_LinksCache);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartScripting())
        return 1;
    // Both sides must do the same work, or the comparison means nothing.
    if (s_LinkIDs.size() != static_cast<std::size_t>(kObjectCount * kReferencesPerObject))
    {
        std::fprintf(stderr, "the remapping pass saw %zu references, not %d\n", s_LinkIDs.size(),
                     kObjectCount * kReferencesPerObject);
        return 1;
    }
    if (CountScriptTreeNodes() != CountNativeTreeNodes())
    {
        // The counts were not kept, so both trees are built a second time for the message.
        std::fprintf(stderr, "the script tree has %zu nodes, the native one %zu\n",
                     CountScriptTreeNodes(), CountNativeTreeNodes());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopScriptingManagerForBench();
    // Gives back the two caches acquired in StartScripting. This point is reached only when setup
    // succeeded and the benchmarks have finished with them.
    s_FiftyCache->Release();
    s_LinksCache->Release();
    return 0;
}
