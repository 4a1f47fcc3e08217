/*
 * Checks how GI systems share atlas textures, from placement to upload and lookup, with a
 * recording device in place of real graphics. A scene mapping gives each system an atlas and an
 * offset; making a system then allocates its outputs, which takes uses on the atlas's record and
 * points the outputs into that record's textures. Flagged outputs mark texture slots when
 * committed, and an upload sends the marked slots and clears them. The mapping must therefore be
 * set before a system is made, and a record can be freed only once its systems have given their
 * uses back.
 */
#include "Runtime/Base/Strings/StringUtilities.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Runtime/Lighting/RealtimeGI/GIAtlasTestSupport.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using Enlighten::kOutputDirectionalIrradiance;
using Enlighten::kOutputIrradiance;

namespace
{
class GIAtlas : public GIAtlasWorld
{
protected:
    void SetUp() override
    {
        // SetUpWorld needs an installed device, so this comes first, and TearDown removes the
        // device only after the world is gone.
        SetGfxDevice(&m_Device);
        SetUpWorld();
    }
    void TearDown() override
    {
        TearDownWorld();
        SetGfxDevice(nullptr);
    }
    // Looks the texture up by instance ID on each call, so a slot that was never filled and a
    // texture that has since been destroyed both give null.
    static Texture2D* Slot(const AtlasTextureRecord& record, int slot)
    {
        return record.textureIDs[slot] != kInstanceIDNone
                   ? PPtr<Texture2D>(record.textureIDs[slot]).Get()
                   : nullptr;
    }
    // Gives the start of the CPU-side pixels, the memory that output pointers are compared with;
    // null passes through, so a failed Slot lookup needs no separate check.
    static std::uint8_t* Pixels(Texture2D* texture)
    {
        return texture != nullptr && texture->GetSharedData() != nullptr
                   ? texture->GetSharedData()->GetData()
                   : nullptr;
    }
    // New textures start out marked as changed, so a test that watches for marks has to clear them
    // first.
    static void ClearMarks(AtlasTextureRecord& record)
    {
        for (auto& changed : record.changed)
            changed.store(false);
    }

    RecordingGfxDevice m_Device;
};
} // namespace

TEST_F(GIAtlas, TwoSystemsOfOneAtlasShareOneRecordThatCountsEachOutput)
{
    AtlasedSystem* left = MakeSystem(0);
    AtlasedSystem* right = MakeSystem(1);
    ASSERT_NE(left->GetAtlasRecord(), nullptr);
    EXPECT_EQ(left->GetAtlasRecord(), right->GetAtlasRecord());
    EXPECT_EQ(m_Records->GetCount(), 1u);
    AtlasTextureRecord& record = *m_Records->Find(AtlasHash(0));
    EXPECT_EQ(&record, left->GetAtlasRecord());
    // Two systems with two outputs each: every allocated output counts as one use.
    EXPECT_EQ(record.useCount.load(), 4);

    const struct
    {
        int slot;
        const char* name;
        int usageMode;
    } textures[] = {{0, "Orvix GI SystemTex RGBM", 2},
                    {1, "Orvix GI SystemTex RGBM", 2},
                    {2, "Orvix GI SystemTex Directionality", 0}};
    for (const auto& expected : textures)
    {
        Texture2D* texture = Slot(record, expected.slot);
        ASSERT_NE(texture, nullptr) << expected.slot;
        EXPECT_STREQ(texture->GetName(), expected.name);
        EXPECT_EQ(texture->GetUsageMode(), expected.usageMode);
        EXPECT_EQ(texture->GetDataWidth(), kAtlasSize);
        EXPECT_EQ(texture->GetDataHeight(), kAtlasSize);
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGBA32);
        // A fresh texture is already marked, so its first contents are uploaded even if no output
        // is ever flagged.
        EXPECT_TRUE(record.changed[expected.slot].load());
    }
    // Each output points at the system's offset in its slot, rows one atlas apart.
    EXPECT_EQ(left->GetOutputPointer(kOutputIrradiance), Pixels(Slot(record, 0)));
    // The right system sits at x = 4, y = 0, so its output starts 4 texels of 4 bytes, or 16
    // bytes, into the first row.
    EXPECT_EQ(right->GetOutputPointer(kOutputIrradiance), Pixels(Slot(record, 0)) + 4 * 4);
    EXPECT_EQ(right->GetOutputPointer(kOutputDirectionalIrradiance),
              Pixels(Slot(record, 1)) + 4 * 4);
    // The pitch is that of the whole atlas, 8 * 4 = 32 bytes, not the 16 bytes of a 4-texel
    // system; stepping by 16 would write into the neighbour.
    EXPECT_EQ(right->GetOutputPitch(kOutputIrradiance), std::uint32_t(kAtlasSize * 4));
    EXPECT_EQ(GetAtlasTexture(SystemHash(1), 2), Slot(record, 2));
    // Slots run from 0 to 2, so 3 is the first index out of range and gives null.
    EXPECT_EQ(GetAtlasTexture(SystemHash(1), 3), nullptr);

    // Uses go with the systems; the record lives until the clean-up after that.
    const InstanceID first = record.textureIDs[0];
    // Destroying one system gives back its two uses, 4 to 2, and the clean-up must then leave the
    // record alone for the other system.
    DestroySystem(left);
    EXPECT_EQ(record.useCount.load(), 2);
    m_Records->ReleaseUnusedRecords();
    EXPECT_EQ(m_Records->GetCount(), 1u);
    DestroySystem(right);
    EXPECT_EQ(record.useCount.load(), 0);
    // This frees the record, so the reference to it must not be used afterwards; the instance ID
    // saved earlier is what shows that the texture went too.
    m_Records->ReleaseUnusedRecords();
    EXPECT_EQ(m_Records->GetCount(), 0u);
    EXPECT_EQ(PPtr<Texture2D>(first).Get(), nullptr);
}

