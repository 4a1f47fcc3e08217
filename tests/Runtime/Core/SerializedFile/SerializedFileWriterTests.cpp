// Files built by SerializedFileWriter read back through AssetFile in every
// format version and byte order; the script-reference extraction of old files
// and the class ID replacements.
#include "SerializedFileTestSupport.h"

#include "Runtime/Core/Transfer/ByteSwap.h"

#include <gtest/gtest.h>

namespace
{
// Adds a type tree helper to the shared fixture. SetUp registers the test classes before each
// test, and TearDown destroys the objects a test created, so the tests do not delete what they get
// from NewTestObject.
class SerializedFileRoundTrip : public SerializedFileTest
{
protected:
    // Runs a live TestInt through a TypeTreeGenerator, so the tree follows the class's own
    // Transfer and cannot drift from it. The root node is opened and closed by hand because
    // Object::Transfer is called directly, and the fields must be added between those two calls.
    // The tree is returned by value and stays usable after the object is destroyed.
    TypeTree TestIntTree()
    {
        TestInt* object = NewTestObject<TestInt>();
        TypeTree tree;
        TypeTreeGenerator generator(tree, kTransferNoFlags);
        generator.TypeTreeAddNode("Base", "TestInt", object, kMetaFlagNone);
        object->Transfer(generator);
        generator.TypeTreeEndNode();
        return tree;
    }
};

TEST_F(SerializedFileRoundTrip, EveryVersionAndByteOrderReadsBackWhatWasWritten)
{
    // One tree serves every pass. The object it was generated from is already gone after the first
    // DestroyAllObjectsForTest below.
    const TypeTree tree = TestIntTree();
    // The loops cover 14 versions, two byte orders and both tree settings. Versions 2 to 6 are
    // skipped without trees, which leaves 56 - 10 = 46 files.
    for (std::uint32_t version = 2; version <= 15; ++version)
    {
        for (bool bigEndian : {false, true})
        {
            for (bool trees : {false, true})
            {
                // Without trees only the version string identifies a file.
                if (!trees && version < 7)
                    continue;
                SCOPED_TRACE(testing::Message()
                             << "version " << version << (bigEndian ? " big" : " little")
                             << "-endian" << (trees ? " with" : " without") << " trees");
                SerializedFileWriterSettings settings;
                settings.version = version;
                settings.bigEndian = bigEndian;
                settings.typeTreesEnabled = trees;
                SerializedFileWriter writer(settings);
                writer.AddType(TestInt::kClassID, &tree);
                // The values cover a negative number and one with four different bytes: 0x01020304
                // would come back as 0x04030201 if a swap were missed. The path IDs are
                // deliberately out of order, for the sorting check below.
                const std::int32_t values[3] = {-7, 1000, 0x01020304};
                const std::int64_t pathIDs[3] = {30, 10, 20};
                for (int i = 0; i < 3; ++i)
                {
                    // AddObjectData receives raw bytes, so the test has to put them into the
                    // file's byte order itself. The settings' bigEndian does not do that for
                    // object data.
                    std::int32_t stored = values[i];
                    if (bigEndian)
                        SwapEndianBytes(stored);
                    ASSERT_TRUE(writer.AddObjectData(pathIDs[i], TestInt::kClassID,
                                                     TestInt::kClassID, &stored, 4));
                }
                FileIdentifier external;
                external.path = "sharedassets1.assets";
                external.type = 3;
                external.guid = {{9, 8, 7, 6}};
                writer.AddExternal(external);
                dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
                ASSERT_TRUE(writer.WriteToMemory(bytes));

                int result = 0;
                AssetFileRef file = OpenFromMemory(bytes, &result);
                ASSERT_EQ(kAssetFileOpened, result);
                EXPECT_EQ(version, file->GetVersion());
                // Comparing IsSwapped with bigEndian holds on a little-endian machine, where only
                // big-endian files need swapping.
                EXPECT_EQ(bigEndian, file->IsSwapped());
                EXPECT_EQ(trees, file->HasTypeTrees());
                ASSERT_EQ(3u, file->GetObjects().size());
                // The objects were added as 30, 10, 20, so finding 10 first shows that the list
                // does not keep the order of addition.
                EXPECT_EQ(10, file->GetObjects()[0].pathID) << "listed in path ID order";
                ASSERT_EQ(1u, file->GetExternals().size());
                EXPECT_EQ("sharedassets1.assets", file->GetExternals()[0].path);
                // The external's type and guid are compared from version 5 on; for versions 2 to 4
                // only its path is.
                if (version >= 5)
                {
                    EXPECT_EQ(3, file->GetExternals()[0].type);
                    EXPECT_EQ((SerializedHash{{9, 8, 7, 6}}), file->GetExternals()[0].guid);
                }
                // Objects are looked up by path ID, so the sorted listing does not disturb the
                // pairing: path ID 30 must still give -7 and path ID 10 must give 1000.
                for (int i = 0; i < 3; ++i)
                {
                    TestInt* object = NewTestObject<TestInt>();
                    file->ReadObject(pathIDs[i], 0, true, nullptr, nullptr, *object);
                    EXPECT_EQ(values[i], object->m_Value) << "path ID " << pathIDs[i];
                }
                // TearDown runs once, after all the passes, so the three objects of each file are
                // released here.
                DestroyAllObjectsForTest();
            }
        }
    }
}

TEST_F(SerializedFileRoundTrip, EngineVersionWithALineFeedIsJudgedByItsSecondLine)
{
    // The first line decides nothing: "anything" is accepted before "2", while "7.4.2p3" does not
    // rescue a bad second line. "2b" shows that starting with the right digit is not enough.
    for (const char* version : {"anything\n2", "7.4.2p3\n2b", "7.4.2p3\nx"})
    {
        MessageCapture capture;
        SerializedFileWriterSettings settings;
        // With type trees on, the file could be identified without its version string, and the
        // string would not be put to the test.
        settings.typeTreesEnabled = false;
        settings.engineVersion = version;
        SerializedFileWriter writer(settings);
        const std::int32_t value = 1;
        // No tree is needed for the type, since the settings above leave trees out of the file.
        writer.AddType(TestInt::kClassID, nullptr);
        writer.AddObjectData(1, TestInt::kClassID, TestInt::kClassID, &value, 4);
        dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToMemory(bytes));
        int result = 0;
        OpenFromMemory(bytes, &result);
        const bool expected = std::string(version) == "anything\n2";
        EXPECT_EQ(expected ? kAssetFileOpened : kAssetFileInvalid, result) << version;
    }
}

