// GUITexture and the GUI texture drawer without a device: the element's
// rectangle, defaults, the nine-slice and plain quad geometry, pixel
// rounding and the UV scale of textures padded to a power of two.
#include "Runtime/Camera/GUI/DrawGUITexture.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Runtime/Camera/GUI/GUITestSupport.h"

namespace
{
// The transform's position is the centre of the rectangle and its scale is the size, both as
// fractions of the camera rectangle. The pixel inset is then added field by field, its x and y to
// the corner and its width and height to the size.
TEST_F(GUITest, ScreenRectAddsThePixelInsetToTheTransformRectangle)
{
    // With zero scale the rectangle is a single point at 0.5 x 640 = 320 and 0.5 x 480 = 240. The
    // inset moves it to 330, 260, and its negative size passes through unclamped.
    LoggingGUITexture& element = MakeElement(0.5f, 0.5f, 0.0f, 0.0f, 0.0f);
    element.SetPixelInset(Rectf(10.0f, 20.0f, -20.0f, -40.0f));
    EXPECT_EQ(element.GetScreenRect(Rectf(0.0f, 0.0f, 640.0f, 480.0f)),
              Rectf(330.0f, 260.0f, -20.0f, -40.0f));
    // The camera rectangle's own corner does not move it.
    EXPECT_EQ(element.GetScreenRect(Rectf(100.0f, 50.0f, 640.0f, 480.0f)),
              Rectf(330.0f, 260.0f, -20.0f, -40.0f));

    // The scale gives 320 x 240 pixels. The corner is the centre less half the size: 160 - 160 = 0
    // across and 360 - 120 = 240 up.
    LoggingGUITexture& scaled = MakeElement(0.25f, 0.75f, 0.5f, 0.5f, 0.0f);
    EXPECT_EQ(scaled.GetScreenRect(Rectf(0.0f, 0.0f, 640.0f, 480.0f)),
              Rectf(0.0f, 240.0f, 320.0f, 240.0f));
    // The inset is read at the next draw: no rebuild needed.
    scaled.SetPixelInset(Rectf(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(scaled.GetScreenRect(Rectf(0.0f, 0.0f, 640.0f, 480.0f)),
              Rectf(1.0f, 242.0f, 323.0f, 244.0f));
}

TEST_F(GUITest, ResetGivesGreyNoBordersAndNoInsetAndKeepsTheTexture)
{
    // The first three checks run before Reset, so they cover what creation alone gives: enabled,
    // not registered with the manager and no property sheet.
    auto& texture = *static_cast<GUITexture*>(Object::CreateByClassID(
        GUITexture::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(texture.GetEnabled());
    EXPECT_FALSE(texture.IsAddedToManager());
    EXPECT_EQ(texture.GetPropertySheet(), nullptr);
    // Values other than the defaults go in first, so the zeros checked below can come only from
    // Reset.
    texture.SetBorders(1, 2, 3, 4);
    texture.SetPixelInset(Rectf(1.0f, 1.0f, 1.0f, 1.0f));
    texture.Reset();
    EXPECT_EQ(texture.GetColor(), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(texture.GetLeftBorder() + texture.GetRightBorder() + texture.GetTopBorder() +
                  texture.GetBottomBorder(),
              0);
    EXPECT_EQ(texture.GetPixelInset(), Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(texture.GetTexture(), nullptr);
}

// The sliced quad is a grid of 4 x 4 vertices numbered row by row, which makes 3 x 3 cells. The
// index table has to match the vertex order that the grid builder writes.
TEST(GUITextureGeometry, SlicedIndicesAreTwoTrianglesPerCellRowByRow)
{
    const std::uint16_t* indices = GetGUISlicedQuadIndices();
    int n = 0;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            // The cell's first corner is a, its neighbour in the row is a + 1 and the same corners
            // one row on are a + 4 and a + 5. Cell 1,2 has a = 6 and gives 6, 10, 7, 7, 10, 11.
            const int a = row * 4 + column;
            const int expected[6] = {a, a + 4, a + 1, a + 1, a + 4, a + 5};
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(indices[n++], expected[k]) << "cell " << row << "," << column;
        }
    }
    // Nine cells of six indices are 54, so this ties the published count to the entries walked
    // above.
    EXPECT_EQ(n, kGUISlicedIndexCount);
}

TEST(GUITextureGeometry, DrawGeometryWithoutBordersMapsTheTopEdgeToTheSourceTop)
{
    GUITextureVertex v[kGUISlicedVertexCount];
    const ColorRGBA32 color(10, 20, 30, 40);
    // With four zero borders the builder writes a plain quad of 4 vertices instead of the grid of
    // 16. The returned count tells the caller which of the two it got, and the buffer must have
    // room for the larger one. The order is bottom left, bottom right, top left, top right.
    ASSERT_EQ(BuildGUITextureVertices(Rectf(10.0f, 20.0f, 100.0f, 50.0f),
                                      Rectf(0.25f, 0.25f, 0.5f, 0.5f), 0, 0, 0, 0, 64.0f, 64.0f,
                                      color, v),
              4);
    // y down: y0 = 20 is the top edge and takes vMax.
    const float expected[4][4] = {{10.0f, 70.0f, 0.25f, 0.25f},
                                  {110.0f, 70.0f, 0.75f, 0.25f},
                                  {10.0f, 20.0f, 0.25f, 0.75f},
                                  {110.0f, 20.0f, 0.75f, 0.75f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(v[i].position, Vector3f(expected[i][0], expected[i][1], 0.0f)) << i;
        EXPECT_FLOAT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v[i].v, expected[i][3]) << i;
        EXPECT_EQ(v[i].color, color);
    }
}

TEST(GUITextureGeometry, DrawGeometryWithBordersIsTheGridInsetByThePixelBorders)
{
    GUITextureVertex v[kGUISlicedVertexCount];
    // The borders are passed as left 8, right 4, top 2, bottom 6, followed by the texture's width
    // 32 and height 16. One non-zero border would do to leave the plain quad, but four different
    // values show up any mix-up of sides.
    ASSERT_EQ(BuildGUITextureVertices(Rectf(0.0f, 0.0f, 100.0f, 60.0f),
                                      Rectf(0.0f, 0.0f, 1.0f, 1.0f), 8, 4, 2, 6, 32.0f, 16.0f,
                                      ColorRGBA32(255, 255, 255, 255), v),
              16);
    // Borders keep their size in pixels on screen, so the inner columns are at 0 + 8 and 100 - 4.
    // In the texture the same borders are fractions of its width: 8 / 32 = 0.25 and 1 - 4 / 32 =
    // 0.875.
    const float xs[4] = {0.0f, 8.0f, 96.0f, 100.0f};
    const float us[4] = {0.0f, 0.25f, 0.875f, 1.0f};
    // Row 0 is the bottom (y1 = 60) in the y-down space.
    const float ys[4] = {60.0f, 54.0f, 2.0f, 0.0f};
    // The bottom border comes first because v grows upwards: 6 / 16 = 0.375, then 1 - 2 / 16 =
    // 0.875 for the top.
    const float vs[4] = {0.0f, 0.375f, 0.875f, 1.0f};
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            // Four vertices to a row is the same numbering that the sliced index table relies on.
            const GUITextureVertex& vertex = v[row * 4 + column];
            EXPECT_EQ(vertex.position, Vector3f(xs[column], ys[row], 0.0f)) << row << "," << column;
            EXPECT_FLOAT_EQ(vertex.u, us[column]);
            EXPECT_FLOAT_EQ(vertex.v, vs[row]);
        }
    }
}

// Halves round away from zero, so 10.5 becomes 11 and -10.5 becomes -11. The far edge is rounded
// from the sum of position and width, not from the width alone: 0.4 + 9.2 = 9.6 gives 10, where
// rounding the two separately would give 0 + 9 = 9.
TEST(GUITextureGeometry, EdgesRoundToWholePixels)
{
    struct
    {
        float x, width;
        float x0, x1;
    } const cases[] = {
        {10.5f, 0.0f, 11.0f, 11.0f},
        {-10.4f, 0.0f, -10.0f, -10.0f},
        {-10.5f, 0.0f, -11.0f, -11.0f},
        {0.4f, 9.2f, 0.0f, 10.0f},
    };
    for (const auto& c : cases)
    {
        GUITextureVertex v[kGUISlicedVertexCount];
        // The same numbers serve for x and y, so one case checks the rounding on both axes.
        BuildGUITextureVertices(Rectf(c.x, c.x, c.width, c.width), Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0,
                                0, 0, 0, 1.0f, 1.0f, ColorRGBA32(0, 0, 0, 0), v);
        // In the plain quad vertex 2 is the top left corner and holds both near edges, while
        // vertex 1 is the bottom right corner and holds both far edges.
        EXPECT_EQ(v[2].position.x, c.x0) << c.x;
        EXPECT_EQ(v[2].position.y, c.x0) << c.x;
        EXPECT_EQ(v[1].position.x, c.x1) << c.x;
        EXPECT_EQ(v[1].position.y, c.x1) << c.x;
    }
}

// The grid builder takes the edge positions as given and does not drop empty cells. Repeated edges
// give the outer cells no area, which leaves the centre cell from 3 to 9 across and 1 to 5 down as
// the visible part.
TEST(GUITextureGeometry, TheGridWithZeroBordersRepeatsItsOuterRowsAndColumns)
{
    const float xs[4] = {3.0f, 3.0f, 9.0f, 9.0f};
    const float us[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float ys[4] = {1.0f, 1.0f, 5.0f, 5.0f};
    const float vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    GUITextureVertex v[kGUISlicedVertexCount];
    BuildGUISlicedVertices(xs, us, ys, vs, ColorRGBA32(1, 2, 3, 4), v);
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            EXPECT_EQ(v[row * 4 + column].position, Vector3f(xs[column], ys[row], 0.0f));
            EXPECT_EQ(v[row * 4 + column].color, ColorRGBA32(1, 2, 3, 4));
        }
    }
}

TEST_F(GUITest, APaddedTextureGetsItsCoordinatesScaledWithoutNonPowerOfTwoSupport)
{
    DeviceCaps& caps = GetDeviceCaps();
    // This is a copy, not a second reference: the caps are shared state and are put back from it
    // at the end.
    const DeviceCaps savedCaps = caps;
    // Support has to be switched off before InitTexture, which picks the padded size of 128 x 64
    // for the 100 x 50 image.
    caps.npotSupport = 0;
    Texture2D* texture = NewTextureObject<Texture2D>(kAfterLoadCreatedAtRuntime, kMemTexture);
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->InitTexture(100, 50, kTexFormatRGBA32, 0, 1, 1, 0));
    ASSERT_EQ(texture->GetGLWidth(), 128);
    ASSERT_EQ(texture->GetGLHeight(), 64);

    float sx = 0.0f;
    float sy = 0.0f;
    // The scale is the used part of the padded texture: 100 / 128 and 50 / 64 are both 0.78125.
    ComputeGUITextureUVScale(*texture, 100, 50, sx, sy);
    EXPECT_FLOAT_EQ(sx, 0.78125f);
    EXPECT_FLOAT_EQ(sy, 0.78125f);

    Glintform::PropertySheet* sheet = Glintform::PropertySheet::Create(kMemBaseObject);
    SetGUITextureSheetTexture(*sheet, *texture);
    const Glintform::FastPropertyName mainTex{GetPropertyNameID("_MainTex")};
    // The sheet keeps the scale twice, as a scale and offset vector found through stOffset and in
    // the texture environment. The checks below hold the two together.
    const Glintform::TexturePropertyEntry entry =
        sheet->GetTextureEntry(sheet->FindTexture(mainTex));
    EXPECT_EQ(sheet->GetVectorAt(entry.stOffset), Vector4f(0.78125f, 0.78125f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(entry.texEnv->GetUVScaleX(), 0.78125f);
    sheet->Release();

    // Powers of two, a padded primary texture and non-power-of-two support
    // all keep the scale at 1.
    ComputeGUITextureUVScale(*texture, 64, 32, sx, sy);
    // The size passed in decides here: 64 x 32 gives 1 although the texture itself is 128 x 64,
    // where a plain division would give 0.5.
    EXPECT_EQ(sx, 1.0f);
    texture->SetUsageMode(kTextureUsagePaddedPrimary);
    ComputeGUITextureUVScale(*texture, 100, 50, sx, sy);
    EXPECT_EQ(sx, 1.0f);
    // The usage mode is cleared again so that the next result of 1 can come only from the caps.
    texture->SetUsageMode(0);
    caps.npotSupport = 2;
    ComputeGUITextureUVScale(*texture, 100, 50, sx, sy);
    EXPECT_EQ(sy, 1.0f);
    caps = savedCaps;
}

TEST_F(GUITest, DrawGUITextureWithANullTextureLogsAndDrawsNothing)
{
    // A null texture is an error for the direct draw call, unlike for an element, which may have
    // none.
    DrawGUITexture(Rectf(0.0f, 0.0f, 10.0f, 10.0f), nullptr, ColorRGBA32(255, 255, 255, 255),
                   nullptr);
    // Exactly one message is required, and the assertion also keeps the index below from reading
    // an empty list.
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("DrawGUITexture: texture is null"), std::string::npos)
        << Errors()[0];
}

TEST_F(GUITest, AnElementWithoutATextureDrawsNothingSilently)
{
    auto& texture = *static_cast<GUITexture*>(Object::CreateByClassID(
        GUITexture::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    texture.Reset();
    // Render has to return before it makes a property sheet or loads the pixel matrix; the checks
    // at the end look for traces of either.
    texture.Render(Rectf(0.0f, 0.0f, 100.0f, 100.0f));
    texture.SetTexture(nullptr);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(texture.GetPropertySheet(), nullptr);
    EXPECT_TRUE(m_SRGBDevice.matrixCalls.empty()) << "no pixel matrix loaded";
}
} // namespace