TEST_F(GIAtlas, TheDirectionalOutputBlitsTheSystemsNormalsAtItsOffset)
{
    AtlasedSystem* right = MakeSystem(1); // at (4, 0) of the 8 x 8 atlas
    const RadiosityNormalTexture& normals = *m_Store.FindSystemData(m_Hashes[1])->normalTexture;
    ASSERT_EQ(normals.width, 4);
    ASSERT_EQ(normals.height, 4);
    const std::uint8_t* pixels = Pixels(Slot(*right->GetAtlasRecord(), kAtlasDirectionality));
    ASSERT_NE(pixels, nullptr);
    for (int y = 0; y < kAtlasSize; ++y)
        for (int x = 0; x < kAtlasSize; ++x)
        {
            std::uint32_t texel;
            std::memcpy(&texel, pixels + (y * kAtlasSize + x) * 4, 4);
            const bool inside = x >= 4 && y < 4;
            // Atlas texel (5, 1), for example, must equal normal texel 1 * 4 + (5 - 4) = 5, and
            // texels outside the system's square stay zero.
            EXPECT_EQ(texel, inside ? normals.texels[y * 4 + (x - 4)] : 0u) << x << "," << y;
        }
    EXPECT_NE(normals.texels[0], 0u); // the fixture really has texels to copy
}

TEST_F(GIAtlas, FlaggedOutputsMarkTheirTextureSlotAndUploadsClearTheMarks)
{
    AtlasedSystem* system = MakeSystem(0);
    AtlasTextureRecord& record = *system->GetAtlasRecord();
    const struct
    {
        // Output 1 has slot 1 to itself while outputs 0, 2, 3 and 4 all mark slot 0; none of them
        // marks the directionality slot.
        std::uint32_t output;
        int slot;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 0}};
    for (const auto& test : cases)
    {
        ClearMarks(record);
        system->SetOutputUpdated(test.output, true);
        system->CommitOutputs();
        for (int slot = 0; slot < kAtlasTextureCount; ++slot)
            EXPECT_EQ(record.changed[slot].load(), slot == test.slot) << test.output << " " << slot;
        // Committing also consumes the flag, so a second commit without new flags marks nothing,
        // as checked below.
        EXPECT_FALSE(system->IsOutputUpdated(test.output));
    }
    ClearMarks(record);
    system->CommitOutputs(); // nothing flagged: nothing marked
    for (int slot = 0; slot < kAtlasTextureCount; ++slot)
        EXPECT_FALSE(record.changed[slot].load());

    // One upload per changed texture; the counter rises once per frame with any.
    system->SetOutputUpdated(kOutputIrradiance, true);
    system->SetOutputUpdated(kOutputDirectionalIrradiance, true);
    system->CommitOutputs();
    // The marks from creation were cleared above, so the two uploads expected here come from the
    // two flagged outputs alone, one each for slots 0 and 1.
    const std::size_t before = m_Device.textureUploads.size();
    m_Records->UploadChangedTextures();
    EXPECT_EQ(m_Device.textureUploads.size(), before + 2);
    EXPECT_EQ(m_Records->GetTextureCounter(), 1u);
    EXPECT_FALSE(record.changed[0].load());
    // With no marks left, a repeated call sends nothing and leaves the counter where it was.
    m_Records->UploadChangedTextures();
    EXPECT_EQ(m_Device.textureUploads.size(), before + 2);
    EXPECT_EQ(m_Records->GetTextureCounter(), 1u);
}

