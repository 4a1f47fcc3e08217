// Opening serialized files: the header, the metadata of each version (from
// hand-written fixtures), the checks that reject malformed files, and the
// repairs made after reading.
#include "SerializedFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Tests take a private copy of a fixture, patch single bytes in it and open the result from
// memory, so each case departs from a valid file in a known place.
class AssetFileOpen : public SerializedFileTest
{
protected:
    dynamic_array<std::uint8_t> Fixture(const char* name)
    {
        return ToByteArray(LoadHexFixture(name));
    }
    // Writes four bytes, highest first, as the header fields are stored. The caller must leave
    // room for all four, since the array is not grown. For example, 141 is written as 0, 0, 0,
    // 0x8D.
    static void PutBigEndian(dynamic_array<std::uint8_t>& bytes, std::size_t at,
                             std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
    // Returns only the result code and lets go of the file at once; tests that look inside the
    // file call OpenFromMemory() themselves and keep the reference.
    int Open(const dynamic_array<std::uint8_t>& bytes, std::uint32_t options = 0)
    {
        int result = 0;
        OpenFromMemory(bytes, &result, options);
        return result;
    }
};

TEST_F(AssetFileOpen, HeaderValuesAreCheckedBeforeAnythingElse)
{
    MessageCapture capture;
    struct Case
    {
        const char* what;
        void (*change)(dynamic_array<std::uint8_t>&);
        int expected;
    };
    // The 20-byte header holds the metadata size at 0, the file size at 4, the version at 8, the
    // data offset at 12 and the endianness at byte 16. The fixture is 140 bytes long, so 141 is
    // the first size or offset that is too large, and metadata of 121 bytes fails because 20 + 121
    // = 141. Version 16 has a result of its own, while version 1 is simply invalid.
    const Case cases[] = {
        {"valid", [](dynamic_array<std::uint8_t>&) {}, kAssetFileOpened},
        {"19 bytes", [](dynamic_array<std::uint8_t>& b) { b.resize(19); }, kAssetFileInvalid},
        {"version 16", [](dynamic_array<std::uint8_t>& b) { PutBigEndian(b, 8, 16); },
         kAssetFileTooNew},
        {"version 1", [](dynamic_array<std::uint8_t>& b) { PutBigEndian(b, 8, 1); },
         kAssetFileInvalid},
        {"endianness 2", [](dynamic_array<std::uint8_t>& b) { b[16] = 2; }, kAssetFileInvalid},
        {"metadata size -1", [](dynamic_array<std::uint8_t>& b) { PutBigEndian(b, 0, ~0u); },
         kAssetFileInvalid},
        {"file size past the stream",
         [](dynamic_array<std::uint8_t>& b) { PutBigEndian(b, 4, 141); }, kAssetFileInvalid},
        {"data offset past the file",
         [](dynamic_array<std::uint8_t>& b) { PutBigEndian(b, 12, 141); }, kAssetFileInvalid},
        {"metadata past the file", [](dynamic_array<std::uint8_t>& b) { PutBigEndian(b, 0, 121); },
         kAssetFileInvalid},
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each case, so that one change cannot carry over into the next.
        dynamic_array<std::uint8_t> bytes = Fixture("assetfile_v14_objects.hex");
        c.change(bytes);
        EXPECT_EQ(c.expected, Open(bytes)) << c.what;
    }
    EXPECT_EQ(0, capture.Count()) << "header failures leave the wording to the caller";
}

TEST_F(AssetFileOpen, OldHeadersWithMetadataAtTheEndAreChecked)
{
    struct Case
    {
        const char* what;
        std::uint32_t metadataSize;
        int expected;
    };
    // The valid case writes 0x6F, or 111, as the metadata size. This shows that patching the field
    // does no harm by itself, so the two failures come from the values.
    for (const Case& c :
         {Case{"valid", 0x6F, kAssetFileOpened}, Case{"size 0", 0, kAssetFileInvalid},
          Case{"larger than the file", 136, kAssetFileInvalid}})
    {
        dynamic_array<std::uint8_t> bytes = Fixture("assetfile_v5_metadata_at_end.hex");
        PutBigEndian(bytes, 0, c.metadataSize);
        EXPECT_EQ(c.expected, Open(bytes)) << c.what;
    }
}

TEST_F(AssetFileOpen, Version9ExternalsGetFileIndicesFromOne)
{
    const dynamic_array<std::uint8_t> bytes = Fixture("assetfile_v9_externals.hex");
    int result = 0;
    AssetFileRef file = OpenFromMemory(bytes, &result);
    ASSERT_EQ(kAssetFileOpened, result);
    EXPECT_EQ(9u, file->GetVersion());
    EXPECT_EQ("7.4.2p3", file->GetEngineVersion());
    EXPECT_EQ(9, file->GetTargetPlatform());
    EXPECT_FALSE(file->HasTypeTrees());
    EXPECT_TRUE(file->GetObjects().empty());
    // With no objects in the file, the highest path ID is 0.
    EXPECT_EQ(0, file->GetHighestPathID());
    ASSERT_EQ(2u, file->GetExternals().size());
    const FileIdentifier& first = file->GetExternals()[0];
    EXPECT_EQ("library/orvix default resources", first.path);
    EXPECT_EQ(2, first.type);
    EXPECT_EQ((SerializedHash{{1, 2, 3, 4}}), first.guid);
    EXPECT_EQ("sharedassets0.assets", file->GetExternals()[1].path);
    EXPECT_EQ((SerializedHash{{0, 0, 14, 0}}), file->GetExternals()[1].guid);
}

TEST_F(AssetFileOpen, Version14RecordsAreAlignedAndObjectsReadNatively)
{
    const dynamic_array<std::uint8_t> bytes = Fixture("assetfile_v14_objects.hex");
    int result = 0;
    AssetFileRef file = OpenFromMemory(bytes, &result);
    ASSERT_EQ(kAssetFileOpened, result);
    ASSERT_EQ(2u, file->GetObjects().size());
    const SerializedObjectInfo& second = file->GetObjects()[1];
    EXPECT_EQ(2, second.pathID);
    EXPECT_EQ(136u, second.byteStart) << "the data offset is added";
    EXPECT_EQ(10, second.classID);
    EXPECT_EQ(2, file->GetHighestPathID());
    EXPECT_EQ(10, file->GetClassID(1));
    // An unknown path ID gives class ID -1 here, and GetObjectInfo() reports it by returning
    // false.
    EXPECT_EQ(-1, file->GetClassID(3));
    int classID = 0;
    ScriptTypeReference script;
    // Starts with a different label from the expected one, so the check below proves that the call
    // wrote it.
    MemoryLabel label = kMemDefault;
    ASSERT_TRUE(file->GetObjectInfo(2, classID, script, label));
    // An object without a script is reported as file index -1 with ID 0.
    EXPECT_EQ((ScriptTypeReference{-1, 0}), script);
    EXPECT_EQ(kMemBaseObject, label);
    EXPECT_FALSE(file->GetObjectInfo(9, classID, script, label));
    dynamic_array<std::int64_t> pathIDs(kMemTempAlloc);
    file->GetAllObjectPathIDs(pathIDs);
    EXPECT_EQ(2u, pathIDs.size());

    TestInt* first = NewTestObject<TestInt>();
    TestInt* last = NewTestObject<TestInt>();
    // Set to the opposite of the expected result, so the check fails if ReadObject() leaves it
    // alone.
    bool converted = true;
    const TypeTree* stored = nullptr;
    file->ReadObject(1, 0, true, &stored, &converted, *first);
    // Both output pointers are optional; null means the caller does not want the answer.
    file->ReadObject(2, 0, true, nullptr, nullptr, *last);
    EXPECT_FALSE(converted);
    // This file carries no type trees, so there is no stored tree to hand back.
    EXPECT_EQ(nullptr, stored);
    EXPECT_EQ(0x12345678, first->m_Value);
    EXPECT_EQ(-1, last->m_Value);
    EXPECT_TRUE(first->IsPersistent());
}

// Covers swapping in the metadata, through the path ID and start offset, and in the object data.
// If the object's bytes were taken in the wrong order, the value would be 0x04030201 instead of
// 0x01020304.
TEST_F(AssetFileOpen, BigEndianMetadataAndObjectsAreSwapped)
{
    const dynamic_array<std::uint8_t> bytes = Fixture("assetfile_v15_big_endian.hex");
    int result = 0;
    AssetFileRef file = OpenFromMemory(bytes, &result);
    ASSERT_EQ(kAssetFileOpened, result);
    EXPECT_TRUE(file->IsSwapped());
    EXPECT_TRUE(file->HasTypeTrees());
    ASSERT_EQ(1u, file->GetObjects().size());
    EXPECT_EQ(5, file->GetObjects()[0].pathID);
    EXPECT_EQ(176u, file->GetObjects()[0].byteStart);
    const TypeTree* tree = file->GetTypes().at(10).typeTree.get();
    ASSERT_NE(nullptr, tree);
    EXPECT_STREQ("TestInt", tree->Root().Type());
    EXPECT_STREQ("m_Value", tree->Root().Children().Name());

    TestInt* object = NewTestObject<TestInt>();
    bool converted = true;
    const TypeTree* stored = nullptr;
    file->ReadObject(5, 0, false, &stored, &converted, *object);
    EXPECT_EQ(0x01020304, object->m_Value);
    EXPECT_FALSE(converted) << "the stored tree equals the class's own";
    // The caller gets the file's own tree rather than a copy, so the pointer is tied to the file
    // held by this reference.
    EXPECT_EQ(tree, stored);
    // Checked after the read, when the stored layout has been compared with the class's own and
    // found equal.
    EXPECT_EQ(kLayoutEqual, file->GetTypes().at(10).layoutState);
}

TEST_F(AssetFileOpen, MetadataAtTheEndAndObjectsUpToItsStart)
{
    dynamic_array<std::uint8_t> bytes = Fixture("assetfile_v5_metadata_at_end.hex");
    int result = 0;
    AssetFileRef file = OpenFromMemory(bytes, &result);
    ASSERT_EQ(kAssetFileOpened, result);
    EXPECT_TRUE(file->HasTypeTrees()) << "old files have trees when they have type records";
    TestInt* object = NewTestObject<TestInt>();
    // Read before the byte is patched, to show that an object reaching right up to the metadata is
    // still accepted.
    file->ReadObject(7, 0, true, nullptr, nullptr, *object);
    EXPECT_EQ(42, object->m_Value);
    // One byte more runs into the metadata: the file is rejected.
    bytes[24 + 1 + 4 + 4 + 73 + 4 + 8] = 5;
    EXPECT_EQ(kAssetFileInvalid, Open(bytes));
}

// The second object starts at 136 and takes 4 bytes, ending exactly at the file size of 140. A
// size of 5 would end at 141 and is refused when the file is opened, before any object is read.
TEST_F(AssetFileOpen, ObjectEndingAtTheFileSizeIsAcceptedOneByteMoreIsNot)
{
    dynamic_array<std::uint8_t> bytes = Fixture("assetfile_v14_objects.hex");
    EXPECT_EQ(kAssetFileOpened, Open(bytes));
    bytes[20 + 80] = 5; // the second object's byte size
    EXPECT_EQ(kAssetFileInvalid, Open(bytes));
}

// The cases show two ways to match: the full version text, or a text with a line break followed by
// exactly "2". Then the part in front does not matter, so "x.y.z\n2" opens, while "7.4.2\n3" fails
// despite its familiar start and "7.4\n2p3" fails because more follows the 2.
TEST_F(AssetFileOpen, EngineVersionIsCheckedOnlyForObjectsWithoutTypeTrees)
{
    struct Case
    {
        const char* version; // seven characters, replacing "7.4.2p3"
        bool opens;
    };
    for (const Case& c : {Case{"7.4.2p3", true}, Case{"7.4.2p4", false}, Case{"x.y.z\n2", true},
                          Case{"7.4.2\n3", false}, Case{"7.4\n2p3", false}})
    {
        MessageCapture capture;
        dynamic_array<std::uint8_t> bytes = Fixture("assetfile_v14_objects.hex");
        // The version text starts right after the 20-byte header. Replacing exactly seven
        // characters keeps its terminator and the position of everything behind it.
        std::memcpy(bytes.data() + 20, c.version, 7);
        EXPECT_EQ(c.opens ? kAssetFileOpened : kAssetFileInvalid, Open(bytes)) << c.version;
        // Counted before the second open below, so the number belongs to the checked open alone.
        EXPECT_EQ(c.opens ? 0 : 1, capture.CountContaining("Invalid serialized file version."))
            << c.version;
        // Built-in resource files skip the check.
        EXPECT_EQ(kAssetFileOpened, Open(bytes, kAssetFileBuiltinResources)) << c.version;
    }
    // With type trees the version does not matter.
    dynamic_array<std::uint8_t> typed = Fixture("assetfile_v15_big_endian.hex");
    std::memcpy(typed.data() + 20, "9.9.9f9", 7);
    // The same overwrite that would fail in the v14 file is harmless here, because the stored
    // trees describe the object layout.
    EXPECT_EQ(kAssetFileOpened, Open(typed));
}

TEST_F(AssetFileOpen, VersionMessageNamesTheFileAndItsVersion)
{
    MessageCapture capture;
    dynamic_array<std::uint8_t> bytes = Fixture("assetfile_v14_objects.hex");
    std::memcpy(bytes.data() + 20, "7.4.2p4", 7);
    Open(bytes);
    // Exactly one message, so no general failure text is added to the specific one; this also
    // makes it valid to look at entry 0.
    ASSERT_EQ(1, capture.Count());
    EXPECT_EQ("Invalid serialized file version. File: \"MemoryStream\". Expected version: "
              "7.4.2p3. Actual version: 7.4.2p4.",
              capture.Messages()[0].text);
    EXPECT_EQ(kLogModeError, capture.Messages()[0].mode);
}

TEST_F(AssetFileOpen, AnotherBuildTargetIsRefusedWithItsNumber)
{
    MessageCapture capture;
    dynamic_array<std::uint8_t> bytes = Fixture("assetfile_v14_objects.hex");
    // The build target follows the version text: 20 header bytes, seven characters and a
    // terminator make 28. This file stores its lowest byte first, so changing one byte gives
    // target 8.
    bytes[28] = 8;
    EXPECT_EQ(kAssetFileInvalid, Open(bytes));
    // The line break in the expected text ends the number, so 80 or 81 would not match.
    EXPECT_EQ(1, capture.CountContaining("File's Build target is: 8\n"));
}

TEST_F(AssetFileOpen, FileInsideALargerStreamOpensAtItsStartOffset)
{
    const dynamic_array<std::uint8_t> fixture = Fixture("assetfile_v14_objects.hex");
    dynamic_array<std::uint8_t> bundle(kMemTempAlloc);
    // Puts 16 filler bytes in front and 9 behind. Filling with 0xEE rather than zero makes a read
    // at the wrong place visible.
    bundle.resize(16 + fixture.size() + 9, 0xEE);
    std::memcpy(bundle.data() + 16, fixture.data(), fixture.size());
    int result = 0;
    // The last two arguments are the start and end positions in the stream, not a start and a
    // length. Offsets in the file count from its start, so the object at 136 is read from 152 in
    // the stream.
    AssetFileRef file = OpenFromMemory(bundle, &result, 0, 16, 16 + fixture.size());
    ASSERT_EQ(kAssetFileOpened, result);
    TestInt* object = NewTestObject<TestInt>();
    file->ReadObject(2, 0, true, nullptr, nullptr, *object);
    EXPECT_EQ(-1, object->m_Value);
    // A read end before the file's end refuses it.
    OpenFromMemory(bundle, &result, 0, 16, 16 + fixture.size() - 1);
    EXPECT_EQ(kAssetFileInvalid, result);
}

// Every prefix of every fixture, and the same files with bytes garbled, open
// or fail cleanly: no crash, no read outside the stream (the address
// sanitizer build checks the latter).
TEST_F(AssetFileOpen, TruncatedAndGarbledFilesFailCleanly)
{
    // Collects the messages of the many failed opens; this test does not look at them.
    MessageCapture capture;
    for (const char* name : {"assetfile_v9_externals.hex", "assetfile_v14_objects.hex",
                             "assetfile_v15_big_endian.hex", "assetfile_v5_metadata_at_end.hex"})
    {
        const dynamic_array<std::uint8_t> fixture = Fixture(name);
        // Begins with an empty file and stops one byte short of the whole, so every cut must give
        // the invalid result.
        for (std::size_t length = 0; length < fixture.size(); ++length)
        {
            dynamic_array<std::uint8_t> truncated(kMemTempAlloc);
            truncated.assign(fixture.data(), fixture.data() + length);
            EXPECT_EQ(kAssetFileInvalid, Open(truncated)) << name << " cut at " << length;
        }
        // Reset for each fixture, so the garbled bytes are the same in every run and a failure can
        // be repeated.
        std::uint32_t seed = 12345;
        for (int round = 0; round < 400; ++round)
        {
            dynamic_array<std::uint8_t> garbled = fixture;
            // One to four changes in turn, so the 400 rounds hold 100 of each count.
            for (int flips = 0; flips < 1 + round % 4; ++flips)
            {
                // Unsigned arithmetic wraps by definition, so the sequence is the same on every
                // platform with a 32-bit unsigned type.
                seed = seed * 1664525u + 1013904223u;
                // The shift binds tighter than the or, so the mask is the top byte of the seed
                // with its lowest bit set. It is therefore never zero and each step changes a
                // byte: a top byte of 0x40 gives 0x41. Two steps in one round may still hit the
                // same byte.
                garbled[(seed >> 8) % garbled.size()] ^= static_cast<std::uint8_t>(seed >> 24 | 1);
            }
            int result = 0;
            AssetFileRef file = OpenFromMemory(garbled, &result);
            // Garbling may or may not be noticed, so either outcome is allowed here, unlike for
            // the cut files above.
            if (file == nullptr)
                continue;
            // Whatever opened can be read without harm.
            for (const SerializedObjectInfo& info : file->GetObjects())
            {
                TestInt* object = NewTestObject<TestInt>();
                // Path IDs come from the garbled file itself, so this reads whatever records
                // passed the checks on opening. The values are not compared, since they may be
                // garbled too.
                file->ReadObject(info.pathID, 0, true, nullptr, nullptr, *object);
            }
            // Removes this round's objects so they do not pile up over the rounds; a round that
            // failed to open has created none.
            DestroyAllObjectsForTest();
        }
    }
}
} // namespace
