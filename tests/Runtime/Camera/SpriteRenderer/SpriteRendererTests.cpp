// The sprite renderer on the recording device: defaults, bounds and transform
// type, texture properties and the external-alpha keyword, the single draw's
// vertex layouts and tint, and the cutting of runs into batches of at most
// 2,048 indices.
#include "tests/Runtime/Camera/SpriteRenderer/SpriteRendererTestWorld.h"

#include "Runtime/Camera/Batching/BatchRenderNodes.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/Materials/Material/Material.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Orvix::GameObject;

// The channels a shader asks for. Position, colour and texture coordinates are always bound;
// normal and tangent are what make the single draw choose a wider vertex layout.
ChannelAssigns SpriteChannels(bool normal, bool tangent)
{
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    channels.Bind(kShaderChannelTexCoord0, 2);
    if (normal)
        channels.Bind(kShaderChannelNormal, 3);
    if (tangent)
        channels.Bind(kShaderChannelTangent, 4);
    return channels;
}

class SpriteRendererTest : public SpriteRendererWorld
{
protected:
    // Looks at the text only, not at the kind of message. A message counts once however often it
    // contains the text.
    int WarningsContaining(const std::string& text) const
    {
        int count = 0;
        for (const Message& message : s_Messages)
            count += message.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    // The run as the batcher hands it: each renderer with its world matrix.
    std::vector<RenderNode> RunOf(const std::vector<SpriteRenderer*>& renderers)
    {
        std::vector<RenderNode> nodes;
        for (SpriteRenderer* renderer : renderers)
        {
            // The box is thrown away; the call is made so that the transform info is up to date
            // when the matrix is read below.
            AABB bounds;
            renderer->GetWorldAABB(bounds);
            RenderNode node;
            node.worldMatrix = renderer->GetTransformInfo().worldMatrix;
            node.renderer = renderer;
            nodes.push_back(node);
        }
        return nodes;
    }
    // The first renderer draws for the whole run, so the list must not be empty. The run only
    // points at the nodes, which therefore stay in a local until the draw returns.
    void DrawRun(const std::vector<SpriteRenderer*>& renderers)
    {
        const std::vector<RenderNode> nodes = RunOf(renderers);
        RenderNodeRun run;
        run.nodes = nodes.data();
        run.nodeCount = static_cast<int>(nodes.size());
        renderers.front()->RenderMultiple(run, SpriteChannels(false, false));
    }
    // An index count of 0 means no sprite at all, which differs from a sprite without indices; the
    // test of missing geometry needs both.
    SpriteRenderer& RendererWithSprite(std::uint32_t indexCount, std::uint32_t vertexCount = 4)
    {
        SpriteRenderer& renderer = MakeSpriteRenderer();
        if (indexCount != 0)
            renderer.SetSprite(MakeSpriteOfSize(vertexCount, indexCount).GetInstanceID());
        return renderer;
    }
};

// No default material is loaded in this world, so the renderer has its one slot but nothing to put
// in it.
TEST_F(SpriteRendererTest, DefaultsAndOneEmptySlotBeforeGraphicsStartUp)
{
    SpriteRenderer& renderer = MakeSpriteRenderer();
    EXPECT_EQ(renderer.GetRendererType(), kRendererSprite);
    EXPECT_EQ(renderer.GetCastShadows(), 0);
    EXPECT_FALSE(renderer.GetReceiveShadows());
    EXPECT_EQ(renderer.GetReflectionProbeUsage(), 0);
    EXPECT_EQ(renderer.GetLightProbeUsage(), 0);
    EXPECT_TRUE(renderer.CanRenderMultiple());
    EXPECT_EQ(renderer.GetColor(), ColorRGBAf(1, 1, 1, 1));
    ASSERT_EQ(renderer.GetMaterialCount(), 1);
    EXPECT_EQ(renderer.GetMaterial(0), kInstanceIDNone);
    EXPECT_EQ(GetDefaultSpriteMaterial(), nullptr);
}

TEST_F(SpriteRendererTest, BoundsFollowTheSpriteAndTheSameSpriteMarksNothing)
{
    SpriteRenderer& renderer = MakeSpriteRenderer();
    renderer.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(3, 4, 5));
    AABB bounds;
    renderer.GetWorldAABB(bounds);
    // No sprite: a zero box at the object's position.
    EXPECT_EQ(bounds.m_Center, Vector3f(3, 4, 5));
    // A zero extent keeps the position usable even though there is nothing to draw.
    EXPECT_EQ(bounds.m_Extent, Vector3f(0, 0, 0));

