// Mistakes that used to corrupt memory or abort silently: each is now either
// impossible or reported by name.
#include "tests/Platform/ScriptRuntime/CollectorTestSupport.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Platform/ScriptRuntime/TestClasses.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <pthread.h>
#include <string>
#include <thread>

namespace Safety
{
// struct Padded { bool Flag; int Value; float Ratio; }: three bytes of padding.
struct Padded
{
    // Flag fills the first byte and Value starts at the fourth one after it, so the bytes between
    // belong to no field and comparisons must ignore them.
    bool Flag;
    std::int32_t Value;
    float Ratio;
};

// Static constructors record the order they ran in.
inline std::string g_InitOrder;

struct InitBase : System::Object
{
    // Wrapped in ScriptStatic so that access can run StaticCtor first. The constructor itself
    // assigns through the same wrapper, and that must not start it again.
    static inline ScriptStatic<std::int32_t, InitBase> s_Ready;
    static void StaticCtor()
    {
        g_InitOrder += "InitBase ";
        s_Ready = 7;
    }
    // The parentheses in the entry tell an instance constructor from a static one in the recorded
    // order.
    void Ctor() { g_InitOrder += "InitBase() "; }
    // No explicit initialisation call: reading the static is enough.
    static std::int32_t ReadReady() { return s_Ready; }
};

struct InitDerived : InitBase
{
    static void StaticCtor() { g_InitOrder += "InitDerived "; }
    void Ctor()
    {
        // The base constructor is called explicitly and first, which puts "InitBase() " ahead of
        // the derived entry.
        InitBase::Ctor();
        g_InitOrder += "InitDerived() ";
    }
};

// Must stay without a registration below: a test relies on its creation being refused.
struct NeverRegistered : System::Object
{
};

// Gives the collector tests a number to check, a string, and a second object reachable only
// through the first.
struct Payload : System::Object
{
    std::int32_t m_Id;
    System::String* m_Name;
    Payload* m_Next;
};
} // namespace Safety

using namespace Safety;

