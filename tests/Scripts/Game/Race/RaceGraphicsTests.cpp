// The game's two UI graphics: the slanted quad's four corners for its
// factors, size and pivot, in the graphic's colour; the curved text over a
// baked font of fixed glyphs: a flat curve draws the plain text, a sloped
// one lifts each vertex by its place across the rect, no curve draws it
// straight, a rect without width puts every vertex at its left edge, an
// empty text draws nothing.
#include "Scripts/Game/Race/CurvedText.h"
#include "Scripts/Game/Race/SlantedQuad.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Text/Font.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine.UI/Graphics/VertexHelper.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::CurvedText;
using Kelvandor::SlantedQuad;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using OrvixEngine::UI::VertexHelper;

// Builds UI graphics on fresh game objects, calls OnPopulateMesh on them directly and compares the
// vertices they write with worked numbers. The quad test takes its corners from a table. The text
// test draws the same word with a plain Text and with several CurvedText set-ups, so the plain
// positions are the reference and the exact layout of the word need not be known. Fonts made by
// the fixture are recorded by instance id, and TearDown destroys them before the base fixture
// cleans up.
class RaceGraphicsTest : public GameScriptTest
{
protected:
    void TearDown() override
    {
        // Newest first, and through the id lookup: a font that is already gone is simply not
        // found, where a stored pointer would dangle.
        for (auto it = m_Fonts.rbegin(); it != m_Fonts.rend(); ++it)
            if (Object* object = FindObjectInInstanceIDMap(*it))
                DestroyObjectNow(object);
        GameScriptTest::TearDown();
    }
    template <class G> G* MakeGraphic(Vector2 size, Vector2 pivot)
    {
        // The object starts with a RectTransform, so the cast of its transform below has one to
        // find. Size and pivot are set before the graphic is added.
        Orvix::GameObject* native = CreateGameObjectWithComponents("Graphic", {"RectTransform"});
        EXPECT_NE(nullptr, native);
        auto* owner = Keep(WrapperOf<OrvixEngine::GameObject>(native));
        auto* rect = ScriptCast<OrvixEngine::RectTransform>(owner->get_transform());
        rect->set_sizeDelta(size);
        rect->set_pivot(pivot);
        return owner->AddComponent<G>();
    }
    // A baked font of size 16: every glyph 8 pixels wide and 16 tall.
    OrvixEngine::Font* BakedFont()
    {
        auto* font =
            NewObjectOfClass<TextRenderingPrivate::Font>(kMemBaseObject, kCreateObjectDefault);
        // The id must exist before it is recorded in m_Fonts below; TearDown can find the font by
        // nothing else.
        font->AllocateInstanceID();
        font->Reset();
        font->m_FontSize = 16;
        font->m_LineSpacing = 20.0f;
        font->m_Ascent = 12.0f;
        std::vector<CharacterInfo> records;
        int cell = 0;
        for (const char c : {' ', 'a', 'r', 'c'})
        {
            CharacterInfo record;
            record.index = static_cast<unsigned char>(c);
            record.width = 8.0f;
            // The height is negative: the glyph box starts at 0 and reaches 16 downwards.
            record.vert = Rectf(0.0f, 0.0f, 8.0f, -16.0f);
            // The cells step by a sixteenth in u, in the order of the loop: the space starts at 0,
            // 'a' at 0.0625, 'r' at 0.125 and 'c' at 0.1875.
            record.uv = Rectf(0.0625f * static_cast<float>(cell++), 0.5f, 0.0625f, 0.25f);
            records.push_back(record);
        }
        font->SetCharacterRects(records);
        m_Fonts.push_back(font->GetInstanceID());
        return reinterpret_cast<OrvixEngine::Font*>(GetOrCreateManagedWrapper(font));
    }
    template <class T> T* MakeText(OrvixEngine::Font* font, const char* text)
    {
        // Plain and curved labels share this rect. With the pivot in the middle, x runs from -100
        // to 100, which the sloped check in the curved text test relies on.
        T* label = MakeGraphic<T>(Vector2{200.0f, 40.0f}, Vector2{0.5f, 0.5f});
        label->set_font(font);
        label->set_text(ScriptStringNew(text));
        return label;
    }
    // Returns the positions in the order the graphic wrote them, so two graphics with the same
    // text can be compared index by index.
    static std::vector<Vector3> Positions(OrvixEngine::UI::Graphic* graphic)
    {
        auto* helper = ScriptNew<VertexHelper>();
        graphic->OnPopulateMesh(helper);
        std::vector<Vector3> positions;
        for (std::int32_t i = 0; i < helper->get_vertexCount(); ++i)
        {
            OrvixEngine::UIVertex vertex{};
            helper->GetVertex(vertex, i);
            positions.push_back(vertex.position);
        }
        helper->Dispose();
        return positions;
    }
    // A curve over 0 to 1 that is a straight line: the keys are 1 apart, so end - start is the
    // slope, and using it as the tangent on both sides keeps the interpolation from bending.
    // Line(0, 1) gives 0.25 at 0.25.
    static OrvixEngine::AnimationCurve* Line(float start, float end)
    {
        auto* keys = ScriptArrayNew<OrvixEngine::Keyframe>(2);
        const float slope = end - start;
        keys->At(0) = OrvixEngine::Keyframe{0.0f, start, slope, slope};
        keys->At(1) = OrvixEngine::Keyframe{1.0f, end, slope, slope};
        return ScriptNew<OrvixEngine::AnimationCurve>(keys);
    }
    std::vector<InstanceID> m_Fonts;
};

