/*
 * Tests layercheck::CheckTree by writing small source trees to disk and comparing what it reports.
 * The fixture's SetUp writes a tree that breaks no rule; the tests then add or replace files
 * through Write and run Check on the folder. A finding is expected only from what a test changed,
 * so a case in a loop has to take its file away before the next one runs. FormatViolations turns
 * findings into text, which makes their wording, path and line number part of what is tested.
 */
#include "Tools/LayerCheck/LayerCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace
{
// A tiny tree of three layers: Base (two libraries), Platform (Base only) and
// Core. Each case plants one more file and expects one finding or none.
class LayerCheckTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Root =
            fs::temp_directory_path() /
            ("layercheck-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left by a run that was cut off before TearDown would add to filesChecked and could
        // bring findings of their own.
        fs::remove_all(m_Root);
        // A line gives a layer's name, its folder and, after "uses:", the only layers it may
        // reach. The order of the lines is the order of the layers, so Core stands above Platform
        // here.
        Write("layers.txt", "# lowest first\n"
                            "Base      Runtime/Base\n"
                            "Platform  Platform   uses: Base\n"
                            "Core      Runtime/Core\n");
        Write("Runtime/Base/Memory/CMakeLists.txt",
              "orvix_library(Base_Memory SOURCES Memory.cpp)\n");
        Write("Runtime/Base/Memory/Memory.h", "#pragma once\n#include <cstddef>\n");
        Write("Runtime/Base/Memory/Internal/Pool.h", "#pragma once\n");
        // Memory.cpp reaches the Internal folder of its own library, which must be allowed; the
        // same header included from Base_Math is a finding in a later test.
        Write("Runtime/Base/Memory/Memory.cpp",
              "#include \"Runtime/Base/Memory/Memory.h\"\n#include \"Internal/Pool.h\"\n");
        // The call runs over several lines and has a comment behind it, and both must be read
        // correctly. Declaring Base_Memory is what lets Vector.h include Memory.h inside the layer
        // Base.
        Write("Runtime/Base/Math/CMakeLists.txt",
              "orvix_library(Base_Math\n  SOURCES Vector.cpp\n  DEPS Base_Memory) # comment\n");
        Write("Runtime/Base/Math/Vector.h",
              "#pragma once\n#include \"Runtime/Base/Memory/Memory.h\"\n");
        Write("Platform/Window/CMakeLists.txt",
              "orvix_library(Platform_Window DEPS Base_Memory)\n");
        // Platform_Window declares only Base_Memory, yet its header includes one of Base_Math.
        // That brings no finding: a declaration is asked for inside one layer, not when reaching
        // down to a lower one.
        Write("Platform/Window/Window.h",
              "#pragma once\n#include \"Runtime/Base/Math/Vector.h\"\n");
        Write("Runtime/Core/Objects/CMakeLists.txt",
              "orvix_library(Core_Objects DEPS Base_Math ${SOME_OUTSIDE_LIB})\n");
        Write("Runtime/Core/Objects/Object.h",
              "#pragma once\n#include \"Runtime/Base/Math/Vector.h\"\n#include <vector>\n");
    }
    void TearDown() override { fs::remove_all(m_Root); }

    void Write(const std::string& relative, const std::string& text)
    {
        fs::create_directories((m_Root / relative).parent_path());
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before Check runs. It truncates an existing file, which is how the tests replace
        // layers.txt or a CMakeLists.txt.
        std::ofstream(m_Root / relative) << text;
    }
    layercheck::Result Check() { return layercheck::CheckTree(m_Root.string()); }

    fs::path m_Root;
};

TEST_F(LayerCheckTree, CleanTreePasses)
{
    const layercheck::Result result = Check();
    EXPECT_TRUE(result.configValid);
    EXPECT_TRUE(result.violations.empty()) << layercheck::FormatViolations(result);
    // The six are Memory.h, Pool.h, Memory.cpp, Vector.h, Window.h and Object.h; layers.txt and
    // the CMakeLists.txt files are not counted. Another header or source in SetUp changes this
    // number.
    EXPECT_EQ(6, result.filesChecked);
}

