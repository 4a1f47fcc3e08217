/*
 * Checks how a sprite outline is traced from texture alpha into a triangle mesh. Small textures
 * with known opaque areas go through Trace, which calls the generator and collects its four
 * outputs; Covers and MeshArea then judge the result by geometry, not by exact vertices. Refused
 * or failed calls are recognised by outputs that keep their starting values, so those values are
 * chosen to be unlike real results. The sprite class itself is used once, to confirm that it
 * stores the same kind of mesh.
 */
#include "tests/Runtime/Textures/Sprites/SpriteTestSupport.h"

#include "Runtime/Textures/Sprites/SpriteMesh.h"

#include <cmath>

namespace
{
// Holds what one generator call writes. The -1 values cannot come from a successful trace, so
// finding them afterwards proves that the call left the field alone.
struct TightMesh
{
    dynamic_array<SpriteVertex> vertices{kMemDefault};
    dynamic_array<std::uint16_t> indices{kMemDefault};
    Rectf covered{-1, -1, -1, -1};
    Vector4f uvTransform{-1, -1, -1, -1};
};

// Traces with the settings most tests share. A zero offset puts the window's centre at the origin,
// so a 64 pixel window at 100 pixels per unit spans -0.32 to 0.32.
TightMesh Trace(Texture2D* texture, const Rectf& rect, std::uint32_t extrude = 0,
                float ppu = 100.0f, Vector2f offset = Vector2f(0, 0))
{
    TightMesh mesh;
    GenerateSpriteMesh(texture, rect, offset, 0, true, extrude, 1, nullptr, ppu, -1.0f,
                       &mesh.vertices, mesh.indices, &mesh.covered, &mesh.uvTransform);
    return mesh;
}

// Whether point p lies in some triangle of the mesh (edges included).
bool Covers(const TightMesh& mesh, float x, float y)
{
    // Writing the bound as i + 2 < size keeps an empty index list from wrapping around, as an
    // unsigned size - 2 would.
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
    {
        const Vector3f& a = mesh.vertices[mesh.indices[i]].pos;
        const Vector3f& b = mesh.vertices[mesh.indices[i + 1]].pos;
        const Vector3f& c = mesh.vertices[mesh.indices[i + 2]].pos;
        // Cross product of the edge p to q with the vector from p to the point: its sign tells on
        // which side of the edge the point lies, and zero means on the line.
        auto side = [&](const Vector3f& p, const Vector3f& q)
        { return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x); };
        const float d0 = side(a, b), d1 = side(b, c), d2 = side(c, a);
        const float eps = 1e-7f;
        // Three signs that agree mean inside. Both directions are accepted, so winding does not
        // matter, and the small tolerance keeps points on a shared edge from falling between two
        // triangles.
        if ((d0 >= -eps && d1 >= -eps && d2 >= -eps) || (d0 <= eps && d1 <= eps && d2 <= eps))
            return true;
    }
    return false;
}

// Sums half the absolute cross product of each triangle, so winding does not matter but
// overlapping triangles would count twice. A 0.64 x 0.64 quad gives 2 * 0.2048 = 0.4096.
float MeshArea(const TightMesh& mesh)
{
    float area = 0.0f;
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
    {
        const Vector3f& a = mesh.vertices[mesh.indices[i]].pos;
        const Vector3f& b = mesh.vertices[mesh.indices[i + 1]].pos;
        const Vector3f& c = mesh.vertices[mesh.indices[i + 2]].pos;
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) * 0.5f;
    }
    return area;
}
} // namespace

TEST_F(SpriteTest, PixelWindowHasOnePixelOfTolerance)
{
    struct Case
    {
        Rectf rect;
        bool outside;
        int x0, y0, x1, y1;
    };
    // Starts round down and ends round up: 10.5 to 30.5 becomes 10 to 31. The tolerance holds for
    // the far edge only, as a start of -0.5 is already outside and stays at -1. A refused far edge
    // is still clipped in the output.
    const Case cases[] = {
        {Rectf(10.5f, 0, 20, 20), false, 10, 0, 31, 20},
        {Rectf(0, 0, 33, 32), false, 0, 0, 32, 32}, // W + 1 clipped
        {Rectf(0, 0, 34, 32), true, 0, 0, 32, 32},  // W + 2 refused
        {Rectf(0, 0, 32, 34), true, 0, 0, 32, 32},
        {Rectf(-0.5f, 0, 8, 8), true, -1, 0, 8, 8},
    };
    for (const Case& c : cases)
    {
        int x0, y0, x1, y1;
        EXPECT_EQ(GetPixelBoundsOfRect(32, 32, c.rect, x0, y0, x1, y1), c.outside);
        EXPECT_EQ(x0, c.x0);
        EXPECT_EQ(y0, c.y0);
        EXPECT_EQ(x1, c.x1);
        EXPECT_EQ(y1, c.y1);
    }
}