TEST_F(RaceGraphicsTest, TheSlantedQuadMovesItsEdgesByItsFactors)
{
    struct Case
    {
        const char* what;
        Vector2 size, pivot;
        float slope, skew;
        // Bottom left, top left, top right, bottom right, relative to the pivot.
        std::vector<Vector2> corners;
    };
    // The left edge rises and the right edge falls by slope * width / 2; the bottom moves right
    // and the top left by skew * height / 2. In the second case that is 0.5 * 100 / 2 = 25 and
    // 0.25 * 40 / 2 = 5, so the bottom left corner (0, 0) becomes (5, 25) and the top right (100,
    // 40) becomes (95, 15).
    const Case cases[] = {
        {"defaults, centred",
         {200, 50},
         {0.5f, 0.5f},
         0.555f,
         0.0f,
         {{-100, 30.5f}, {-100, 80.5f}, {100, -30.5f}, {100, -80.5f}}},
        {"skewed, pivot at the corner",
         {100, 40},
         {0, 0},
         0.5f,
         0.25f,
         {{5, 25}, {-5, 65}, {95, 15}, {105, -25}}},
        {"flat", {10, 20}, {1, 1}, 0.0f, 0.0f, {{-10, -20}, {-10, 0}, {0, 0}, {0, -20}}},
    };
    for (const Case& c : cases)
    {
        SlantedQuad* quad = MakeGraphic<SlantedQuad>(c.size, c.pivot);
        // The defaults have to be read before the case overwrites them.
        EXPECT_FLOAT_EQ(0.555f, quad->slopeFactor);
        EXPECT_EQ(0.0f, quad->skewFactor);
        quad->slopeFactor = c.slope;
        quad->skewFactor = c.skew;
        quad->set_color(OrvixEngine::Color{1.0f, 0.5f, 0.0f, 1.0f});
        auto* helper = ScriptNew<VertexHelper>();
        quad->OnPopulateMesh(helper);
        // Four corners shared by two triangles give six indices. The count is asserted because the
        // loop below reads four vertices.
        ASSERT_EQ(4, helper->get_vertexCount()) << c.what;
        EXPECT_EQ(6, helper->get_indexCount()) << c.what;
        for (std::int32_t i = 0; i < 4; ++i)
        {
            OrvixEngine::UIVertex vertex{};
            helper->GetVertex(vertex, i);
            EXPECT_NEAR(c.corners[i].x, vertex.position.x, 1e-4f) << c.what << " corner " << i;
            EXPECT_NEAR(c.corners[i].y, vertex.position.y, 1e-4f) << c.what << " corner " << i;
            EXPECT_EQ(0.0f, vertex.position.z);
            // The colour in the engine's 8-bit conversion.
            const OrvixEngine::Color32 expected =
                OrvixEngine::Color32::FromColor(quad->get_color());
            EXPECT_EQ(255, vertex.color.r);
            // Green is 0.5, and 0.5 * 255 = 127.5 lies between two bytes, so the expected value
            // comes from the same conversion. The other channels are 0 or 1 and convert exactly.
            EXPECT_EQ(expected.g, vertex.color.g);
            EXPECT_EQ(0, vertex.color.b);
            EXPECT_EQ(255, vertex.color.a);
        }
        helper->Dispose();
    }
}

