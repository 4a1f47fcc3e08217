// The UI text: its setters' dirty marks, the loaded font settings, pixels
// per unit, the glyph mesh (dropping the generator's last quad, snapping by
// the alignment's edges) over a baked font with fixed advances, the layout
// sizes, the rebuild watcher, and DejaVu Sans through the real generator.
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine.UI/Graphics/VertexHelper.h"
#include "Scripts/OrvixEngine.UI/Layout/SizeFitters.h"
#include "Scripts/OrvixEngine.UI/Rebuild/CanvasRebuildRegistry.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "tests/Scripts/OrvixEngine.UI/LayoutTestSupport.h"
#include "tests/Scripts/OrvixEngine.UI/StoredRecordSupport.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace UITextTests
{
using OrvixEngine::Rect;
using OrvixEngine::TextAnchor;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using OrvixEngine::UI::FontRebuildWatcher;
using OrvixEngine::UI::FontSettings;
using OrvixEngine::UI::Text;
using OrvixEngine::UI::VertexHelper;

// This fixture puts a recording graphics device, a canvas root of 400 by 400 and one shared vertex
// helper under the layout world. Fonts made through Kept are remembered by instance id, because
// they outlive the world and have to be destroyed by hand while the device is still set.
class TextTest : public UILayoutTests::LayoutWorldTest
{
protected:
    void SetUp() override
    {
        LayoutWorldTest::SetUp();
        // Both device pointers get the same recorder, so font textures and meshes made by a test
        // reach it by either route. TearDown clears both again.
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        RecordingGfxDevice::SetTextureCaps(2, false, 4096);
        m_Device.recordUploadPixels = false;
        // The engine's class set-up may have made the font library already.
        m_OwnsFontLibrary = !IsFreeTypeLibraryReady();
        // Only the fixture that started the font library may close it, so the flag is kept for
        // TearDown. Closing a library that the engine's class set-up made would take it from later
        // tests.
        if (m_OwnsFontLibrary)
            TextRenderingPrivate::FontClassInitialize();
        m_Root = MakeRect("root", nullptr, 400.0f, 400.0f);
        m_Canvas = Add<OrvixEngine::Canvas>(m_Root);
        m_Canvas->set_renderMode(OrvixEngine::RenderMode::ScreenSpaceOverlay);
        m_Helper = ScriptNew<VertexHelper>();
        // The fixture lives on the native heap, which the collector does not scan.
        m_HelperPin = ScriptStrongHandle(m_Helper);
    }
    void TearDown() override
    {
        // The helper is disposed while its handle still holds it. After the handle is reset
        // nothing in the fixture keeps it from being collected.
        m_Helper->Dispose();
        m_HelperPin.Reset();
        LayoutWorldTest::TearDown();
        // The world's objects go without their disable messages: a
        // notification lets their texts leave the watcher, as destroyed texts do.
        for (OrvixEngine::Font* font : m_Fonts)
            FontRebuildWatcher::RebuildForFont(font);
        // The watcher's table is static, so an entry left here would carry over into the next test
        // and break its counts.
        EXPECT_EQ(0, FontRebuildWatcher::s_Tracked.Get()->get_Count());
        // Walking backwards destroys a font's material first, then its texture, then the font
        // itself, the reverse of the order in Kept. Looking the id up skips an object that has
        // already gone.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        {
            if (Object* object = FindObjectInInstanceIDMap(*it))
                DestroyObjectNow(object);
        }
        // The library is closed only after the loop above has destroyed the fonts that may use it.
        if (m_OwnsFontLibrary)
            TextRenderingPrivate::FontClassCleanup();
        // The device goes last, since destroying the textures and materials above can still call
        // into it.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }

    // A baked font of size 16: every glyph 8 pixels wide and 16 tall.
    OrvixEngine::Font* BakedFont()
    {
        auto* font =
            NewObjectOfClass<TextRenderingPrivate::Font>(kMemBaseObject, kCreateObjectDefault);
        // The instance id has to exist before Kept reads it, or TearDown could not find the font
        // again.
        font->AllocateInstanceID();
        font->Reset();
        font->m_FontSize = 16;
        font->m_LineSpacing = 20.0f;
        font->m_Ascent = 12.0f;
        std::vector<CharacterInfo> records;
        int cell = 0;
        // The records cover the space and the letters of "Orvix" only, so strings for this font
        // should stay within them.
        for (const char c : {' ', 'O', 'r', 'v', 'i', 'x'})
        {
            CharacterInfo record;
            record.index = static_cast<unsigned char>(c);
            record.width = 8.0f;
            // The height is negative: the glyph box starts at y 0 and runs down to y -16.
            record.vert = Rectf(0.0f, 0.0f, 8.0f, -16.0f);
            // Cells are a sixteenth of the texture wide and follow the order of the list, so 'O',
            // the second character, starts at u 0.0625.
            record.uv = Rectf(0.0625f * static_cast<float>(cell++), 0.5f, 0.0625f, 0.25f);
            records.push_back(record);
        }
        font->SetCharacterRects(records);
        return Kept(reinterpret_cast<OrvixEngine::Font*>(GetOrCreateManagedWrapper(font)));
    }
    OrvixEngine::Font* DejaVu()
    {
        return Kept(
            OrvixEngine::Font::CreateDynamicFontFromOSFont(ScriptStringNew("DejaVu Sans"), 16));
    }
    // Destroyed with its texture and material before the test's device.
    OrvixEngine::Font* Kept(OrvixEngine::Font* font)
    {
        // The managed font is only a wrapper; the ids to destroy belong to the native font behind
        // it.
        auto* native =
            dynamic_cast<TextRenderingPrivate::Font*>(GetCachedPtrFromScriptingWrapper(font));
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // here and the branch below avoids the null pointer.
        EXPECT_NE(nullptr, native);
        if (native != nullptr)
        {
            // The order matters: TearDown reads this list from the back, so the font has to come
            // before the texture and material it refers to.
            m_Objects.push_back(native->GetInstanceID());
            m_Objects.push_back(native->m_Texture.GetInstanceID());
            m_Objects.push_back(native->m_DefaultMaterial.GetInstanceID());
            m_Fonts.push_back(font);
        }
        return font;
    }
    // Builds a text of the given size as a new child of the canvas root. Building it can leave
    // dirty marks behind, so tests that look at the marks run a rebuild pass first. A null font is
    // allowed and gives a text without one.
    Text* MakeText(OrvixEngine::Font* font, const char* string, float width = 200.0f,
                   float height = 40.0f)
    {
        OrvixEngine::RectTransform* rect = MakeRect("text", m_Root);
        rect->set_sizeDelta(Vector2{width, height});
        Add<OrvixEngine::CanvasRenderer>(rect);
        auto* text = Add<Text>(rect);
        text->set_font(font);
        text->set_text(ScriptStringNew(string));
        return text;
    }
    static bool VerticesQueued(Text* text) { return text->m_VerticesDirty; }
    static bool LayoutQueued(Text* text)
    {
        // Only an entry for the text's own rect counts. A text whose layout is queued under some
        // parent would not be found, which is why the setter test adds a fitter.
        for (OrvixEngine::RectTransform* target : QueuedLayoutTargets())
            if (target == text->get_rectTransform())
                return true;
        return false;
    }
    void SetPixelPerfect(bool value)
    {
        // The flag is set on the native canvas. The cached pointer is taken as an Object first and
        // narrowed to the canvas type after that.
        static_cast<UI::Canvas*>(static_cast<Object*>(m_Canvas->GetCachedPtr()))
            ->SetPixelPerfect(value);
    }

    RecordingGfxDevice m_Device;
    OrvixEngine::RectTransform* m_Root = nullptr;
    OrvixEngine::Canvas* m_Canvas = nullptr;
    VertexHelper* m_Helper = nullptr;
    ScriptStrongHandle m_HelperPin;
    // Holds the ids in groups of three per font: font, texture, material.
    std::vector<InstanceID> m_Objects;
    bool m_OwnsFontLibrary = false;
    // Kept alive by their native fonts until the end of the test.
    std::vector<OrvixEngine::Font*> m_Fonts;
};

// A row gives the text before, one change and the marks expected after it. Emptying a text marks
// its vertices but queues no layout, while setting an equal value marks nothing.
TEST_F(TextTest, SettersMarkOnlyRealChangesAndTheEmptyStringOnlyTheVertices)
{
    struct Case
    {
        const char* name;
        const char* before;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(Text*);
        bool vertices;
        bool layout;
    };
    // The rows "equal line spacing" and "equal size" rely on a new text starting with spacing 1
    // and size 14.
    const Case cases[] = {
        {"null over empty", "", [](Text* t) { t->set_text(nullptr); }, false, false},
        {"empty over empty", "", [](Text* t) { t->set_text(ScriptStringNew("")); }, false, false},
        {"empty over text", "Orvix", [](Text* t) { t->set_text(ScriptStringNew("")); }, true,
         false},
        {"equal text", "Orvix", [](Text* t) { t->set_text(ScriptStringNew("Orvix")); }, false,
         false},
        {"new text", "Orvix", [](Text* t) { t->set_text(ScriptStringNew("vix")); }, true, true},
        {"equal line spacing", "Orvix", [](Text* t) { t->set_lineSpacing(1.0f); }, false, false},
        {"equal size", "Orvix", [](Text* t) { t->set_fontSize(14); }, false, false},
        {"new size", "Orvix", [](Text* t) { t->set_fontSize(20); }, true, true},
        {"new alignment", "Orvix", [](Text* t) { t->set_alignment(TextAnchor::LowerRight); }, true,
         true},
    };
    OrvixEngine::Font* font = BakedFont();
    for (const Case& c : cases)
    {
        Text* text = MakeText(font, c.before);
        // A fitter makes the text's rect a layout root of its own.
        Add<OrvixEngine::UI::ContentSizeFitter>(text->get_rectTransform());
        // The pass clears the marks left by building the text and adding the fitter, so what is
        // seen afterwards comes from the change alone.
        RunRebuildPass();
        ASSERT_FALSE(VerticesQueued(text));
        c.change(text);
        EXPECT_EQ(c.vertices, VerticesQueued(text)) << c.name;
        EXPECT_EQ(c.layout, LayoutQueued(text)) << c.name;
        // Setting null must still leave a string behind, so the getter does not return null.
        EXPECT_NE(nullptr, text->get_text()) << c.name;
        // Works off the marks of this row, so the next one does not start with them queued.
        RunRebuildPass();
    }
}

// Font settings as older data stored them, under the earlier names.
struct StoredFontSettings
{
    // The values are picked to meet the limits: 500 lies above the largest size, -3 below the
    // smallest, and 5 is in range. Alignment 4 is the middle centre.
    std::int32_t fontSize = 500;
    std::int32_t alignment = 4;
    bool richText = false;
    std::int32_t m_BestFitMinSize = -3;
    std::int32_t m_BestFitMaxSize = 5;
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(fontSize, "fontSize");
        transfer.Transfer(alignment, "alignment");
        transfer.Transfer(richText, "richText");
        // The bool before this takes a single byte, so the stream is aligned before the next
        // integers are written.
        transfer.Align();
        transfer.Transfer(m_BestFitMinSize, "m_BestFitMinSize");
        transfer.Transfer(m_BestFitMaxSize, "m_BestFitMaxSize");
    }
};

