// A script component's stored event read through the converting reader: an
// int event with four saved calls (one passing the event's value, one with
// a stored integer, one with a stored object of the wrong type, one
// switched off), hand-written (Fixtures/StoredIntEvent.hex and the tree
// listing below) and read under the current field names and under the names
// older data used. Both load, and invoking the event calls the right
// methods with the right arguments.
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Transfer/Kinds/ConvertingReader.h"
#include "Runtime/Core/Transfer/Kinds/TypeTreeGenerator.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/ConvertingReadCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/TypeTreeCommands.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "SerializationTestClasses.h"
#include "SerializationTestSupport.h"
#include "tests/Support/HexFixture.h"
#include "tests/Support/TypeTreeListing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace StoredEventTests
{
// Log shared by the listener methods and the load test. Entries are appended in the order the
// calls run, so one comparison checks which methods ran, with what argument and in what sequence.
std::vector<std::string> g_Heard;

struct IntEvent : OrvixEngine::Events::ScriptEvent<std::int32_t>
{
    void Ctor() { ScriptEvent<std::int32_t>::Ctor(); }
};
struct EventHolder : OrvixEngine::MonoBehaviour
{
    // The name has to match the top node of kStoredTree, because the converting reader finds
    // stored fields by name.
    IntEvent* m_OnValue;
};
struct EventListener : OrvixEngine::Object
{
    void TakeInt(std::int32_t value) { g_Heard.push_back("Int " + std::to_string(value)); }
    // Logs whether an object arrived at all: the expected "Listener null" shows that the method
    // still ran, but with null in place of the stored object.
    void TakeListener(EventListener* listener)
    {
        g_Heard.push_back(listener == nullptr ? "Listener null" : "Listener");
    }
};
// Shares only the Object base with EventListener, so a reference to it loads as an object but does
// not fit TakeListener's parameter.
struct OtherObject : OrvixEngine::Object
{
};

ORVIX_SCRIPT_CLASS(IntEvent, "MonoTests.dll", "StoredEventTests")
{
    builder.Parent<OrvixEngine::Events::ScriptEvent<std::int32_t>>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(EventHolder, "MonoTests.dll", "StoredEventTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(m_OnValue);
}
ORVIX_SCRIPT_CLASS(EventListener, "MonoTests.dll", "StoredEventTests")
{
    builder.Parent<OrvixEngine::Object>();
    // Saved calls store their method as a string (m_MethodName in the tree), so these registered
    // names must stay equal to the ones in the fixture's bytes.
    ORVIX_METHODS(TakeInt, TakeListener);
}
ORVIX_SCRIPT_CLASS(OtherObject, "MonoTests.dll", "StoredEventTests")
{
    builder.Parent<OrvixEngine::Object>();
}
} // namespace StoredEventTests

namespace
{
using StoredEventTests::EventHolder;
using StoredEventTests::EventListener;
using StoredEventTests::g_Heard;
using StoredEventTests::OtherObject;

// The stored type tree of the holder (TypeTreeListing.h), under the current
// names and one former name where they differ.
constexpr const char* kStoredTree = R"(
m_OnValue IntEvent -1 0x8800
  m_SavedGroup|m_PersistentListeners SavedListenerGroup -1 0x8800
    m_Calls|m_Listeners SavedListenerCall -1 0x8800
      Array Array -1 0x8800 array
        size int 4 0x800
        data Generic Mono -1 0x8800
          m_Target|instance PPtr<$Object> 12 0x800
            m_FileID int 4 0x801
            m_PathID SInt64 8 0x801
          m_MethodName|methodName string -1 0x8800
            Array Array -1 0x4801 array
              size int 4 0x801
              data char 1 0x801
          m_Mode|mode int 4 0x800
          m_Arguments|arguments ListenerArguments -1 0x8800
            m_ObjectArgument|objectArgument PPtr<$Object> 12 0x800
              m_FileID int 4 0x801
              m_PathID SInt64 8 0x801
            m_ObjectArgumentTypeName|objectArgumentAssemblyTypeName string -1 0x8800
              Array Array -1 0x4801 array
                size int 4 0x801
                data char 1 0x801
            m_IntArgument|intArgument int 4 0x800
            m_FloatArgument|floatArgument float 4 0x800
            m_StringArgument|stringArgument string -1 0x8800
              Array Array -1 0x4801 array
                size int 4 0x801
                data char 1 0x801
            m_BoolArgument UInt8 1 0x4900
          m_CallState|m_Enabled int 4 0x800
  m_TypeName string -1 0x8800
    Array Array -1 0x4801 array
      size int 4 0x801
      data char 1 0x801
)";

// File 1 holds the listener (path 2) and an object of another type (path 3).
class TwoObjectIDMapper : public PersistentIDMapper
{
public:
    TwoObjectIDMapper(InstanceID listener, InstanceID other) : m_Listener(listener), m_Other(other)
    {
    }
    // Used while reading: turns a stored file and path pair into a live object's ID. For example
    // (1, 3) gives m_Other, while (1, 4) or any pair with another file number gives
    // kInstanceIDNone.
    std::int32_t LocalFileAndPathIDToInstanceID(std::int32_t fileID, std::int64_t pathID) override
    {
        if (fileID != 1)
            return kInstanceIDNone;
        return pathID == 2 ? m_Listener : pathID == 3 ? m_Other : kInstanceIDNone;
    }
    // The inverse, used when the holder is written back. It must return the same pairs the read
    // accepted, or the written references would differ from the fixture; an unknown ID gives a
    // default identifier.
    LocalObjectIdentifier InstanceIDToLocalFileAndPathID(std::int32_t instanceID) override
    {
        if (instanceID == m_Listener)
            return {1, 2};
        return instanceID == m_Other ? LocalObjectIdentifier{1, 3} : LocalObjectIdentifier();
    }

private:
    InstanceID m_Listener;
    InstanceID m_Other;
};

// Makes a native object and a script object of class W and links them in both directions. The
// wrapper goes out through the parameter; the native object is returned because the caller has to
// destroy it.
template <class W> Object* NewWrapped(W*& wrapper)
{
    Object* native = Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone,
                                             kMemBaseObject, kCreateObjectDefault);
    wrapper = ScriptNew<W>();
    // Both links are needed: this one leads from the wrapper to its native object, the next one
    // back, so that a reference resolved to the native object can yield the wrapper the test
    // compares with.
    SetScriptingWrapperNativeObject(wrapper, native->GetInstanceID(), native);
    native->SetManagedWrapper(wrapper);
    return native;
}