TEST_F(RaceGraphicsTest, TheCurvedTextLiftsEachVertexByTheCurveAcrossItsRect)
{
    OrvixEngine::Font* font = BakedFont();
    const std::vector<Vector3> plain = Positions(MakeText<OrvixEngine::UI::Text>(font, "arc"));
    // Three glyphs of four vertices each.
    ASSERT_EQ(12u, plain.size());

    CurvedText* flat = MakeText<CurvedText>(font, "arc");
    EXPECT_EQ(1.0f, flat->curveScale);
    flat->curve = Line(0.5f, 0.5f);
    EXPECT_EQ(plain, Positions(flat)) << "a flat curve at 0.5 moves nothing";

    CurvedText* straight = MakeText<CurvedText>(font, "arc");
    EXPECT_EQ(plain, Positions(straight)) << "no curve: drawn straight";

    CurvedText* sloped = MakeText<CurvedText>(font, "arc");
    // The lift is (curve value - 0.5) * curveScale. A vertex at x = -100 is at 0 across and drops
    // by 5, one at x = 0 stays, and one at x = 100 rises by 5.
    sloped->curve = Line(0.0f, 1.0f);
    sloped->curveScale = 10.0f;
    const std::vector<Vector3> bent = Positions(sloped);
    ASSERT_EQ(plain.size(), bent.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
    {
        // 200 wide, pivot x 0.5: x' = (100 + x) / 200.
        const float across = (100.0f + plain[i].x) / 200.0f;
        EXPECT_EQ(plain[i].x, bent[i].x) << i;
        EXPECT_NEAR(plain[i].y + (across - 0.5f) * 10.0f, bent[i].y, 1e-4f) << i;
    }
    // Shows that the first vertex really moved; it would not if it lay at the middle of the rect.
    EXPECT_NE(plain[0].y, bent[0].y);

    // Without a width x' has no meaning: every vertex is at the left edge
    // (x' 0) rather than at 0 / 0.
    CurvedText* narrow = MakeText<CurvedText>(font, "arc");
    narrow->get_rectTransform()->set_sizeDelta(Vector2{0.0f, 40.0f});
    narrow->set_horizontalOverflowMode(1);
    narrow->curve = Line(0.0f, 1.0f);
    narrow->curveScale = 10.0f;
    const std::vector<Vector3> squeezed = Positions(narrow);
    // Without vertices the loop below would pass without checking anything.
    ASSERT_FALSE(squeezed.empty());
    // The reference needs the same zero width and overflow mode, since both can change the layout;
    // only the curve may differ.
    CurvedText* narrowStraight = MakeText<CurvedText>(font, "arc");
    narrowStraight->get_rectTransform()->set_sizeDelta(Vector2{0.0f, 40.0f});
    narrowStraight->set_horizontalOverflowMode(1);
    const std::vector<Vector3> narrowPlain = Positions(narrowStraight);
    ASSERT_EQ(narrowPlain.size(), squeezed.size());
    // At 0 across the curve gives 0, so the lift is (0 - 0.5) * 10 = -5 for the whole text.
    for (std::size_t i = 0; i < squeezed.size(); ++i)
        EXPECT_EQ(narrowPlain[i].y - 5.0f, squeezed[i].y) << i;

    CurvedText* empty = MakeText<CurvedText>(font, "");
    empty->curve = Line(0.0f, 1.0f);
    EXPECT_TRUE(Positions(empty).empty());
}
} // namespace
