/*
 * Checks how GI data files are named, found and read, using files kept in memory. The fixture
 * builds on the shared GI data fixture, which mounts "gi:/" and captures the log, so a test writes
 * its files first, then opens or reads them and compares the result and, for opening, the
 * messages. Grids pass through FileAccessor and OrvixGeoStream into a grid that the fixture keeps
 * until the next read or tear-down.
 */
#include "Runtime/Lighting/RealtimeGI/GIDataFiles.h"

#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/Memory/MemoryFileSystem.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Lighting/RealtimeGI/GIDataStore.h"
#include "Runtime/Lighting/RealtimeGI/OrvixGeoStream.h"
#include "Tools/GISceneWriter/GISceneWriter.h"
#include "tests/Runtime/Lighting/RealtimeGI/GIDataStoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// The bytes of SteppedHash() in hex, inside a folder named by the first two digits.
constexpr const char kSteppedName[] = "00/00112233445566778899aabbccddeeff";

class GIDataFiles : public GIDataTest
{
protected:
    // Reads the grid file at the path through the stream; the grid is kept
    // for the test to look at and destroyed at tear-down.
    bool ReadGrid(const char* path)
    {
        FileAccessor file;
        EXPECT_TRUE(file.Open(path, kFileModeRead));
        OrvixGeoStream stream(file);
        // Dropping the previous grid lets one test read many times without piling up grids, and
        // the new 0 x 0 grid ensures that values seen afterwards come from this read. On the first
        // call m_Grid is still null.
        DestroyGIDataGrid(m_Grid);
        m_Grid = CreateGIDataGrid(0, 0);
        return ReadGIDataGrid(*m_Grid, stream);
    }
    void TearDown() override
    {
        // Has to come before the base tear-down, which expects no live kit blocks and then takes
        // the counting allocator away.
        DestroyGIDataGrid(m_Grid);
        GIDataTest::TearDown();
    }
    GIDataGrid* m_Grid = nullptr;
};
} // namespace

