// Reading objects out of files: the choice of transfer kind, layout checks
// and their messages, references through the persistent ID mapper, resource
// images, built-in resource files.
#include "SerializedFileTestSupport.h"

#include "Runtime/Core/SerializedFile/LoadedObjectHooks.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"

#include <gtest/gtest.h>

namespace
{
// The layout TestAsset had before: m_Value was 16-bit, m_Scale did not
// exist, m_Text came first.
struct OldTestAsset
{
    ConstantString name;
    std::string text = "old text";
    std::int16_t value = -3;
    dynamic_array<std::int32_t> list{kMemTempAlloc};
    // Names the current class, so the generated tree passes for an older TestAsset although the
    // struct is called something else.
    static const char* GetTypeString() { return "TestAsset"; }
    // Both the stored tree and the stored bytes are produced by this method, so they agree with
    // each other. The references m_Target and m_Owned are absent as well.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name", kMetaFlagNotEditable);
        transfer.Transfer(text, "m_Text");
        transfer.Transfer(value, "m_Value");
        transfer.Transfer(list, "m_List");
    }
};

// Maps instance ID n <-> (file 0, path ID n * 100).
class HundredsMapper : public PersistentIDMapper
{
public:
    // Integer division drops the remainder: path ID 900 gives 9, while path ID 9 gives 0. Objects
    // in files other than 0 map to 0.
    std::int32_t LocalFileAndPathIDToInstanceID(std::int32_t file, std::int64_t pathID) override
    {
        return file == 0 ? static_cast<std::int32_t>(pathID / 100) : 0;
    }
    LocalObjectIdentifier InstanceIDToLocalFileAndPathID(std::int32_t instanceID) override
    {
        // Widened to 64 bits before multiplying, so that a large instance ID cannot overflow.
        return {0, std::int64_t(instanceID) * 100};
    }
};

class ReadObjects : public SerializedFileTest
{
protected:
    // Writes the file into m_Bytes and opens it from there. The bytes are a member so that they
    // outlast this call and a test can open them a second time with other options.
    AssetFileRef OpenWritten(SerializedFileWriter& writer, std::uint32_t options = 0)
    {
        EXPECT_TRUE(writer.WriteToMemory(m_Bytes));
        int result = 0;
        AssetFileRef file = OpenFromMemory(m_Bytes, &result, options);
        EXPECT_EQ(kAssetFileOpened, result);
        return file;
    }
    dynamic_array<std::uint8_t> m_Bytes{kMemTempAlloc};
};

TEST_F(ReadObjects, DifferingStoredLayoutIsReadThroughTheConvertingReaderAfterReset)
{
    OldTestAsset old;
    old.name.Create("Legacy", kMemString);
    old.list.push_back(8);
    const TypeTree tree = GenerateTree(old);
    SerializedFileWriter writer(SerializedFileWriterSettings{});
    // The file now describes the class by its old tree, while the running TestAsset has the new
    // layout.
    writer.AddType(TestAsset::kClassID, &tree);
    const std::vector<std::uint8_t> data = WriteValue(old);
    // The same bytes are stored as two objects, so that the second read can show that the decision
    // made for the first is reused.
    writer.AddObjectData(1, TestAsset::kClassID, TestAsset::kClassID, data.data(), data.size());
    writer.AddObjectData(2, TestAsset::kClassID, TestAsset::kClassID, data.data(), data.size());
    AssetFileRef file = OpenWritten(writer);

    MessageCapture capture;
    TestAsset* asset = NewTestObject<TestAsset>();
    bool converted = false;
    const TypeTree* stored = nullptr;
    file->ReadObject(1, 0, true, &stored, &converted, *asset);
    EXPECT_TRUE(converted);
    // The tree handed back is the file's own, not a copy: both root nodes have the same address.
    EXPECT_EQ(&file->GetTypes().at(TestAsset::kClassID).typeTree->Root().GetNode(),
              &stored->Root().GetNode());
    // Reset runs once, before the stored fields are applied. Fields that the old tree lacks, such
    // as m_Scale, therefore hold their reset value.
    EXPECT_EQ(1, asset->resetCalls);
    EXPECT_STREQ("Legacy", asset->GetName());
    EXPECT_EQ(-3, asset->m_Value) << "SInt16 widened to int";
    EXPECT_EQ(-1.0f, asset->m_Scale) << "not stored: the value after Reset";
    EXPECT_EQ("old text", asset->m_Text);
    ASSERT_EQ(1u, asset->m_List.size());
    // The outcome of the comparison is kept with the type, not with the object.
    EXPECT_EQ(kLayoutDiffers, file->GetTypes().at(TestAsset::kClassID).layoutState);
    EXPECT_EQ(0, capture.Count()) << "consuming no more than the stored size is silent";

    // The first object decided: the second is converted without comparing.
    TestAsset* second = NewTestObject<TestAsset>();
    file->ReadObject(2, 0, true, nullptr, &converted, *second);
    EXPECT_TRUE(converted);
    EXPECT_STREQ("Legacy", second->GetName());

    // A caller's swap hint does not make a little-endian file's values swap.
    int result = 0;
    AssetFileRef hinted = OpenFromMemory(m_Bytes, &result, kAssetFileSwapHint);
    ASSERT_EQ(kAssetFileOpened, result);
    EXPECT_FALSE(hinted->IsSwapped());
    TestAsset* third = NewTestObject<TestAsset>();
    hinted->ReadObject(1, 0, true, nullptr, &converted, *third);
    // In little-endian order a 16-bit -3 is the bytes FD FF. Swapped by mistake, they would read
    // as 0xFDFF, which is -513.
    EXPECT_EQ(-3, third->m_Value);
    EXPECT_STREQ("Legacy", third->GetName());
}

