// The stored form of a script component: hand-written fixtures in both byte
// orders with the script's own fields (Sample.Spinner).
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "BehaviourTestSupport.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Objects/PersistentManagerBridge.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/SerializedFile/SerializedFileWriter.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/Kinds/GenerateIDFunctor.h"
#include "Runtime/Core/Transfer/TransferFlags.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Scripts/Sample/Spinner.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A script with a stored field of its own, a layout unlike the Spinner's.
namespace BehaviourTests
{
// Checks how a script component is written, read in both byte orders, remapped, described by a
// type tree and followed for dependencies, with its script's own fields included. The tests
// register a MonoScript under a fixed ID, point components at it through SetScript or through the
// stored m_Script, and look at the managed instance behind them. The script has to be available
// before a component is read, because reading its ID is what creates the instance that the
// remaining fields go into. Components come from NewBehaviour and are destroyed by the fixture, so
// a test that destroys them itself must also empty the fixture's list.
struct Gauge : OrvixEngine::MonoBehaviour
{
    // One float against the Spinner's float and string, enough of a difference for the file writer
    // to need a separate type.
    float level;
};
// A script whose field refers to another script component.
struct Pointer : OrvixEngine::MonoBehaviour
{
    // Holds the managed instance of the other component, not the native object, so tests assign
    // what GetInstance returns.
    OrvixEngine::MonoBehaviour* target;
};
} // namespace BehaviourTests

