/*
 * Follows a sprite from Initialize to deletion. Initialize builds the mesh, bounds and uv
 * transform from rectangle, pivot and pixels per unit; texture coordinates are derived later by
 * OnAfterLoad, once a texture is there and the data is marked dirty. Further tests cover packed
 * and trimmed rectangles, the vertex view handed to batching, and the two-way link between sprites
 * and the draw records that use them. The deletion tests swap the global device or the static
 * hook, and must put the previous one back before they end.
 */
#include "tests/Runtime/Textures/Sprites/SpriteTestSupport.h"

#include "Runtime/Camera/RendererScene/IntermediateRenderer.h"
#include "Runtime/Textures/Sprites/SpriteBatching.h"
#include "Runtime/Textures/Texture/Texture.h"

namespace
{
const Vector4f kNoBorder(0.0f, 0.0f, 0.0f, 0.0f);

void ExpectVector(const Vector3f& actual, float x, float y, float z)
{
    EXPECT_NEAR(actual.x, x, 1e-6f);
    EXPECT_NEAR(actual.y, y, 1e-6f);
    EXPECT_NEAR(actual.z, z, 1e-6f);
}
} // namespace

TEST_F(SpriteTest, CentredQuadHasCornersAndBoundsInWorldUnits)
{
    Texture2D* texture = MakeOpaque(64, 64);
    Sprite* sprite = MakeSprite();
    sprite->Initialize(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, kSpriteMeshFullRect,
                       kNoBorder, 100.0f);
    EXPECT_EQ(sprite->GetOffset().x, 0.0f);
    EXPECT_EQ(sprite->GetOffset().y, 0.0f);
    const SpriteRenderData& rd = sprite->GetRenderData();
    ASSERT_EQ(rd.vertices.size(), 4u);
    // Corners run top left, top right, bottom left, bottom right, with half of 64 pixels at 100
    // per unit giving 0.32.
    ExpectVector(rd.vertices[0].pos, -0.32f, 0.32f, 0.0f);
    ExpectVector(rd.vertices[1].pos, 0.32f, 0.32f, 0.0f);
    ExpectVector(rd.vertices[2].pos, -0.32f, -0.32f, 0.0f);
    ExpectVector(rd.vertices[3].pos, 0.32f, -0.32f, 0.0f);
    // Two triangles that share the diagonal between corners 1 and 2.
    EXPECT_EQ(std::vector<std::uint16_t>(rd.indices.begin(), rd.indices.end()),
              (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3}));
    const AABB bounds = sprite->GetBounds();
    ExpectVector(bounds.m_Center, 0.0f, 0.0f, 0.0f);
    // The quad is flat, but its bounds still get a depth extent of 0.1.
    ExpectVector(bounds.m_Extent, 0.32f, 0.32f, 0.1f);
    EXPECT_EQ(rd.settingsRaw & kSpriteSettingTightMesh, 0u);
    EXPECT_EQ(rd.textureRect, Rectf(0, 0, 64, 64));

    // Coordinates come with the first OnAfterLoad and span the texture.
    EXPECT_TRUE(rd.uvDirty);
    sprite->OnAfterLoad(0);
    EXPECT_FALSE(rd.uvDirty);
    // v grows upwards, so the top left corner has v = 1 and the bottom right one v = 0.
    EXPECT_NEAR(rd.vertices[0].uv.x, 0.0f, 1e-6f);
    EXPECT_NEAR(rd.vertices[0].uv.y, 1.0f, 1e-6f);
    EXPECT_NEAR(rd.vertices[3].uv.x, 1.0f, 1e-6f);
    EXPECT_NEAR(rd.vertices[3].uv.y, 0.0f, 1e-6f);
}

