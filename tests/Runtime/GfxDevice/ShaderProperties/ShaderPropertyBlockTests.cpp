/*
 * Checks a property block that keeps a list of descriptors over one flat buffer of 32-bit words,
 * where a descriptor's value index says at which word its data begins. Adders append without
 * looking; setters search by id, overwrite an entry of the same shape, append when there is none
 * and otherwise log an error and leave the block alone. The fixture's fake world supplies the
 * active colour space and collects those errors, so tests that loop over cases clear the list
 * before a case. Hashes and views of outside arrays are checked at the end.
 */
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Base/Strings/MurmurHash.h"
#include "tests/Runtime/GfxDevice/ShaderProperties/ShaderTestServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
// Compared in full with the logged text, so rewording the message in the block means changing it
// here too.
const char kShapeError[] = "The material property is different from already stored property.";

class ShaderPropertyBlockTest : public ::testing::Test
{
protected:
    void SetUp() override { m_World = &InstallFakeShaderServices(); }
    void TearDown() override { UninstallFakeShaderServices(); }

    // Reads the buffer as floats by copying the bits, without converting integers. A texture id
    // would therefore appear as a tiny float and not as its number.
    static std::vector<float> Words(const ShaderPropertyBlock& block)
    {
        std::vector<float> words(static_cast<std::size_t>(block.GetValueCount()));
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!words.empty())
            std::memcpy(words.data(), block.GetValues(), words.size() * sizeof(float));
        return words;
    }

    FakeShaderWorld* m_World = nullptr;
};

TEST_F(ShaderPropertyBlockTest, AddersAppendShapedEntriesOverOneWordBuffer)
{
    ShaderPropertyBlock block;
    const float matrixRows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    block.AddFloat(3, 0.25f);
    block.AddProperty(4, matrixRows, 2, 4, 1);
    block.AddTexture(5, 4, 77);
    block.AddFloat(3, 9.0f); // adders do not search

    ASSERT_EQ(block.GetDescCount(), 4);
    const ShaderPropertyBlockDesc* d = block.GetDescs();
    // Value indices count words: the float takes word 0, the 2 x 4 matrix words 1 to 8, the
    // texture word 9 and the second float word 10, which makes 11.
    EXPECT_EQ(d[0].valueIndex, 0);
    EXPECT_EQ(d[1].valueIndex, 1);
    EXPECT_EQ(d[1].rows, 2);
    EXPECT_EQ(d[1].columns, 4);
    EXPECT_EQ(d[1].textureDimension, 0);
    EXPECT_EQ(d[2].valueIndex, 9);
    EXPECT_EQ(d[2].textureDimension, 4);
    EXPECT_EQ(d[3].valueIndex, 10);
    EXPECT_EQ(block.GetValueCount(), 11);
    // The id is kept as an integer word, not converted to float.
    EXPECT_EQ(block.GetValues()[9], 77u);
    EXPECT_FLOAT_EQ(*block.GetFloat(3), 0.25f); // the first of the two
    EXPECT_EQ(block.Find(4, 2, 4)[7], 8.0f);
}

