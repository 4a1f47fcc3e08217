/*
 * Checks how a program picks one of its variants for a requested keyword set, covering scoring,
 * exclusion, caching and destruction. Each test installs a ScopedPassDevice first, builds a
 * program from short keyword lists and releases it by hand, since a release destroys the variants
 * through that device. Lookups go through FindBestVariant, which returns an index, or through
 * GetMatchingSubProgram, which also reports the chosen keys and a status and remembers its answer.
 */
#include "Runtime/Shaders/Passes/GlintformProgram.h"

#include "tests/Runtime/Shaders/Passes/PassTestSupport.h"

#include <gtest/gtest.h>

namespace
{
constexpr int A = 40;
constexpr int B = 41;
constexpr int C = 42;

// One row of the scoring table. The expected value is an index into variants in the order they are
// added, or -1 when nothing may be chosen.
struct ScoreCase
{
    const char* what;
    std::vector<ShaderKeywordSet> variants;
    ShaderKeywordSet requested;
    std::vector<ShaderKeywordSet> excluded;
    int expected;
};

TEST(GlintformProgram, BestVariantScoresMatchesAndPenalisesExtras)
{
    ScopedPassDevice scope;
    // A matching keyword adds 1 and a keyword the request lacks takes off 16. In the first row {A}
    // scores 1 and {A, B, C} scores 2 - 16 = -14, so index 0 wins. In the second, {A} scores -16
    // against 0 for the empty variant.
    const ScoreCase cases[] = {
        {"extra keyword costs 16", {Keys({A}), Keys({A, B, C})}, Keys({A, B}), {}, 0},
        {"empty variant beats one extra", {Keys({A}), Keys({})}, Keys({}), {}, 1},
        {"a lone variant with extras is still chosen", {Keys({A})}, Keys({}), {}, 0},
        {"ties keep the earlier variant", {Keys({A}), Keys({B})}, Keys({A, B}), {}, 0},
        {"more matches win", {Keys({A}), Keys({A, B})}, Keys({A, B, C}), {}, 1},
        {"excluded keys are skipped", {Keys({A}), Keys({A, B})}, Keys({A, B}), {Keys({A, B})}, 0},
        {"everything excluded", {Keys({A})}, Keys({A}), {Keys({A})}, -1},
        {"keywords in the second word count", {Keys({100}), Keys({A})}, Keys({100}), {}, 0},
    };
    for (const ScoreCase& c : cases)
    {
        Glintform::Program* program = Glintform::Program::Create(0, 1);
        for (const ShaderKeywordSet& keys : c.variants)
            program->AddSubProgram(MakeVariant(keys));
        for (const ShaderKeywordSet& keys : c.excluded)
            program->AddExcludedKeys(keys);
        EXPECT_EQ(program->FindBestVariant(c.requested), c.expected) << c.what;
        program->Release();
    }
}

TEST(GlintformProgram, UnusableVariantIsExcludedAndNeverChosenAgain)
{
    ScopedPassDevice scope;
    Glintform::Program* program = MakeProgram({Keys({}), Keys({A})});
    // The variant is supported when it is added and stops being so only now. Had it been
    // unsupported from the start, AddSubProgram would have dropped it.
    static_cast<FakeGpuProgram*>(program->GetSubProgram(1)->GetGpuProgram())->SetSupported(false);

    ShaderKeywordSet chosenKeys;
    int status = -1;
    // The first lookup still hands back the broken variant, with a status that says so, and the
    // same call excludes its keys for later lookups.
    Glintform::SubProgram* first = program->GetMatchingSubProgram(Keys({A}), chosenKeys, status);
    EXPECT_EQ(first, program->GetSubProgram(1));
    EXPECT_EQ(status, Glintform::kSubProgramUnusable);
    EXPECT_TRUE(chosenKeys == Keys({A}));

    Glintform::SubProgram* second = program->GetMatchingSubProgram(Keys({A}), chosenKeys, status);
    EXPECT_EQ(status, Glintform::kSubProgramReady);
    // The {A} variant is excluded; the empty variant is next best.
    EXPECT_EQ(second, program->GetSubProgram(0));
    EXPECT_TRUE(chosenKeys == Keys({}));
    // {A} would score 1 here against 0 for the empty variant, so index 0 shows that the exclusion
    // also holds for other requests.
    EXPECT_EQ(program->FindBestVariant(Keys({A, B})), 0);
    program->Release();
}

TEST(GlintformProgram, CachedChoicesIncludingNullAndEmptyProgram)
{
    ScopedPassDevice scope;
    Glintform::Program* empty = Glintform::Program::Create(0, 1);
    ShaderKeywordSet keys;
    int status = -1;
    EXPECT_EQ(empty->GetMatchingSubProgram(Keys({A}), keys, status), nullptr);
    EXPECT_FALSE(empty->IsSupported());
    empty->Release();

    Glintform::Program* program = MakeProgram({Keys({A})});
    program->AddExcludedKeys(Keys({A}));
    // The only variant is excluded, so the answer is null. It is cached like a real choice, and
    // the keys output takes the requested set.
    EXPECT_EQ(program->GetMatchingSubProgram(Keys({B}), keys, status), nullptr);
    EXPECT_EQ(program->GetCacheEntryCount(), 1);
    EXPECT_TRUE(keys == Keys({B}));
    program->Release();
}

TEST(GlintformProgram, CacheGrowsPastHalfAndResetsOnVariantRemoval)
{
    ScopedPassDevice scope;
    Glintform::Program* program = MakeProgram({Keys({}), Keys({A})});
    ShaderKeywordSet keys;
    int status = 0;
    // Sixteen distinct requests fill exactly half of the 32 buckets, which is still allowed. The
    // seventeenth doubles the table.
    for (int i = 0; i < 16; ++i)
        program->GetMatchingSubProgram(Keys({i}), keys, status);
    EXPECT_EQ(program->GetCacheBucketCount(), 32);
    program->GetMatchingSubProgram(Keys({16}), keys, status);
    EXPECT_EQ(program->GetCacheBucketCount(), 64);
    // Growing must keep the old entries reachable. None of 0 to 16 is A, so {A} scores -16 and the
    // empty variant wins each time; repeating the requests adds no entries.
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(program->GetMatchingSubProgram(Keys({i}), keys, status), program->GetSubProgram(0)) << i;
    EXPECT_EQ(program->GetCacheEntryCount(), 17);

    // Cached choices refer to variants, so removing one empties the cache and takes it back to 32
    // buckets. The remaining variant moves down to index 0.
    program->RemoveVariants({Keys({})});
    EXPECT_EQ(program->GetCacheBucketCount(), 32);
    EXPECT_EQ(program->GetCacheEntryCount(), 0);
    EXPECT_EQ(scope.device->destroyedSubPrograms, 1);
    ASSERT_EQ(program->GetSubProgramCount(), 1);
    EXPECT_TRUE(program->GetSubProgram(0)->GetKeywords() == Keys({A}));
    program->Release();
    EXPECT_EQ(scope.device->destroyedSubPrograms, 2);
}

TEST(GlintformProgram, UnsupportedVariantAtAddIsExcludedAndDestroyedThroughDevice)
{
    ScopedPassDevice scope;
    Glintform::Program* program = Glintform::Program::Create(1, 1);
    // The program takes over the variant even when it turns it down: the variant is destroyed at
    // once and only its keys stay, in the excluded list.
    program->AddSubProgram(MakeVariant(Keys({A}), false));
    EXPECT_EQ(scope.device->destroyedSubPrograms, 1);
    EXPECT_EQ(program->GetSubProgramCount(), 0);
    ASSERT_EQ(program->GetExcludedKeys().size(), 1u);
    EXPECT_FALSE(program->IsSupported());
    program->Release();
}

TEST(GlintformProgram, ShadowKeywordsFlag)
{
    ScopedPassDevice scope;
    Glintform::Program* plain = MakeProgram({Keys({A}), Keys({5, 9})});
    Glintform::Program* shadows = MakeProgram({Keys({A}), Keys({kShadowsScreenKeyword})});
    // The flag is worked out by this call, so it has to come after the variants are added. One
    // shadow keyword in one variant is enough to set it.
    plain->UpdateUsesShadowKeywords();
    shadows->UpdateUsesShadowKeywords();
    EXPECT_FALSE(plain->UsesShadowKeywords());
    EXPECT_TRUE(shadows->UsesShadowKeywords());
    plain->Release();
    shadows->Release();
}
} // namespace