TEST_F(SpriteTest, CornerPivotMovesTheQuadAndBounds)
{
    Texture2D* texture = MakeOpaque(64, 32);
    Sprite* sprite = MakeSprite();
    sprite->Initialize(texture, Rectf(0, 0, 64, 32), Vector2f(0.0f, 0.0f), 0, kSpriteMeshFullRect,
                       kNoBorder, 100.0f);
    // The offset is the pivot's distance from the rectangle's centre in pixels: (0 - 0.5) * 64 =
    // -32 and (0 - 0.5) * 32 = -16. The bottom left corner therefore lands on the origin and the
    // centre moves to 0.32, 0.16.
    EXPECT_EQ(sprite->GetOffset().x, -32.0f);
    EXPECT_EQ(sprite->GetOffset().y, -16.0f);
    ExpectVector(sprite->GetRenderData().vertices[2].pos, 0.0f, 0.0f, 0.0f);
    const AABB bounds = sprite->GetBounds();
    ExpectVector(bounds.m_Center, 0.32f, 0.16f, 0.0f);
    ExpectVector(bounds.m_Extent, 0.32f, 0.16f, 0.1f);
}

TEST_F(SpriteTest, TightRequestsThatCannotBeTracedFallBackToAQuadMarkedTight)
{
    Texture2D* readable = MakeOpaque(128, 128);
    Texture2D* empty = MakeTexture(); // no pixel data in memory
    struct Case
    {
        Texture2D* texture;
        Rectf rect;
    };
    // The first two rectangles have one side of 31 pixels, in either direction, and the third has
    // a texture without pixels to trace.
    for (const Case& c : {Case{readable, Rectf(0, 0, 31, 100)},
                          Case{readable, Rectf(0, 0, 100, 31)}, Case{empty, Rectf(0, 0, 64, 64)}})
    {
        Sprite* sprite = MakeSprite();
        sprite->Initialize(c.texture, c.rect, Vector2f(0.5f, 0.5f), 0, kSpriteMeshTight, kNoBorder,
                           100.0f);
        const SpriteRenderData& rd = sprite->GetRenderData();
        EXPECT_EQ(rd.vertices.size(), 4u);
        EXPECT_EQ(rd.indices.size(), 6u);
        // The flag records what was requested, not what was built, so the vertex count is what
        // tells a quad from a traced mesh.
        EXPECT_NE(rd.settingsRaw & kSpriteSettingTightMesh, 0u);
        EXPECT_EQ(rd.textureRect, c.rect);
    }
}

TEST_F(SpriteTest, PackingRotationsMapCoordinates)
{
    Texture2D* texture = MakeOpaque(128, 64);
    Sprite* sprite = MakeSprite();
    sprite->Initialize(texture, Rectf(16, 8, 40, 20), Vector2f(0.25f, 0.75f), 0,
                       kSpriteMeshFullRect, kNoBorder, 10.0f);
    SpriteRenderData& rd = sprite->GetRenderData();
    const Vector4f t = rd.uvTransform;
    // Unrotated mapping: world position times scale plus offset gives texture pixels, and dividing
    // by the 128x64 texture size gives the coordinate.
    auto plainU = [&](float x) { return (x * t.x + t.y) / 128.0f; };
    auto plainV = [&](float y) { return (y * t.z + t.w) / 64.0f; };
    const Vector2f pivot(0.25f, 0.75f);
    // The transform's offset is the pivot in texture pixels, 16 + 40 * 0.25 = 26 and 8 + 20 * 0.75
    // = 23. Subtracting the pivot's share again leaves the rectangle's corner at 16, 8.
    const float cornerX = t.y - 40 * pivot.x;
    const float cornerY = t.w - 20 * pivot.y;
    EXPECT_FLOAT_EQ(cornerX, 16.0f);
    EXPECT_FLOAT_EQ(cornerY, 8.0f);

    for (int rotation = 0; rotation <= 5; ++rotation)
    {
        SCOPED_TRACE(rotation);
        // -7 lies outside the possible coordinates, so vertices that GenerateUVs leaves alone can
        // be recognised.
        for (SpriteVertex& vertex : rd.vertices)
            vertex.uv = Vector2f(-7.0f, -7.0f);
        rd.settingsRaw = static_cast<std::uint32_t>(rotation) << kSpriteSettingRotationShift;
        sprite->GenerateUVs(pivot, sprite->GetRect(), true);
        for (const SpriteVertex& vertex : rd.vertices)
        {
            const float a = vertex.pos.x, b = vertex.pos.y;
            float u = plainU(a), v = plainV(b);
            // Rotations 1 and 3 mirror u about the rectangle's centre: pixel 16 goes to 2 * 16 +
            // 40 - 16 = 56. Rotations 2 and 3 do the same for v, where 8 goes to 28.
            if (rotation == 1 || rotation == 3)
                u = (2 * cornerX + 40) / 128.0f - u;
            if (rotation == 2 || rotation == 3)
                v = (2 * cornerY + 20) / 64.0f - v;
            // Rotation 4 swaps the axes, feeding the vertex y into u and its x into v.
            if (rotation == 4)
                u = plainU(b), v = plainV(a);
            // 5 is not a known rotation, and the vertices must keep their -7.
            if (rotation == 5)
                u = v = -7.0f;
            EXPECT_NEAR(vertex.uv.x, u, 1e-6f);
            EXPECT_NEAR(vertex.uv.y, v, 1e-6f);
        }
    }
}