    Texture2D& texture = MakeTexture(100, 50);
    Sprite& sprite = *NewSpriteObject(kCreateObjectDefault, kMemBaseObject);
    sprite.Initialize(&texture, Rectf(0, 0, 100, 50), Vector2f(0.5f, 0.5f), 0, kSpriteMeshFullRect, Vector4f(),
                      100.0f);
    renderer.SetSprite(sprite.GetInstanceID());
    renderer.GetWorldAABB(bounds);
    EXPECT_EQ(bounds.m_Center, Vector3f(3, 4, 5));
    // 100 x 50 pixels at 100 per unit are 1 x 0.5 units, and the extent is half of that: 0.5 and
    // 0.25. The depth is a fixed 0.1. The centre pivot leaves the box centred on the object.
    EXPECT_EQ(bounds.m_Extent, Vector3f(0.5f, 0.25f, 0.1f));

    // The sprite changes on its own; setting it again refreshes nothing.
    sprite.Initialize(&texture, Rectf(0, 0, 50, 50), Vector2f(0.5f, 0.5f), 0, kSpriteMeshFullRect, Vector4f(),
                      100.0f);
    // The ID is the one already set, so the renderer keeps the old box although the sprite is now
    // 50 pixels wide.
    renderer.SetSprite(sprite.GetInstanceID());
    renderer.GetWorldAABB(bounds);
    EXPECT_EQ(bounds.m_Extent, Vector3f(0.5f, 0.25f, 0.1f));
    // Going through no sprite makes the next call a real change. The new box is then taken: 50
    // pixels are 0.5 units, so the extent is 0.25.
    renderer.SetSprite(kInstanceIDNone);
    renderer.SetSprite(sprite.GetInstanceID());
    renderer.GetWorldAABB(bounds);
    EXPECT_EQ(bounds.m_Extent, Vector3f(0.25f, 0.25f, 0.1f));
}

TEST_F(SpriteRendererTest, MirroredSpritesStoreNonUniformScaleOnly)
{
    SpriteRenderer& renderer = RendererWithSprite(6);
    Transform& transform = *renderer.GetGameObjectPtr()->GetTransform();
    // One mirrored axis, a uniform doubling, no scale, and two mirrored axes with different sizes.
    // The low three bits must be the same for all four, so a sprite's type does not depend on how
    // it is scaled.
    for (const Vector3f& scale : {Vector3f(-1, 1, 1), Vector3f(2, 2, 2), Vector3f(1, 1, 1), Vector3f(-1, -2, 1)})
    {
        transform.SetLocalScale(scale);
        AABB bounds;
        // Called before the type is read, so that the transform info reflects the scale just set.
        renderer.GetWorldAABB(bounds);
        EXPECT_EQ(renderer.GetTransformInfo().transformType & 7, 2) << scale.x << " " << scale.y;
    }
}