TEST_F(LayerCheckTree, EachPlantedIncludeIsFoundWithFileAndLine)
{
    struct Case
    {
        const char* file;
        const char* text;
        const char* expected; // the whole first finding
    };
    const Case cases[] = {
        {"Runtime/Base/Math/Up.h", "#pragma once\n\n#include \"Runtime/Core/Objects/Object.h\"\n",
         "Runtime/Base/Math/Up.h:3: include \"Runtime/Core/Objects/Object.h\" reaches upward, "
         "from layer Base to layer Core\n"},
        {"Platform/Window/Core.cpp", "#include \"Runtime/Core/Objects/Object.h\"\n",
         "Platform/Window/Core.cpp:1: include \"Runtime/Core/Objects/Object.h\" reaches upward, "
         "from layer Platform to layer Core\n"},
        {"Runtime/Base/Memory/Side.cpp", "#include \"Runtime/Base/Math/Vector.h\"\n",
         "Runtime/Base/Memory/Side.cpp:1: include \"Runtime/Base/Math/Vector.h\" reaches sideways "
         "into Base_Math, which Base_Memory does not declare as a dependency\n"},
        {"Runtime/Base/Math/Peek.cpp", "#include \"Runtime/Base/Memory/Internal/Pool.h\"\n",
         "Runtime/Base/Math/Peek.cpp:1: include \"Runtime/Base/Memory/Internal/Pool.h\" reaches "
         "into the Internal headers of Base_Memory\n"},
        {"Runtime/Core/Objects/Test.cpp", "#include \"tests/Support/Fake.h\"\n",
         "Runtime/Core/Objects/Test.cpp:1: include \"tests/Support/Fake.h\" reaches into test or "
         "benchmark code\n"},
        {"Runtime/Core/Objects/Odd.cpp", "#include \"Runtime/Unlisted/Thing.h\"\n",
         "Runtime/Core/Objects/Odd.cpp:1: include \"Runtime/Unlisted/Thing.h\" names a folder that "
         "no layer in layers.txt lists\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        Write(c.file, c.text);
        const layercheck::Result result = Check();
        ASSERT_EQ(1u, result.violations.size()) << layercheck::FormatViolations(result);
        EXPECT_EQ(c.expected, layercheck::FormatViolations(result));
        fs::remove(m_Root / c.file);
    }
}

TEST_F(LayerCheckTree, RestrictedLayerMayNotUseALayerBelowItThatItDoesNotName)
{
    // Platform now stands last, so Core is below it and an include of Core no longer reaches
    // upward. The refusal comes from "uses: Base" alone and has a wording of its own.
    Write("layers.txt", "Base Runtime/Base\nCore Runtime/Core\nPlatform Platform uses: Base\n");
    Write("Platform/Window/Obj.h", "#include \"Runtime/Core/Objects/Object.h\"\n");
    const layercheck::Result result = Check();
    ASSERT_EQ(1u, result.violations.size()) << layercheck::FormatViolations(result);
    EXPECT_EQ("Platform/Window/Obj.h:1: include \"Runtime/Core/Objects/Object.h\" reaches layer "
              "Core, which layer Platform may not use\n",
              layercheck::FormatViolations(result));
}

// Two sub-layers of Graphics above Core, and a Modules layer that names the
// whole Graphics layer in its "uses:" list.
TEST_F(LayerCheckTree, SubLayersOrderTheFoldersOfOneLayer)
{
    // The part of a name before the dot is the layer, so "uses: Base Graphics" lets Modules reach
    // both Graphics.Device and Graphics.Camera; Mixer.h below includes a Camera header to show it.
    Write("layers.txt", "Base Runtime/Base\nPlatform Platform uses: Base\nCore Runtime/Core\n"
                        "Graphics.Device Runtime/Device\nGraphics.Camera Runtime/Camera\n"
                        "Modules Runtime/Audio uses: Base Graphics\n");
    Write("Runtime/Device/Core/CMakeLists.txt", "orvix_library(Device_Core DEPS Core_Objects)\n");
    Write("Runtime/Device/Core/Device.h",
          "#pragma once\n#include \"Runtime/Core/Objects/Object.h\"\n");
    Write("Runtime/Camera/Camera/CMakeLists.txt",
          "orvix_library(Camera_Camera DEPS Device_Core)\n");
    Write("Runtime/Camera/Camera/Camera.h",
          "#pragma once\n#include \"Runtime/Device/Core/Device.h\"\n");
    // Camera_Light declares nothing, while Camera_Camera declares Device_Core. The second case
    // below needs that difference: the include of Device.h that passes in Camera.h is refused in
    // Light.cpp.
    Write("Runtime/Camera/Light/CMakeLists.txt", "orvix_library(Camera_Light)\n");
    Write("Runtime/Audio/Mixer/Mixer.h", "#include \"Runtime/Camera/Camera/Camera.h\"\n"
                                         "#include \"Runtime/Base/Math/Vector.h\"\n");
    {
        const layercheck::Result result = Check();
        EXPECT_TRUE(result.configValid);
        EXPECT_TRUE(result.violations.empty()) << layercheck::FormatViolations(result);
    }

    struct Case
    {
        const char* file;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Runtime/Device/Core/Up.cpp", "#include \"Runtime/Camera/Camera/Camera.h\"\n",
         "Runtime/Device/Core/Up.cpp:1: include \"Runtime/Camera/Camera/Camera.h\" reaches upward, "
         "from layer Graphics.Device to layer Graphics.Camera\n"},
        // Below its own sub-layer, but inside its layer: declared or refused.
        {"Runtime/Camera/Light/Light.cpp", "#include \"Runtime/Device/Core/Device.h\"\n",
         "Runtime/Camera/Light/Light.cpp:1: include \"Runtime/Device/Core/Device.h\" reaches "
         "sideways into Device_Core, which Camera_Light does not declare as a dependency\n"},
        {"Runtime/Device/Extra/CMakeLists.txt", "orvix_library(Device_Extra DEPS Camera_Light)\n",
         "Runtime/Device/Extra/CMakeLists.txt: library Device_Extra (layer Graphics.Device) "
         "depends on Camera_Light (layer Graphics.Camera), which its layer may not use\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        Write(c.file, c.text);
        const layercheck::Result result = Check();
        ASSERT_EQ(1u, result.violations.size()) << layercheck::FormatViolations(result);
        EXPECT_EQ(c.expected, layercheck::FormatViolations(result));
        fs::remove(m_Root / c.file);
    }

    // A layer's sub-layers stand together in the order.
    Write("layers.txt", "Base Runtime/Base\nGraphics.Device Runtime/Device\nCore Runtime/Core\n"
                        "Graphics.Camera Runtime/Camera\n");
    const layercheck::Result result = Check();
    EXPECT_FALSE(result.configValid);
    EXPECT_EQ(
        "layers.txt:4: layer Graphics.Camera is apart from the other sub-layers of Graphics\n",
        layercheck::FormatViolations(result));
}

TEST_F(LayerCheckTree, DeclaredDependenciesAreCheckedToo)
{
    // PRIVATE_DEPS is held to the same rule as DEPS. The change also closes a ring, Core_Objects
    // to Base_Math to Base_Memory and back, so other findings may stand beside this one and the
    // text is searched, not compared whole.
    Write("Runtime/Base/Memory/CMakeLists.txt",
          "orvix_library(Base_Memory SOURCES Memory.cpp PRIVATE_DEPS Core_Objects)\n");
    const layercheck::Result result = Check();
    const std::string text = layercheck::FormatViolations(result);
    EXPECT_NE(std::string::npos,
              text.find("Runtime/Base/Memory/CMakeLists.txt: library Base_Memory (layer Base) "
                        "depends on Core_Objects (layer Core), which its layer may not use"))
        << text;

    // Base_Math already depends on Base_Memory from SetUp, so this makes a ring of two inside one
    // layer, which the layer order alone would not forbid.
    Write("Runtime/Base/Memory/CMakeLists.txt", "orvix_library(Base_Memory DEPS Base_Math)\n");
    EXPECT_NE(std::string::npos,
              layercheck::FormatViolations(Check()).find(
                  "library Base_Math depends on itself through its dependencies"));
}

TEST_F(LayerCheckTree, LibrariesSharingAFolderOwnTheirOwnSourcesAndHeaders)
{
    // Core_Light and Core_Atlas in one folder: each file is checked against
    // the library that lists it (or its source of the same stem), not the
    // folder's last library.
    Write("Runtime/Core/Lighting/CMakeLists.txt",
          "orvix_library(Core_Light SOURCES Light.cpp DEPS Core_Objects)\n"
          "orvix_library(Core_Atlas SOURCES Atlas.cpp DEPS Core_Light)\n");
    Write("Runtime/Core/Lighting/Light.h",
          "#pragma once\n#include \"Runtime/Core/Objects/Object.h\"\n");
    Write("Runtime/Core/Lighting/Light.cpp", "#include \"Runtime/Core/Lighting/Light.h\"\n");
    Write("Runtime/Core/Lighting/Atlas.cpp", "#include \"Runtime/Core/Lighting/Light.h\"\n"
                                             "#include \"Runtime/Core/Lighting/Shared.h\"\n");
    // A header no library lists is shared by the folder's libraries.
    Write("Runtime/Core/Lighting/Shared.h", "#pragma once\n");
    Write("Runtime/Core/Lighting/Light.h",
          "#pragma once\n#include \"Runtime/Core/Objects/Object.h\"\n"
          "#include \"Runtime/Core/Lighting/Shared.h\"\n");
    EXPECT_TRUE(Check().violations.empty()) << layercheck::FormatViolations(Check());

    // Core_Atlas depends on Core_Light and not the other way round, so this include is refused.
    // Were Light.cpp given to the folder's last library, Core_Atlas, it would be including a
    // header of its own library and nothing would be found.
    Write("Runtime/Core/Lighting/Light.cpp", "#include \"Runtime/Core/Lighting/Light.h\"\n"
                                             "#include \"Runtime/Core/Lighting/Atlas.h\"\n");
    Write("Runtime/Core/Lighting/Atlas.h", "#pragma once\n");
    const std::string text = layercheck::FormatViolations(Check());
    EXPECT_NE(std::string::npos,
              text.find("Runtime/Core/Lighting/Light.cpp:2: include "
                        "\"Runtime/Core/Lighting/Atlas.h\" reaches sideways into Core_Atlas, "
                        "which Core_Light does not declare"))
        << text;
}

TEST_F(LayerCheckTree, MissingOrMalformedLayerFileFails)
{
    // The second line holds two mistakes, no folder for Core and a layer Nowhere that no line
    // lists, and both must be reported.
    Write("layers.txt", "Base Runtime/Base\nCore uses: Nowhere\n");
    layercheck::Result result = Check();
    EXPECT_FALSE(result.configValid);
    EXPECT_EQ(2u, result.violations.size()) << layercheck::FormatViolations(result);

    fs::remove(m_Root / "layers.txt");
    result = Check();
    EXPECT_FALSE(result.configValid);
    EXPECT_EQ("layers.txt: missing: the layer order is not written down\n",
              layercheck::FormatViolations(result));
}
} // namespace
