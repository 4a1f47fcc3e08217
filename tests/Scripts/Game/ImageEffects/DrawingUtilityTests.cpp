// The drawing helpers: the grid mesh batches' sizes, layout and cache, and
// the GL quads on Mesa (a rectangle covering exactly its pixels, a camera
// plane filling the view), and the drawer component passing its frame on.
#include "Scripts/Game/ImageEffects/Drawing/EffectQuadDrawer.h"
#include "Scripts/Game/ImageEffects/Drawing/MeshBatches.h"

#include "Runtime/Camera/Camera/Camera.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <string>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// The batches cache their meshes in static members, so a batch built in one test would still be
// there in the next. This fixture drops them after each test that had a device.
class DrawingUtilities : public EffectWorld
{
protected:
    void TearDown() override
    {
        if (HasDevice())
        {
            // Release while the base fixture is still up. EffectWorld::TearDown comes last because
            // the meshes were built inside the world it ends.
            Effects::QuadMeshBatch::Release();
            Effects::TriangleMeshBatch::Release();
        }
        EffectWorld::TearDown();
    }

    // Pixels of the target read back red (drawn), inside and outside the
    // pixel rectangle [x0, x1) x [y0, y1).
    static void CountRed(const ReferenceImage& image, int x0, int x1, int y0, int y1, int& inside,
                         int& outside)
    {
        inside = 0;
        outside = 0;
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
            {
                // Half intensity is the cut, so small rounding in the read-back colour cannot
                // change the count.
                const bool red = image.At(x, y).r > 0.5f;
                // Upper bounds are excluded, so a rectangle 4 to 12 spans eight columns and
                // neighbouring rectangles would share no pixel.
                const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                inside += red && in;
                outside += red && !in;
            }
    }
};
} // namespace

// A quad takes 4 vertices and 6 indices. The 200 by 100 grid has 20000 cells: the first mesh holds
// 10833 (43332 vertices, 64998 indices) and the second the remaining 9167 (36668 and 55002).
TEST_F(DrawingUtilities, QuadBatchSplitsTheGridIntoMeshesOfAtMost10833Quads)
{
    ScriptArray<OrvixEngine::Mesh*>* meshes = Effects::QuadMeshBatch::GetMeshes(200, 100);
    ASSERT_EQ(ScriptNullCheck(meshes)->Length(), 2);
    struct Expected
    {
        int vertices;
        int indices;
    };
    const Expected expected[2] = {{43332, 64998}, {36668, 55002}};
    for (int i = 0; i < 2; ++i)
    {
        OrvixEngine::Mesh* mesh = meshes->At(i);
        EXPECT_EQ(mesh->get_vertexCount(), expected[i].vertices) << i;
        EXPECT_EQ(ScriptNullCheck(mesh->get_triangles())->Length(), expected[i].indices) << i;
        EXPECT_EQ(ScriptNullCheck(mesh->get_uv2())->Length(), expected[i].vertices) << i;
    }
    EXPECT_EQ(Effects::QuadMeshBatch::cellCount, 20000);
    // The same cell count reuses them, whatever the shape.
    EXPECT_EQ(Effects::QuadMeshBatch::GetMeshes(100, 200), meshes);
    Effects::QuadMeshBatch::Release();
    EXPECT_FALSE(Effects::QuadMeshBatch::HasMeshes());
    // The count outlives the release, so a matching count alone does not mean the meshes exist.
    // The rebuild below asks for the same 20000 cells and must still produce new ones.
    EXPECT_EQ(Effects::QuadMeshBatch::cellCount, 20000);
    EXPECT_EQ(meshes->At(0), nullptr) << "released entries are cleared";
    ScriptArray<OrvixEngine::Mesh*>* rebuilt = Effects::QuadMeshBatch::GetMeshes(200, 100);
    // The old array is kept in a local, which lets this tell a fresh array from the cleared one
    // being refilled.
    EXPECT_NE(rebuilt, meshes);
    EXPECT_TRUE(Effects::QuadMeshBatch::HasMeshes());
}