TEST_F(SpriteRendererTest, TextureProperties)
{
    SpriteRenderer& renderer = MakeSpriteRenderer();
    // Two materials, so that the keyword is seen to reach every slot and not just the first.
    Orvix::Material& first = *Orvix::Material::CreateMaterial(nullptr, 0);
    Orvix::Material& second = *Orvix::Material::CreateMaterial(nullptr, 0);
    renderer.SetMaterialCount(2);
    renderer.SetMaterialAt(first.GetInstanceID(), 0);
    renderer.SetMaterialAt(second.GetInstanceID(), 1);

    // No sprite: the block is not even made.
    renderer.RefreshTextureProperties();
    EXPECT_EQ(renderer.GetCustomPropertyBlock(), nullptr);

    Texture2D& texture = MakeTexture(64, 32);
    Texture2D& alpha = MakeTexture(64, 32);
    Sprite& split = MakeSpriteOfSize(4, 6);
    // The textures are put in place before SetSprite, because that call is what copies them into
    // the property block; no separate refresh follows.
    split.GetRenderData().texture = PPtr<Texture2D>(&texture);
    split.GetRenderData().alphaTexture = PPtr<Texture2D>(&alpha);
    renderer.SetSprite(split.GetInstanceID());
    // This pointer is used again after the second SetSprite, so it also shows that the block is
    // updated in place and not replaced.
    const ShaderPropertyBlock* block = renderer.GetCustomPropertyBlock();
    ASSERT_NE(block, nullptr);
    const std::int32_t mainTex = GetPropertyNameID("_MainTex");
    const std::int32_t alphaTex = GetPropertyNameID("_AlphaTex");
    ASSERT_NE(block->GetFloat(mainTex), nullptr);
    // The block keeps a texture's ID as raw bits in a float slot. Copying the bytes gets the
    // integer back, whereas converting the float would give another number.
    std::int32_t id = 0;
    std::memcpy(&id, block->GetFloat(mainTex), sizeof(id));
    EXPECT_EQ(id, texture.GetTextureID());
    std::memcpy(&id, block->GetFloat(alphaTex), sizeof(id));
    EXPECT_EQ(id, alpha.GetTextureID());
    EXPECT_EQ(*block->GetFloat(GetPropertyNameID("_AlphaSplitEnabled")), 1.0f);
    // One over the width, one over the height, then the width and the height: 1/64, 1/32, 64, 32
    // for this texture.
    const float* texel = block->GetVector(GetPropertyNameID("_MainTex_TexelSize"));
    ASSERT_NE(texel, nullptr);
    EXPECT_FLOAT_EQ(texel[0], 1.0f / 64);
    EXPECT_FLOAT_EQ(texel[1], 1.0f / 32);
    EXPECT_EQ(texel[2], 64.0f);
    EXPECT_EQ(texel[3], 32.0f);
    // The stored hash must match one worked out afresh on a copy. A hash left stale after a change
    // would make batching compare sprites wrongly.
    EXPECT_EQ(block->GetHash(), ShaderPropertyBlock(*block).ComputeHash());
    for (Orvix::Material* material : {&first, &second})
        EXPECT_NE(material->GetShaderKeywordText().find("ORVIX_ETC1_EXTERNAL_ALPHA"), std::string::npos);

    // A sprite without a separate alpha: the split is off, "_AlphaTex" kept.
    Sprite& plain = MakeSpriteOfSize(4, 6);
    renderer.SetSprite(plain.GetInstanceID());
    EXPECT_EQ(*block->GetFloat(GetPropertyNameID("_AlphaSplitEnabled")), 0.0f);
    std::memcpy(&id, block->GetFloat(mainTex), sizeof(id));
    // This sprite has no texture, so the ID is 0 and the size entries are 0 too, instead of values
    // left from the split sprite.
    EXPECT_EQ(id, 0);
    EXPECT_EQ(block->GetVector(GetPropertyNameID("_MainTex_TexelSize"))[2], 0.0f);
    std::memcpy(&id, block->GetFloat(alphaTex), sizeof(id));
    EXPECT_EQ(id, alpha.GetTextureID());
    for (Orvix::Material* material : {&first, &second})
        EXPECT_EQ(material->GetShaderKeywordText().find("ORVIX_ETC1_EXTERNAL_ALPHA"), std::string::npos);
}

