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
        fs::remove_all(m_Root);
        Write("layers.txt", "# lowest first\n"
                            "Base      Runtime/Base\n"
                            "Platform  Platform   uses: Base\n"
                            "Core      Runtime/Core\n");
        Write("Runtime/Base/Memory/CMakeLists.txt",
              "orvix_library(Base_Memory SOURCES Memory.cpp)\n");
        Write("Runtime/Base/Memory/Memory.h", "#pragma once\n#include <cstddef>\n");
        Write("Runtime/Base/Memory/Internal/Pool.h", "#pragma once\n");
        Write("Runtime/Base/Memory/Memory.cpp",
              "#include \"Runtime/Base/Memory/Memory.h\"\n#include \"Internal/Pool.h\"\n");
        Write("Runtime/Base/Math/CMakeLists.txt",
              "orvix_library(Base_Math\n  SOURCES Vector.cpp\n  DEPS Base_Memory) # comment\n");
        Write("Runtime/Base/Math/Vector.h",
              "#pragma once\n#include \"Runtime/Base/Memory/Memory.h\"\n");
        Write("Platform/Window/CMakeLists.txt",
              "orvix_library(Platform_Window DEPS Base_Memory)\n");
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
    Write("layers.txt", "Base Runtime/Base\nCore Runtime/Core\nPlatform Platform uses: Base\n");
    Write("Platform/Window/Obj.h", "#include \"Runtime/Core/Objects/Object.h\"\n");
    const layercheck::Result result = Check();
    ASSERT_EQ(1u, result.violations.size()) << layercheck::FormatViolations(result);
    EXPECT_EQ("Platform/Window/Obj.h:1: include \"Runtime/Core/Objects/Object.h\" reaches layer "
              "Core, which layer Platform may not use\n",
              layercheck::FormatViolations(result));
}

TEST_F(LayerCheckTree, DeclaredDependenciesAreCheckedToo)
{
    Write("Runtime/Base/Memory/CMakeLists.txt",
          "orvix_library(Base_Memory SOURCES Memory.cpp PRIVATE_DEPS Core_Objects)\n");
    const layercheck::Result result = Check();
    const std::string text = layercheck::FormatViolations(result);
    EXPECT_NE(std::string::npos,
              text.find("Runtime/Base/Memory/CMakeLists.txt: library Base_Memory (layer Base) "
                        "depends on Core_Objects (layer Core), which its layer may not use"))
        << text;

    Write("Runtime/Base/Memory/CMakeLists.txt", "orvix_library(Base_Memory DEPS Base_Math)\n");
    EXPECT_NE(std::string::npos,
              layercheck::FormatViolations(Check()).find(
                  "library Base_Math depends on itself through its dependencies"));
}

TEST_F(LayerCheckTree, MissingOrMalformedLayerFileFails)
{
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
