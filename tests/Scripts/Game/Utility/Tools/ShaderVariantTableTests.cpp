// The shader variant table over a bundle whose main data holds a few variant
// shaders under their names, beside decoys (the tags in the material's own
// order, a doubled tag given once) that a wrong lookup would find instead.
#include "Scripts/Game/Utility/Tools/ShaderFeatureNames.h"
#include "Scripts/Game/Utility/Tools/ShaderVariantTable.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Names = Kelvandor::ShaderFeatureNames;
using Kelvandor::ShaderVariantTable;
using OrvixEngine::Material;
using OrvixEngine::Shader;

namespace
{
Shader* FindShader(const char* name)
{
    return Shader::Find(ScriptStringNew(name));
}

// Accepts null, so a failure message can be built whether or not a shader was found.
std::string NameOf(Shader* shader)
{
    return shader == nullptr ? std::string("(null)") : ScriptStringToUTF8(shader->get_name());
}
} // namespace

TEST(ShaderVariantTable, FindsTheVariantNamedByTheMaterialsKeywords)
{
    // The player can start only once in a process, so a second run in the same process is skipped
    // and not failed.
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_SHADER_VARIANTS_BUNDLE);
    KelvandorTests::StepFrames(1);
    Shader* surface = FindShader("Materials/Surface");
    Shader* crystal = FindShader("Materials/Crystal");
    // Checked at once because the rows below build their materials from these two shaders.
    ASSERT_NE(nullptr, surface);
    ASSERT_NE(nullptr, crystal);

    // The expected name is the base name with one tag added for each known keyword: Glow and
    // Shimmer on Surface give "Surface_Shimmer_Glow", whatever order they were enabled in. Unknown
    // keywords add nothing, and "shimmer_on" does not add a second Shimmer tag.
    const struct
    {
        const char* what;
        Shader* shader;
        std::vector<System::String*> keywords;
        const char* expected; // nullptr: no shader of that name
    } cases[] = {
        {"no keywords: untagged prefix, bare base name", surface, {}, "Materials/Surface"},
        {"table order, not the material's",
         surface,
         {Names::GlowKeyword(), Names::ShimmerKeyword()},
         "Materials/Variants/Surface_Shimmer_Glow"},
        {"an unknown keyword alone",
         surface,
         {ScriptStringNew("NOT_A_FEATURE")},
         "Materials/Surface"},
        {"an unknown keyword beside a known one",
         surface,
         {ScriptStringNew("NOT_A_FEATURE"), Names::ShimmerKeyword(), ScriptStringNew("shimmer_on")},
         "Materials/Variants/Surface_Shimmer"},
        {"both keywords of one entry add its tag twice",
         surface,
         {Names::RippleKeyword(), Names::SoftRippleKeyword()},
         "Materials/Variants/Surface_Ripple_Ripple"},
        {"the marker in other letter case marks the family",
         crystal,
         {Names::ShimmerKeyword()},
         "Materials/Variants/Crystal_Shimmer"},
        {"a marked material without keywords", crystal, {}, "Materials/Crystal"},
        {"a name with no shader", surface, {Names::GrainKeyword()}, nullptr},
    };
    for (const auto& c : cases)
    {
        // A new material for each row, so keywords enabled for one row cannot add tags to the
        // next.
        auto* material = ScriptNew<Material>(c.shader);
        // Enabled in the row's order, which for the Glow and Shimmer row is the reverse of the
        // order expected in the name.
        for (System::String* keyword : c.keywords)
            material->EnableKeyword(keyword);
        Shader* found = ShaderVariantTable::FindVariantShader(material);
        // Here the lookup must give up with null; it must not fall back to the plain Surface
        // shader.
        if (c.expected == nullptr)
        {
            EXPECT_EQ(nullptr, found) << c.what << ": found " << NameOf(found);
            continue;
        }
        EXPECT_EQ(FindShader(c.expected), found) << c.what << ": found " << NameOf(found);
        // Comparing pointers alone would pass if both lookups gave null. The name check catches
        // that, because NameOf then answers "(null)".
        EXPECT_EQ(c.expected, NameOf(found)) << c.what;
    }

    try
    {
        ShaderVariantTable::FindVariantShader(nullptr);
        // Reached only when the call above returns normally, so a missing exception counts as a
        // failure.
        ADD_FAILURE() << "a null material is refused";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        EXPECT_NE(nullptr, ScriptCatch<System::NullReferenceException>(wrapper));
    }
    InProcessPlayer::Forget();
}