TEST_F(ReadObjects, NativeObjectThatConsumesTooFewBytesIsReportedByClassName)
{
    MessageCapture capture;
    SerializedFileWriterSettings settings;
    // Without type trees there is no stored layout to compare with, so the object is read natively
    // and only the byte count can reveal a mismatch.
    settings.typeTreesEnabled = false;
    SerializedFileWriter writer(settings);
    writer.AddType(TestInt::kClassID, nullptr);
    // Two integers are stored, but TestInt reads one: it takes the 5, leaves the 6, and so
    // consumes 4 of 8 bytes.
    const std::int32_t data[2] = {5, 6};
    writer.AddObjectData(1, TestInt::kClassID, TestInt::kClassID, data, sizeof(data));
    AssetFileRef file = OpenWritten(writer);
    TestInt* object = NewTestObject<TestInt>();
    file->ReadObject(1, 0, true, nullptr, nullptr, *object);
    EXPECT_EQ(5, object->m_Value) << "the object keeps what was read";
    ASSERT_EQ(1, capture.Count());
    EXPECT_EQ("Mismatched serialization in the builtin class 'TestInt'. (Read 4 bytes but "
              "expected 8 bytes)",
              capture.Messages()[0].text);
}

TEST_F(ReadObjects, ScriptLayoutMismatchNamesTheScriptWhenItCanBeResolved)
{
    MessageCapture capture;
    TestComponent* component = NewTestObject<TestComponent>();
    component->m_ClassID = 114;
    // The expected size comes before the size read: 12, 16 is reported as "Read 16 bytes but
    // expected 12 bytes". No name hook is set yet, so the script counts as unknown.
    ReportSerializationLayoutMismatch(114, 12, 16, *component);
    LoadedObjectHooks hooks;
    // The hook writes the name into the caller's buffer, with snprintf keeping it within the given
    // size, and returns true to say that a name was found.
    hooks.scriptClassName = [](Object&, char* buffer, std::size_t size)
    {
        std::snprintf(buffer, size, "Race.Boost");
        return true;
    };
    SetLoadedObjectHooks(hooks);
    ReportSerializationLayoutMismatch(114, 12, 16, *component);
    // Put back before the assertions, because a failing ASSERT leaves the test at once and the
    // hooks would stay installed for the whole process.
    SetLoadedObjectHooks(LoadedObjectHooks());
    ASSERT_EQ(2, capture.Count());
    EXPECT_EQ("A script behaviour (script unknown or not yet loaded) has a different "
              "serialization layout when loading. (Read 16 bytes but expected 12 bytes)\nDid "
              "you #ifdef ORVIX_EDITOR a section of your serialized properties in any of your "
              "scripts?",
              capture.Messages()[0].text);
    EXPECT_EQ(1, capture.CountContaining("A script behaviour (probably Race.Boost?)"));
}

TEST_F(ReadObjects, ScriptTypesAreAlwaysConverted)
{
    TestComponent* source = NewTestObject<TestComponent>();
    source->m_ClassID = 114;
    source->m_Field = 77;
    TypeTree tree;
    // The tree is generated from the same class that reads the object back, so stored and current
    // layouts are equal. Conversion can then only be due to the type being a script.
    GenerateTypeTree(*source, tree, kTransferNoFlags);
    SerializedFileWriter writer(SerializedFileWriterSettings{});
    // The script type is stored under the negative ID -3. The class ID 114 is passed separately
    // with the object, and the index returned for the script reference links the two to file 0,
    // path ID 500.
    writer.AddType(-3, &tree);
    const int script = writer.AddScriptTypeReference(0, 500);
    dynamic_array<std::uint8_t> data(kMemTempAlloc);
    WriteObjectToMemory(*source, data, kTransferNoFlags);
    writer.AddObjectData(1, static_cast<std::uint32_t>(-3), 114, data.data(), data.size(),
                         static_cast<std::int16_t>(script));
    AssetFileRef file = OpenWritten(writer);
    int classID = 0;
    ScriptTypeReference reference;
    MemoryLabel label;
    ASSERT_TRUE(file->GetObjectInfo(1, classID, reference, label));
    EXPECT_EQ((ScriptTypeReference{0, 500}), reference);

    TestComponent* read = NewTestObject<TestComponent>();
    read->m_ClassID = 114;
    bool converted = false;
    file->ReadObject(1, 0, true, nullptr, &converted, *read);
    EXPECT_TRUE(converted) << "the stored layout equals the script's, still converted";
    EXPECT_EQ(77, read->m_Field);
}