class StoredEventRead : public EngineValueTest
{
};

// The tree the holder's class gives today is the hand-written one under the
// current names.
TEST_F(StoredEventRead, HolderTreeIsTheStoredTreeUnderTheCurrentNames)
{
    auto* holder = ScriptNew<EventHolder>();
    TypeTree generated;
    TypeTreeGenerator generator(generated, kTransferNoFlags);
    // TransferScriptFields adds only the script's own fields, so the root is opened by hand here
    // and closed after them.
    generator.TypeTreeAddNode("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
    TransferScriptFields(generator, holder, ScriptClassOf<EventHolder>(), nullptr);
    generator.TypeTreeEndNode();
    EXPECT_EQ(DumpTypeTree(TypeTreeFromListing(kStoredTree, 0)), DumpTypeTree(generated));
}

TEST_F(StoredEventRead, LoadsUnderCurrentAndFormerNamesAndCallsTheSavedListeners)
{
    EventListener* listener = nullptr;
    OtherObject* other = nullptr;
    Object* listenerNative = NewWrapped(listener);
    Object* otherNative = NewWrapped(other);
    TwoObjectIDMapper mapper(listenerNative->GetInstanceID(), otherNative->GetInstanceID());
    // One set of bytes serves both passes: field names live only in the tree, so switching to the
    // former names changes the tree and leaves the data alone.
    const std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/StoredIntEvent.hex");

    for (const bool formerNames : {false, true})
    {
        SCOPED_TRACE(formerNames ? "former names" : "current names");
        // The number picks the alternative between the bars: "m_CallState|m_Enabled" gives
        // m_CallState for 0 and m_Enabled for 1. A line with a single name, such as m_TypeName, is
        // the same in both trees.
        const TypeTree tree = TypeTreeFromListing(kStoredTree, formerNames ? 1 : 0);
        ScriptingClassPtr klass = ScriptClassOf<EventHolder>();
        TestScriptCache record(klass);
        auto* holder = ScriptNew<EventHolder>();

        dynamic_array<std::uint8_t> stream(kMemTempAlloc);
        stream.assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader cacheReader(stream);
        // With this flag references are stored as file and path pairs, 12 bytes each (4 + 8), and
        // the mapper turns them into instance IDs.
        ConvertingReader reader(kTransferFileReferences, kMemTempAlloc, &mapper);
        reader.BeginReading(cacheReader, tree.Root(), 0, stream.size());
        // Enters the root node first, so that the script's fields are looked up among its
        // children; the matching end call must come before EndReading.
        reader.ConvertingReadField("Base", "MonoBehaviour", nullptr, 0);
        TransferScriptFields(reader, holder, klass, record.Get());
        reader.ConvertingReadEndField();
        // The end position equals the size only if the whole stream was consumed, including the
        // type name after the list of calls.
        EXPECT_EQ(bytes.size(), reader.EndReading());

        ASSERT_NE(nullptr, holder->m_OnValue);
        auto* calls = holder->m_OnValue->m_SavedGroup->m_Calls;
        // Stops the test here on a wrong count, since the checks below index items 0 to 3.
        ASSERT_EQ(4, calls->get_Count());
        EXPECT_EQ(listener, calls->get_Item(0)->m_Target);
        // This call passes only its integer, yet its other arguments must load too. The integer
        // itself is checked through "Int 42" below.
        OrvixEngine::Events::ListenerArguments* stored = calls->get_Item(1)->m_Arguments;
        EXPECT_EQ(1.5f, stored->get_floatArgument());
        EXPECT_EQ("hi", ScriptStringToUTF8(stored->get_stringArgument()));
        EXPECT_TRUE(stored->get_boolArgument());
        EXPECT_EQ(1, calls->get_Item(1)->m_CallState);
        // Loading keeps the mismatched object as it was stored; the mismatch shows only on
        // invocation, where TakeListener receives null.
        EXPECT_EQ(other, calls->get_Item(2)->m_Arguments->get_objectArgument());
        EXPECT_EQ("StoredEventTests.EventListener, MonoTests",
                  ScriptStringToUTF8(calls->get_Item(2)->m_Arguments->m_ObjectArgumentTypeName))
            << "the arguments were told they were read";
        EXPECT_EQ(0, calls->get_Item(3)->m_CallState);
        EXPECT_EQ("IntEvent", ScriptStringToUTF8(holder->m_OnValue->m_TypeName));

        // Drops the previous pass's entries, which would otherwise precede this pass's three.
        g_Heard.clear();
        holder->m_OnValue->Invoke(5);
        // Four calls give three entries: the first passes on the 5 given to Invoke, the second its
        // stored 42, the third null, and the fourth, with call state 0, does not run.
        EXPECT_EQ((std::vector<std::string>{"Int 5", "Int 42", "Listener null"}), g_Heard);

        // Written back, the holder gives the fixture's bytes with the type
        // name tidied (41 bytes and 3 of padding instead of 96).
        const std::string longName = "StoredEventTests.EventListener, MonoTests, Version";
        const auto at = std::search(bytes.begin(), bytes.end(), longName.begin(), longName.end());
        ASSERT_NE(bytes.end(), at);
        // The search lands on the name's first character, so stepping back 4 also drops the length
        // in front of it, which the tidied bytes supply anew.
        std::vector<std::uint8_t> expected(bytes.begin(), at - 4);
        // 0x29 is 41, the length of the short name, stored low byte first; three zeros bring 41 up
        // to 44, a multiple of 4.
        const std::vector<std::uint8_t> tidied =
            ParseHexFixture("29 00 00 00 \"StoredEventTests.EventListener, MonoTests\" 00 00 00");
        expected.insert(expected.end(), tidied.begin(), tidied.end());
        // Resumes after the long name and its padding, so the expected bytes are 52 fewer than the
        // fixture's (96 - 44).
        expected.insert(expected.end(), at + 96, bytes.end());
        EXPECT_EQ(expected, WriteFieldsToBytes(holder, klass, record.Get(), kTransferFileReferences,
                                               &mapper));
    }
    // Destroyed only after both passes, because the mapper hands out these objects' IDs in each of
    // them.
    DestroyObjectNow(otherNative);
    DestroyObjectNow(listenerNative);
}
} // namespace