TEST_F(SpriteTest, OpaqueTextureGivesAMeshCoveringTheWindow)
{
    Texture2D* texture = MakeOpaque(64, 64);
    const TightMesh mesh = Trace(texture, Rectf(0, 0, 64, 64));
    ASSERT_FALSE(mesh.indices.empty());
    EXPECT_EQ(mesh.covered, Rectf(0, 0, 64, 64));
    // A square outline has four corners, too few to simplify; the tracer's
    // outward push is clipped back to the window, so the corners are the
    // window's own: the quad's +-0.32 at 100 pixels per unit.
    ASSERT_EQ(mesh.vertices.size(), 4u);
    for (const SpriteVertex& vertex : mesh.vertices)
    {
        EXPECT_NEAR(std::fabs(vertex.pos.x), 0.32f, 1e-6f);
        EXPECT_NEAR(std::fabs(vertex.pos.y), 0.32f, 1e-6f);
        EXPECT_EQ(vertex.pos.z, 0.0f);
    }
    EXPECT_NEAR(MeshArea(mesh), 0.64f * 0.64f, 1e-5f);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_TRUE(Covers(mesh, (x + 0.5f - 32) / 100, (y + 0.5f - 32) / 100))
                << x << ", " << y;
    // Scale and offset from world units to texture pixels, for x and then y: -0.32 * 100 + 32 = 0
    // and 0.32 * 100 + 32 = 64.
    EXPECT_EQ(mesh.uvTransform, Vector4f(100, 32, 100, 32));

    // Through the sprite: the traced mesh, marked tight, over the rectangle.
    Sprite* sprite = MakeSprite();
    sprite->Initialize(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTight,
                       Vector4f(), 100.0f);
    const SpriteRenderData& rd = sprite->GetRenderData();
    EXPECT_EQ(rd.vertices.size(), mesh.vertices.size());
    EXPECT_NE(rd.settingsRaw & kSpriteSettingTightMesh, 0u);
    EXPECT_EQ(rd.textureRect, Rectf(0, 0, 64, 64));
}