TEST_F(TextTest, LoadedFontSettingsReadTheEarlierNamesAndClampTheSizes)
{
    // The converters must be registered before the read; they match the earlier names to the
    // present fields.
    UIStoredRecords::RegisterConverters();
    FontSettings* settings = FontSettings::CreateDefault();
    StoredFontSettings stored;
    UIStoredRecords::ReadStoredRecord(stored, settings);
    // The stored 500 is cut to 300 and the minimum of -3 is raised to 0, while the maximum of 5
    // passes unchanged.
    EXPECT_EQ(300, settings->get_fontSize());
    EXPECT_EQ(0, settings->get_bestFitMinSize());
    EXPECT_EQ(5, settings->get_bestFitMaxSize());
    EXPECT_EQ(TextAnchor::MiddleCenter, settings->get_alignment());
    EXPECT_FALSE(settings->get_richText());

    // Now the minimum is 20 and the maximum still 5. Loading limits the values one by one and does
    // not compare them.
    stored.m_BestFitMinSize = 20;
    UIStoredRecords::ReadStoredRecord(stored, settings);
    EXPECT_EQ(20, settings->get_bestFitMinSize()) << "a minimum above the maximum is kept";

    // A plainly constructed object has zeros in its fields; the usual values come from
    // CreateDefault alone.
    FontSettings* plain = ScriptNew<FontSettings>();
    EXPECT_EQ(0, plain->get_fontSize());
    EXPECT_EQ(0.0f, plain->get_lineSpacing());
    // CreateDefault is static, so calling it through the loaded settings still gives a new object
    // with size 14, not their 300.
    EXPECT_EQ(14, settings->CreateDefault()->get_fontSize());
}

