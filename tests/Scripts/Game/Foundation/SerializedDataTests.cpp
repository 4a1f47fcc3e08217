// Objects to bytes and XML: DataConvert's bytes equal a hand-written stream
// (a list, a shared reference, a cycle and a custom-serialised text) and read
// back into the same graph; colour records go through bytes; foreign,
// unmarked, misplaced and truncated data raise SerializationException. The
// XML file store saves, reloads and announces itself once, writes the
// hand-written text, turns away a load or save re-entered from its hooks, and
// a save whose write fails half-way leaves the last good file whole.
#include "Scripts/Game/Foundation/Utilities/DataConvert.h"
#include "Scripts/Game/Foundation/Utilities/XmlFileStore.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/Game/Utility/ScriptUtility.h"
#include "Scripts/Game/Utility/SerializableText.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace KelvandorBytesTests
{
using System::String;
template <class T> using List = System::Collections::Generic::List<T>;

struct ByteNode : System::Object
{
    std::int32_t value;
    // May point back to an earlier node; the graph test uses this to build a cycle.
    ByteNode* next;
};

struct ByteRecord : System::Object
{
    std::int32_t id;
    List<ByteNode*>* nodes;
    // Points at a node that is also in the list, so a reader that makes a second copy of it is
    // found out by comparing pointers.
    ByteNode* shared;
    Kelvandor::SerializableText* note;
};

struct UnmarkedRecord : System::Object
{
};

struct StoreData : System::Object
{
    std::int32_t coins;
    String* player;
    List<std::int32_t>* scores;
    // Makes the list at once, so that the save hook and the tests can add scores to a new object
    // without a null check.
    void Ctor() { scores = ScriptNew<List<std::int32_t>>(); }
};

// Hands the store what a test sets, and keeps what it loads. With
// `m_ReEnter` set, each hook starts or saves the store again (once) from
// inside the load or save that called it.
struct TestStore : Kelvandor::XmlFileStore<StoreData>
{
    std::int32_t m_Coins;
    StoreData* m_Loaded;
    std::int32_t m_Applied;
    std::int32_t m_Prepared;
    std::int32_t m_ReEnter;

    void Ctor() { XmlFileStore::Ctor(); }
    void ApplyLoaded_Impl(StoreData* data)
    {
        m_Loaded = data;
        ++m_Applied;
        if (m_ReEnter > 0)
        {
            // Lowered before the nested call, so the nesting ends even if a guard lets that call
            // through. A count of 0 afterwards also shows that the hook really did re-enter.
            --m_ReEnter;
            Start();
        }
    }
    StoreData* PrepareForSave_Impl(StoreData* data)
    {
        // Counted before the nested Save, so that a second run of the hook would show as 2.
        ++m_Prepared;
        if (m_ReEnter > 0)
        {
            --m_ReEnter;
            Save();
        }
        data->coins = m_Coins;
        // The ampersand has to be escaped in XML, so this name also checks escaping on the way out
        // and unescaping on the way back.
        data->player = ScriptStringNew("Rin & Kai");
        // Adds to the list it is given and does not replace it: run twice on the same object, the
        // hook would leave 3, 5, 3, 5.
        data->scores->Add(3);
        data->scores->Add(5);
        return data;
    }
};

using Kelvandor::kGameImage;
constexpr std::uint32_t kStored = kScriptTypeAttrPublic | kScriptTypeAttrSerializable;
ORVIX_SCRIPT_CLASS(ByteNode, kGameImage, "KelvandorBytesTests")
{
    builder.Flags(kStored);
    ORVIX_FIELDS(value, next);
}
ORVIX_SCRIPT_CLASS(ByteRecord, kGameImage, "KelvandorBytesTests")
{
    builder.Flags(kStored);
    ORVIX_FIELDS(id, nodes, shared, note);
}
// Left without kStored, unlike the two byte records above, so this class carries no serialisable
// mark.
ORVIX_SCRIPT_CLASS(UnmarkedRecord, kGameImage, "KelvandorBytesTests") {}
ORVIX_SCRIPT_CLASS(StoreData, "KelvandorTests.dll", "KelvandorTests")
{
    ORVIX_FIELDS(coins, player, scores);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(TestStore, "KelvandorTests.dll", "KelvandorTests")
{
    builder.Parent<Kelvandor::XmlFileStore<StoreData>>();
    ORVIX_PRIVATE_FIELDS(m_Coins, m_Loaded, m_Applied, m_Prepared, m_ReEnter);
    ORVIX_CONSTRUCTOR();
    // Ties the _Impl methods above to the base store's hooks, so that its Start and Save reach
    // them.
    ORVIX_OVERRIDES(ApplyLoaded, PrepareForSave);
}

namespace
{
using namespace KelvandorTests;
using Kelvandor::DataConvert;

ScriptArray<std::uint8_t>* Bytes(const std::vector<std::uint8_t>& bytes)
{
    auto* array = ScriptArrayNew<std::uint8_t>(static_cast<std::int64_t>(bytes.size()));
    // An empty vector may give a null data pointer, which must not go to memcpy. The truncation
    // test starts with such a vector of 0 bytes.
    if (!bytes.empty())
        std::memcpy(array->Data(), bytes.data(), bytes.size());
    return array;
}

std::vector<std::uint8_t> Vector(ScriptArray<std::uint8_t>* array)
{
    return std::vector<std::uint8_t>(array->Data(), array->Data() + array->Length());
}

ByteNode* Node(std::int32_t value)
{
    auto* node = ScriptAllocate<ByteNode>();
    node->value = value;
    return node;
}

using SerializedDataTest = GameScriptTest;

TEST_F(SerializedDataTest, ToBytesWritesTheHandWrittenGraphAndFromBytesMakesItAgain)
{
    auto* record = ScriptAllocate<ByteRecord>();
    record->id = 42;
    // The two nodes point at each other and both are in the list, and shared is node 2 again. Node
    // 2 is therefore reached in three ways, through first->next, the list and shared, and must
    // still come back as one object.
    ByteNode* first = Node(1);
    ByteNode* second = Node(2);
    first->next = second;
    second->next = first;
    record->nodes = ScriptNew<List<ByteNode*>>();
    record->nodes->Add(first);
    record->nodes->Add(second);
    record->shared = second;
    record->note = ScriptNew<Kelvandor::SerializableText>();
    record->note->text = ScriptStringNew("hello");
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/Bytes/record_graph.hex");
    EXPECT_EQ(fixture, Vector(DataConvert::ToBytes(record)));

    // Reads the hand-written bytes and not the output of ToBytes, so that a mistake made alike in
    // writer and reader cannot cancel out.
    auto* read = DataConvert::FromBytes<ByteRecord*>(Bytes(fixture));
    EXPECT_EQ(42, read->id);
    ASSERT_EQ(2, read->nodes->get_Count());
    ByteNode* readFirst = read->nodes->get_Item(0);
    ByteNode* readSecond = read->nodes->get_Item(1);
    EXPECT_EQ(1, readFirst->value);
    EXPECT_EQ(2, readSecond->value);
    EXPECT_EQ(readSecond, readFirst->next);
    EXPECT_EQ(readFirst, readSecond->next) << "the cycle is kept";
    EXPECT_EQ(readSecond, read->shared) << "the shared reference is one object";
    EXPECT_EQ("hello", Text(read->note->text));

    EXPECT_EQ(7, DataConvert::FromBytes<std::int32_t>(DataConvert::ToBytes(std::int32_t{7})));
    // Whole data asked for as the wrong type is a cast error, not a serialisation error: the root
    // object is a ByteRecord, not a ByteNode.
    EXPECT_EQ("System.InvalidCastException",
              RaisedClass([&] { DataConvert::FromBytes<ByteNode*>(Bytes(fixture)); }));
}

// Colour records exist so that colour arrays can be stored by the byte
// helpers, which know no engine colour type.
TEST_F(SerializedDataTest, ColorRecordArraysGoThroughBytesAndBack)
{
    using OrvixEngine::Color32;
    auto* colors = ScriptArrayNew<Color32>(2);
    colors->At(0) = {1, 2, 3, 4};
    // Channels above 127, such as 250 and 255, would come back changed if a byte were taken as
    // signed on the way.
    colors->At(1) = {250, 0, 128, 255};
    ScriptArray<std::uint8_t>* bytes =
        DataConvert::ToBytes(Kelvandor::ScriptUtility::ToColorRecords(colors));
    ScriptArray<Color32>* back = Kelvandor::ScriptUtility::FromColorRecords(
        DataConvert::FromBytes<ScriptArray<Kelvandor::ColorRecord*>*>(bytes));
    ASSERT_EQ(2, back->Length());
    // The channels are compared as ints, so a failure prints numbers and not characters.
    for (std::int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(
            (std::vector<int>{colors->At(i).r, colors->At(i).g, colors->At(i).b, colors->At(i).a}),
            (std::vector<int>{back->At(i).r, back->At(i).g, back->At(i).b, back->At(i).a}))
            << i;
}

TEST_F(SerializedDataTest, FromBytesRefusesForeignMisplacedAndTruncatedData)
{
    for (const char* name :
         {"foreign_type.hex", "unmarked_type.hex", "misplaced_value.hex", "changed_fields.hex"})
    {
        const std::vector<std::uint8_t> bytes =
            ReadHexFixture(std::string("Fixtures/Bytes/") + name);
        // Asks for System::Object, which any class fits, so the failure must come from the data
        // and not from a cast at the end.
        EXPECT_EQ("System.Runtime.Serialization.SerializationException",
                  RaisedClass([&] { DataConvert::FromBytes<System::Object*>(Bytes(bytes)); }))
            << name;
    }
    const std::vector<std::uint8_t> whole = ReadHexFixture("Fixtures/Bytes/record_graph.hex");
    // Tries every shorter length, from 0 bytes to one less than the whole. The full length is left
    // out because it is valid.
    for (std::size_t size = 0; size < whole.size(); ++size)
    {
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
        // ASSERT ends the test at the first length that fails, instead of repeating much the same
        // failure for the lengths after it.
        ASSERT_EQ("System.Runtime.Serialization.SerializationException",
                  RaisedClass([&] { DataConvert::FromBytes<ByteRecord*>(Bytes(cut)); }))
            << size << " bytes";
    }
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The persistent data folder these tests report: a folder of each test's own
// (the binding is resolved once, so its body reads the current one).
std::string s_PersistentDataPath;
System::String* PersistentDataPathBody()
{
    return ScriptStringNew(s_PersistentDataPath.c_str());
}

class XmlFileStoreTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // mkdtemp writes the final name over the XXXXXX in place, so this has to be a writable
        // array and not a pointer to a literal.
        char folder[] = "/tmp/orvix-stores-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(folder));
        m_Root = folder;
        // Only the root folder exists at this point. Documents, and Stores below it, are left for
        // the store to make on its first save.
        s_PersistentDataPath = m_Root + "/Documents";
        RegisterInternalCall("OrvixEngine.Application::get_persistentDataPath",
                             reinterpret_cast<const void*>(&PersistentDataPathBody));
    }
    void TearDown() override
    {
        std::system(("rm -rf '" + m_Root + "'").c_str());
        GameScriptTest::TearDown();
    }

    // Stores made within one test share the same file, so a second one loads what the first one
    // saved. Giving them different coins shows whether a value came from the file or from the
    // store itself.
    TestStore* MakeStore(std::int32_t coins)
    {
        auto* object = Keep(Make("Store"));
        auto* store = ScriptCast<TestStore>(
            object->Internal_AddComponentWithType(ScriptTypeObjectOf<TestStore>()));
        store->m_Coins = coins;
        store->set_FileName(ORVIX_STR("store.xml"));
        return store;
    }
    std::string StorePath() const { return m_Root + "/Documents/Stores/store.xml"; }

    std::string m_Root;
};

TEST_F(XmlFileStoreTest, StartSavesTheDefaultThenReloadsAndAnnouncesOnce)
{
    auto* log = ScriptNew<CallLog>();
    EventRecorder* recorder = NewRecorder("loaded", log);
    Kelvandor::EventMessenger<String*>::AddListener(
        Kelvandor::StoreEventNames::XmlStoreLoaded.Get(), recorder->Callback<String*>());
    TestStore* first = MakeStore(120);
    {
        ReportCapture quiet;
        // Start is not called by hand here; running the frames makes the engine call it.
        RunSeconds(0.05);
    }
    EXPECT_FALSE(first->get_Loaded()) << "no file yet: the default was saved";
    const std::string written = ReadFile(StorePath());
    EXPECT_EQ(ReadFile(std::string(ORVIX_TEST_SOURCE_DIR) + "/Fixtures/Xml/store.xml"), written);
    // Lets a parser other than the store's own judge the file. A machine without xmllint fails
    // here too, because the shell then returns a non-zero status.
    EXPECT_EQ(0, std::system(("xmllint --noout '" + StorePath() + "'").c_str()));
    EXPECT_EQ(std::vector<std::string>{"loaded(store.xml)"}, Texts(log));

    TestStore* second = MakeStore(5);
    {
        ReportCapture quiet;
        RunSeconds(0.05);
    }
    EXPECT_TRUE(second->get_Loaded());
    EXPECT_EQ(1, second->m_Applied);
    ASSERT_NE(nullptr, second->m_Loaded);
    // The 120 comes from the file; the second store's own value is 5 and would be seen here if it
    // had saved instead of loaded.
    EXPECT_EQ(120, second->m_Loaded->coins);
    EXPECT_EQ("Rin & Kai", Text(second->m_Loaded->player));
    EXPECT_EQ(2, second->m_Loaded->scores->get_Count());
    // The log is not cleared between the stores, so the first line is the first store's
    // announcement and the second line is the second store's.
    EXPECT_EQ((std::vector<std::string>{"loaded(store.xml)", "loaded(store.xml)"}), Texts(log));
    Kelvandor::EventMessenger<String*>::RemoveListener(
        Kelvandor::StoreEventNames::XmlStoreLoaded.Get(), recorder->Callback<String*>());
}

// A hook that starts or saves the store again while its own load or save
// runs is turned away by the guards: one preparation and one write, one
// apply, one announcement per store.
TEST_F(XmlFileStoreTest, StartAndSaveReEnteredFromTheirHooksDoNothing)
{
    auto* log = ScriptNew<CallLog>();
    EventRecorder* recorder = NewRecorder("loaded", log);
    Kelvandor::EventMessenger<String*>::AddListener(
        Kelvandor::StoreEventNames::XmlStoreLoaded.Get(), recorder->Callback<String*>());
    TestStore* writer = MakeStore(7);
    writer->m_ReEnter = 1;
    {
        ReportCapture reports;
        writer->Start(); // no file yet: the load saves, and the save's hook saves again
        EXPECT_EQ(1, reports.CountContaining("Store file written."));
        EXPECT_EQ(1, reports.CountContaining("Store file saved."));
    }
    // The path is Start, load, Save, hook, nested Save. Had the nested Save got past the guard,
    // the hook would have run again and the count would be 2.
    EXPECT_EQ(1, writer->m_Prepared);
    EXPECT_EQ(0, writer->m_ReEnter) << "the hook did re-enter";
    EXPECT_NE(std::string::npos, ReadFile(StorePath()).find("<coins>7</coins>"));

    TestStore* reader = MakeStore(8);
    reader->m_ReEnter = 1;
    {
        ReportCapture reports;
        reader->Start(); // the apply hook starts the store again
        EXPECT_EQ(1, reports.CountContaining("Store file loaded."));
    }
    // The nested Start comes from inside ApplyLoaded; without the guard it would load and apply
    // the file a second time.
    EXPECT_EQ(1, reader->m_Applied);
    EXPECT_EQ(0, reader->m_ReEnter) << "the hook did re-enter";
    EXPECT_TRUE(reader->get_Loaded());
    EXPECT_EQ((std::vector<std::string>{"loaded(store.xml)", "loaded(store.xml)"}), Texts(log));
    Kelvandor::EventMessenger<String*>::RemoveListener(
        Kelvandor::StoreEventNames::XmlStoreLoaded.Get(), recorder->Callback<String*>());
}

TEST_F(XmlFileStoreTest, AnUnreadableFileIsLoggedAndLeftInPlace)
{
    TestStore* store = MakeStore(1);
    {
        ReportCapture quiet;
        store->Start(); // folder made, default saved
    }
    const std::string broken = "<StoreData><coins>12";
    // The temporary stream is closed at the end of this statement, so the broken text is in the
    // file before the reader starts.
    std::ofstream(StorePath(), std::ios::binary) << broken;
    TestStore* reader = MakeStore(2);
    {
        ReportCapture reports;
        reader->Start();
        EXPECT_EQ(1, reports.CountContaining("There is an error in XML document"));
    }
    EXPECT_FALSE(reader->get_Loaded());
    EXPECT_EQ(0, reader->m_Applied);
    // A missing file makes the store save its default, but an unreadable one must not, or the text
    // that could still be repaired would be overwritten.
    EXPECT_EQ(broken, ReadFile(StorePath()));
}

// The disk fills up under the save: the write of the new text stops after
// 64 bytes. The old file must still hold the last good save.
TEST_F(XmlFileStoreTest, ASaveWhoseWriteFailsHalfWayLeavesTheOldFileWhole)
{
    TestStore* store = MakeStore(120);
    {
        ReportCapture quiet;
        store->Start();
    }
    const std::string good = ReadFile(StorePath());
    // ReadFile gives empty text for a file it cannot open, so without this check two empty texts
    // could pass as equal further down.
    ASSERT_FALSE(good.empty());

    store->m_Coins = 999;
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // A write past the size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write just fails with an error that the store can handle.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers the soft limit only. A lowered hard limit could not be raised again without special
    // rights.
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    {
        ReportCapture reports;
        // The limit counts for the whole process, so it is in force only around this call; test
        // output going to a file would be cut as well.
        store->Save();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(0, reports.CountContaining("Store file saved.")) << "the save failed";
    }
    // The new text goes to a file ending in ".saving" first, so a write that stops half-way spoils
    // only that one and store.xml keeps its last good content.
    EXPECT_EQ(good, ReadFile(StorePath()));
    EXPECT_FALSE(System::IO::File::Exists(ScriptStringNew((StorePath() + ".saving").c_str())))
        << "the temporary file is removed";

    {
        ReportCapture quiet;
        // The failed save must not leave the re-entry guard set: with the limit lifted, the same
        // store saves again and the 999 reaches the file.
        store->Save();
    }
    EXPECT_NE(std::string::npos, ReadFile(StorePath()).find("<coins>999</coins>"));
}

TEST_F(SerializedDataTest, FromXmlRaisesOnMalformedTextAndToXmlWritesTheStoreForm)
{
    using Store = Kelvandor::XmlFileStore<StoreData>;
    auto* data = ScriptNew<StoreData>();
    data->coins = 120;
    data->player = ScriptStringNew("Rin & Kai");
    data->scores->Add(3);
    data->scores->Add(5);
    // This is the same fixture the saved file is compared with, so the store writes ToXml's text
    // to the file with nothing added.
    EXPECT_EQ(ReadFile(std::string(ORVIX_TEST_SOURCE_DIR) + "/Fixtures/Xml/store.xml"),
              Text(Store::ToXml<StoreData>(data)));
    // The texts fail in different ways: empty, a missing end tag, a well-formed document with
    // another root name, and no markup at all. All of them must raise the same exception class, so
    // a caller needs to handle only one.
    for (const char* text : {"", "<StoreData><coins>1</StoreData>", "<Other/>", "not xml"})
        EXPECT_EQ("System.InvalidOperationException",
                  RaisedClass([&] { Store::FromXml<StoreData>(ScriptStringNew(text)); }))
            << text;
}
} // namespace
} // namespace KelvandorBytesTests