TEST_F(SpriteRendererTest, SingleDrawLayoutsByShaderChannels)
{
    // What each pair of requested channels must produce: the bytes per vertex and where the colour
    // starts in them.
    struct Case
    {
        bool normal;
        bool tangent;
        std::uint32_t stride;
        std::size_t colourOffset;
    };
    // Position 12, colour 4 and uv 8 bytes make 24. A normal of 12 bytes goes in before the
    // colour, giving 36 and moving the colour to 24. A tangent adds 16 more, giving 52, but the
    // colour stays at 24, so the tangent comes after it.
    const Case cases[] = {{false, false, 24, 12}, {true, false, 36, 24}, {true, true, 52, 24}};
    Sprite& sprite = MakeSpriteOfSize(3, 3);
    SpriteRenderData& data = sprite.GetRenderData();
    // Only the second vertex differs from zero, so reading it with a wrong stride or offset shows
    // up at once.
    data.vertices[1].pos = Vector3f(1, 2, 0);
    data.vertices[1].uv = Vector2f(0.25f, 0.75f);
    // The third index keeps its 0, making 2, 1, 0: an order that can't be mistaken for a default
    // sequence.
    data.indices[0] = 2;
    data.indices[1] = 1;
    SpriteRenderer& renderer = MakeSpriteRenderer();
    renderer.SetSprite(sprite.GetInstanceID());
    renderer.SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 0.5f));
    for (const Case& c : cases)
    {
        // Clears the draws of the previous case, so that exactly one is expected below.
        SpriteDevice().ResetSprites();
        renderer.Render(0, SpriteChannels(c.normal, c.tangent));
        SpriteCapturingVBO& capture = SpriteDevice().Capture();
        // Asserted, because the offsets used below hold only for this stride.
        ASSERT_EQ(capture.lastStride, c.stride);
        ASSERT_EQ(capture.lastVertices.size(), 3u * c.stride);
        EXPECT_EQ(capture.lastIndices, (std::vector<std::uint16_t>{2, 1, 0}));
        EXPECT_EQ(SpriteDevice().draws.size(), 1u);
        // The second vertex: position as stored (identity), colour, uv.
        const std::uint8_t* vertex = capture.lastVertices.data() + c.stride;
        float floats[3];
        std::memcpy(floats, vertex, sizeof(floats));
        EXPECT_EQ(floats[0], 1.0f);
        EXPECT_EQ(floats[1], 2.0f);
        EXPECT_EQ(std::vector<std::uint8_t>(vertex + c.colourOffset, vertex + c.colourOffset + 4),
                  (std::vector<std::uint8_t>{255, 0, 0, 128}));
        // The texture coordinates follow the four colour bytes in each of the layouts.
        std::memcpy(floats, vertex + c.colourOffset + 4, 2 * sizeof(float));
        EXPECT_EQ(floats[0], 0.25f);
        EXPECT_EQ(floats[1], 0.75f);
        if (c.normal)
        {
            // The normal starts right after the three position floats. The sprite data holds none,
            // so the draw supplies a constant one along negative z.
            std::memcpy(floats, vertex + 12, sizeof(floats));
            EXPECT_EQ(Vector3f(floats[0], floats[1], floats[2]), Vector3f(0, 0, -1));
        }
    }
}

TEST_F(SpriteRendererTest, TintIsLinearInLinearSpaceAlphaUnchanged)
{
    SpriteRenderer& renderer = MakeSpriteRenderer();
    renderer.SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    // In gamma space 0.5 * 255 = 127.5, which rounds to 128 in each channel.
    EXPECT_EQ(renderer.GetPackedTint(), ColorRGBA32(128, 128, 128, 128).GetWord());
    SetColorSpace(1);
    // An sRGB 0.5 is about 0.214 in linear light, and 0.214 * 255 rounds to 55. Alpha is not a
    // colour and stays 128.
    EXPECT_EQ(renderer.GetPackedTint(), ColorRGBA32(55, 55, 55, 128).GetWord());
    // Values outside 0 to 1 are clamped before packing: -1 becomes 0 and 2 becomes 255, with no
    // wrap into other channels.
    renderer.SetColor(ColorRGBAf(-1.0f, 2.0f, 0.0f, 1.0f));
    EXPECT_EQ(renderer.GetPackedTint(), ColorRGBA32(0, 255, 0, 255).GetWord());
}

TEST_F(SpriteRendererTest, MissingGeometryAndExtraSubsetsDrawNothing)
{
    SpriteRenderer& empty = MakeSpriteRenderer();
    empty.Render(0, SpriteChannels(false, false));
    // Starts without a sprite and is then given one that has four vertices but no indices, the
    // second way to have nothing to draw.
    SpriteRenderer& noIndices = RendererWithSprite(0);
    noIndices.SetSprite(MakeSpriteOfSize(4, 0).GetInstanceID());
    noIndices.Render(0, SpriteChannels(false, false));
    EXPECT_TRUE(SpriteDevice().draws.empty());

    // Two materials: slot 0 draws, every draw of slot 1 warns.
    Orvix::GameObject& gameObject = MakeGameObject("Twice", {"Transform", "SpriteRenderer"});
    SpriteRenderer& twice = ComponentOf<SpriteRenderer>(gameObject);
    twice.SetSprite(MakeSpriteOfSize(4, 6).GetInstanceID());
    twice.SetMaterialCount(2);
    const std::string warning = "Twice has more than 1 material attached to its SpriteRenderer. Use Debug "
                                "Inspector to reset the SpriteRenderer's material list.";
    // Two rounds show that the warning is repeated and not given once only: two draws from slot 0
    // and two warnings from slot 1.
    for (int i = 0; i < 2; ++i)
    {
        twice.Render(0, SpriteChannels(false, false));
        twice.Render(1, SpriteChannels(false, false));
    }
    EXPECT_EQ(SpriteDevice().draws.size(), 2u);
    EXPECT_EQ(WarningsContaining(warning), 2);
}