TEST_F(TextTest, PixelsPerUnitFollowTheCanvasOrTheBitmapFontsOwnSize)
{
    Text* text = MakeText(BakedFont(), "Orvix");
    text->set_fontSize(32);
    // The baked font has size 16 and the text asks for 32, so 16 / 32 gives 0.5 pixels per unit.
    EXPECT_EQ(0.5f, text->get_pixelsPerUnit());
    // Size 0 cannot be used as a divisor, so the result falls back to 1.
    text->set_fontSize(0);
    EXPECT_EQ(1.0f, text->get_pixelsPerUnit());

    // From here the canvas scale is 2. A dynamic font and a missing font both take their value
    // from it.
    m_Canvas->set_scaleFactor(2.0f);
    Text* dynamic = MakeText(DejaVu(), "Orvix");
    EXPECT_EQ(2.0f, dynamic->get_pixelsPerUnit());
    Text* none = MakeText(nullptr, "Orvix");
    EXPECT_EQ(2.0f, none->get_pixelsPerUnit());

    OrvixEngine::RectTransform* bare = MakeRect("bare");
    auto* orphan = Add<Text>(bare);
    EXPECT_EQ(1.0f, orphan->get_pixelsPerUnit()) << "no canvas";
}

TEST_F(TextTest, TheMeshDropsTheLastQuadAndScalesBitmapGlyphs)
{
    OrvixEngine::Font* font = BakedFont();
    Text* empty = MakeText(font, "");
    // Filling the mesh replaces what the helper held. The generator makes one quad even for an
    // empty string, and dropping it leaves nothing to draw.
    empty->OnPopulateMesh(m_Helper);
    EXPECT_EQ(4, empty->get_meshGenerator()->get_vertexCount());
    EXPECT_EQ(0, m_Helper->get_vertexCount());

    Text* one = MakeText(font, "O");
    one->set_fontSize(16);
    one->OnPopulateMesh(m_Helper);
    // One glyph and the closing quad make 8 vertices. The helper gets the first 4, joined by 6
    // indices as two triangles.
    EXPECT_EQ(8, one->get_meshGenerator()->get_vertexCount());
    ASSERT_EQ(4, m_Helper->get_vertexCount());
    EXPECT_EQ(6, m_Helper->get_indexCount());
    auto* generated = one->get_meshGenerator()->get_verts();
    // Vertices 0 and 2 are opposite corners of the quad, so their x difference is its width.
    const float glyphWidth = generated->get_Item(2).position.x - generated->get_Item(0).position.x;
    ASSERT_GT(glyphWidth, 0.0f);
    // The lambda reads the helper anew on every call, so it can be used again after the next fill.
    auto drawnWidth = [&]
    { return m_Helper->m_Positions->get_Item(2).x - m_Helper->m_Positions->get_Item(0).x; };
    // At size 16 there is one pixel per unit, so the quad is drawn exactly as generated.
    EXPECT_FLOAT_EQ(glyphWidth, drawnWidth());

    // At twice the font's size the quads are drawn twice as large.
    one->set_fontSize(32);
    one->OnPopulateMesh(m_Helper);
    EXPECT_FLOAT_EQ(2.0f * glyphWidth, drawnWidth());

    Text* fontless = MakeText(nullptr, "O");
    // A vertex is put in first, so that clearing the helper would show up as well as adding to it.
    m_Helper->AddVertex(Vector3{}, OrvixEngine::Color32{}, Vector2{});
    const std::int32_t before = m_Helper->get_vertexCount();
    fontless->OnPopulateMesh(m_Helper);
    EXPECT_EQ(before, m_Helper->get_vertexCount()) << "no font leaves the helper alone";
}

