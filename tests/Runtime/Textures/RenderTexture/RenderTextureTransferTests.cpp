/*
 * Reads a stored render texture record into a live texture and compares its fields with known
 * values. The little-endian record is also written back and must reproduce its input bytes, while
 * the byte-swapped one must yield the same fields through the swapping reader.
 */
#include "RenderTextureTestSupport.h"

#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

namespace
{
void ExpectFixtureFields(const RenderTexture& texture)
{
    EXPECT_STREQ(texture.GetName(), "rt");
    EXPECT_EQ(texture.GetWidth(), 100);
    EXPECT_EQ(texture.GetHeight(), 60);
    EXPECT_EQ(texture.GetAntiAliasing(), 2);
    EXPECT_EQ(texture.GetDepthFormat(), kDepthFormat16);
    EXPECT_EQ(texture.GetColorFormat(), kRTFormatColorHalf4);
    EXPECT_FALSE(texture.GetMipMap());
    EXPECT_TRUE(texture.GetGenerateMips());
    EXPECT_TRUE(texture.GetSRGB());
    EXPECT_EQ(texture.GetFilterMode(), 2);
    EXPECT_EQ(texture.GetAnisoLevel(), 3);
    EXPECT_EQ(texture.GetMipMapBias(), 0.5f);
}
} // namespace

TEST_F(RenderTextureTest, HandWrittenRecordReadsBackAndWritesByteForByte)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/RenderTextureLE.hex");
    // The texture starts at 1x1, so the 100x60 expected afterwards can only have come from the
    // record.
    RenderTexture* texture = Make(1, 1);
    ASSERT_TRUE(ReadPlain(*texture, fixture));
    ExpectFixtureFields(*texture);
    EXPECT_EQ(texture->GetWrapMode(), 0);
    // Bytes are compared before FinishLoad, which changes wrap mode 0 to 1, so the output still
    // reflects the state as read.
    EXPECT_EQ(Written(*texture), fixture);
    // Loading sanitises: a non-power-of-two texture does not repeat.
    FinishLoad(*texture);
    EXPECT_EQ(texture->GetWrapMode(), 1);
    EXPECT_FALSE(texture->IsCreated());
    // Not stored: a loaded render texture is 2D with one slice.
    EXPECT_EQ(texture->GetDimension(), 2);
    EXPECT_EQ(texture->GetVolumeDepth(), 1);
}

TEST_F(RenderTextureTest, SwappedRecordReadsTheSameFields)
{
    RenderTexture* texture = Make(1, 1);
    ASSERT_TRUE(ReadSwapped(*texture, ReadHexFixture("Fixtures/RenderTextureBE.hex")));
    ExpectFixtureFields(*texture);
}