TEST_F(SpriteTest, CoordinatesWaitForATextureAndForDirtyData)
{
    Sprite* sprite = MakeSprite();
    sprite->Initialize(nullptr, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, kSpriteMeshFullRect,
                       kNoBorder, 100.0f);
    sprite->OnAfterLoad(0);
    // With no texture to divide by, the data stays dirty for a later attempt and the UV rectangles
    // report the full 0 to 1 range.
    EXPECT_TRUE(sprite->GetRenderData().uvDirty);
    EXPECT_EQ(sprite->GetOuterUV(), Vector4f(0, 0, 1, 1));
    EXPECT_EQ(sprite->GetInnerUV(), Vector4f(0, 0, 1, 1));

    Texture2D* texture = MakeOpaque(64, 64);
    // Setting the texture directly leaves the dirty flag on, which is what makes the next
    // OnAfterLoad derive the coordinates.
    sprite->GetRenderData().texture = texture;
    sprite->OnAfterLoad(0);
    EXPECT_FALSE(sprite->GetRenderData().uvDirty);
    // Clean data is not derived again unless forced.
    sprite->GetRenderData().vertices[0].uv = Vector2f(5, 5);
    sprite->OnAfterLoad(0);
    EXPECT_EQ(sprite->GetRenderData().vertices[0].uv.x, 5.0f);
}

TEST_F(SpriteTest, ReloadingAllTexturesMarksEverySpriteDirty)
{
    Texture2D* texture = MakeOpaque(64, 64);
    Sprite* first = MakeSprite();
    Sprite* second = MakeSprite();
    for (Sprite* sprite : {first, second})
    {
        sprite->Initialize(texture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 0,
                           kSpriteMeshFullRect, kNoBorder, 100.0f);
        sprite->OnAfterLoad(0);
        // Both sprites are proved clean first, so the dirty flags found after the reload must come
        // from it.
        ASSERT_FALSE(sprite->GetRenderData().uvDirty);
    }
    Texture::ReloadAll(true, true, false);
    EXPECT_TRUE(first->GetRenderData().uvDirty);
    EXPECT_TRUE(second->GetRenderData().uvDirty);
}