namespace
{
ORVIX_SCRIPT_CLASS(Padded, kTestsImage, "Safety")
{
    ORVIX_FIELDS(Flag, Value, Ratio);
}
ORVIX_SCRIPT_CLASS(InitBase, kTestsImage, "Safety")
{
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(s_Ready);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(ReadReady);
}
ORVIX_SCRIPT_CLASS(InitDerived, kTestsImage, "Safety")
{
    builder.Parent<InitBase>();
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(Payload, kTestsImage, "Safety")
{
    ORVIX_FIELDS(m_Id, m_Name, m_Next);
}

// A value whose padding bytes hold whatever the memory held before.
Padded DirtyPadded(unsigned char fill, bool flag, std::int32_t value, float ratio)
{
    // Filled before the object is placed in it. The new below has no parentheses, because
    // value-initialisation would zero the padding as well.
    alignas(Padded) unsigned char storage[sizeof(Padded)];
    std::memset(storage, fill, sizeof(storage));
    Padded* padded = ::new (storage) Padded;
    padded->Flag = flag;
    padded->Value = value;
    padded->Ratio = ratio;
    Padded copy;
    // Copies the bytes as a block; an ordinary copy need not carry the padding over.
    std::memcpy(&copy, storage, sizeof(copy));
    return copy;
}

TEST(ScriptSafety, BoxedValuesCompareAndHashFieldByFieldNotByPadding)
{
    // The two differ in padding and in the sign of zero, so a comparison or hash over raw bytes
    // would tell them apart. Equal objects must also have equal hashes to work as keys.
    System::Object* a = ScriptBoxValue(DirtyPadded(0xAB, true, 5, 0.0f));
    System::Object* b = ScriptBoxValue(DirtyPadded(0x11, true, 5, -0.0f));
    EXPECT_TRUE(a->Equals(b));
    EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
    EXPECT_FALSE(a->Equals(ScriptBoxValue(DirtyPadded(0xAB, true, 6, 0.0f))));
    EXPECT_FALSE(a->Equals(ScriptBoxValue(DirtyPadded(0xAB, false, 5, 0.0f))));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The == operator says NaN differs from itself; Equals has to say the opposite, or a NaN key
    // could never be found again.
    EXPECT_TRUE(ScriptBoxValue(nan)->Equals(ScriptBoxValue(nan))) << "NaN equals itself";
}

// Tries both ways of making a delegate: with the method fixed at compile time, and with a class
// and method looked up at run time. AddTo on a Square would treat its memory as an Accumulator.
TEST(ScriptSafety, ADelegateTargetMustBeOfTheMethodsClass)
{
    Tests::Square* wrongTarget = ScriptNew<Tests::Square>(2.0f);
    try
    {
        ScriptDelegateNew<Tests::IntCallback, &Tests::Accumulator::AddTo>(wrongTarget);
        FAIL() << "bound Accumulator.AddTo to a Square";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        ASSERT_NE(nullptr, ScriptCatch<System::ArgumentException>(wrapper));
        EXPECT_NE(std::string::npos, std::string(wrapper.what()).find("Tests.Square"));
    }
    EXPECT_EQ(2.0f, wrongTarget->m_Side) << "nothing was written into the square";

    const ScriptMethod* addTo =
        ScriptClassFindMethod(ScriptClassOf<Tests::Accumulator>(), "AddTo", 1, 0);
    EXPECT_THROW(ScriptDelegateNew(ScriptClassOf<Tests::IntCallback>(), wrongTarget, addTo),
                 ZolvacExceptionWrapper);
}

TEST(ScriptSafety, StaticConstructorsRunInOrderBeforeInstancesAndStatics)
{
    g_InitOrder.clear();
    ScriptNew<InitDerived>();
    // The derived static constructor runs before the base one; the instance constructors then go
    // from base to derived. The static entries appear only on first use of the classes, so nothing
    // may use them earlier in the process.
    EXPECT_EQ("InitDerived InitBase InitBase() InitDerived() ", g_InitOrder);
    EXPECT_EQ(7, InitBase::ReadReady());

    // Reached by name, a static method runs the constructor of its class.
    const ScriptMethod* read = ScriptClassFindMethod(ScriptClassOf<InitBase>(), "ReadReady", 0, 0);
    ASSERT_NE(nullptr, read);
    // Called through the method's own invoker, without a target because the method is static; the
    // int comes back boxed.
    System::Object* result = read->invoker(read, nullptr, nullptr);
    EXPECT_EQ(7, ScriptUnbox<std::int32_t>(result));
}

TEST(ScriptSafety, RegistrationMistakesAreReportedWithTheClassName)
{
    // Must be in place before the first mistake, as it counts the reports made while it exists.
    ReportCapture capture;
    try
    {
        ScriptNew<NeverRegistered>();
        FAIL() << "an unregistered class was instantiated";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        EXPECT_NE(std::string::npos, std::string(wrapper.what()).find("Safety::NeverRegistered"));
    }
    // The refused creation is reported once as well as raised. The name has C++ colons here, while
    // Orphan below, which has a registration, is reported with a dot.
    EXPECT_EQ(1, capture.CountContaining("Safety::NeverRegistered"));

    // A slot nobody registered (the class's registration forgot the method).
    Tests::Square* square = ScriptNew<Tests::Square>(1.0f);
    EXPECT_THROW((ScriptCallInterface<Tests::IResizable, float()>(square, 7)),
                 ZolvacExceptionWrapper);
    EXPECT_THROW((ScriptCallVirtual<float()>(square, 40)), ZolvacExceptionWrapper);

    // A subclass whose registration forgot its parent (registered late, so
    // it is built and linked at once).
    struct Orphan : Tests::Square
    {
        float m_Extra;
    };
    // A static inside the function is set up when control reaches it, so the report lands in the
    // capture made above. The builder adds a field but never names the parent.
    static const ScriptClassRegistration<Orphan> s_Orphan(
        kTestsImage, "Safety", "Orphan",
        [](ScriptClassBuilder<Orphan>& builder) { builder.Field("m_Extra", &Orphan::m_Extra); });
    EXPECT_EQ(1, capture.CountContaining("Safety.Orphan"));
}

TEST(ScriptSafety, AThreadThatNeverAttachedIsNamedAndItsObjectsSurvive)
{
    ReportCapture capture;
    ScriptScannedVector<Payload*> kept;
    std::thread stray(
        [&kept]
        {
            // Named before the first script call, so that the report can give this name.
            pthread_setname_np(pthread_self(), "StrayWorker");
            for (std::int32_t i = 0; i < 200; ++i)
            {
                Payload* payload = ScriptNew<Payload>();
                payload->m_Id = i;
                payload->m_Name = ScriptToString(i);
                kept.push_back(payload);
            }
            // Collects from the stray thread itself while its objects are held by kept.
            ScriptGCCollect();
        });
    stray.join();
    // One report for the thread, not one for each of its allocations.
    EXPECT_EQ(1, capture.CountContaining("StrayWorker"));
    // The thread and its stack are gone by now, so the objects depend on kept alone.
    CollectAndFinalize();
    ASSERT_EQ(200u, kept.size());
    for (std::int32_t i = 0; i < 200; ++i)
    {
        EXPECT_EQ(i, kept[static_cast<std::size_t>(i)]->m_Id);
        EXPECT_EQ(ScriptStringToUTF8(ScriptToString(i)),
                  ScriptStringToUTF8(kept[static_cast<std::size_t>(i)]->m_Name));
    }
}

// Objects held only by the scanned container and by typed handles, with
// garbage made and collections forced in between, keep every field.
TEST(ScriptSafety, CollectorStressKeepsEverySurvivorIntact)
{
    ScriptScannedVector<Payload*> chain;
    ScriptHandle<Payload> handles[16];
    for (int round = 0; round < 6; ++round)
    {
        for (std::int32_t i = 0; i < 500; ++i)
        {
            Payload* payload = ScriptNew<Payload>();
            // Unique across rounds because i stays below 500: round 2 with i = 3 gives 2003, the
            // name "p2003" and -2003 in the next object.
            payload->m_Id = round * 1000 + i;
            payload->m_Name = System::String::Concat("p", payload->m_Id);
            payload->m_Next = ScriptNew<Payload>();
            payload->m_Next->m_Id = -payload->m_Id;
            // Half of the objects, 250 a round, go into the chain. The odd ones become garbage
            // unless a handle holds them.
            if (i % 2 == 0)
                chain.push_back(payload);
            if (i < 16 && round == 0)
                handles[i] = ScriptHandle<Payload>(payload);
            for (int garbage = 0; garbage < 4; ++garbage)
                ScriptArrayNew<System::Object*>(16);
        }
        // Rounds 1, 3 and 5 drop the first entry, ids 0, 2 and 4 in turn. Those then live on only
        // through their handles.
        if (round % 2 == 1)
            chain.erase(0);
        CollectAndFinalize();
    }
    for (Payload* payload : chain)
    {
        // The next object is held by nothing but its payload, so a right id here shows that the
        // collector followed the field.
        ASSERT_EQ(-payload->m_Id, payload->m_Next->m_Id);
        ASSERT_EQ("p" + std::to_string(payload->m_Id), ScriptStringToUTF8(payload->m_Name));
    }
    for (std::int32_t i = 0; i < 16; ++i)
    {
        ASSERT_TRUE(handles[i]);
        EXPECT_EQ(i, handles[i]->m_Id);
        EXPECT_EQ(-i, handles[i]->m_Next->m_Id);
    }
}

// Catches the plain standard exception type, as a handler that knows nothing of script classes
// would, and still gets the class name and message from what().
TEST(ScriptSafety, AnEscapingManagedExceptionNamesItsClassAndMessage)
{
    try
    {
        ScriptRaise<System::InvalidOperationException>("boom");
    }
    catch (const std::exception& escaped)
    {
        EXPECT_STREQ("System.InvalidOperationException: boom", escaped.what());
    }
}
} // namespace