TEST_F(SpriteTest, WindowStartsAtTheRectanglesFloorAndRefusesRectanglesPastTheTolerance)
{
    // Only column 10 and columns 31 are opaque: the window 10..31 sees both edges.
    Texture2D* texture =
        MakeAlphaTexture(32, 32, [](int x, int) { return std::uint8_t(x >= 10 ? 255 : 0); });
    const TightMesh mesh = Trace(texture, Rectf(10.5f, 0, 20, 20));
    EXPECT_EQ(mesh.covered.width, 21.0f);
    // The covered area is measured from the window's own start, so opaque pixels beginning at
    // texture column 10 give 0 here.
    EXPECT_EQ(mesh.covered.x, 0.0f);

    // 10 + 23 = 33 is one past the texture width, so the window is clipped at 32 and 22 columns
    // remain.
    const TightMesh clipped = Trace(texture, Rectf(10, 0, 23, 32));
    EXPECT_EQ(clipped.covered, Rectf(0, 0, 22, 32));

    // Refused silently: nothing written.
    LogTypeCapture capture;
    // 10 + 24 = 34 is two past the width, which is beyond the tolerance.
    const TightMesh refused = Trace(texture, Rectf(10, 0, 24, 32));
    EXPECT_TRUE(refused.vertices.empty());
    EXPECT_EQ(refused.covered, Rectf(-1, -1, -1, -1));
    EXPECT_EQ(refused.uvTransform, Vector4f(-1, -1, -1, -1));
    EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(SpriteTest, ExtrudeIsLimitedToOneToThirtyTwo)
{
    // A 4 x 4 opaque block in the middle of a 128 x 128 texture.
    Texture2D* texture =
        MakeAlphaTexture(128, 128,
                         [](int x, int y) {
                             // The block spans 62 to 66. Even an extrude of 32 reaches just 30 to
                             // 98, so the texture edges cannot hide a difference between two
                             // amounts.
                             return std::uint8_t(x >= 62 && x < 66 && y >= 62 && y < 66 ? 255 : 0);
                         });
    const Rectf whole(0, 0, 128, 128);
    EXPECT_EQ(Trace(texture, whole, 40).covered, Trace(texture, whole, 32).covered);
    // The equalities show that 40 acts as 32 and 0 as 1. The inequalities show that the limits are
    // not tighter than that, since 31 and 2 still give areas of their own.
    EXPECT_NE(Trace(texture, whole, 32).covered, Trace(texture, whole, 31).covered);
    EXPECT_EQ(Trace(texture, whole, 0).covered, Trace(texture, whole, 1).covered);
    EXPECT_NE(Trace(texture, whole, 1).covered, Trace(texture, whole, 2).covered);
}

TEST_F(SpriteTest, UnreadableTextureIsReportedOncePerCallAndLeavesTheArrays)
{
    Texture2D* texture = MakeOpaque(64, 64);
    // Marking and then uploading drops the pixel data from memory while the size stays known, so
    // the generator gets past the size and fails on reading.
    texture->MarkNoLongerReadable();
    texture->UploadTexture(true);
    ASSERT_EQ(texture->GetDataWidth(), 64);

    TightMesh mesh;
    // Three placeholder elements in each array would reveal a call that clears or resizes before
    // it fails.
    mesh.vertices.resize(3);
    mesh.indices.resize(3);
    LogTypeCapture capture;
    for (int call = 1; call <= 2; ++call)
    {
        GenerateSpriteMesh(texture, Rectf(0, 0, 64, 64), Vector2f(0, 0), 0, true, 0, 1, nullptr,
                           100.0f, -1.0f, &mesh.vertices, mesh.indices, &mesh.covered,
                           &mesh.uvTransform);
        // The expected count equals the call number, so the message must come again on the second
        // call and not be suppressed as a repeat.
        EXPECT_EQ(std::count(capture.Messages().begin(), capture.Messages().end(),
                             "Sprite outline generation failed - could not read texture pixel "
                             "data. Did you forget "
                             "to make the texture readable?"),
                  call);
    }
    EXPECT_EQ(mesh.vertices.size(), 3u);
    EXPECT_EQ(mesh.indices.size(), 3u);
    EXPECT_EQ(mesh.covered, Rectf(-1, -1, -1, -1));
}

TEST_F(SpriteTest, TransparentWindowKeepsTheArraysAndCoversTheWindow)
{
    Texture2D* texture = MakeAlphaTexture(40, 40, [](int, int) { return std::uint8_t(0); });
    TightMesh mesh;
    mesh.vertices.resize(2);
    // A window with nothing opaque is not a failure: the covered area is still written, as the
    // full 34x35 window in its own coordinates, while the vertices stay as they were. The null
    // last argument shows that the uv transform is optional.
    GenerateSpriteMesh(texture, Rectf(2, 3, 34, 35), Vector2f(0, 0), 0, true, 0, 1, nullptr, 100.0f,
                       -1.0f, &mesh.vertices, mesh.indices, &mesh.covered, nullptr);
    EXPECT_EQ(mesh.vertices.size(), 2u);
    EXPECT_EQ(mesh.covered, Rectf(0, 0, 34, 35));
}

TEST_F(SpriteTest, MeshesTooLargeForSixteenBitIndicesAreNotStored)
{
    // 2 x 2 blocks 7 pixels apart stay apart after the one-pixel extrude:
    // 140 x 140 islands of at least 4 vertices each.
    Texture2D* texture = MakeAlphaTexture(
        980, 980, [](int x, int y) { return std::uint8_t(x % 7 < 2 && y % 7 < 2 ? 255 : 0); });
    TightMesh mesh;
    mesh.vertices.resize(1);
    mesh.indices.resize(1);
    // 140 * 140 = 19600 islands with 4 vertices each make 78400, more than the 65536 that a 16-bit
    // index can tell apart. The mesh must be dropped whole, leaving the one placeholder element in
    // each array.
    GenerateSpriteMesh(texture, Rectf(0, 0, 980, 980), Vector2f(0, 0), 0, true, 0, 1, nullptr,
                       100.0f, 1.0f, &mesh.vertices, mesh.indices, nullptr, nullptr);
    EXPECT_EQ(mesh.vertices.size(), 1u);
    EXPECT_EQ(mesh.indices.size(), 1u);
}

TEST_F(SpriteTest, IconMeshCoversEveryOpaquePixelCentre)
{
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(LoadSpriteTestIcon(*texture)) << "needs the adwaita-icon-theme package";
    const int width = texture->GetDataWidth();
    const int height = texture->GetDataHeight();
    std::vector<ColorRGBA32> pixels(static_cast<std::size_t>(width) * height);
    ASSERT_TRUE(texture->GetPixels32(0, pixels.data(), static_cast<int>(pixels.size())));

    const float ppu = 100.0f;
    const TightMesh mesh = Trace(texture, Rectf(0, 0, float(width), float(height)), 0, ppu);
    ASSERT_FALSE(mesh.indices.empty());
    int opaque = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Pixel centre to world units around the middle of the icon: at width 64, column 0
            // gives (0.5 - 32) / 100 = -0.315 and column 63 gives 0.315.
            const float wx = (x + 0.5f - width * 0.5f) / ppu;
            const float wy = (y + 0.5f - height * 0.5f) / ppu;
            if (pixels[static_cast<std::size_t>(y) * width + x].a > 0)
            {
                ++opaque;
                EXPECT_TRUE(Covers(mesh, wx, wy)) << x << ", " << y;
            }
        }
    // Guards against an icon without opaque pixels, for which the loop would have checked nothing.
    EXPECT_GT(opaque, 0);
    // The mesh is tighter than the quad.
    EXPECT_LT(MeshArea(mesh), (width / ppu) * (height / ppu));
}