// Looks at cell 5 of a 4 by 2 grid, which is column 1, row 1. Its vertices start at 5 * 4 = 20 and
// its indices at 5 * 6 = 30.
TEST_F(DrawingUtilities, EachCellsVerticesSitAtItsPointWithCornerAndCellCoordinates)
{
    ScriptArray<OrvixEngine::Mesh*>* meshes = Effects::QuadMeshBatch::GetMeshes(4, 2);
    ASSERT_EQ(ScriptNullCheck(meshes)->Length(), 1);
    OrvixEngine::Mesh* mesh = meshes->At(0);
    ScriptArray<OrvixEngine::Vector3>* vertices = mesh->get_vertices();
    ScriptArray<OrvixEngine::Vector2>* uv2 = mesh->get_uv2();
    ScriptArray<std::int32_t>* triangles = mesh->get_triangles();
    for (int corner = 0; corner < 4; ++corner)
    {
        // All four corners share one position, so the quad has no area as stored. The cell
        // coordinate is (1/4, 1/2), and x and y are that value times 2 minus 1: -0.5 and 0.
        const OrvixEngine::Vector3 v = vertices->At(20 + corner);
        EXPECT_EQ(v.x, -0.5f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 1.0f);
        EXPECT_EQ(uv2->At(20 + corner).x, 0.25f);
        EXPECT_EQ(uv2->At(20 + corner).y, 0.5f);
    }
    // The two triangles share the edge between vertices 21 and 22.
    const int expectedIndices[6] = {20, 21, 22, 21, 22, 23};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(triangles->At(30 + i), expectedIndices[i]) << i;

    ScriptArray<OrvixEngine::Mesh*>* triangleMeshes =
        Effects::TriangleMeshBatch::GetMeshes(200, 200);
    ASSERT_EQ(ScriptNullCheck(triangleMeshes)->Length(), 2);
    // Triangles use 3 vertices per cell. Of 40000 cells the first mesh takes 21666 (64998
    // vertices), leaving 18334 (55002) for the second.
    EXPECT_EQ(triangleMeshes->At(0)->get_vertexCount(), 21666 * 3);
    EXPECT_EQ(triangleMeshes->At(1)->get_vertexCount(), (40000 - 21666) * 3);
    // An empty grid yields an array of length zero, not null, so callers can loop over it without
    // a special case.
    EXPECT_EQ(ScriptNullCheck(Effects::TriangleMeshBatch::GetMeshes(0, 5))->Length(), 0)
        << "zero cells";
}

TEST_F(DrawingUtilities, DrawQuadCoversExactlyItsRectangle)
{
    OrvixEngine::Material* red = SolidColourMaterial(OrvixEngine::Color{1.0f, 0.0f, 0.0f, 1.0f});
    OrvixEngine::RenderTexture* target = TargetFromImage(ReferenceImage(16, 8, Rgba{0, 0, 0, 1}));
    // The edges are fractions of the target: 0.25 to 0.75 of 16 columns is 4 to 12, and 0 to 0.5
    // of 8 rows is 0 to 4. That makes 8 * 4 = 32 pixels, and the black start means any red came
    // from this draw.
    Effects::EffectQuadDrawer::DrawQuad(0.25f, 0.75f, 0.0f, 0.5f, nullptr, target, red);
    int inside = 0;
    int outside = 0;
    CountRed(ReadBack(target), 4, 12, 0, 4, inside, outside);
    EXPECT_EQ(inside, 32);
    EXPECT_EQ(outside, 0);
}

TEST_F(DrawingUtilities, DrawCameraPlaneFillsTheViewAtTheDistance)
{
    OrvixEngine::Material* red = SolidColourMaterial(OrvixEngine::Color{1.0f, 0.0f, 0.0f, 1.0f});
    OrvixEngine::Camera* camera = EffectCamera();
    // At 90 degrees the half height of the view equals the distance, here 10. With aspect 2 the
    // half width is 20, the same proportions as the 16 by 8 target.
    camera->set_fieldOfView(90.0f);
    // The script API reads the aspect only; the native camera sets it.
    static_cast<::Camera*>(camera->GetCachedPtr())->SetAspect(2.0f);
    OrvixEngine::RenderTexture* target = TargetFromImage(ReferenceImage(16, 8, Rgba{0, 0, 0, 1}));
    Effects::EffectQuadDrawer::DrawCameraPlane(10.0f, nullptr, target, red, camera);
    int inside = 0;
    int outside = 0;
    CountRed(ReadBack(target), 0, 16, 0, 8, inside, outside);
    // The rectangle is the whole image, so 16 * 8 = 128 red pixels means no gap at any border.
    EXPECT_EQ(inside, 128) << m_Console.Text();
}

TEST_F(DrawingUtilities, TheDrawerComponentLogsAndPassesItsFrameOn)
{
    auto* drawer = AddEffect<Effects::EffectQuadDrawer>();
    ASSERT_NE(drawer, nullptr);
    ReferenceImage image;
    OrvixEngine::RenderTexture* source = CrateTarget(16, 16, image);
    OrvixEngine::RenderTexture* destination = NewTarget(16, 16);
    // Emptied so that the message found below can only come from OnRenderImage, not from adding
    // the component.
    m_Console.Text().clear();
    drawer->OnRenderImage(source, destination);
    EXPECT_NE(m_Console.Text().find("EffectQuadDrawer draws only through its static operations."),
              std::string::npos);
    const ImageComparison comparison = CompareImages(image, ReadBack(destination));
    EXPECT_TRUE(comparison.Within(kTolerance)) << comparison.Describe();
}
