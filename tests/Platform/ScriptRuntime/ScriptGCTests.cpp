// GC handles, collection, finalisers on the finaliser thread, thread
// attachment, reachability passes and the binding registry.
#include "Platform/ScriptRuntime/BaseLibrary/GC.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Platform/ScriptRuntime/ScriptLiveness.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "TestClasses.h"
#include "tests/Platform/ScriptRuntime/CollectorTestSupport.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>

using namespace Tests;

namespace
{
// Makes a probe in a frame of its own and hands back only its handle, so no
// stale copy of the pointer stays in the caller's frame.
__attribute__((noinline)) std::uint32_t MakeProbe(int tag, ScriptGCHandleKind kind)
{
    // The probe's address lives only in this frame and in the handle table. With a weak kind
    // nothing holds the probe once this returns, so it may be collected at once; with a normal or
    // pinned kind the handle is what keeps it.
    FinalizerProbe* probe = ScriptAllocate<FinalizerProbe>();
    probe->m_Tag = tag;
    return ScriptGCHandleNew(probe, kind);
}

// Reads through the handle in a frame of its own: the test's own frame never
// holds the object's address (instrumented builds keep locals in memory).
__attribute__((noinline)) int ProbeTag(std::uint32_t handle)
{
    // A cleared or freed handle reads as null and becomes -1 here, so a probe's own tag must not
    // be -1.
    auto* probe = static_cast<FinalizerProbe*>(ScriptGCHandleGetTarget(handle));
    return probe != nullptr ? probe->m_Tag : -1;
}

// Answers with a bool so that a retry loop can poll a weak handle without the target's address
// coming back into the test's frame, where the collector would find it.
__attribute__((noinline)) bool HasTarget(std::uint32_t handle)
{
    return ScriptGCHandleGetTarget(handle) != nullptr;
}

// Compares with one shared slot that holds a single tag. Each test therefore uses a tag of its own
// (1001, 2002, 3003), and the answer turns false again as soon as another tag is stored.
bool IsFinalized(int tag)
{
    return FinalizerProbe::s_LastTag.load() == tag;
}

TEST(ScriptGCStatistics, AForcedTotalCountsACollectionAndEveryGenerationAnswersTheOneCount)
{
    const std::int32_t before = System::GC::CollectionCount(0);
    // Keep some memory in use across the collection.
    volatile auto* kept = ScriptArrayNew<std::int32_t>(100000);
    const std::int64_t inUse = System::GC::GetTotalMemory(true);
    // The array alone gives the lower bound: 100000 elements of four bytes are 400000 bytes. The
    // bound holds because the array is still in use after the forced collection.
    EXPECT_GE(inUse, static_cast<std::int64_t>(100000 * sizeof(std::int32_t)));
    const std::int32_t afterForced = System::GC::CollectionCount(0);
    EXPECT_GT(afterForced, before);
    // Another thread may collect meanwhile: the counts only grow.
    EXPECT_GE(System::GC::CollectionCount(2), afterForced);
    EXPECT_GT(System::GC::GetTotalMemory(false), 0);
    // A negative generation raises a script exception, which reaches native code as the wrapper
    // type.
    EXPECT_THROW(System::GC::CollectionCount(-1), ZolvacExceptionWrapper);
    (void)kept;
}

TEST(ScriptGCHandle, HandlesEncodeTheirKindAndFreeCleanly)
{
    System::Object* object = ScriptAllocate<Accumulator>();
    // Counts are compared with this baseline and not with zero, because handles made elsewhere in
    // the process may still be live.
    const int liveBefore = ScriptGCHandleCountLive();
    for (ScriptGCHandleKind kind : {kScriptGCHandleWeak, kScriptGCHandleWeakTrackResurrection,
                                    kScriptGCHandleNormal, kScriptGCHandlePinned})
    {
        const std::uint32_t handle = ScriptGCHandleNew(object, kind);
        // The low three bits carry the kind plus one, so a value whose low bits are zero can never
        // name a kind.
        EXPECT_EQ(static_cast<std::uint32_t>(kind) + 1, handle & 7u) << kind;
        EXPECT_EQ(object, ScriptGCHandleGetTarget(handle)) << kind;
        ScriptGCHandleFree(handle);
        EXPECT_EQ(nullptr, ScriptGCHandleGetTarget(handle)) << "freed, kind " << kind;
        ScriptGCHandleFree(handle); // a second free is ignored
    }
    // If the second free in the loop had counted, the total would now be below the baseline.
    EXPECT_EQ(liveBefore, ScriptGCHandleCountLive());
    // Values that are no handle.
    for (std::uint32_t value : {0u, 8u, 5u, 6u, 7u, 0xFFFFFFF4u})
    {
        // 0 and 8 have zero in the low three bits, and 5, 6 and 7 lie past the tags of the four
        // kinds. 0xFFFFFFF4 has 4 in those bits, which can pass as a kind, so it is the slot part
        // that has to be rejected.
        EXPECT_EQ(nullptr, ScriptGCHandleGetTarget(value)) << value;
        ScriptGCHandleFree(value);
    }
    EXPECT_EQ(liveBefore, ScriptGCHandleCountLive());
}

TEST(ScriptGCHandle, StrongHandleOwnerReleasesOnDestruction)
{
    const int liveBefore = ScriptGCHandleCountLive();
    {
        ScriptStrongHandle owner(ScriptAllocate<Accumulator>());
        EXPECT_NE(nullptr, owner.GetTarget());
        // Moving hands the one handle over and leaves 0 in the source. The live count is therefore
        // one above the baseline and not two, and when both owners are destroyed at the end of the
        // block the handle is released once.
        ScriptStrongHandle moved(std::move(owner));
        EXPECT_EQ(0u, owner.GetHandle());
        EXPECT_EQ(liveBefore + 1, ScriptGCHandleCountLive());
    }
    EXPECT_EQ(liveBefore, ScriptGCHandleCountLive());
}

TEST(ScriptFinalizer, ObjectKeptOnlyByAHandleSurvivesAndIsFinalizedOnTheFinalizerThreadWhenFreed)
{
    const std::uint32_t handle = MakeProbe(1001, kScriptGCHandlePinned);
    // A full collection and finaliser pass while the handle is still held: the probe must come
    // through it with its tag intact and its finaliser not run.
    CollectAndFinalize();
    EXPECT_EQ(1001, ProbeTag(handle)) << "the handle keeps the object";
    EXPECT_FALSE(IsFinalized(1001));

    ScriptGCHandleFree(handle);
    // The collector is conservative: retry a few times in case a stale word
    // still looked like a reference.
    for (int attempt = 0; attempt < 5 && !IsFinalized(1001); ++attempt)
        CollectAndFinalize();
    // Stops the test on failure, since the thread recorded by the probe means nothing until this
    // probe's finaliser has run.
    ASSERT_TRUE(IsFinalized(1001));
    // Checked before the comparison below, which two unset ids of zero would also satisfy.
    EXPECT_NE(0u, ScriptGetFinalizerThreadID());
    EXPECT_EQ(ScriptGetFinalizerThreadID(), FinalizerProbe::s_LastThread.load());
    EXPECT_NE(GetCurrentThreadID(), FinalizerProbe::s_LastThread.load());
}

__attribute__((noinline)) std::uint32_t MakeSuppressedProbe(int tag)
{
    FinalizerProbe* probe = ScriptAllocate<FinalizerProbe>();
    probe->m_Tag = tag;
    // Suppression has to happen while the probe is still held by this frame. Once only the weak
    // handle refers to it, a collection could already hand it to the finaliser thread.
    ScriptGCSuppressFinalize(probe);
    return ScriptGCHandleNew(probe, kScriptGCHandleWeak);
}

TEST(ScriptFinalizer, SuppressedObjectIsCollectedWithoutItsFinalizer)
{
    // Null is accepted and ignored.
    ScriptGCSuppressFinalize(nullptr);
    const std::uint32_t weak = MakeSuppressedProbe(3003);
    // Waits for the weak handle to clear, because a suppressed probe gives no other sign that it
    // is gone. The finaliser check after the loop has meaning only once the object was really
    // collected.
    for (int attempt = 0; attempt < 5 && HasTarget(weak); ++attempt)
        CollectAndFinalize();
    EXPECT_FALSE(HasTarget(weak)) << "collected";
    EXPECT_FALSE(IsFinalized(3003));
    ScriptGCHandleFree(weak);
}

TEST(ScriptFinalizer, WeakHandleIsClearedWhenItsObjectIsCollected)
{
    const std::uint32_t weak = MakeProbe(2002, kScriptGCHandleWeak);
    for (int attempt = 0; attempt < 5 && HasTarget(weak); ++attempt)
        CollectAndFinalize();
    EXPECT_FALSE(HasTarget(weak));
    // Clearing the target does not give the handle itself back, so it is still freed here.
    ScriptGCHandleFree(weak);
}

TEST(ScriptThreads, AnAttachedThreadAllocatesAndDetaches)
{
    EXPECT_NE(nullptr, ScriptThreadCurrent()) << "the starting thread is attached";
    // Attaching a thread that is already attached returns its existing record.
    EXPECT_EQ(ScriptThreadCurrent(), ScriptThreadAttach(ScriptDomainGet()));
    std::uint32_t handle = 0;
    bool wasDetachedBefore = false;
    std::thread worker(
        [&]
        {
            // Must be read before the attach below, which changes the answer.
            wasDetachedBefore = ScriptThreadCurrent() == nullptr;
            // The worker attaches before it allocates, so that the collector knows its stack when
            // the collection below runs.
            ScriptThread* self = ScriptThreadAttach(ScriptDomainGet());
            Accumulator* made = ScriptNew<Accumulator>();
            made->m_Total = 77;
            // Once the worker ends, its stack no longer holds the object. This strong handle
            // carries it over to the test thread, so it has to be made before the detach.
            handle = ScriptGCHandleNew(made, kScriptGCHandleNormal);
            ScriptGCCollect();
            ScriptThreadDetach(self);
        });
    // The join also orders memory: the worker's writes to the captured locals are complete before
    // the test reads them.
    worker.join();
    EXPECT_TRUE(wasDetachedBefore);
    EXPECT_EQ(77, static_cast<Accumulator*>(ScriptGCHandleGetTarget(handle))->m_Total);
    ScriptGCHandleFree(handle);
}

struct Found
{
    // A set, so an object reported twice still counts once. The expectations ask whether an object
    // was reported, not how often.
    std::set<System::Object*> objects;
    int batches = 0;
};

void CollectFound(System::Object** objects, int count, void* userData)
{
    // The pass hands its user data back untouched, here the test's Found. Objects arrive as an
    // array with a count, so results may be spread over several calls.
    auto* found = static_cast<Found*>(userData);
    ++found->batches;
    found->objects.insert(objects, objects + count);
}

TEST(ScriptLiveness, ReportsReachableObjectsOfTheFilterClassFromStaticsAndRoots)
{
    // Two separate paths are built. The static s_Shared leads through an array to fromStatic, and
    // rootArray leads to fromRoot and holder. The object named unreachable is held by a local
    // alone, which is not among the roots given to the pass.
    Square* fromStatic = ScriptNew<Square>(1.0f);
    Circle* fromRoot = ScriptNew<Circle>(1.0f);
    Square* unreachable = ScriptNew<Square>(2.0f);
    auto* holder = ScriptAllocate<Annotated>();
    auto* numbers = ScriptArrayNew<Shape*>(1);
    numbers->At(0) = fromStatic;
    Annotated::s_Shared = numbers;
    auto* rootArray = ScriptArrayNew<System::Object*>(2);
    rootArray->At(0) = fromRoot;
    rootArray->At(1) = holder;

    Found found;
    // Static counters can be changed by lambdas that capture nothing.
    static int s_Stops = 0;
    static int s_Restarts = 0;
    ScriptLivenessState* state = ScriptLivenessBegin(
        ScriptClassOf<Shape>(), 10, &CollectFound, &found, [] { ++s_Restarts; }, [] { ++s_Stops; });
    // Begin has already called the stop hook, and the restart hook must wait until End. Between
    // the two calls the test only walks.
    EXPECT_EQ(1, s_Stops);
    EXPECT_EQ(0, s_Restarts);
    ScriptLivenessFromStatics(state);
    ScriptLivenessFromRoot(rootArray, state);
    ScriptLivenessEnd(state);
    // Drops the static's reference, so the array and its square do not stay reachable for later
    // tests.
    Annotated::s_Shared = nullptr;
    EXPECT_EQ(1, s_Restarts);

    EXPECT_EQ(1u, found.objects.count(fromStatic));
    EXPECT_EQ(1u, found.objects.count(fromRoot));
    EXPECT_EQ(0u, found.objects.count(unreachable));
    EXPECT_EQ(0u, found.objects.count(holder)) << "not of the filter class";
    (void)unreachable->Area();
}

// The bodies are never called; their addresses serve as distinct values to compare.
void RegistryBodyA() {}
void RegistryBodyB() {}

TEST(InternalCalls, ResolveByFullNameThenWithoutTheParameterList)
{
    RegisterInternalCall("Tests.Sample::get_value", reinterpret_cast<const void*>(&RegistryBodyA));
    EXPECT_EQ(reinterpret_cast<const void*>(&RegistryBodyA),
              ResolveInternalCall("Tests.Sample::get_value()"))
        << "second probe cuts at the first parenthesis";
    EXPECT_EQ(reinterpret_cast<const void*>(&RegistryBodyA),
              ResolveInternalCall("Tests.Sample::get_value"));
    // The short name and the full name are now registered side by side, so the lookup has to try
    // the whole text before it cuts at the parenthesis.
    RegisterInternalCall("Tests.Sample::get_value(System.Int32)",
                         reinterpret_cast<const void*>(&RegistryBodyB));
    EXPECT_EQ(reinterpret_cast<const void*>(&RegistryBodyB),
              ResolveInternalCall("Tests.Sample::get_value(System.Int32)"))
        << "the full name wins when registered";
    // The last registration wins.
    const int count = GetInternalCallCount();
    // Registering a known name replaces its body, so the count stays the same while the lookup now
    // gives the second body.
    RegisterInternalCall("Tests.Sample::get_value", reinterpret_cast<const void*>(&RegistryBodyB));
    EXPECT_EQ(count, GetInternalCallCount());
    EXPECT_EQ(reinterpret_cast<const void*>(&RegistryBodyB),
              ResolveInternalCall("Tests.Sample::get_value()"));
    // Misses.
    EXPECT_EQ(nullptr, ResolveInternalCall("Tests.Sample::missing"));
    // Misses both probes: neither the full text nor the part before the parenthesis is registered.
    EXPECT_EQ(nullptr, ResolveInternalCall("Tests.Sample::missing(System.Int32)"));
    EXPECT_EQ(nullptr, ResolveInternalCall(nullptr));
    ReportCapture reports;
    // Both bad registrations are reported and dropped, which gives two reports and leaves the
    // count where it was.
    RegisterInternalCall(nullptr, reinterpret_cast<const void*>(&RegistryBodyA));
    RegisterInternalCall("Tests.Sample::null_body", nullptr);
    EXPECT_EQ(2, reports.CountContaining("a binding needs a name and a body"));
    EXPECT_EQ(nullptr, ResolveInternalCall("Tests.Sample::null_body"));
    EXPECT_EQ(count, GetInternalCallCount());
}
} // namespace