// Each row: what the block already holds, the setter that follows, and the
// words afterwards. A shape mismatch reports and changes nothing.
TEST_F(ShaderPropertyBlockTest, SettersOverwriteMatchingShapesAndRefuseOthers)
{
    using Op = std::function<void(ShaderPropertyBlock&)>;
    struct Case
    {
        const char* name;
        Op first;
        Op second;
        bool shapeError;
        std::vector<float> words;
        int descCount;
    };
    // Uses id 7 like most of the setters below, so that the second call meets the entry left by
    // the first.
    const Op float1 = [](ShaderPropertyBlock& b) { b.SetFloat(7, 1.0f); };
    const Op vector = [](ShaderPropertyBlock& b) { b.SetVector(7, Vector4f(1, 2, 3, 4)); };
    // In the row that appends zeros, a new entry of three columns with component 1 set to 6
    // becomes 0, 6, 0 behind the existing 1.
    const Case cases[] = {
        {"float twice", float1, [](ShaderPropertyBlock& b) { b.SetFloat(7, 2.0f); }, false, {2.0f}, 1},
        {"vector over float", float1, vector, true, {1.0f}, 1},
        {"float over vector", vector, [](ShaderPropertyBlock& b) { b.SetFloat(7, 9.0f); }, true, {1, 2, 3, 4}, 1},
        {"vector twice", vector, [](ShaderPropertyBlock& b) { b.SetVector(7, Vector4f(5, 6, 7, 8)); }, false,
         {5, 6, 7, 8}, 1},
        {"component of a vector", vector, [](ShaderPropertyBlock& b) { b.SetFloatComponent(7, 4, 2, 0.5f); },
         false, {1, 2, 0.5f, 4}, 1},
        {"new component appends zeros", float1,
         [](ShaderPropertyBlock& b) { b.SetFloatComponent(8, 3, 1, 6.0f); }, false, {1, 0, 6, 0}, 2},
        {"texture over vector", vector, [](ShaderPropertyBlock& b) { b.SetTexture(7, 2, 5); }, true, {1, 2, 3, 4},
         1},
        {"component of a count-2 entry",
         [](ShaderPropertyBlock& b) {
             // Two floats of one row and one column: the shape matches a single float, but the
             // count of 2 makes the setter refuse it.
             const float w[2] = {1, 2};
             b.AddProperty(7, w, 1, 1, 2);
         },
         float1, true, {1, 2}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The world is shared by the whole test, while the block is new for each case.
        m_World->errors.clear();
        ShaderPropertyBlock block;
        c.first(block);
        c.second(block);
        EXPECT_EQ(Words(block), c.words);
        EXPECT_EQ(block.GetDescCount(), c.descCount);
        EXPECT_EQ(m_World->errors, c.shapeError ? std::vector<std::string>{kShapeError} : std::vector<std::string>{});
    }
}

// A component at or past the entry's columns used to be written at value
// index + component, into the next entry's words or past the buffer.
TEST_F(ShaderPropertyBlockTest, ComponentOutsideTheColumnsIsRefused)
{
    struct Case
    {
        int columns;
        int component;
    };
    // {1, 1} matches the existing float's columns, so the component check alone must stop it. {5,
    // 4} lies within its own five columns and is refused as well, for a new entry too. {0, 0} has
    // no column to write.
    const Case cases[] = {{1, 1}, {4, 4}, {2, -1}, {5, 4}, {0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.columns << " columns, component " << c.component);
        m_World->errors.clear();
        ShaderPropertyBlock block;
        block.SetFloat(1, 3.0f);
        block.SetVector(2, Vector4f(1, 2, 3, 4));
        // The float sits directly before the vector, so a stray write at component 1 would replace
        // the vector's first word and show in the comparison.
        block.SetFloatComponent(1, c.columns, c.component, 9.0f); // existing entry
        block.SetFloatComponent(3, c.columns, c.component, 9.0f); // new entry
        EXPECT_EQ(Words(block), (std::vector<float>{3, 1, 2, 3, 4}));
        EXPECT_EQ(block.GetDescCount(), 2);
        // One error from each of the two calls.
        EXPECT_EQ(m_World->errors.size(), 2u);
    }
}

TEST_F(ShaderPropertyBlockTest, FindMatchesRowsAndColumnsButNotCount)
{
    ShaderPropertyBlock block;
    const float pair[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    block.AddProperty(4, pair, 1, 4, 2);
    ASSERT_NE(block.GetVector(4), nullptr);
    // The pointer leads to the first of two vectors; the second follows directly, so its first
    // component is at index 4.
    EXPECT_EQ(block.GetVector(4)[4], 5.0f);
    EXPECT_EQ(block.GetFloat(4), nullptr);
    EXPECT_EQ(block.Find(4, 4, 4), nullptr);
    EXPECT_EQ(block.GetVector(5), nullptr);
    ColorRGBAf color;
    EXPECT_FALSE(block.GetColor(5, color));
}

TEST_F(ShaderPropertyBlockTest, TexturesKeepIdWordAndDimension)
{
    ShaderPropertyBlock block;
    block.SetTexture(6, 2, 41);
    // A different dimension is no shape mismatch for a texture: both the id and the dimension are
    // replaced in place.
    block.SetTexture(6, 4, 42);
    ASSERT_EQ(block.GetDescCount(), 1);
    EXPECT_EQ(block.GetDescs()[0].textureDimension, 4);
    EXPECT_EQ(block.GetValues()[0], 42u);
    EXPECT_TRUE(m_World->errors.empty());
}

// Gamma setters convert only in linear space; colours come back in gamma and
// alpha is never converted.
TEST_F(ShaderPropertyBlockTest, GammaConversionFollowsTheActiveColorSpace)
{
    struct Case
    {
        int colorSpace;
        float set;
        float stored;
        float colorRead; // GetColor of (0.5, 0.5, 0.5, 0.5) stored raw
    };
    // In linear space 0.5 is stored as 0.21404114, and a raw 0.5 reads back as 0.7353606. The
    // value 1 is the same in both spaces.
    const Case cases[] = {{0, 0.5f, 0.5f, 0.5f}, {1, 0.5f, 0.21404114f, 0.7353606f}, {1, 1.0f, 1.0f, 0.7353606f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "space " << c.colorSpace << " value " << c.set);
        m_World->activeColorSpace = c.colorSpace;
        ShaderPropertyBlock block;
        // Names four columns and writes the first, which makes the entry readable through
        // GetVector.
        block.SetFloatGamma(1, 4, 0, c.set);
        EXPECT_NEAR(block.GetVector(1)[0], c.stored, 1e-6f);

        // Stores the numbers unconverted, so the check below sees the conversion done by GetColor
        // and nothing else.
        block.AddVector(2, Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
        ColorRGBAf color;
        ASSERT_TRUE(block.GetColor(2, color));
        EXPECT_NEAR(color.r, c.colorRead, 1e-5f);
        EXPECT_NEAR(color.g, c.colorRead, 1e-5f);
        EXPECT_NEAR(color.b, c.colorRead, 1e-5f);
        EXPECT_EQ(color.a, 0.5f);
    }
}

TEST_F(ShaderPropertyBlockTest, HashCoversValueWordsOnly)
{
    ShaderPropertyBlock empty;
    EXPECT_EQ(kEmptyPropertyBlockHash, MurmurHash2(nullptr, 0, kMurmurSeedValueArray));
    // GetHash returns the stored hash, while ComputeHash works it out from the words and stores
    // it; after a setter, ComputeHash has to run first.
    EXPECT_EQ(empty.GetHash(), kEmptyPropertyBlockHash);
    EXPECT_EQ(empty.ComputeHash(), kEmptyPropertyBlockHash);

    ShaderPropertyBlock ab, ba, sameWords;
    ab.SetFloat(1, 1.0f);
    ab.SetFloat(2, 2.0f);
    // Ids take no part in the hash, so equal hashes do not mean equal blocks.
    ba.SetFloat(2, 1.0f); // other ids, other order, same words
    ba.SetFloat(1, 2.0f);
    // Holds the words 2, 1: the same values in another order, which must change the hash.
    sameWords.SetFloat(2, 2.0f);
    sameWords.SetFloat(1, 1.0f);
    const float words[2] = {1.0f, 2.0f};
    EXPECT_EQ(ab.ComputeHash(), MurmurHash2(words, sizeof(words), kMurmurSeedValueArray));
    EXPECT_EQ(ab.GetHash(), ba.ComputeHash());
    EXPECT_NE(ab.GetHash(), sameWords.ComputeHash());

    ab.Clear();
    EXPECT_EQ(ab.GetHash(), kEmptyPropertyBlockHash);
    EXPECT_TRUE(ab.IsEmpty());
    EXPECT_EQ(ab.GetValueCount(), 0);
}

TEST_F(ShaderPropertyBlockTest, InitFromArraysViewsDescriptorsAndCopiesValues)
{
    ShaderPropertyBlockDesc descs[2] = {{1, 1, 1, 0, 0, 1, 0}, {2, 1, 1, 2, 0, 1, 1}};
    // The first word is the bit pattern of 1.0f, the second a texture id.
    std::uint32_t values[2] = {0x3F800000u, 33u};
    ShaderPropertyBlock block;
    block.InitFromArrays(descs, 2, values, 2);
    // The block points at the caller's descriptors, which must outlive it for as long as it has
    // not made its own copy; the values are copied at once.
    EXPECT_EQ(block.GetDescs(), descs);
    EXPECT_NE(block.GetValues(), values);
    EXPECT_EQ(block.GetHash(), kEmptyPropertyBlockHash); // not computed

    block.SetFloat(1, 5.0f);
    EXPECT_EQ(values[0], 0x3F800000u);
    block.SetTexture(2, 4, 34); // the dimension must not reach the caller's array
    EXPECT_EQ(descs[1].textureDimension, 2);
    EXPECT_EQ(block.GetDescs()[1].textureDimension, 4);
    // Appending has to work too on a block that began as a view, and must keep the earlier values.
    block.SetFloat(3, 6.0f);
    EXPECT_EQ(block.GetDescCount(), 3);
    EXPECT_EQ(block.GetValues()[1], 34u);
    EXPECT_EQ(*block.GetFloat(1), 5.0f);
    EXPECT_EQ(*block.GetFloat(3), 6.0f);
}
} // namespace