TEST(TextPivots, EachAnchorGivesItsPivotAndOtherValuesTheLowerLeft)
{
    // The table runs in rows of three, upper, middle and lower, with left, centre and right inside
    // a row. Anchor 5 is row 1, column 2, which gives (1, 0.5).
    const Vector2 expected[] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 1.0f},
                                {0.0f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.5f},
                                {0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f}};
    for (int anchor = 0; anchor < 9; ++anchor)
    {
        const Vector2 pivot = Text::AnchorToPivot(static_cast<TextAnchor>(anchor));
        EXPECT_EQ(expected[anchor].x, pivot.x) << anchor;
        EXPECT_EQ(expected[anchor].y, pivot.y) << anchor;
    }
    // These are the values just outside the range 0 to 8.
    for (const int other : {-1, 9})
    {
        const Vector2 pivot = Text::AnchorToPivot(static_cast<TextAnchor>(other));
        EXPECT_EQ(0.0f, pivot.x) << other;
        EXPECT_EQ(0.0f, pivot.y) << other;
    }
}

TEST_F(TextTest, CentredTextSnapsByItsLeftAndTopEdgesLowerRightByItsRightAndBottom)
{
    struct Case
    {
        TextAnchor anchor;
        Vector2 offset;
    };
    // The rect spans x -20.7..20.7 and y -10.6..10.6: the left edge snaps
    // by -0.3, the right by +0.3, the top by +0.4, the bottom by -0.4.
    for (const Case c : {Case{TextAnchor::MiddleCenter, {-0.3f, 0.4f}},
                         Case{TextAnchor::LowerRight, {0.3f, -0.4f}}})
    {
        // The halves of 41.4 and 21.2 are 20.7 and 10.6, which lie between whole pixels. The four
        // edges therefore snap by amounts that tell them apart by sign.
        Text* text = MakeText(BakedFont(), "O", 41.4f, 21.2f);
        text->set_alignment(c.anchor);
        // The row before left the canvas pixel perfect, so it is switched off to get the unsnapped
        // position first.
        SetPixelPerfect(false);
        text->OnPopulateMesh(m_Helper);
        const Vector3 loose = m_Helper->m_Positions->get_Item(0);
        SetPixelPerfect(true);
        text->OnPopulateMesh(m_Helper);
        const Vector3 snapped = m_Helper->m_Positions->get_Item(0);
        // Both fills use the same text and rect, so the difference of the two positions is the
        // snap alone. The tolerance covers float rounding.
        EXPECT_NEAR(c.offset.x, snapped.x - loose.x, 1e-4f) << static_cast<int>(c.anchor);
        EXPECT_NEAR(c.offset.y, snapped.y - loose.y, 1e-4f) << static_cast<int>(c.anchor);
    }
    SetPixelPerfect(false);
}