TEST_F(GIDataFiles, TheSteppedHashNamesItsFilesAndTheStoreOpensThem)
{
    EXPECT_EQ(MakeGIDataFileName(SteppedHash(), "iws.neo"), std::string(kSteppedName) + ".iws.neo");
    EXPECT_EQ(MakeGIDataFileName(SteppedHash(), "vis"), std::string(kSteppedName) + ".vis");
    // An empty extension leaves out the dot as well.
    EXPECT_EQ(MakeGIDataFileName(SteppedHash(), ""), kSteppedName);

    // The GUID is made from the same sixteen bytes, so writer and store must turn them into the
    // same name for the loads below to succeed.
    ASSERT_TRUE(WriteGIPlaneSystem("gi:/scene", Geo::GeoGuid::FromBytes(SteppedHash().bytes), 0));
    std::string bytes;
    EXPECT_TRUE(
        ReadWholeFile(bytes, (std::string("gi:/scene/") + kSteppedName + ".iws.neo").c_str()));
    GIDataStore store;
    EXPECT_TRUE(store.LoadInputWorkspace("gi:/scene", SteppedHash()));
    EXPECT_TRUE(store.LoadVisibilityData("gi:/scene", SteppedHash()));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(GIDataFiles, OpeningFallsBackFromAnArchiveSceneToItsLightmapsFolderOnly)
{
    // The same file is written under both prefixes, so the "Archive:/" case below is refused by
    // the fallback rule and not for lack of a file.
    MemoryFileSystem archive("archive:/");
    MemoryFileSystem otherCase("Archive:/");
    RegisterFileSystemHandler(&archive);
    RegisterFileSystemHandler(&otherCase);
    const std::string name = "ab/abc.vis";
    for (const char* path : {"archive:/X/Lightmaps/ab/abc.vis", "Archive:/X/Lightmaps/ab/abc.vis",
                             "gi:/base/scene/ab/abc.vis"})
    {
        CreateDirectoryRecursive(DeleteLastPathNameComponent(path));
        ASSERT_TRUE(WriteWholeFile("x", 1, path)) << path;
    }
    // Base for the relative case: "scene" becomes "gi:/base/scene", where the third file lies.
    const std::string previousFolder = SetCurrentFolder("gi:/base");
    struct Case
    {
        const char* folder;
        std::uint32_t flags;
        bool opens;
        bool reported;
    };
    const Case cases[] = {
        {"archive:/X/GI/Level", 0, true, false}, // found in archive:/X/Lightmaps
        {"Archive:/X/GI/Level", 0, false, true}, // the prefix is case-sensitive
        {"archive:/Y/GI/Level", 0, false, true}, // nowhere
        {"archive:/Y/GI/Level", kGIDataFileSilent, false, false},
        {"scene", 0, true, false},          // relative: completed from the current folder
        {"gi:/base/scene", 0, true, false}, // absolute: joined as it is
    };
    for (const Case& c : cases)
    {
        // The log grows over the whole test, so each case compares just the messages added after
        // this mark.
        const std::size_t before = Messages().size();
        FileAccessor file;
        EXPECT_EQ(OpenGIDataFile(file, c.folder, name, c.flags), c.opens) << c.folder;
        const std::vector<std::string> expected =
            c.reported ? std::vector<std::string>{"Failed opening GI file: 'ab/abc.vis'.\n"}
                       : std::vector<std::string>{};
        EXPECT_EQ(std::vector<std::string>(Messages().begin() + long(before), Messages().end()),
                  expected)
            << c.folder << " flags " << c.flags;
    }
    SetCurrentFolder(previousFolder.c_str());
    // Both handlers are locals and must be unregistered before they go out of scope.
    UnregisterFileSystemHandler(&otherCase);
    UnregisterFileSystemHandler(&archive);
}

TEST_F(GIDataFiles, PlatformNamesGiveNilOutsideTheTable)
{
    // Runs from one below the lowest named index to one past the highest, with the gaps at 2 and 4
    // between them.
    const std::pair<int, const char*> cases[] = {{-2, "nil"}, {-1, "neo"}, {0, "ref"},
                                                 {1, "sse"},  {2, "nil"},  {3, "ps3"},
                                                 {4, "nil"},  {5, "neo"},  {6, "nil"}};
    for (const auto& [index, name] : cases)
        EXPECT_STREQ(GetGIPlatformName(index), name) << index;
}

TEST_F(GIDataFiles, GridsReadTheirValuesAndAnEmptyProductReadsTrueWithoutValues)
{
    // Width and height come first, then width x height values, here 2 x 3 = 6.
    WriteWords("gi:/grid", {2, 3, 1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(ReadGrid("gi:/grid"));
    EXPECT_EQ(m_Grid->width, 2);
    EXPECT_EQ(m_Grid->height, 3);
    ASSERT_NE(m_Grid->values, nullptr);
    EXPECT_EQ(std::vector<std::uint32_t>(m_Grid->values, m_Grid->values + 6),
              (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));

    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> words;
        bool reads;
    };
    // A product of zero or below, such as -2 x 3, reads true without values. Yet -2 x -3 = 6 is
    // refused although six values follow, so the sign of the sides counts too. 0x10000 x 0x10000
    // is 2^32, which would wrap to 0 in 32 bits and pass for an empty grid.
    const Case cases[] = {
        {"width 0", {0, 5}, true},
        {"height 0", {7, 0, 1, 2}, true},
        {"negative product", {std::uint32_t(-2), 3}, true},
        {"no height", {4}, false},
        {"short values", {2, 3, 1, 2, 3, 4, 5}, false},
        {"two negative sides", {std::uint32_t(-2), std::uint32_t(-3), 1, 2, 3, 4, 5, 6}, false},
        {"more than the file holds", {100000, 100000, 1, 2}, false},
        {"past 2^31 values", {0x10000, 0x10000, 1}, false},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(WriteWholeFile(c.words.data(), c.words.size() * 4, "gi:/grid"));
        EXPECT_EQ(ReadGrid("gi:/grid"), c.reads) << c.name;
        // Refusals come before the allocation.
        EXPECT_EQ(m_Grid->values, nullptr) << c.name;
    }
}