TEST_F(SpriteRendererTest, RunsAreCutAt2048Indices)
{
    // One run: the sprites' index counts in order, and the batches they must be cut into. A bar in
    // a name marks a cut.
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> sprites; // index counts; 0: no sprite
        std::vector<std::vector<std::uint32_t>> batches;
    };
    // A batch is closed when the next sprite would take it past 2048. 1000 + 1000 = 2000 fits, but
    // a third 1000 would make 3000. 1024 + 1024 is exactly 2048 and still fits, while 3 more do
    // not. A sprite of 3000 is over the limit by itself, so it goes out alone instead of being
    // dropped. Objects without a sprite neither count nor cut.
    const Case cases[] = {
        {"1000 + 1000 | 1000", {1000, 1000, 1000}, {{1000, 1000}, {1000}}},
        {"exactly 2048", {1024, 1024, 3}, {{1024, 1024}, {3}}},
        {"a lone 3000 first", {3000, 6, 6}, {{3000}, {6, 6}}},
        {"a lone 3000 between", {6, 3000, 6}, {{6}, {3000}, {6}}},
        {"sprite-less objects skipped", {0, 6, 0, 6, 0}, {{6, 6}}},
        {"nothing to draw", {0, 0}, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<SpriteRenderer*> renderers;
        for (std::uint32_t indices : c.sprites)
            renderers.push_back(&RendererWithSprite(indices));
        // Reset after the renderers are made and before the draw, so that the records hold this
        // run only.
        SpriteDevice().ResetSprites();
        DrawRun(renderers);
        const std::vector<SpriteTestDevice::Batch>& batches = SpriteDevice().batches;
        // Asserted, because the loop indexes the expected batches by the recorded ones.
        ASSERT_EQ(batches.size(), c.batches.size()) << c.name;
        for (std::size_t i = 0; i < batches.size(); ++i)
        {
            EXPECT_EQ(batches[i].spriteIndexCounts, c.batches[i]) << c.name << " batch " << i;
            std::uint32_t total = 0;
            for (std::uint32_t count : c.batches[i])
                total += count;
            // The space asked for is the exact sum of the batch's sprites, not the limit: 2000 for
            // the first case's first batch.
            EXPECT_EQ(batches[i].maxIndices, total) << c.name;
            // Four vertices for each sprite in the batch; objects without a sprite reserve none.
            EXPECT_EQ(batches[i].maxVertices, 4u * c.batches[i].size()) << c.name;
            EXPECT_EQ(batches[i].stride, 24u);
            EXPECT_TRUE(batches[i].ended);
        }
    }
}

TEST_F(SpriteRendererTest, BatchesFenceTheirSpritesAndTintEach)
{
    SpriteRenderer& first = RendererWithSprite(6);
    SpriteRenderer& second = RendererWithSprite(6);
    // The colours differ but the sprites still share a batch, since the tint travels in the
    // vertices and not in the property block.
    first.SetColor(ColorRGBAf(1, 0, 0, 1));
    second.SetColor(ColorRGBAf(0, 0, 1, 1));
    // A number that no counter would reach by chance here, so finding it again proves which fence
    // was used.
    SpriteDevice().nextFence = 41;
    DrawRun({&first, &second});
    ASSERT_EQ(SpriteDevice().batches.size(), 1u);
    EXPECT_EQ(SpriteDevice().batches[0].colours,
              (std::vector<std::uint32_t>{ColorRGBA32(255, 0, 0, 255).GetWord(), ColorRGBA32(0, 0, 255, 255).GetWord()}));
    EXPECT_EQ(SpriteDevice().batches[0].fenceAfter, 41u);
    // The first renderer's block only (it has one from its sprite).
    EXPECT_EQ(SpriteDevice().propertyBlocksApplied, 1);
    // Deleting a batched sprite waits for the batch's fence.
    DestroyObjectNow(second.GetSprite());
    // A single wait, on the number the batch was given. The records were emptied in SetUp, so it
    // can only come from this deletion.
    EXPECT_EQ(SpriteDevice().waited, std::vector<std::uint32_t>{41});
}
} // namespace
