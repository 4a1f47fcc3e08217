// The base library's file access, memory stream, binary formatter and XML
// serializer: the XML writer's text equals a hand-written fixture byte for
// byte and reads back, hostile or malformed text raises instead of crashing,
// and the formatter refuses classes it may not store.
#include "Platform/ScriptRuntime/BaseLibrary/Attribute.h"
#include "Platform/ScriptRuntime/BaseLibrary/BinaryFormatter.h"
#include "Platform/ScriptRuntime/BaseLibrary/File.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/BaseLibrary/MemoryStream.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringBuilder.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringReader.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/BaseLibrary/XmlSerializer.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace SerializerTests
{
using System::String;
template <class T> using List = System::Collections::Generic::List<T>;

// The registered names Off and On are the texts the XML reader accepts for this type; a word that
// is neither, such as Maybe, raises.
enum class XmlMode : std::int32_t
{
    Off,
    On
};

// A plain value with no Object base. It lies inside XmlRecord itself, so unlike the record's
// strings it has no null state.
struct XmlPoint
{
    float x;
    float y;
};

// Element type of the record's list. The empty Ctor exists so that ORVIX_CONSTRUCTOR has something
// to register.
struct XmlItem : System::Object
{
    String* name;
    std::int32_t count;
    void Ctor() {}
};

// Gathers the kinds of member the XML serializer has to handle: numbers, a bool, strings, an enum,
// a nested value, a list of objects and an array.
struct XmlRecord : System::Object
{
    std::int32_t number;
    float small;
    double wide;
    bool flag;
    String* text;
    // The write test leaves this null on purpose and expects null, not an empty string, after
    // reading.
    String* missing;
    XmlMode mode;
    XmlPoint point;
    List<XmlItem*>* items;
    ScriptArray<std::int32_t>* values;
    // Registered as private, so its value reaches the XML only through the Level property.
    std::int32_t hidden;
    // The list is made here, so a record read from text without items holds an empty list. The
    // values array gets no such default and stays null; the defaults test relies on that
    // difference.
    void Ctor() { items = ScriptNew<List<XmlItem*>>(); }
    // Stored: read and write. Not stored: read only.
    std::int32_t get_Level() { return hidden; }
    void set_Level(std::int32_t value) { hidden = value; }
    std::int32_t get_Twice() { return hidden * 2; }
};

// Not [Serializable].
struct PlainRecord : System::Object
{
    std::int32_t value;
};

// A storable holder whose field accepts any object. The declared type says nothing about the
// value, so the formatter has to judge the class of what is actually held.
struct HeldRecord : System::Object
{
    System::Object* held;
};

// [Serializable], but holds a native address.
struct HandleRecord : System::Object
{
    void* handle;
};

// Stores its number as a box made for its custom data, which only the
// serialization info holds; a collection before each box is made frees the
// one made for the object written before it.
struct FreshBoxRecord : System::Object
{
    std::int32_t number;
    // The reading half of GetObjectData: key and type must match what is added there, or the
    // number cannot be recovered.
    void Ctor(System::Runtime::Serialization::SerializationInfo* info,
              System::Runtime::Serialization::StreamingContext)
    {
        number = ScriptUnbox<std::int32_t>(
            info->GetValue(ORVIX_STR("number"), ScriptTypeObjectOf<std::int32_t>()));
    }
    void GetObjectData(System::Runtime::Serialization::SerializationInfo* info,
                       System::Runtime::Serialization::StreamingContext)
    {
        // Must run before the box is made. Only then can the address of the previous record's dead
        // box be handed out again for this one, which is the situation the test needs.
        ScriptGCCollect();
        info->AddValue(ORVIX_STR("number"), ScriptBoxValue(number));
    }
};

constexpr const char* kImage = "SerializerTests.dll";
ORVIX_SCRIPT_CLASS(XmlMode, kImage, "SerializerTests")
{
    ORVIX_ENUM_VALUES(Off, On);
}
ORVIX_SCRIPT_CLASS(XmlPoint, kImage, "SerializerTests")
{
    ORVIX_FIELDS(x, y);
}
ORVIX_SCRIPT_CLASS(XmlItem, kImage, "SerializerTests")
{
    ORVIX_FIELDS(name, count);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(XmlRecord, kImage, "SerializerTests")
{
    ORVIX_FIELDS(number, small, wide, flag, text, missing, mode, point, items, values);
    // Kept out of the public list above; listed there, hidden would no longer depend on set_Level
    // to come back, and the test's last check would prove nothing about properties.
    ORVIX_PRIVATE_FIELDS(hidden);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_Level, set_Level, get_Twice);
}
// No Flags call here, unlike the holder below: that absence is what makes the formatter refuse
// this class, and the test confirms it through IsDefined.
ORVIX_SCRIPT_CLASS(PlainRecord, kImage, "SerializerTests")
{
    ORVIX_FIELDS(value);
}
ORVIX_SCRIPT_CLASS(HeldRecord, kImage, "SerializerTests")
{
    // The serializable flag is what IsDefined reports as SerializableAttribute, although no
    // attribute object is attached here.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(held);
}
ORVIX_SCRIPT_CLASS(FreshBoxRecord, kImage, "SerializerTests")
{
    using System::Runtime::Serialization::SerializationInfo;
    using System::Runtime::Serialization::StreamingContext;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    // Declaring the interface is what puts GetObjectData and the matching constructor in charge of
    // the stored data instead of the plain field list.
    builder.Interface<System::Runtime::Serialization::ISerializable>();
    ORVIX_FIELDS(number);
    // The cast spells out the exact signature of the member pointer passed as template argument.
    // No parameterless constructor is registered, so the test makes its records with
    // ScriptAllocate.
    builder.Constructor<static_cast<void (FreshBoxRecord::*)(SerializationInfo*, StreamingContext)>(
        &FreshBoxRecord::Ctor)>();
    ORVIX_METHODS(GetObjectData);
}
ORVIX_SCRIPT_CLASS(HandleRecord, kImage, "SerializerTests")
{
    // Marked serializable so that a refusal can only come from the native address in the field,
    // not from a missing flag.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(handle);
}

namespace
{
using System::Xml::Serialization::XmlSerializer;

// Opened in binary mode so that the comparison sees the file's exact bytes. A missing file is
// reported without stopping the test, and the result is then an empty string.
std::string Fixture(const char* name)
{
    std::ifstream file(std::string(ORVIX_TEST_SOURCE_DIR) + "/Fixtures/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A null name leaves the managed field null, which lets a test tell a missing name from an empty
// one.
XmlItem* Item(const char* name, std::int32_t count)
{
    auto* item = ScriptNew<XmlItem>();
    item->name = name != nullptr ? ScriptStringNew(name) : nullptr;
    item->count = count;
    return item;
}

XmlSerializer* RecordSerializer()
{
    return ScriptNew<XmlSerializer>(ScriptTypeObjectOf<XmlRecord>());
}

// Carries UTF-8 text through a managed string and a StringReader into a new serializer. Exceptions
// pass straight through, so callers can wrap the call in RaisedClass.
XmlRecord* ReadRecord(const std::string& text)
{
    return ScriptCast<XmlRecord>(RecordSerializer()->Deserialize(
        ScriptNew<System::IO::StringReader>(ScriptStringNewUTF8(text.data(), text.size()))));
}

// Reading starts from the fixture, not from the writer's output, so an error shared by writer and
// reader cannot cancel itself out.
TEST(ScriptXmlSerializer, WritesTheFixtureTextAndReadsItBack)
{
    auto* record = ScriptNew<XmlRecord>();
    record->number = -7;
    // Neither 0.1 nor 1e-7 has an exact binary form. The checks below compare without tolerance,
    // so the written digits must be enough to restore the same value.
    record->small = 0.1f;
    record->wide = 1e-7;
    record->flag = true;
    // Holds markup characters that need care in XML, quotes that may stand in element text, and a
    // two-byte UTF-8 letter.
    record->text = ScriptStringNew("a < b & \"c\" \xC3\xA9");
    record->mode = XmlMode::On;
    record->point = {1.5f, -2.0f};
    record->items->Add(Item("first", 1));
    record->items->Add(Item(nullptr, 2));
    record->values = ScriptArrayNew<std::int32_t>(2);
    record->values->At(0) = 3;
    record->values->At(1) = 4;
    record->hidden = 9;
    auto* writer = ScriptNew<System::IO::StringWriter>();
    RecordSerializer()->Serialize(writer, record);
    const std::string fixture = Fixture("record.xml");
    EXPECT_EQ(fixture, ScriptStringToUTF8(writer->ToString()));

    XmlRecord* read = ReadRecord(fixture);
    EXPECT_EQ(-7, read->number);
    EXPECT_EQ(0.1f, read->small);
    EXPECT_EQ(1e-7, read->wide);
    EXPECT_TRUE(read->flag);
    EXPECT_EQ("a < b & \"c\" \xC3\xA9", ScriptStringToUTF8(read->text));
    EXPECT_EQ(nullptr, read->missing);
    EXPECT_EQ(XmlMode::On, read->mode);
    EXPECT_EQ(1.5f, read->point.x);
    EXPECT_EQ(-2.0f, read->point.y);
    // A fatal check, since the lines after it index into the list.
    ASSERT_EQ(2, read->items->get_Count());
    EXPECT_EQ("first", ScriptStringToUTF8(read->items->get_Item(0)->name));
    EXPECT_EQ(nullptr, read->items->get_Item(1)->name);
    EXPECT_EQ(2, read->items->get_Item(1)->count);
    ASSERT_EQ(2, read->values->Length());
    EXPECT_EQ(4, read->values->At(1));
    EXPECT_EQ(9, read->hidden) << "through the Level property";
}

// The unknown element has a child of its own, so the reader must skip a whole subtree and still
// find number after it. The spaces around 5 must not spoil the parse.
TEST(ScriptXmlSerializer, UnknownElementsAreIgnoredAndMissingOnesKeepTheirDefaults)
{
    XmlRecord* read =
        ReadRecord("<XmlRecord><extra><a>1</a></extra><number> 5 </number></XmlRecord>");
    EXPECT_EQ(5, read->number);
    EXPECT_EQ(0.0f, read->small);
    EXPECT_EQ(0, read->items->get_Count());
    EXPECT_EQ(nullptr, read->values);
}

TEST(ScriptXmlSerializer, MalformedOrHostileTextRaisesInvalidOperation)
{
    // Most entries break a single rule. For example, 99999999999 is all digits but exceeds the
    // 32-bit maximum of 2147483647, and entity b would expand to ten times ten letters. The
    // character references name a lone surrogate and the zero character, neither of which XML
    // allows.
    const char* texts[] = {
        "",
        "<XmlRecord>",
        "<XmlRecord><number>1</number>",
        "<Other/>",
        "<XmlRecord><number>x</number></XmlRecord>",
        "<XmlRecord><number>99999999999</number></XmlRecord>",
        "<XmlRecord><flag>yes</flag></XmlRecord>",
        "<XmlRecord><mode>Maybe</mode></XmlRecord>",
        "<XmlRecord><small>1.5.2</small></XmlRecord>",
        ("<?xml version=\"1.0\"?><!DOCTYPE XmlRecord [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><XmlRecord><text>&b;</text></XmlRecord>"),
        "<!DOCTYPE XmlRecord SYSTEM \"file:///etc/passwd\"><XmlRecord/>",
        "<XmlRecord><text>&#xD800;</text></XmlRecord>",
        "<XmlRecord><text>&#0;</text></XmlRecord>",
    };
    for (const char* text : texts)
        EXPECT_EQ("System.InvalidOperationException", RaisedClass([&] { ReadRecord(text); }))
            << text;
    // Each opening tag gets its closing tag, so depth is the only thing wrong here. Ten thousand
    // levels must end in an exception and not in an exhausted call stack.
    std::string deep = "<XmlRecord>";
    for (int i = 0; i < 10000; ++i)
        deep += "<items>";
    for (int i = 0; i < 10000; ++i)
        deep += "</items>";
    EXPECT_EQ("System.InvalidOperationException",
              RaisedClass([&] { ReadRecord(deep + "</XmlRecord>"); }));
}

TEST(ScriptMemoryStream, WritesGrowAndToArrayIgnoresThePosition)
{
    auto* stream = ScriptNew<System::IO::MemoryStream>();
    // More than 256 bytes, so the values wrap: index 10 holds 10, while index 266 holds 10 again.
    auto* bytes = ScriptArrayNew<std::uint8_t>(300);
    for (std::int32_t i = 0; i < 300; ++i)
        bytes->At(i) = static_cast<std::uint8_t>(i);
    // Offset 10 plus count 290 ends exactly at the array's length of 300. The stream therefore
    // starts with 10, and its byte 1 is 11, which the read after the seek expects.
    stream->Write(bytes, 10, 290);
    EXPECT_EQ(290, stream->get_Position());
    stream->set_Position(1);
    auto* read = ScriptArrayNew<std::uint8_t>(4);
    EXPECT_EQ(4, stream->Read(read, 0, 4));
    EXPECT_EQ(11, read->At(0));
    EXPECT_EQ(290, stream->ToArray()->Length());
    EXPECT_EQ(10, stream->ToArray()->At(0));
    // One byte too many: 299 + 2 is 301, past the 300 the array holds.
    EXPECT_EQ("System.ArgumentException", RaisedClass([&] { stream->Write(bytes, 299, 2); }));
    EXPECT_EQ("System.ArgumentOutOfRangeException", RaisedClass([&] { stream->set_Position(-1); }));
}

TEST(ScriptBinaryFormatter, RefusesClassesItMayNotStore)
{
    using System::Runtime::Serialization::Formatters::Binary::BinaryFormatter;
    System::Type* serializable = ScriptTypeObjectOf<System::SerializableAttribute>();
    EXPECT_TRUE(ScriptTypeObjectOf<HeldRecord>()->IsDefined(serializable, false));
    EXPECT_FALSE(ScriptTypeObjectOf<PlainRecord>()->IsDefined(serializable, true));
    auto* held = ScriptNew<HeldRecord>();
    // Four different grounds for refusal: a class without the flag, a library class, a flagged
    // class with a native address, and a boxed native pointer.
    System::Object* refused[] = {ScriptNew<PlainRecord>(), ScriptNew<System::Text::StringBuilder>(),
                                 ScriptAllocate<HandleRecord>(), ScriptBoxValue<void*>(nullptr)};
    for (System::Object* value : refused)
    {
        // The holder itself may be stored, so the refusal has to come from the value reached
        // through its field.
        held->held = value;
        auto* stream = ScriptNew<System::IO::MemoryStream>();
        EXPECT_EQ("System.Runtime.Serialization.SerializationException",
                  RaisedClass([&] { ScriptNew<BinaryFormatter>()->Serialize(stream, held); }));
        // A refusal must leave the stream empty, with no header or half an object behind.
        EXPECT_EQ(0, stream->get_Length());
    }
    // The counterpart to the refusals: the same holder with a boxed integer goes through, so it
    // was not the holder that was rejected.
    held->held = ScriptBoxValue(std::int32_t{4});
    auto* stream = ScriptNew<System::IO::MemoryStream>();
    ScriptNew<BinaryFormatter>()->Serialize(stream, held);
    // Writing leaves the position at the end, so without this step the reader would find nothing.
    stream->set_Position(0);
    auto* read = ScriptCast<HeldRecord>(ScriptNew<BinaryFormatter>()->Deserialize(stream));
    EXPECT_EQ(4, ScriptUnbox<std::int32_t>(read->held));
}

// The fault this catches: the writer knew the objects it had written by
// address alone, so a value made while writing (a box for custom data) that
// was collected once written could be taken for a later one made at the same
// address, and stored as a reference to the earlier value.
TEST(ScriptBinaryFormatter, ValuesMadeWhileWritingAreNeverTakenForEarlierOnes)
{
    using System::Runtime::Serialization::Formatters::Binary::BinaryFormatter;
    constexpr std::int32_t kCount = 40;
    // The array keeps all the records alive throughout, so the boxes made in GetObjectData are
    // what can die and have their addresses reused.
    auto* records = ScriptArrayNew<FreshBoxRecord*>(kCount);
    for (std::int32_t i = 0; i < kCount; ++i)
    {
        records->At(i) = ScriptAllocate<FreshBoxRecord>();
        records->At(i)->number = i;
    }
    auto* stream = ScriptNew<System::IO::MemoryStream>();
    // One call writes the whole array, so all 40 records share one writer's memory of objects
    // already stored. If record 1's box were taken for record 0's, record 1 would read back as 0.
    ScriptNew<BinaryFormatter>()->Serialize(stream, records);
    stream->set_Position(0);
    auto* read =
        ScriptCast<ScriptArray<FreshBoxRecord*>>(ScriptNew<BinaryFormatter>()->Deserialize(stream));
    ASSERT_EQ(kCount, read->Length());
    for (std::int32_t i = 0; i < kCount; ++i)
        EXPECT_EQ(i, read->At(i)->number);
}

// Gives each test a new folder of its own, so files left by one cannot affect another.
class ScriptFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/orvix-files-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(folder));
        m_Folder = folder;
    }
    void TearDown() override { std::system(("rm -rf '" + m_Folder + "'").c_str()); }
    // The name is appended as it is and must begin with a slash.
    String* Path(const std::string& name) { return ScriptStringNew((m_Folder + name).c_str()); }

    std::string m_Folder;
};

TEST_F(ScriptFiles, WriteReadReplaceMoveAndDelete)
{
    using System::IO::Directory;
    using System::IO::File;
    // Creates both levels in one call; a does not exist beforehand.
    System::IO::Directory::CreateDirectory(Path("/a/b"));
    EXPECT_TRUE(Directory::Exists(Path("/a/b")));
    EXPECT_FALSE(File::Exists(Path("/a/b")));
    System::IO::StreamWriter* writer = File::CreateText(Path("/a/b/one.txt"));
    writer->Write(ScriptStringNew("first \xC3\xA9"));
    // Closed before the checks read the file, so that text still buffered in the writer is on
    // disk.
    writer->Close();
    EXPECT_TRUE(File::Exists(Path("/a/b/one.txt")));
    EXPECT_EQ("first \xC3\xA9", ScriptStringToUTF8(File::ReadAllText(Path("/a/b/one.txt"))));

    writer = File::CreateText(Path("/a/b/two.txt"));
    writer->Write(ScriptStringNew("second"));
    writer->Close();
    // Move does not overwrite. Both files must survive the refusal, because the Replace that
    // follows needs them.
    EXPECT_EQ("System.IO.IOException",
              RaisedClass([&] { File::Move(Path("/a/b/two.txt"), Path("/a/b/one.txt")); }));
    // The null third argument asks for no backup of the replaced file. The source name is gone
    // afterwards.
    File::Replace(Path("/a/b/two.txt"), Path("/a/b/one.txt"), nullptr);
    EXPECT_FALSE(File::Exists(Path("/a/b/two.txt")));
    EXPECT_EQ("second", ScriptStringToUTF8(File::ReadAllText(Path("/a/b/one.txt"))));
    File::Move(Path("/a/b/one.txt"), Path("/a/three.txt"));
    EXPECT_EQ("second", ScriptStringToUTF8(File::ReadAllText(Path("/a/three.txt"))));

    File::Delete(Path("/a/three.txt"));
    // Deleting a file that is already gone is not an error, so this second call must return
    // quietly.
    File::Delete(Path("/a/three.txt"));
    EXPECT_FALSE(File::Exists(Path("/a/three.txt")));
    EXPECT_EQ("System.IO.FileNotFoundException",
              RaisedClass([&] { File::ReadAllText(Path("/a/three.txt")); }));
    // A missing folder raises a different class from a missing file, which scripts can tell apart
    // when catching.
    EXPECT_EQ("System.IO.DirectoryNotFoundException",
              RaisedClass([&] { File::CreateText(Path("/none/x.txt")); }));
    EXPECT_EQ("System.ArgumentException",
              RaisedClass([&] { File::ReadAllText(ScriptStringNew("")); }));
}
TEST_F(ScriptFiles, BytesAreWrittenAndReadBackWholeAndAMissingFileIsNamed)
{
    using System::IO::File;
    // Every byte value, a zero among them: no text conversion on the way.
    auto* bytes = ScriptArrayNew<std::uint8_t>(256);
    // Counts down from 255 to 0, so each index holds a different value and a shifted or dropped
    // byte shows.
    for (std::int32_t i = 0; i < 256; ++i)
        bytes->At(i) = static_cast<std::uint8_t>(255 - i);
    File::WriteAllBytes(Path("/image.jpg"), bytes);
    ScriptArray<std::uint8_t>* read = File::ReadAllBytes(Path("/image.jpg"));
    ASSERT_EQ(read->Length(), 256);
    for (std::int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(read->At(i), 255 - i) << i;

    // A shorter write replaces the whole file.
    File::WriteAllBytes(Path("/image.jpg"), ScriptArrayNew<std::uint8_t>(0));
    // An empty file gives an array of length 0, not null.
    EXPECT_EQ(File::ReadAllBytes(Path("/image.jpg"))->Length(), 0);

    // Caught by hand because the message is needed as well as the class: it must contain the full
    // path. ADD_FAILURE does not return, so the checks after this block run either way.
    try
    {
        File::ReadAllBytes(Path("/share.jpg"));
        ADD_FAILURE() << "a missing file was read";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        auto* missing = ScriptCatch<System::IO::FileNotFoundException>(wrapper);
        ASSERT_NE(missing, nullptr) << wrapper.what();
        EXPECT_NE(ScriptStringToUTF8(missing->get_Message()).find(m_Folder + "/share.jpg"),
                  std::string::npos);
    }
    EXPECT_EQ("System.ArgumentNullException",
              RaisedClass([&] { File::WriteAllBytes(Path("/other.jpg"), nullptr); }));
    // The null argument must be rejected before the file is opened, or an empty file would be left
    // here.
    EXPECT_FALSE(File::Exists(Path("/other.jpg")));
    EXPECT_EQ("System.IO.DirectoryNotFoundException",
              RaisedClass([&] { File::WriteAllBytes(Path("/none/x.jpg"), bytes); }));
}
} // namespace
} // namespace SerializerTests