namespace
{
// The assembly and namespace given here, together with the struct's name, are what
// FindScriptingClass is asked for later. Changing one side alone would make that lookup miss the
// class.
ORVIX_SCRIPT_CLASS(BehaviourTests::Gauge, "BehaviourTests.dll", "BehaviourTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(level);
}

ORVIX_SCRIPT_CLASS(BehaviourTests::Pointer, "BehaviourTests.dll", "BehaviourTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(target);
}

// The fixtures store this number as m_Script: 2000 is 0x7d0, so the byte at offset 16 of the
// native fixture is 0xd0. A different ID would no longer match the stored bytes.
constexpr InstanceID kSpinnerScriptID = 2000;
// Also the ID that the missing-script test relies on finding unused, so the one test that creates
// this script must destroy it before it ends.
constexpr InstanceID kGaugeScriptID = 2001;
constexpr InstanceID kPointerScriptID = 2002;

class SpinnerTransferTest : public ::testing::Test
{
protected:
    // Init hands the script its class and RebuildClass puts it to use. The last check stops the
    // test early if Sample.Spinner could not be found, as every component here would then be left
    // without an instance.
    void SetUp() override
    {
        m_Script = static_cast<MonoScript*>(Object::CreateByClassID(
            MonoScript::kClassID, kSpinnerScriptID, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Script);
        m_Script->Init(FindScriptingClass("Sample.dll", "Sample", "Spinner"));
        m_Script->RebuildClass();
        ASSERT_NE(nullptr, m_Script->GetClass());
    }
    // The components go first because their instances come from the script that is destroyed last.
    void TearDown() override
    {
        for (MonoBehaviour* behaviour : m_Behaviours)
            DestroyObjectNow(behaviour);
        DestroyObjectNow(m_Script);
    }

    // The new component has no script yet, and so no instance, until SetScript or a read provides
    // one. It is noted for TearDown, which will destroy it.
    MonoBehaviour* NewBehaviour()
    {
        auto* behaviour = static_cast<MonoBehaviour*>(Object::CreateByClassID(
            MonoBehaviour::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Behaviours.push_back(behaviour);
        return behaviour;
    }
    // The cast checks nothing: it is valid only for a component whose script is the Spinner. A
    // missing instance stays null through it, so callers assert on the result before using a
    // field.
    static Sample::Spinner* SpinnerOf(MonoBehaviour& behaviour)
    {
        return reinterpret_cast<Sample::Spinner*>(behaviour.GetInstance());
    }

    MonoScript* m_Script = nullptr;
    // Must not hold a component that has already been destroyed, or TearDown would destroy it a
    // second time.
    std::vector<MonoBehaviour*> m_Behaviours;
};

TEST_F(SpinnerTransferTest, MatchesItsFixturesInBothByteOrdersWithTheScriptFields)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/SpinnerBehaviour.hex");
    const std::vector<std::uint8_t> swapped =
        ReadHexFixture("Fixtures/SpinnerBehaviourSwapped.hex");
    ASSERT_EQ(fixture.size(), swapped.size());

    MonoBehaviour* source = NewBehaviour();
    // SetScript comes before the fields are filled because it creates the instance they live in.
    source->SetScript(kSpinnerScriptID);
    ASSERT_NE(nullptr, SpinnerOf(*source));
    source->SetName("Spinner");
    SpinnerOf(*source)->speed = 90.0f;
    SpinnerOf(*source)->label = ScriptStringNew("hello");
    EXPECT_EQ(fixture, WriteObject(*source)) << "written byte for byte";

    for (const bool isSwapped : {false, true})
    {
        SCOPED_TRACE(isSwapped ? "swapped" : "native");
        MonoBehaviour* read = NewBehaviour();
        // The value returned is where reading stopped. Comparing it with the fixture's size shows
        // that the script fields were consumed too, with nothing left over.
        const std::size_t end = isSwapped ? ReadObject<SwappedBinaryReader>(*read, swapped)
                                          : ReadObject<BinaryReader>(*read, fixture);
        EXPECT_EQ(fixture.size(), end);
        EXPECT_EQ(kSpinnerScriptID, read->GetScriptInstanceID());
        ASSERT_NE(nullptr, SpinnerOf(*read)) << "the script read first makes the instance";
        EXPECT_EQ(90.0f, SpinnerOf(*read)->speed);
        EXPECT_EQ("hello", ScriptStringToUTF8(SpinnerOf(*read)->label));
        EXPECT_STREQ("Spinner", read->GetName());
        // Also holds after the swapped read: the values are in native order once read, so writing
        // them gives the native fixture again.
        EXPECT_EQ(fixture, WriteObject(*read)) << "round trip";
    }
}

TEST_F(SpinnerTransferTest, AFixtureNamingAMissingScriptReadsWithoutInstanceAndWarns)
{
    std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/SpinnerBehaviour.hex");
    // m_Script names 2001, which does not exist; the script fields are then
    // not part of what is read.
    fixture[16] = 0xd1;
    // The 16 bytes cut off are the Spinner's own fields, 4 for the float speed and the other 12
    // for the string label. Without an instance the read has to stop just before them, which is
    // exactly the shortened size expected below.
    fixture.resize(fixture.size() - 16);
    ReportCapture reports;
    MonoBehaviour* read = NewBehaviour();
    EXPECT_EQ(fixture.size(), ReadObject<BinaryReader>(*read, fixture));
    EXPECT_EQ(nullptr, read->GetInstance());
    EXPECT_EQ(1, reports.CountContaining("The referenced script on this Behaviour is missing!"));
}

// The persistent manager as the loading thread sees it: one script being
// loaded (made, not registered), and a record of what was asked.
class LoadingScriptBridge : public IPersistentManagerBridge
{
public:
    // Keeps a reference, so the object being loaded has to outlive the bridge.
    explicit LoadingScriptBridge(Object& beingLoaded) : m_BeingLoaded(beingLoaded) {}

    // Locking does nothing because the test does its reading on the thread it runs on.
    void Lock() override {}
    void Unlock() override {}
    void ListFileObjects(const char*, dynamic_array<std::int64_t>&, dynamic_array<int>&) override {}
    InstanceID LoadFileObject(const char*, std::int64_t) override { return kInstanceIDNone; }
    // What a load does: the object is registered, here from the reading thread.
    Object* LoadObject(InstanceID instanceID) override
    {
        // Noted before the answer, even when the ID is unknown. The two lookups below return the
        // same object without leaving a trace, and that is how the test tells a load from a
        // lookup.
        m_Loads.push_back(instanceID);
        return Named(instanceID);
    }
    Object* FindObjectBeingLoaded(InstanceID instanceID) override { return Named(instanceID); }
    Object* ResolveOnLoadingThread(InstanceID instanceID) override { return Named(instanceID); }
    bool IsInstanceIDLoadable(InstanceID instanceID) override
    {
        return Named(instanceID) != nullptr;
    }
    SerializedObjectIdentifier InstanceIDToFileAndPathID(InstanceID) override { return {}; }
    InstanceID FileAndPathIDToInstanceID(std::int32_t, std::int64_t) override
    {
        return kInstanceIDNone;
    }
    void MakeObjectUnpersistent(InstanceID, bool) override {}
    void ReserveInstanceIDRanges() override {}
    void FinishLoadContext(SceneLoadContext&) override {}

    const std::vector<InstanceID>& Loads() const { return m_Loads; }

private:
    // Answers for a single ID and gives null for others, so a read asking for a different script
    // would find nothing here.
    Object* Named(InstanceID instanceID)
    {
        return instanceID == m_BeingLoaded.GetInstanceID() ? &m_BeingLoaded : nullptr;
    }

    Object& m_BeingLoaded;
    std::vector<InstanceID> m_Loads;
};

// The race this guards: a script component read on the loading thread used
// to load its script there, which registered the script in the instance-ID
// map while the main thread read the map without the lock. The read takes
// the script from the objects being loaded and leaves registering to the
// main thread's integration.
TEST_F(SpinnerTransferTest, AThreadedReadTakesItsScriptFromTheLoadWithoutRegisteringIt)
{
    constexpr InstanceID kLoadingScriptID = 2004;
    // The creation flag makes the script without entering it in the instance-ID map. Created the
    // default way it would be registered from the start, and the lookup near the end could not
    // show anything.
    auto* loading = static_cast<MonoScript*>(Object::CreateByClassID(
        MonoScript::kClassID, kLoadingScriptID, kMemBaseObject, kCreateObjectFromLoadingThread));
    ASSERT_NE(nullptr, loading);
    // Borrowing the fixture's class gives this script the Spinner's layout, so the stored fields
    // fit after only the script ID is changed.
    loading->Init(m_Script->GetClass());
    loading->RebuildClass();
    LoadingScriptBridge bridge(*loading);
    // Remembered because the bridge installed next is a local object and must not stay installed
    // beyond this test.
    IPersistentManagerBridge* const installed = GetPersistentManagerBridge();
    SetPersistentManagerBridge(&bridge);

    std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/SpinnerBehaviour.hex");
    fixture[16] = 0xd4; // m_Script: 2004
    MonoBehaviour* read = NewBehaviour();
    // The flag is what makes this a loading-thread read for the component; no second thread takes
    // part.
    EXPECT_EQ(fixture.size(), ReadObject<BinaryReader>(*read, fixture, kTransferThreadedLoad));
    // Put back before the checks, since a failing assertion returns at once and would leave a
    // pointer to the destroyed local bridge installed.
    SetPersistentManagerBridge(installed);

    EXPECT_TRUE(bridge.Loads().empty()) << "the read loaded (and registered) its script";
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(kLoadingScriptID));
    EXPECT_EQ(kLoadingScriptID, read->GetScriptInstanceID());
    ASSERT_NE(nullptr, SpinnerOf(*read)) << "the script being loaded gives the instance";
    EXPECT_EQ(90.0f, SpinnerOf(*read)->speed);
    // The component goes before the script it uses. The list is then emptied, as this was its only
    // entry and TearDown would destroy it again. The script never entered the instance-ID map, and
    // its memory is released directly.
    DestroyObjectNow(read);
    m_Behaviours.clear();
    DeleteObjectMemory(loading);
}

TEST_F(SpinnerTransferTest, TheRemappingPassKeepsTheScriptAndItsInstance)
{
    MonoBehaviour* behaviour = NewBehaviour();
    behaviour->SetScript(kSpinnerScriptID);
    ASSERT_NE(nullptr, SpinnerOf(*behaviour));

    // The remapping pass keeps the script reference; a pass that writes back
    // re-applies it, keeping the instance.
    class Identity : public GenerateIDFunctor
    {
    public:
        // Returns each ID unchanged, so whatever changes in the component comes from the pass
        // itself, and records it to show which references were visited.
        std::int32_t GenerateInstanceID(std::int32_t id, TransferMetaFlags) override
        {
            seen.push_back(id);
            return id;
        }
        std::vector<std::int32_t> seen;
    } identity;
    PPtrRemapper remapper(kTransferNoFlags, identity, true);
    behaviour->Transfer(remapper);
    // Finding 2000 among the recorded IDs proves that the pass reached m_Script. Without that, the
    // surviving instance checked next would say little.
    EXPECT_NE(std::find(identity.seen.begin(), identity.seen.end(), kSpinnerScriptID), identity.seen.end());
    EXPECT_NE(nullptr, SpinnerOf(*behaviour));
}

// Collecting a script component's dependencies (kept objects, what a build
// or a bundle takes along) follows its script's object fields, which carry
// the script-field flag rather than the strong-reference one.
TEST_F(SpinnerTransferTest, CollectingFollowsTheScriptsObjectFields)
{
    auto* pointerScript = static_cast<MonoScript*>(Object::CreateByClassID(
        MonoScript::kClassID, kPointerScriptID, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, pointerScript);
    pointerScript->Init(FindScriptingClass("BehaviourTests.dll", "BehaviourTests", "Pointer"));
    pointerScript->RebuildClass();
    // pointer -> middle -> last, each through its script's field.
    MonoBehaviour* last = NewBehaviour();
    // The Spinner has no object field, so the chain ends here.
    last->SetScript(kSpinnerScriptID);
    MonoBehaviour* middle = NewBehaviour();
    middle->SetScript(kPointerScriptID);
    MonoBehaviour* pointer = NewBehaviour();
    pointer->SetScript(kPointerScriptID);
    // The cast below is valid because both components on the left of a pair, pointer and middle,
    // use the Pointer script. The Spinner appears only as a target.
    for (const auto& [from, to] : {std::pair{pointer, middle}, std::pair{middle, last}})
    {
        auto* script = reinterpret_cast<BehaviourTests::Pointer*>(from->GetInstance());
        ASSERT_NE(nullptr, script);
        script->target = reinterpret_cast<OrvixEngine::MonoBehaviour*>(to->GetInstance());
    }

    std::set<InstanceID> collected;
    // Starting from pointer, middle is one step away and last is two, so finding last requires the
    // walk to continue into the objects it collects. The set holds native instance IDs although
    // the fields hold managed instances.
    CollectReferencedObjects(*pointer, collected);
    EXPECT_EQ(1u, collected.count(middle->GetInstanceID())) << "the object the field names";
    EXPECT_EQ(1u, collected.count(last->GetInstanceID())) << "and what its script names";
    EXPECT_EQ(middle->GetInstance(),
              reinterpret_cast<ScriptingObjectPtr>(
                  reinterpret_cast<BehaviourTests::Pointer*>(pointer->GetInstance())->target))
        << "collecting changes no reference";
    DestroyObjectNow(pointerScript);
}

TEST_F(SpinnerTransferTest, TheTypeTreeDescribesTheScriptFieldsAndTheConvertingReaderReadsThem)
{
    MonoBehaviour* source = NewBehaviour();
    source->SetScript(kSpinnerScriptID);
    ASSERT_NE(nullptr, SpinnerOf(*source));
    source->SetName("Spinner");
    SpinnerOf(*source)->speed = 90.0f;
    SpinnerOf(*source)->label = ScriptStringNew("hello");

    TypeTree tree;
    GenerateTypeTree(*source, tree, kTransferNoFlags);
    const TypeTreeCursor name = tree.Root().FindChildByPath("m_Name");
    const TypeTreeCursor speed = tree.Root().FindChildByPath("speed");
    const TypeTreeCursor label = tree.Root().FindChildByPath("label");
    // A cursor for a path that does not exist tests as false, so this guards the type and offset
    // checks that follow.
    ASSERT_TRUE(name && speed && label);
    EXPECT_STREQ("float", speed.Type());
    EXPECT_STREQ("string", label.Type());
    // Offsets of script fields lie in the managed instance, marked by bit 31.
    const auto* instance = reinterpret_cast<const std::uint8_t*>(source->GetInstance());
    const auto* field = reinterpret_cast<const std::uint8_t*>(&SpinnerOf(*source)->speed);
    // Take a field 24 bytes into the instance as an example: 24 is 0x18, and with bit 31 set the
    // expected offset is 0x80000018. Read as a signed number such an offset is negative, which is
    // why the native field below is tested for being zero or more.
    EXPECT_EQ(static_cast<std::uint32_t>(field - instance) | 0x80000000u,
              static_cast<std::uint32_t>(speed.GetByteOffset()));
    EXPECT_GE(name.GetByteOffset(), 0) << "the component's own field, inside the native object";

    // Read back against that stored tree, field by field.
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(*source, bytes, kTransferNoFlags);
    MemoryCacheReader cache(bytes);
    ConvertingReader reader(kTransferNoFlags, kMemBaseObject);
    // The reader works on the bytes and the tree declared above, so both have to stay alive until
    // EndReading. The range given covers the whole of the written object.
    reader.BeginReading(cache, tree.Root(), 0, bytes.size());
    MonoBehaviour* read = NewBehaviour();
    TransferObjectConverting(*read, reader);
    reader.EndReading();
    ASSERT_NE(nullptr, SpinnerOf(*read));
    EXPECT_EQ(90.0f, SpinnerOf(*read)->speed);
    EXPECT_EQ("hello", ScriptStringToUTF8(SpinnerOf(*read)->label));
    EXPECT_STREQ("Spinner", read->GetName());
}

TEST_F(SpinnerTransferTest, AFileWithTypeTreesGivesEachScriptLayoutATypeOfItsOwn)
{
    MonoBehaviour* first = NewBehaviour();
    first->SetScript(kSpinnerScriptID);
    MonoBehaviour* second = NewBehaviour();
    second->SetScript(kSpinnerScriptID);
    MonoBehaviour* bare = NewBehaviour();
    SerializedFileWriter writer{SerializedFileWriterSettings()};
    ASSERT_TRUE(writer.AddObject(*first, 1));
    ASSERT_TRUE(writer.AddObject(*bare, 2));
    ASSERT_TRUE(writer.AddObject(*second, 3));
    // IDs for script layouts count down from -1 in the order the layouts first appear: the Spinner
    // takes -1 and the component without a script -2. The third object adds no layout, so -3 is
    // still free, and nothing is filed under the plain class ID.
    EXPECT_TRUE(writer.HasType(-1)) << "the Spinner's layout";
    EXPECT_TRUE(writer.HasType(-2)) << "the layout without a script";
    EXPECT_FALSE(writer.HasType(-3)) << "the second Spinner shares the first's type";
    EXPECT_FALSE(writer.HasType(MonoBehaviour::kClassID));

    // A third layout takes the next free ID; it must not replace the second.
    auto* gaugeScript = static_cast<MonoScript*>(
        Object::CreateByClassID(MonoScript::kClassID, kGaugeScriptID, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, gaugeScript);
    gaugeScript->Init(FindScriptingClass("BehaviourTests.dll", "BehaviourTests", "Gauge"));
    gaugeScript->RebuildClass();
    MonoBehaviour* gauge = NewBehaviour();
    gauge->SetScript(kGaugeScriptID);
    ASSERT_TRUE(writer.AddObject(*gauge, 4));
    EXPECT_TRUE(writer.HasType(-3)) << "the Gauge's layout";
    MonoBehaviour* secondBare = NewBehaviour();
    // Added after the Gauge on purpose: reusing -2 now shows that the earlier layout is still
    // found once a newer one has followed it.
    ASSERT_TRUE(writer.AddObject(*secondBare, 5));
    EXPECT_FALSE(writer.HasType(-4)) << "the layout without a script is still -2";
    // Destroyed here rather than in TearDown because the Gauge script, which one of them uses, is
    // destroyed at the end of this test. Clearing the list keeps TearDown from touching them
    // again.
    for (MonoBehaviour* behaviour : m_Behaviours)
        DestroyObjectNow(behaviour);
    m_Behaviours.clear();
    DestroyObjectNow(gaugeScript);
}
} // namespace