TEST_F(SpriteTest, RectanglePackedRuleAndUVRectangles)
{
    struct Case
    {
        std::uint32_t settings;
        bool tightlyPacked;
    };
    // Tightly packed means packed without the rectangle flag. The tight mesh flag has no say in
    // it.
    for (const Case& c : {Case{0, false}, Case{kSpriteSettingPacked, true},
                          Case{kSpriteSettingPacked | kSpriteSettingRectanglePacking, false},
                          Case{kSpriteSettingRectanglePacking, false},
                          Case{kSpriteSettingPacked | kSpriteSettingTightMesh, true}})
    {
        SpriteRenderData rd(kMemDefault);
        rd.settingsRaw = c.settings;
        EXPECT_EQ(rd.IsPackedTightly(), c.tightlyPacked) << c.settings;
    }

    Texture2D* texture = MakeOpaque(128, 64);
    Sprite* sprite = MakeSprite();
    sprite->Initialize(texture, Rectf(16, 8, 40, 20), Vector2f(0.5f, 0.5f), 0, kSpriteMeshFullRect,
                       Vector4f(2, 3, 4, 5), 100.0f);
    // A packer trimmed 1 pixel left and 2 at the top.
    SpriteRenderData& rd = sprite->GetRenderData();
    // The 40x20 rectangle keeps 39x18 pixels. Padding runs left, bottom, right, top: 1, 0, 40 - 39
    // - 1 = 0 and 20 - 18 - 0 = 2.
    rd.textureRect = Rectf(17, 8, 39, 18);
    rd.textureRectOffset = Vector2f(1, 0);
    EXPECT_EQ(sprite->GetPadding(), Vector4f(1, 0, 0, 2));
    EXPECT_EQ(sprite->GetOuterUV(), Vector4f(17.0f / 128, 8.0f / 64, 56.0f / 128, 26.0f / 64));
    // Trimmed pixels count towards the border, so only the rest is taken off the trimmed
    // rectangle: left 2 - 1 = 1 and top 5 - 2 = 3, giving the pixel range 18, 11 to 52, 23.
    EXPECT_EQ(sprite->GetInnerUV(), Vector4f((17.0f + 2 - 1) / 128, (8.0f + 3) / 64,
                                             (17.0f + 39 - 4) / 128, (8.0f + 18 - (5 - 2)) / 64));
    // The minimum size is the sum of opposite borders, 2 + 4 and 3 + 5, and trimming does not
    // change it.
    EXPECT_EQ(sprite->GetMinSize(), Vector2f(6, 8));
}

TEST_F(SpriteTest, NonPositivePixelsPerUnitIsReportedAndLeavesTheSpriteEmpty)
{
    Texture2D* texture = MakeOpaque(64, 64);
    // NaN compares false with everything, so a plain test for ppu <= 0 would let it through. It
    // must be refused like the other two.
    for (float ppu : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        LogTypeCapture capture;
        Sprite* sprite = MakeSprite();
        sprite->Initialize(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTight,
                           kNoBorder, ppu);
        EXPECT_TRUE(sprite->GetRenderData().vertices.empty());
        EXPECT_TRUE(sprite->GetRenderData().indices.empty());
        EXPECT_TRUE(sprite->GetRenderData().texture.IsNull());
        EXPECT_EQ(capture.Messages().size(), 1u);
    }
}

namespace
{
// A draw record that draws nothing and counts how often it is told that its sprite is gone. The
// counter belongs to the test and must outlive the record.
class SpriteDrawRecord : public IntermediateRenderer
{
public:
    explicit SpriteDrawRecord(int* told)
        : IntermediateRenderer(kRendererCanvasBatchIntermediate), m_Told(told)
    {
    }
    void Render(int, const ChannelAssigns&) override {}
    void OnAssetDeleted() override { ++*m_Told; }

private:
    int* m_Told;
};

// Notes the fences it is asked to wait for instead of blocking on them.
class FenceDevice : public RecordingGfxDevice
{
public:
    void WaitOnCPUFence(std::uint32_t fence) override { waited.push_back(fence); }
    std::vector<std::uint32_t> waited;
};
} // namespace

TEST_F(SpriteTest, DeletionWaitsForTheFenceAndTellsTheRecordsDrawingIt)
{
    FenceDevice device;
    SetGfxDevice(&device);
    int firstTold = 0, secondTold = 0;
    SpriteDrawRecord first(&firstTold), second(&secondTold);
    Sprite* sprite = MakeSprite();
    sprite->AddIntermediateRenderer(&first);
    sprite->AddIntermediateRenderer(&second);
    // The first record is added twice but must be told once.
    sprite->AddIntermediateRenderer(&first);
    sprite->SetRenderFence(7);
    DestroySprite(sprite);
    EXPECT_EQ(firstTold, 1);
    EXPECT_EQ(secondTold, 1);
    EXPECT_EQ(device.waited, std::vector<std::uint32_t>{7});

    // Without a pending fence nothing waits.
    Sprite* idle = MakeSprite();
    // Destroying this sprite must leave the list at the one entry from before.
    DestroySprite(idle);
    EXPECT_EQ(device.waited.size(), 1u);
    // The local device ends with this test, so the fixture's device must be back in place before
    // TearDown destroys the remaining objects.
    SetGfxDevice(&m_Device);
}