TEST_F(GIAtlas, ReleasingARecordInUseReportsTheErrorAndDestroysNothing)
{
    AtlasedSystem* system = MakeSystem(0);
    AtlasTextureRecord& record = *system->GetAtlasRecord();
    CaptureLog();
    // The system still holds two uses, so the release must be refused as a whole: one message for
    // the record, not one per slot, and output pointers that stay valid.
    ReleaseAtlasTextures(record);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0],
              "Attempting to release atlas texture that is in use. Cannot release texture.");
    for (int slot = 0; slot < kAtlasTextureCount; ++slot)
        EXPECT_NE(Slot(record, slot), nullptr) << slot;
    EXPECT_EQ(system->GetOutputPointer(kOutputIrradiance), Pixels(Slot(record, 0)));
}

TEST_F(GIAtlas, TheLightmapTableHasOneEntryPerAtlasAndBlackWhereAFirstSystemHasNoOutput)
{
    // The third system has index 2, past the scene's own two, so its hash is the first system's
    // with a first byte of 0x42.
    SetMapping({{0, 0, 0}, {0, 4, 0}, {1, 0, 0}}, {kAtlasSize, kAtlasSize});
    MakeSystem(0);
    MakeSystem(1); // the third system, first of atlas 1, is never made
    // Capture starts after the systems are made, so the single message expected below can only
    // come from building the table.
    CaptureLog();
    BuildRealtimeLightmapTable();
    const auto& table = m_Settings->GetDynamicLightmapTextureIDs();
    ASSERT_EQ(table.size(), 2u);
    const AtlasTextureRecord& record = *m_Records->Find(AtlasHash(0));
    EXPECT_EQ(table[0].lightmap, ShaderServices::GetTextureID(*Slot(record, 0)));
    EXPECT_EQ(table[0].directionality, ShaderServices::GetTextureID(*Slot(record, 1)));
    EXPECT_EQ(table[0].normal, ShaderServices::GetTextureID(*Slot(record, 2)));
    EXPECT_NE(table[0].lightmap, table[0].directionality);
    // A black texture ID of zero would let the next three comparisons pass on unset entries.
    EXPECT_NE(GetBlackTextureID(), 0);
    EXPECT_EQ(table[1].lightmap, GetBlackTextureID());
    EXPECT_EQ(table[1].directionality, GetBlackTextureID());
    EXPECT_EQ(table[1].normal, GetBlackTextureID());
    // The mapping uses one hash for both the input system and the radiosity system, which is why
    // the same text appears twice in the message.
    const std::string hex = BytesToHexString(SystemHash(2).bytes, 16);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "GI output for inputsystem: " + hex + " (" + hex + ") is missing.");
}

TEST_F(GIAtlas, AMisplacedSystemOrAFailedTextureGetsNoOutputAndTakesNoUse)
{
    const struct
    {
        const char* what;
        Placement placement;
        int atlasSize;
        bool reported;
    } cases[] = {
        {"past the right edge", {0, 6, 0}, kAtlasSize, true},
        {"past the bottom edge", {0, 0, 5}, kAtlasSize, true},
        {"a negative offset", {0, -1, 0}, kAtlasSize, true},
        {"an empty atlas", {0, 0, 0}, 0, true},
        {"no atlas", {7, 0, 0}, kAtlasSize, false},
        {"a texture too large to make", {0, 4, 4}, 20000, true}, // not null + offset
    };
    for (const auto& test : cases)
    {
        SetMapping({test.placement}, {test.atlasSize});
        CaptureLog();
        AtlasedSystem* system = MakeSystem(0);
        for (std::uint32_t output : {kOutputIrradiance, kOutputDirectionalIrradiance})
        {
            EXPECT_EQ(system->GetOutputPointer(output), nullptr) << test.what;
            EXPECT_EQ(system->GetOutputPitch(output), 0u) << test.what;
        }
        EXPECT_EQ(!Messages().empty(), test.reported) << test.what;
        // Some failures may leave a record behind and others none; where one exists it must hold
        // neither uses nor a texture.
        if (const AtlasTextureRecord* record = m_Records->Find(AtlasHash(0)))
        {
            EXPECT_EQ(record->useCount.load(), 0) << test.what;
            EXPECT_EQ(record->textureIDs[0], kInstanceIDNone) << test.what;
        }
        // The clean-up frees a record without uses; the system kept none of it.
        m_Records->ReleaseUnusedRecords();
        EXPECT_EQ(m_Records->GetCount(), 0u) << test.what;
        EXPECT_EQ(system->GetAtlasRecord(), nullptr) << test.what;
        EXPECT_EQ(GetAtlasTexture(SystemHash(0), kAtlasIrradiance), nullptr) << test.what;
        // A system without a record must still accept flags and commits, since its caller need not
        // know that placement failed.
        system->SetOutputUpdated(kOutputIrradiance, true);
        system->CommitOutputs();
        // Removing the system in each round keeps the next case from starting with an old entry in
        // the current system set.
        DestroySystem(system);
    }
}