TEST_F(TextTest, PreferredSizesAreTheMeasuringGeneratorsDividedByTheScale)
{
    m_Canvas->set_scaleFactor(2.0f);
    Text* text = MakeText(DejaVu(), "Orvix text", 60.0f, 40.0f);
    // A generator of the test's own does the same measuring, so the expected values do not come
    // from the getters under test.
    auto* reference = ScriptNew<OrvixEngine::TextGenerator>();
    // The width is measured with no extents, the height with the rect's width of 60 so that line
    // breaks count. The canvas scale of 2 then divides both.
    const float width = reference->GetPreferredWidth(
        text->m_Text, text->BuildGenerationSettings(Vector2{0.0f, 0.0f}));
    const float height = reference->GetPreferredHeight(
        text->m_Text, text->BuildGenerationSettings(Vector2{60.0f, 0.0f}));
    // Without this check two zero widths would compare equal and prove nothing.
    ASSERT_GT(width, 0.0f);
    EXPECT_FLOAT_EQ(width / 2.0f, text->get_preferredWidth());
    EXPECT_FLOAT_EQ(height / 2.0f, text->get_preferredHeight());

    // Measuring keeps the drawn layout.
    text->OnPopulateMesh(m_Helper);
    const std::int32_t drawn = text->get_meshGenerator()->get_vertexCount();
    // This measuring must go through another generator than the drawn mesh, or the vertex count
    // read before it could change.
    text->get_preferredWidth();
    EXPECT_EQ(drawn, text->get_meshGenerator()->get_vertexCount());
}