TEST_F(ReadObjects, ReferencesAreStoredAsFileAndPathIDsAndMappedBack)
{
    HundredsMapper mapper;
    SetPersistentIDMapper(&mapper);
    TestAsset* target = NewTestObject<TestAsset>();
    TestAsset* source = NewTestObject<TestAsset>();
    source->SetName("Source");
    source->m_Target = PPtr<Object>(target);
    SerializedFileWriter writer(SerializedFileWriterSettings{});
    // Fixes the path ID under which a reference to the target is written, since the target itself
    // is not put into this file.
    writer.MapObject(target->GetInstanceID(), 9);
    ASSERT_TRUE(writer.AddObject(*source, 1));
    AssetFileRef file = OpenWritten(writer);

    TestAsset* read = NewTestObject<TestAsset>();
    file->ReadObject(1, 1, true, nullptr, nullptr, *read);
    // Stored as (0, 9); the process-wide mapper turns path ID 9 into 0.
    EXPECT_EQ(0, read->m_Target.GetInstanceID());
    EXPECT_STREQ("Source", read->GetName());

    SerializedFileWriter byMapper(SerializedFileWriterSettings{});
    // Run-time instance IDs are negative, so the factor -100 yields a positive path ID. With a
    // target ID of -4, for example, 400 is stored, the mapper reads it back as 400 / 100 = 4, and
    // that is the negated target ID expected below.
    byMapper.MapObject(target->GetInstanceID(), std::int64_t(target->GetInstanceID()) * -100);
    ASSERT_TRUE(byMapper.AddObject(*source, 1));
    AssetFileRef second = OpenWritten(byMapper);
    second->ReadObject(1, 0, true, nullptr, nullptr, *read);
    EXPECT_EQ(-target->GetInstanceID(), read->m_Target.GetInstanceID());
}

TEST_F(ReadObjects, BuiltinResourceObjectsGetAllHideFlags)
{
    TestInt* source = NewTestObject<TestInt>();
    source->m_Value = 3;
    SerializedFileWriter writer(SerializedFileWriterSettings{});
    ASSERT_TRUE(writer.AddObject(*source, 1));
    AssetFileRef file = OpenWritten(writer, kAssetFileBuiltinResources);
    TestInt* read = NewTestObject<TestInt>();
    // Cleared first, so that the flags found afterwards must have been set by the read. 0x3F is
    // the six lowest bits, all set.
    read->SetHideFlags(0);
    file->ReadObject(1, 0, false, nullptr, nullptr, *read);
    EXPECT_EQ(0x3F, read->GetHideFlags());
    // The third argument of ReadObject was false, and the object accordingly does not become
    // persistent.
    EXPECT_FALSE(read->IsPersistent());
    EXPECT_EQ(3, read->m_Value);
    // This option was not passed in: the file adds it to the caller's options by itself.
    EXPECT_TRUE(file->GetOptions() & kAssetFileAlwaysSet);
}

TEST_F(ReadObjects, ObjectsMissingFromTheFileAreNotTouched)
{
    SerializedFileWriter writer(SerializedFileWriterSettings{});
    AssetFileRef file = OpenWritten(writer);
    TestInt* object = NewTestObject<TestInt>();
    object->m_Value = 12;
    // Starts as true, so that the check below proves ReadObject writes false even when it finds no
    // object with the path ID.
    bool converted = true;
    file->ReadObject(44, 0, true, nullptr, &converted, *object);
    EXPECT_FALSE(converted);
    EXPECT_EQ(12, object->m_Value);
    EXPECT_FALSE(object->IsPersistent());
}

TEST_F(ReadObjects, GeneratedTreeStartsWithBaseOfTheClassName)
{
    TestAsset* asset = NewTestObject<TestAsset>();
    TypeTree tree;
    GenerateTypeTree(*asset, tree, kTransferNoFlags);
    EXPECT_STREQ("Base", tree.Root().Name());
    EXPECT_STREQ("TestAsset", tree.Root().Type());
    // The base class NamedObject transfers its name ahead of the fields that TestAsset adds.
    EXPECT_STREQ("m_Name", tree.Root().Children().Name());
    // The tree records where each field lies in the live object. The expected offset is measured
    // here as the distance in bytes from the start of the object to m_Value.
    EXPECT_EQ(static_cast<std::int32_t>(reinterpret_cast<std::uint8_t*>(&asset->m_Value) -
                                        reinterpret_cast<std::uint8_t*>(asset)),
              tree.Root().FindChildByPath("m_Value").GetByteOffset());
    EXPECT_STREQ("PPtr<Object>", tree.Root().FindChildByPath("m_Target").Type());
}
} // namespace