TEST_F(SerializedFileRoundTrip, ScriptOfTheDefaultResourcesAtPathID12000BecomesClass218)
{
    struct Case
    {
        const char* externalPath;
        SerializedHash guid;
        std::int64_t scriptPathID;
        int classID;
        int scriptIndex;
    };
    // The replacement needs path ID 12000 together with either the external's path or its guid.
    // Rows 1 and 2 satisfy one of the two each, row 3 has the wrong path ID, and row 4 differs
    // from row 2 only in the third guid word. A replaced object loses its script index (-1), while
    // the others keep index 0.
    const Case cases[] = {
        {"library/orvix default resources", {}, 12000, 218, -1},
        {"other.assets", {{0, 0, 14, 0}}, 12000, 218, -1},
        {"library/orvix default resources", {}, 12001, 114, 0},
        {"other.assets", {{0, 0, 15, 0}}, 12000, 114, 0},
    };
    for (const Case& c : cases)
    {
        SerializedFileWriterSettings settings;
        SerializedFileWriter writer(settings);
        TypeTree tree;
        writer.AddType(-1, &tree);
        writer.AddType(241, &tree);
        FileIdentifier external;
        external.path = c.externalPath;
        external.guid = c.guid;
        const int fileID = writer.AddExternal(external);
        // The reference names its script by the external's file ID and a path ID. The returned
        // index is what ties the object below to it.
        const int script = writer.AddScriptTypeReference(fileID, c.scriptPathID);
        const std::uint8_t data[4] = {};
        // The type ID is -1, matching the AddType call above, while the class ID is 114. The two
        // are separate arguments and differ for script objects.
        writer.AddObjectData(1, static_cast<std::uint32_t>(-1), 114, data, 4,
                             static_cast<std::int16_t>(script));
        writer.AddObjectData(2, 241, 241, data, 4);
        dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToMemory(bytes));
        int result = 0;
        AssetFileRef file = OpenFromMemory(bytes, &result);
        ASSERT_EQ(kAssetFileOpened, result);
        EXPECT_EQ(c.classID, file->GetObjects()[0].classID) << c.externalPath << c.scriptPathID;
        EXPECT_EQ(c.scriptIndex, file->GetObjects()[0].scriptTypeIndex);
        // The second object is a control: class 241 is read as 240 in all four cases, whatever the
        // script reference is.
        EXPECT_EQ(240, file->GetObjects()[1].classID);
    }
}

TEST_F(SerializedFileRoundTrip, ScriptTypeIndexOutsideTheReferencesRejectsTheFile)
{
    SerializedFileWriter writer(SerializedFileWriterSettings{});
    TypeTree tree;
    writer.AddType(-1, &tree);
    const std::uint8_t data[4] = {};
    // No script reference was added, so even index 0 lies outside the empty list. The writer
    // accepts it, and the rejection is expected only when the file is opened.
    writer.AddObjectData(1, static_cast<std::uint32_t>(-1), 114, data, 4, 0);
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToMemory(bytes));
    int result = 0;
    OpenFromMemory(bytes, &result);
    EXPECT_EQ(kAssetFileInvalid, result);
}