TEST_F(TextTest, DejaVuQuadsNumberTheVisibleCharactersAndTheWidthGrowsWithTheString)
{
    OrvixEngine::Font* font = DejaVu();
    // Starting from 0 makes the first string prove a positive width too.
    float lastWidth = 0.0f;
    for (const char* string : {"O", "Orvix", "Orvix Kelvandor"})
    {
        Text* text = MakeText(font, string, 400.0f, 40.0f);
        text->OnPopulateMesh(m_Helper);
        // Four vertices per visible character are expected in the helper, which no longer holds
        // the generator's last quad.
        EXPECT_EQ(text->get_meshGenerator()->get_characterCountVisible() * 4,
                  m_Helper->get_vertexCount())
            << string;
        EXPECT_GT(m_Helper->get_vertexCount(), 0) << string;
        const float width = text->get_preferredWidth();
        EXPECT_GT(width, lastWidth) << string;
        lastWidth = width;
    }
}

TEST_F(TextTest, TheWatcherListensOnceWhileAnyTextIsTrackedAndNotifiesEachText)
{
    OrvixEngine::Font* font = BakedFont();
    OrvixEngine::Font* other = BakedFont();
    // The event is static, so this also shows that no earlier test left a subscription.
    EXPECT_EQ(nullptr, OrvixEngine::Font::textureRebuilt);
    Text* first = MakeText(font, "O");
    ASSERT_NE(nullptr, OrvixEngine::Font::textureRebuilt);
    // Adding another handler would build a new delegate, so comparing pointers later shows whether
    // a second subscription was made.
    System::Delegate* listening = OrvixEngine::Font::textureRebuilt;
    Text* second = MakeText(font, "O");
    Text* third = MakeText(other, "O");
    EXPECT_EQ(listening, OrvixEngine::Font::textureRebuilt) << "subscribed once";
    // The table counts fonts, not texts: three texts share two fonts.
    EXPECT_EQ(2, FontRebuildWatcher::s_Tracked.Get()->get_Count());

    // A notification outside a rebuild marks the texts of that font dirty.
    RunRebuildPass();
    OrvixEngine::Font::InvokeTextureRebuilt_Internal(font);
    EXPECT_TRUE(first->m_VerticesDirty);
    EXPECT_TRUE(second->m_VerticesDirty);
    EXPECT_FALSE(third->m_VerticesDirty);

    // With both its texts disabled the first font loses its entry. The third text still holds the
    // other one, so the subscription has to stay.
    first->set_enabled(false);
    second->set_enabled(false);
    EXPECT_EQ(1, FontRebuildWatcher::s_Tracked.Get()->get_Count());
    EXPECT_NE(nullptr, OrvixEngine::Font::textureRebuilt);
    // The move drops the old font's entry, which has no text left, and makes one for the new font,
    // so the count stays 1.
    third->set_font(font);
    EXPECT_EQ(1, FontRebuildWatcher::s_Tracked.Get()->get_Count()) << "moved to the new font";
    third->set_enabled(false);
    EXPECT_EQ(0, FontRebuildWatcher::s_Tracked.Get()->get_Count());
    EXPECT_EQ(nullptr, OrvixEngine::Font::textureRebuilt) << "unsubscribed with the last text";
}
} // namespace UITextTests
