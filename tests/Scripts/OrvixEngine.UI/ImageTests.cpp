// The image's mesh layouts, radial cut, border fitting, tiling guards,
// setters, loaded-data repairs, layout sizes and alpha hit test, over the
// Adwaita folder icon (transparent corners, opaque body) as its sprite.
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Textures/Sprites/Sprite.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/VertexHelper.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Sprites/DataUtility.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/OrvixEngine.UI/LayoutTestSupport.h"
#include "tests/Scripts/OrvixEngine.UI/StoredRecordSupport.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace UIImageTests
{
using OrvixEngine::Rect;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using OrvixEngine::Vector4;
using OrvixEngine::UI::FillMode;
using OrvixEngine::UI::Image;
using OrvixEngine::UI::ImageType;
using OrvixEngine::UI::VertexHelper;

// Every sprite here is cut from this installed file, so the tests need it on the machine.
// FolderTexture checks its 48-pixel width, and the hit test relies on its opaque middle and
// transparent corners.
constexpr const char* kFolderIcon = "/usr/share/icons/Adwaita/48x48/places/folder.png";

// Two opposite corners, lower-left then upper-right, used for both positions and uvs.
struct Box
{
    float x0, y0, x1, y1;
};

// Each test builds images under one canvas root and calls their mesh code directly, then reads the
// vertices back from the single shared helper.
class ImageTest : public UILayoutTests::LayoutWorldTest
{
protected:
    void SetUp() override
    {
        LayoutWorldTest::SetUp();
        // Both device globals point at a member of this fixture, so TearDown has to clear them
        // before the fixture is destroyed.
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        m_Root = MakeRect("root", nullptr, 400.0f, 400.0f);
        m_Canvas = Add<OrvixEngine::Canvas>(m_Root);
        m_Helper = ScriptNew<VertexHelper>();
        // The fixture lives on the native heap, which the collector does not scan.
        m_HelperPin = ScriptStrongHandle(m_Helper);
    }
    void TearDown() override
    {
        // The helper is disposed while its handle still pins it. After the reset nothing here
        // keeps it alive, so it must not be touched again.
        m_Helper->Dispose();
        m_HelperPin.Reset();
        // Textures and sprites go in creation order, a texture before the sprite made from it, and
        // while the recording device is still installed.
        for (OrvixEngine::Object* made : m_Made)
            OrvixEngine::Object::DestroyImmediate(made);
        LayoutWorldTest::TearDown();
        // Cleared only after the base class has torn its world down, so that step still runs with
        // a device set.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }

    // The folder icon as a readable texture.
    OrvixEngine::Texture2D* FolderTexture()
    {
        std::ifstream file(kFolderIcon, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                              std::istreambuf_iterator<char>());
        // LoadImage takes a script array, so the file's bytes are copied out of the native vector
        // one by one.
        auto* data = ScriptArrayNew<std::uint8_t>(static_cast<std::int32_t>(bytes.size()));
        for (std::size_t i = 0; i < bytes.size(); ++i)
            data->At(static_cast<std::int32_t>(i)) = bytes[i];
        // The 2 x 2 size is only a starting value. Loading the icon replaces it, which the width
        // check below confirms.
        auto* texture = ScriptNew<OrvixEngine::Texture2D>(2, 2);
        EXPECT_TRUE(texture->LoadImage(data));
        EXPECT_EQ(48, texture->get_width());
        m_Made.push_back(texture);
        return texture;
    }
    // A sprite over part of a texture, with a border, at 100 pixels per unit.
    OrvixEngine::Sprite* MakeSprite(OrvixEngine::Texture2D* texture, Rect rect,
                                    Vector4 border = Vector4{})
    {
        // The pivot is a fraction of the sprite rect, here its middle.
        Vector2 pivot{0.5f, 0.5f};
        OrvixEngine::Sprite* sprite = OrvixEngine::Sprite::INTERNAL_CALL_Create(
            texture, rect, pivot, 100.0f, 0, OrvixEngine::SpriteMeshType::FullRect, border);
        m_Made.push_back(sprite);
        return sprite;
    }
    OrvixEngine::Sprite* Folder(Vector4 border = Vector4{})
    {
        // Each call loads a new texture and makes a new sprite, so two calls never share either.
        // The border is ordered left, bottom, right, top.
        return MakeSprite(FolderTexture(), Rect{0.0f, 0.0f, 48.0f, 48.0f}, border);
    }
    // An image of the given size, centred on the canvas root.
    Image* MakeImage(OrvixEngine::Sprite* sprite, float width, float height)
    {
        OrvixEngine::RectTransform* rect = MakeRect("image", m_Root);
        // The expected boxes depend on this giving a rect centred on its pivot: a 100 x 80 image
        // must run from -50 to 50 and from -40 to 40.
        rect->set_sizeDelta(Vector2{width, height});
        Add<OrvixEngine::CanvasRenderer>(rect);
        auto* image = Add<Image>(rect);
        // The sprite may be null. Several tests pass none, to set an override, load a stored
        // record or draw the bare quad.
        image->set_sprite(sprite);
        return image;
    }
    VertexHelper* Populate(Image* image)
    {
        // Tests populate the same helper repeatedly and expect the count of the newest mesh alone,
        // such as 36, then 32, then 4, so nothing may remain from an earlier call.
        image->OnPopulateMesh(m_Helper);
        return m_Helper;
    }
    // The corners of quad q: its first and third vertices.
    Box QuadBox(int q)
    {
        // A quad takes four vertices in the order lower-left, upper-left, upper-right,
        // lower-right, so offsets 0 and 2 are opposite corners. Quad 8 reads items 32 and 34.
        // Check the vertex count before calling this.
        const Vector3 a = m_Helper->m_Positions->get_Item(q * 4);
        const Vector3 c = m_Helper->m_Positions->get_Item(q * 4 + 2);
        return Box{a.x, a.y, c.x, c.y};
    }
    Box QuadUVs(int q)
    {
        const Vector2 a = m_Helper->m_Uv0S->get_Item(q * 4);
        const Vector2 c = m_Helper->m_Uv0S->get_Item(q * 4 + 2);
        return Box{a.x, a.y, c.x, c.y};
    }

    RecordingGfxDevice m_Device;
    OrvixEngine::RectTransform* m_Root = nullptr;
    OrvixEngine::Canvas* m_Canvas = nullptr;
    VertexHelper* m_Helper = nullptr;
    ScriptStrongHandle m_HelperPin;
    // Holds what FolderTexture and MakeSprite create, for TearDown to destroy. The image objects
    // are not listed here.
    std::vector<OrvixEngine::Object*> m_Made;
};

// The label names the table row or quad in a failure message. The tolerance is far below the
// smallest step tested, 0.1 units or 0.001 of the uv range.
void ExpectBox(const Box& expected, const Box& actual, const char* what)
{
    EXPECT_NEAR(expected.x0, actual.x0, 1e-4f) << what;
    EXPECT_NEAR(expected.y0, actual.y0, 1e-4f) << what;
    EXPECT_NEAR(expected.x1, actual.x1, 1e-4f) << what;
    EXPECT_NEAR(expected.y1, actual.y1, 1e-4f) << what;
}

// Uvs given as fractions of the sprite's outer uv rectangle.
Box Scaled(const Box& fractions, Vector4 outer)
{
    // The outer rectangle holds its minimum in x and y and its maximum in z and w, so the
    // differences are its width and height.
    const float w = outer.z - outer.x;
    const float h = outer.w - outer.y;
    return Box{outer.x + fractions.x0 * w, outer.y + fractions.y0 * h, outer.x + fractions.x1 * w,
               outer.y + fractions.y1 * h};
}

// A 100 x 80 image centred on its pivot spans (-50, -40) to (50, 40).
TEST_F(ImageTest, FilledCasesDrawTheExpectedQuads)
{
    struct Case
    {
        const char* name;
        FillMode mode;
        std::int32_t start;
        bool clockwise;
        float fraction;
        int vertices;
        Box firstQuad;
        Box firstUVs;
    };
    // Boxes follow from the 100 x 80 rect. A fraction of 0.001 covers 0.1 units, ending at -49.9.
    // Half from the right keeps x from 0 to 50, and a quarter from the top keeps 80 * 0.25 = 20
    // units, y from 20 to 40. A quarter of the full turn fills exactly one quadrant, so the other
    // three add no vertices.
    const Case cases[] = {
        {"below the least fraction", FillMode::Horizontal, 0, true, 0.0009f, 0, {}, {}},
        {"the least fraction",
         FillMode::Horizontal,
         0,
         true,
         0.001f,
         4,
         {-50.0f, -40.0f, -49.9f, 40.0f},
         {0.0f, 0.0f, 0.001f, 1.0f}},
        {"from the right, half",
         FillMode::Horizontal,
         1,
         true,
         0.5f,
         4,
         {0.0f, -40.0f, 50.0f, 40.0f},
         {0.5f, 0.0f, 1.0f, 1.0f}},
        {"from the top, quarter",
         FillMode::Vertical,
         1,
         true,
         0.25f,
         4,
         {-50.0f, 20.0f, 50.0f, 40.0f},
         {0.0f, 0.75f, 1.0f, 1.0f}},
        {"a quarter of the full turn",
         FillMode::Radial360,
         0,
         true,
         0.25f,
         4,
         {-50.0f, -40.0f, 0.0f, 0.0f},
         {0.0f, 0.0f, 0.5f, 0.5f}},
        {"whole",
         FillMode::Radial360,
         0,
         true,
         1.0f,
         4,
         {-50.0f, -40.0f, 50.0f, 40.0f},
         {0.0f, 0.0f, 1.0f, 1.0f}},
    };
    Image* image = MakeImage(Folder(), 100.0f, 80.0f);
    image->set_imageType(ImageType::Filled);
    const Vector4 outer = OrvixEngine::Sprites::DataUtility::GetOuterUV(image->get_sprite());
    for (const Case& c : cases)
    {
        image->set_fillMode(c.mode);
        // The start has to be set after the mode, because changing the mode puts the start back to
        // 0.
        image->set_fillStart(c.start);
        image->set_clockwise(c.clockwise);
        image->set_fillFraction(c.fraction);
        Populate(image);
        // A fatal check, since the box readers below would index vertices that a wrong count
        // leaves absent.
        ASSERT_EQ(c.vertices, m_Helper->get_vertexCount()) << c.name;
        // An empty mesh has no first quad to compare.
        if (c.vertices == 0)
            continue;
        ExpectBox(c.firstQuad, QuadBox(0), c.name);
        ExpectBox(Scaled(c.firstUVs, outer), QuadUVs(0), c.name);
    }
}

TEST_F(ImageTest, HalfTurnsAndQuarterTurnsCutOnePartAndKeepTheRestWhole)
{
    Image* image = MakeImage(Folder(), 100.0f, 80.0f);
    image->set_imageType(ImageType::Filled);
    image->set_fillMode(FillMode::Radial180);
    // Spread over two halves, 0.75 becomes 1.5: the first half gets 1.0 and stays whole, the
    // second gets 0.5 and is cut.
    image->set_fillFraction(0.75f);
    Populate(image);
    // The first half whole, the second cut.
    ASSERT_EQ(8, m_Helper->get_vertexCount());
    ExpectBox(Box{-50.0f, -40.0f, 0.0f, 40.0f}, QuadBox(0), "first half");

    image->set_fillMode(FillMode::Radial90);
    image->set_fillFraction(0.5f);
    Populate(image);
    // A cut at 45 degrees through the whole rect moves one corner to the far
    // corner's height: the quad becomes a triangle.
    ASSERT_EQ(4, m_Helper->get_vertexCount());
    std::vector<Vector3> corners;
    for (int i = 0; i < 4; ++i)
        corners.push_back(m_Helper->m_Positions->get_Item(i));
    int moved = 0;
    // Listed in the mesh's own vertex order, so index i is the same corner in both arrays.
    const Vector3 whole[4] = {{-50, -40, 0}, {-50, 40, 0}, {50, 40, 0}, {50, -40, 0}};
    for (int i = 0; i < 4; ++i)
        moved +=
            (corners[std::size_t(i)].x != whole[i].x || corners[std::size_t(i)].y != whole[i].y);
    // The comparison is exact on purpose: three corners must keep precisely the rect's values.
    // Which corner moved is not checked.
    EXPECT_EQ(1, moved);
}

TEST_F(ImageTest, ACutAboveTheLastThousandthKeepsTheQuadUnlessInverted)
{
    // At 0.9995 a plain cut returns the quad as it was, while an inverted one must still do the
    // cut and alter it.
    struct Case
    {
        bool invert;
        bool moved;
    };
    for (const Case c : {Case{false, false}, Case{true, true}})
    {
        auto* positions = ScriptArrayNew<Vector3>(4);
        auto* uvs = ScriptArrayNew<Vector3>(4);
        const Vector3 quad[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
        // Positions and uvs start out equal, so one reference quad serves to detect a change in
        // either.
        for (int i = 0; i < 4; ++i)
            positions->At(i) = uvs->At(i) = quad[i];
        // The arrays are edited in place. The return value says whether anything is left to draw,
        // not whether a corner moved.
        EXPECT_TRUE(Image::CutRadially(positions, uvs, 0.9995f, c.invert, 0));
        bool changed = false;
        for (int i = 0; i < 4; ++i)
            changed |= positions->At(i).x != quad[i].x || positions->At(i).y != quad[i].y ||
                       uvs->At(i).x != quad[i].x || uvs->At(i).y != quad[i].y;
        EXPECT_EQ(c.moved, changed) << "inverted " << c.invert;
        // Below 0.001 nothing is left to draw, inverted or not. The arrays may already be cut by
        // the call above, so only the return value counts here.
        EXPECT_FALSE(Image::CutRadially(positions, uvs, 0.0009f, c.invert, 0));
    }
}

TEST_F(ImageTest, BordersWiderThanTheRectScaleDownAndZeroBordersStay)
{
    struct Case
    {
        Vector4 border;
        Rect rect;
        Vector4 fitted;
    };
    // In the first row left plus right is 40 over a width of 20, so both are halved to 15 and 5,
    // while 10 + 30 fits in 100 and stays. The second row does the same vertically. In the third
    // the sum equals the size and nothing shrinks. The last has zero borders in a zero rect, which
    // must not turn into a division by zero.
    const Case cases[] = {
        {{30, 10, 10, 30}, {0, 0, 20, 100}, {15, 10, 5, 30}},
        {{10, 30, 10, 10}, {0, 0, 100, 20}, {10, 15, 10, 5}},
        {{10, 10, 10, 10}, {0, 0, 20, 20}, {10, 10, 10, 10}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const Vector4 b = Image::FitBordersToRect(c.border, c.rect);
        // Exact equality works because the only scale factors in the table are 1 and 0.5.
        EXPECT_EQ(c.fitted.x, b.x);
        EXPECT_EQ(c.fitted.y, b.y);
        EXPECT_EQ(c.fitted.z, b.z);
        EXPECT_EQ(c.fitted.w, b.w);
    }
}

TEST_F(ImageTest, SlicedDrawsNineQuadsColumnByColumnWithTheCentreOptional)
{
    Image* image = MakeImage(Folder(Vector4{8, 8, 8, 8}), 100.0f, 80.0f);
    image->set_imageType(ImageType::Sliced);
    Populate(image);
    // Nine quads of four vertices. With three rows per column, quad index is column * 3 + row, so
    // the centre is quad 4 and the upper-right corner quad 8.
    ASSERT_EQ(36, m_Helper->get_vertexCount());
    ExpectBox(Box{-50, -40, -42, -32}, QuadBox(0), "lower-left corner");
    const Vector4 outer = OrvixEngine::Sprites::DataUtility::GetOuterUV(image->get_sprite());
    ExpectBox(Scaled(Box{0, 0, 8.0f / 48.0f, 8.0f / 48.0f}, outer), QuadUVs(0), "lower-left uvs");
    // Between two 8-unit borders the 80-unit height leaves 64, from -32 to 32.
    ExpectBox(Box{-50, -32, -42, 32}, QuadBox(1), "left edge, second in the column");
    ExpectBox(Box{42, 32, 50, 40}, QuadBox(8), "upper-right corner last");

    // Leaving out the centre removes one quad, 36 - 4 = 32 vertices.
    image->set_drawCenter(false);
    Populate(image);
    EXPECT_EQ(32, m_Helper->get_vertexCount());

    // Without a border: one simple quad.
    image->set_sprite(Folder());
    Populate(image);
    EXPECT_EQ(4, m_Helper->get_vertexCount());
}

TEST_F(ImageTest, TilingCoversTheRectAndEndsOnEverySpriteShape)
{
    struct Case
    {
        const char* name;
        Rect spriteRect;
        Vector4 border;
        float width;
        float height;
        // The counts form a range, because for the oversized border and the capped mesh only the
        // limits are fixed.
        int minVertices;
        int maxVertices;
        int reports;
    };
    // With 24-pixel borders the inner size is 48 - 48 = 0, and with 30-pixel borders it is -12, so
    // neither can serve as a tile step. The last row would need 2000 * 2000 tiles of four vertices
    // each. The mesh must instead stay under 65000 vertices and come with one report.
    const Case cases[] = {
        // 32 inner pixels over 64 inner units: 2 x 2 centre tiles, 4 pairs of
        // edges, 4 corners.
        {"plain tiles",
         {0, 0, 48, 48},
         {8, 8, 8, 8},
         80.0f,
         80.0f,
         4 * (4 + 8 + 4),
         4 * (4 + 8 + 4),
         0},
        {"zero inner size is one tile",
         {0, 0, 48, 48},
         {24, 24, 24, 24},
         100.0f,
         100.0f,
         4 * 9,
         4 * 9,
         0},
        {"borders larger than the sprite",
         {0, 0, 48, 48},
         {30, 30, 30, 30},
         100.0f,
         100.0f,
         4,
         4 * 9,
         0},
        {"one-pixel tiles over a large rect",
         {10, 10, 1, 1},
         {},
         2000.0f,
         2000.0f,
         64000,
         64999,
         1},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row keeps one row's reports out of the next row's count.
        ReportCapture reports;
        Image* image =
            MakeImage(MakeSprite(FolderTexture(), c.spriteRect, c.border), c.width, c.height);
        image->set_imageType(ImageType::Tiled);
        Populate(image);
        EXPECT_GE(m_Helper->get_vertexCount(), c.minVertices) << c.name;
        EXPECT_LE(m_Helper->get_vertexCount(), c.maxVertices) << c.name;
        EXPECT_EQ(c.reports, reports.CountContaining("more tiles than a mesh can hold")) << c.name;
        // The second pass over the same image must leave the report count unchanged.
        Populate(image);
        EXPECT_EQ(c.reports, reports.CountContaining("more tiles than a mesh can hold"))
            << c.name << ": reported once per image";
    }
}

TEST_F(ImageTest, SettingTheFillModeToItsValueKeepsTheFillStart)
{
    Image* image = MakeImage(Folder(), 10.0f, 10.0f);
    // Set before any mode call, so the next two lines can tell an unchanged mode from a changed
    // one. This relies on a new image starting in Radial360.
    image->set_fillStart(3);
    image->set_fillMode(FillMode::Radial360);
    EXPECT_EQ(3, image->get_fillStart());
    image->set_fillMode(FillMode::Radial90);
    EXPECT_EQ(0, image->get_fillStart());
    // Values above 1 are clamped, so 1.5 reads back as 1.
    image->set_fillFraction(1.5f);
    EXPECT_EQ(1.0f, image->get_fillFraction());
}

// An image as older data stored it: the sprite under its former name, fill
// settings out of range.
struct StoredImage
{
    PPtr<::Sprite> m_Frame;
    // The value 3 is expected to load as the Filled type.
    std::int32_t m_ImageType = 3;
    std::int32_t m_FillMode = 0;
    float m_FillFraction = 1.5f;
    std::int32_t m_FillStart = 2;
    // The strings are the names under which the record stores its fields, so they must stay names
    // that the image's loading code looks for.
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_Frame, "m_Frame");
        transfer.Transfer(m_ImageType, "m_ImageType");
        transfer.Transfer(m_FillMode, "m_FillMode");
        transfer.Transfer(m_FillFraction, "m_FillFraction");
        transfer.Transfer(m_FillStart, "m_FillStart");
    }
};

TEST_F(ImageTest, LoadedDataReadsTheFormerSpriteNameAndRepairsTheFillSettings)
{
    UIStoredRecords::RegisterConverters();
    OrvixEngine::Sprite* sprite = Folder();
    struct Case
    {
        std::int32_t mode;
        std::int32_t start;
        std::int32_t expectedStart;
    };
    // A start outside the mode's range goes to 0 and not to the nearest valid value: mode 4 turns
    // a start of 4 into 0 but keeps 3. Mode 0 does not accept 2, and a negative start also becomes
    // 0.
    for (const Case c : {Case{0, 2, 0}, Case{4, 4, 0}, Case{4, 3, 3}, Case{1, -1, 0}})
    {
        // Created without a sprite, so the one found after loading can only have come from the
        // record.
        Image* image = MakeImage(nullptr, 10.0f, 10.0f);
        StoredImage stored;
        // The record refers to the engine's own sprite object, not the script object, so the
        // cached pointer is stored. The check after loading expects the same script object back.
        stored.m_Frame = static_cast<::Sprite*>(static_cast<::Object*>(sprite->GetCachedPtr()));
        stored.m_FillMode = c.mode;
        stored.m_FillStart = c.start;
        UIStoredRecords::ReadStoredRecord(stored, image);
        EXPECT_EQ(sprite, image->get_sprite());
        EXPECT_EQ(ImageType::Filled, image->get_imageType());
        EXPECT_EQ(c.expectedStart, image->get_fillStart())
            << "mode " << c.mode << " start " << c.start;
        EXPECT_EQ(1.0f, image->get_fillFraction());
    }
}

TEST_F(ImageTest, LayoutSizesAndNativeSizeFollowTheSpriteAndTheCanvasUnits)
{
    Image* image = MakeImage(Folder(Vector4{8, 6, 4, 2}), 10.0f, 10.0f);
    EXPECT_EQ(48.0f, image->get_preferredWidth());
    image->set_imageType(ImageType::Sliced);
    // A plain image prefers the full 48 pixels, but a sliced one needs room only for its borders:
    // 8 + 4 across and 6 + 2 up.
    EXPECT_EQ(12.0f, image->get_preferredWidth());
    EXPECT_EQ(8.0f, image->get_preferredHeight());
    EXPECT_EQ(-1.0f, image->get_flexibleWidth());

    m_Canvas->set_referencePixelsPerUnit(50.0f);
    // The sprite's 100 pixels per unit over the canvas's 50 gives 2, so the native size is 48 / 2
    // = 24 each way.
    EXPECT_EQ(2.0f, image->get_pixelsPerCanvasUnit());
    image->MatchNativeSize();
    const Rect r = image->get_rectTransform()->get_rect();
    EXPECT_EQ(24.0f, r.width);
    EXPECT_EQ(24.0f, r.height);

    Image* bare = MakeImage(nullptr, 10.0f, 10.0f);
    // Without a sprite there is no size to prefer, but the image still draws.
    EXPECT_EQ(0.0f, bare->get_preferredWidth());
    Populate(bare);
    EXPECT_EQ(4, m_Helper->get_vertexCount()) << "the base quad";
}

TEST_F(ImageTest, TheAlphaHitTestReadsTheSpriteTexelsOnlyBelowThresholdOne)
{
    Image* image = MakeImage(Folder(), 48.0f, 48.0f);
    // The image spans (-24, -24) to (24, 24) on the screen.
    const Vector2 body{0.0f, 0.0f};
    // Measured from the lower-left corner of the 48-unit image this is (1, 1), which at one unit
    // per texel falls in the icon's transparent corner.
    const Vector2 corner{-23.0f, -23.0f};
    EXPECT_TRUE(image->IsHitValid(corner, nullptr)) << "threshold 1 accepts everything";
    image->set_hitAlphaThreshold(0.5f);
    EXPECT_TRUE(image->IsHitValid(body, nullptr));
    EXPECT_FALSE(image->IsHitValid(corner, nullptr));

    // Only an override: no sprite rect to map through, the hit is accepted.
    Image* overridden = MakeImage(nullptr, 48.0f, 48.0f);
    overridden->set_overrideSprite(Folder());
    overridden->set_hitAlphaThreshold(0.5f);
    // The same transparent corner that was rejected above passes here, although the override has
    // the same texels.
    EXPECT_TRUE(overridden->IsHitValid(corner, nullptr));

    // An unreadable texture: threshold 1 never reads it, below 1 it logs and accepts.
    OrvixEngine::Texture2D* locked = FolderTexture();
    // The second argument drops the texture's readable copy once the pixels are uploaded.
    locked->Apply(false, true);
    Image* unreadable = MakeImage(MakeSprite(locked, Rect{0, 0, 48, 48}), 48.0f, 48.0f);
    // Capture starts after the setup, so the empty check below covers only the hit test itself.
    ReportCapture reports;
    EXPECT_TRUE(unreadable->IsHitValid(corner, nullptr));
    EXPECT_TRUE(reports.Messages().empty());
    unreadable->set_hitAlphaThreshold(0.5f);
    // A failed texel read must not make the image unclickable, so the hit still counts and the
    // reason is logged once.
    EXPECT_TRUE(unreadable->IsHitValid(corner, nullptr));
    EXPECT_EQ(1, reports.CountContaining("is not readable"));
    EXPECT_EQ(1, reports.CountContaining("the hit is accepted"));
}
} // namespace UIImageTests