namespace
{
// Native heap memory: the collector does not scan it.
struct NativeHolder
{
    System::Object* object;
};

__attribute__((noinline)) void KeepOnlyInNativeHeap(NativeHolder* holder)
{
    // A separate frame keeps the new object's address off the caller's stack, where a conservative
    // scan would keep it alive.
    holder->object = ScriptNew<Square>(2.0f);
}

__attribute__((noinline)) std::string ResizeRaised(System::Object* object)
{
    try
    {
        ScriptCast<IResizable>(object)->Resize(2.0f);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // Returns a copy of the text, since the wrapper ends with this handler.
        return wrapper.what();
    }
    return "";
}

TEST(ScriptCollectedObjects, AnObjectKeptOnlyByANativePointerIsReportedOnUse)
{
    // The setting outlives the test, so its old value is put back at the end.
    const bool wasEnabled = ScriptGetCollectedObjectChecks();
    ScriptSetCollectedObjectChecks(true);
    auto holder = std::make_unique<NativeHolder>();
    KeepOnlyInNativeHeap(holder.get());
    ScriptHandle<Square> kept(ScriptNew<Square>(3.0f));
    CollectAndFinalize();

    // Nothing is allocated before the dead object is used: a new object
    // could take its memory over, and then nothing can tell.
    EXPECT_TRUE(ScriptIsCollectedObject(holder->object));
    EXPECT_FALSE(ScriptIsCollectedObject(kept.Get())) << "a handle keeps it";
    {
        ReportCapture reports;
        // A dead object gets handle 0, the value that stands for no handle.
        EXPECT_EQ(0u, ScriptGCHandleNew(holder->object, kScriptGCHandleNormal));
        EXPECT_EQ(1, reports.CountContaining("was collected")) << "reported, no handle made";
    }
    const std::string raised = ResizeRaised(holder->object);
    // Position 0 means that the text begins with the exception's class name.
    EXPECT_EQ(0u, raised.find("System.NullReferenceException")) << raised;
    EXPECT_NE(std::string::npos, raised.find("was collected")) << raised;
    EXPECT_EQ("", ResizeRaised(kept.Get()));
    // Allocating is allowed from here on, because the dead object has had its last use above.
    EXPECT_FALSE(ScriptIsCollectedObject(ScriptNew<Square>(1.0f))) << "made since the collection";
    ScriptSetCollectedObjectChecks(wasEnabled);
}
} // namespace