namespace
{
// The hook is a plain function pointer and cannot capture anything, so the records it receives are
// kept in a global that the test clears before use.
std::vector<IntermediateRenderer*> s_ToldRecords;
void RecordToldRecord(IntermediateRenderer* record)
{
    s_ToldRecords.push_back(record);
}
} // namespace

TEST_F(SpriteTest, RecordsLeaveTheSpriteListWhenDestroyedFirst)
{
    // A stand-in hook keeps the pointers it is given without calling them.
    const Sprite::IntermediateRendererDeletedHook sceneHook = Sprite::GetIntermediateRendererDeletedHook();
    Sprite::SetIntermediateRendererDeletedHook(&RecordToldRecord);
    s_ToldRecords.clear();
    int told = 0;
    Sprite* sprite = MakeSprite();
    Sprite* other = MakeSprite();
    SpriteDrawRecord kept(&told);
    kept.SetDrawnSprite(sprite);
    {
        SpriteDrawRecord gone(&told);
        gone.SetDrawnSprite(sprite);
        SpriteDrawRecord moved(&told);
        moved.SetDrawnSprite(sprite);
        // Changing sprite must take the record off the first sprite's list, and leaving the scope
        // must take it off the second one's. Were either list stale, a destroyed sprite would hand
        // the hook a pointer to a dead record.
        moved.SetDrawnSprite(other);
    }
    DestroySprite(sprite);
    // Of the three records that once drew this sprite, just the one still alive and still attached
    // is reported.
    EXPECT_EQ(s_ToldRecords, std::vector<IntermediateRenderer*>{&kept});
    DestroySprite(other);
    EXPECT_EQ(s_ToldRecords.size(), 1u);
    // The hook is static and would outlast this test, so the scene's own is put back before the
    // last part relies on it.
    Sprite::SetIntermediateRendererDeletedHook(sceneHook);
    // Then what the scene's hook would have done: the told record forgets
    // its freed sprite, which it would otherwise read when it changes sprite.
    for (IntermediateRenderer* record : s_ToldRecords)
        record->OnDrawnSpriteDeleted();
    // The count moves only now, because the replaced hook stored the record without notifying it.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(kept.GetDrawnSprite(), nullptr);
    told = 0;

    // Told by the scene's hook, a record forgets the sprite, so destroying
    // it later touches nothing freed.
    Sprite* drawn = MakeSprite();
    kept.SetDrawnSprite(drawn);
    DestroySprite(drawn);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(kept.GetDrawnSprite(), nullptr);
}

TEST_F(SpriteTest, BatchSourceReadsTheRenderDataVertices)
{
    Texture2D* texture = MakeOpaque(64, 64);
    Sprite* sprite = MakeSprite();
    sprite->Initialize(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, kSpriteMeshFullRect,
                       kNoBorder, 100.0f);
    sprite->OnAfterLoad(0);
    const SpriteBatchSource source = MakeSpriteBatchSource(sprite->GetRenderData(), 0x11223344u);
    EXPECT_EQ(source.colour, 0x11223344u);
    // The device reads position then uv, 20 bytes a vertex.
    const float* floats = static_cast<const float*>(source.vertices);
    // Five floats make one vertex, so vertex 3, the bottom right corner, starts at index 15. Its
    // uv follows at 18 and 19, after the z at 17.
    EXPECT_FLOAT_EQ(floats[5 * 3 + 0], 0.32f);
    EXPECT_FLOAT_EQ(floats[5 * 3 + 1], -0.32f);
    EXPECT_FLOAT_EQ(floats[5 * 3 + 3], 1.0f);
    EXPECT_FLOAT_EQ(floats[5 * 3 + 4], 0.0f);
    // Render data without vertices gives a null pointer, not the address of a first element that
    // does not exist.
    EXPECT_EQ(MakeSpriteBatchSource(SpriteRenderData(kMemDefault), 0).vertices, nullptr);
}