// A script component of a version-10 file: m_GameObject (12 bytes), m_Enabled
// (1 byte, aligned), then m_Script.
TypeTree OldScriptTree(std::int32_t enabledSize)
{
    TypeTree tree;
    tree.SetName(tree.Root(), "Base");
    tree.SetType(tree.Root(), "MonoBehaviour");
    struct Field
    {
        const char* name;
        const char* type;
        std::int32_t size;
        std::uint32_t flags;
    };
    // With enabledSize 1, m_Enabled ends at 13 and its align flag moves the next field to 16, so
    // m_Script covers bytes 16 to 27. With -1 the size is not fixed, and no offset for m_Script
    // can be worked out from the tree.
    for (const Field& field : {Field{"m_GameObject", "PPtr<GameObject>", 12, 0},
                               Field{"m_Enabled", "UInt8", enabledSize, kMetaFlagAlignBytes},
                               Field{"m_Script", "PPtr<MonoScript>", 12, 0}})
    {
        const TypeTreeCursor child = tree.AddChild(tree.Root());
        tree.SetName(child, field.name);
        tree.SetType(child, field.type);
        tree.NodeAt(child).m_ByteSize = field.size;
        tree.NodeAt(child).m_MetaFlag = field.flags;
    }
    return tree;
}

TEST_F(SerializedFileRoundTrip, OldFilesFindScriptReferencesInTheObjectData)
{
    for (bool bigEndian : {false, true})
    {
        SerializedFileWriterSettings settings;
        settings.version = 10;
        settings.bigEndian = bigEndian;
        SerializedFileWriter writer(settings);
        const TypeTree tree = OldScriptTree(1);
        writer.AddType(114, &tree);
        // m_Script at offset 16: file 1, path ID -3 (32-bit).
        std::uint32_t data[7] = {0, 0, 0, 1, 1, static_cast<std::uint32_t>(-3), 0};
        if (bigEndian)
        {
            for (std::uint32_t& word : data)
                word = SwapBytes32(word);
        }
        // Neither object is given a script reference, and none is added to the writer. Whatever
        // the opened file lists must come from the 28 data bytes.
        writer.AddObjectData(4, 114, 114, data, sizeof(data));
        writer.AddObjectData(5, 114, 114, data, sizeof(data));
        dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToMemory(bytes));
        int result = 0;
        AssetFileRef file = OpenFromMemory(bytes, &result);
        ASSERT_EQ(kAssetFileOpened, result);
        ASSERT_EQ(1u, file->GetScriptTypeReferences().size()) << "shared by both objects";
        // The zero word after the path ID tells the widths apart: a 64-bit little-endian read at
        // offset 20 would give 4294967293 instead of -3.
        EXPECT_EQ((ScriptTypeReference{1, -3}), file->GetScriptTypeReferences()[0]);
        // The second object has the same m_Script as the first, so it gets the existing index 0
        // and no new entry.
        EXPECT_EQ(0, file->GetObjects()[1].scriptTypeIndex);
    }
}

TEST_F(SerializedFileRoundTrip, ScriptExtractionFailuresRejectTheFile)
{
    struct Case
    {
        const char* what;
        std::int32_t enabledSize;
        std::size_t dataSize;
        bool withTree;
    };
    // Each case breaks one requirement. In the second, 20 bytes end inside m_Script, which needs
    // 28. In the third, the object's type ID 116 matches neither registered type, 114 nor 115, so
    // there is no tree to search.
    for (const Case& c :
         {Case{"variable field before m_Script", -1, 28, true},
          Case{"m_Script past the object's data", 1, 20, true}, Case{"no type tree", 1, 28, false}})
    {
        MessageCapture capture;
        SerializedFileWriterSettings settings;
        settings.version = 10;
        SerializedFileWriter writer(settings);
        const TypeTree tree = OldScriptTree(c.enabledSize);
        writer.AddType(114, &tree);
        if (!c.withTree)
            writer.AddType(115, &tree);
        const std::uint8_t data[28] = {};
        // The class ID stays 114 in every case, so the object still counts as a script and
        // extraction is attempted. Only the type ID changes.
        writer.AddObjectData(1, c.withTree ? 114 : 116, 114, data, c.dataSize);
        dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToMemory(bytes));
        int result = 0;
        OpenFromMemory(bytes, &result);
        EXPECT_EQ(kAssetFileInvalid, result) << c.what;
        EXPECT_EQ(1, capture.CountContaining("Script extraction failure")) << c.what;
    }
}

TEST_F(SerializedFileRoundTrip, WriterRefusesValuesTheVersionCannotHold)
{
    MessageCapture capture;
    SerializedFileWriterSettings settings;
    settings.version = 13;
    SerializedFileWriter writer(settings);
    const TypeTree tree = TestIntTree();
    writer.AddType(TestInt::kClassID, &tree);
    const std::int32_t value = 0;
    // 2^40 does not fit in 32 bits. The value is taken here without complaint from the test, and
    // the refusal for version 13 is expected from WriteToMemory.
    writer.AddObjectData(std::int64_t(1) << 40, TestInt::kClassID, TestInt::kClassID, &value, 4);
    EXPECT_FALSE(writer.AddObjectData(std::int64_t(1) << 40, TestInt::kClassID, TestInt::kClassID,
                                      &value, 4))
        << "a path ID is used once";
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    EXPECT_FALSE(writer.WriteToMemory(bytes));
    // The count spans the whole test: two messages for the two refused calls.
    EXPECT_EQ(2, capture.Count());
}
} // namespace
