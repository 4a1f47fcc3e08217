// The letter-spacing effect on a text's triangle stream: a table of lines
// over hand-made quads (one per character, line break and tag character
// included), the same table over DejaVu Sans quads from the engine's text
// generator, the property and the refusals.
#include "Scripts/Game/Screens/Effects/LetterSpacing.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine.UI/Graphics/VertexHelper.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace LetterSpacingTests
{
using Kelvandor::LetterSpacing;
using KelvandorTests::GameScriptTest;
using OrvixEngine::TextAnchor;
using OrvixEngine::UIVertex;
using OrvixEngine::Vector2;
using OrvixEngine::UI::Text;
using OrvixEngine::UI::VertexHelper;
using VertexList = System::Collections::Generic::List<UIVertex>;
using Shifts = std::vector<float>;

// One row of the table and, in the other tests, a plain bundle of settings for MakeSpaced. Where a
// test reads expected, its size is also the number of quads built or awaited, so it needs one
// entry per char of text, with '\n' and each tag character counted. Rows that serve as settings
// leave it empty.
struct SpacedLine
{
    const char* text;
    TextAnchor alignment;
    float spacing;
    bool richText;
    // This flag belongs to the effect, while richText goes to the Text. Tags are skipped when both
    // are on; the two "<b>ab</b>" rows with one flag on expect all nine characters to be spaced.
    bool useRichText;
    // Each quad's sideways move.
    Shifts expected;
};

// Font size 20 throughout: a spacing of 10 is 2 units per visible character.
const SpacedLine kLines[] = {
    {"abc", TextAnchor::MiddleCenter, 0.0f, false, false, {0, 0, 0}},
    {"abc", TextAnchor::MiddleCenter, 10.0f, false, false, {-2, 0, 2}},
    {"abc", TextAnchor::UpperCenter, 10.0f, false, false, {-2, 0, 2}},
    {"abc", TextAnchor::MiddleLeft, 10.0f, false, false, {0, 2, 4}},
    {"abc", TextAnchor::LowerRight, 10.0f, false, false, {-4, -2, 0}},
    {"abc", TextAnchor::UpperRight, -10.0f, false, false, {4, 2, 0}},
    // The tags take no space and their quads stay where they are.
    {"<b>ab</b>", TextAnchor::MiddleCenter, 10.0f, true, true, {0, 0, 0, -1, 1, 0, 0, 0, 0}},
    {"a<b>b</b>c", TextAnchor::UpperLeft, 10.0f, true, true, {0, 0, 0, 0, 2, 0, 0, 0, 0, 4}},
    // Without either flag the tag characters are spaced like letters.
    {"<b>ab</b>", TextAnchor::MiddleCenter, 10.0f, true, false, {-8, -6, -4, -2, 0, 2, 4, 6, 8}},
    {"<b>ab</b>", TextAnchor::MiddleCenter, 10.0f, false, true, {-8, -6, -4, -2, 0, 2, 4, 6, 8}},
    // The second line starts after the first line's quads and the break's.
    {"ab\ncd", TextAnchor::UpperLeft, 10.0f, false, false, {0, 2, 0, 0, 2}},
    {"ab\nxyz", TextAnchor::MiddleRight, 10.0f, false, false, {-2, 0, 0, -4, -2, 0}},
    {"a\n\nbc", TextAnchor::LowerLeft, 10.0f, false, false, {0, 0, 0, 0, 2}},
    {"ab\n", TextAnchor::UpperLeft, 10.0f, false, false, {0, 2, 0}},
    {"x\n<b>ab</b>", TextAnchor::LowerCenter, 10.0f, true, true, {0, 0, 0, 0, 0, -1, 1, 0, 0, 0, 0}},
};

// Builds a Text with the effect beside it and measures what the effect does by comparing vertex
// lists from before and after. ModifyVertices edits the list it is given, so a test has to take
// its Copy first.
class LetterSpacingTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // Static because the two setters below are handed its address and nothing in this fixture
        // takes it back, so the device has to outlive each single test.
        static RecordingGfxDevice s_Device;
        SetGfxDevice(&s_Device);
        SetRealGfxDevice(&s_Device);
    }

    // A text of size 20 in a 400 x 100 rectangle with the effect beside it.
    LetterSpacing* MakeSpaced(const SpacedLine& line, OrvixEngine::Font* font = nullptr)
    {
        OrvixEngine::GameObject* object = Keep(Make("Spaced"));
        auto* rect = object->AddComponent<OrvixEngine::RectTransform>();
        rect->set_sizeDelta(Vector2{400.0f, 100.0f});
        auto* text = object->AddComponent<Text>();
        // Without a font the Text keeps whatever it starts with. That is enough for tests that
        // pass in hand-made quads; the test that generates real glyph quads hands one in.
        if (font != nullptr)
            text->set_font(font);
        // The expected shifts are worked out for this size, so changing it means working out the
        // table again.
        text->set_fontSize(20);
        text->set_alignment(line.alignment);
        text->set_richText(line.richText);
        text->set_text(ScriptStringNew(line.text));
        auto* effect = object->AddComponent<LetterSpacing>();
        effect->useRichText = line.useRichText;
        effect->set_spacing(line.spacing);
        return effect;
    }

    // Quad k's six vertices at x = 10 k, y = k.
    static VertexList* Quads(std::int32_t count)
    {
        auto* verts = ScriptNew<VertexList>();
        for (std::int32_t k = 0; k < count; ++k)
            for (int v = 0; v < 6; ++v)
            {
                UIVertex vertex{};
                // Odd vertices sit one unit to the right, so a quad is not a single point: quad 2
                // has x = 20, 21, 20, 21, 20, 21. The effect has to add the same move to both
                // edges.
                vertex.position.x = 10.0f * static_cast<float>(k) + static_cast<float>(v % 2);
                // A different height per quad lets ShiftsOf notice a vertex that was given another
                // quad's position.
                vertex.position.y = static_cast<float>(k);
                verts->Add(vertex);
            }
        return verts;
    }

    // Each quad's move, or NaN when its six vertices moved apart or off the line.
    static Shifts ShiftsOf(VertexList* before, VertexList* after)
    {
        Shifts shifts;
        // Counts whole quads and leaves a trailing part alone: with 15 vertices, k = 1 passes (11
        // < 15) and k = 2 fails (17 < 15), which gives two shifts. The before list must be at
        // least as long as the after list, since both are read at the same index.
        for (std::int32_t k = 0; k * 6 + 5 < after->get_Count(); ++k)
        {
            // The quad's first vertex sets the move that the other five are held to.
            const float shift = after->get_Item(k * 6).position.x - before->get_Item(k * 6).position.x;
            for (std::int32_t v = k * 6; v < k * 6 + 6; ++v)
            {
                const UIVertex moved = after->get_Item(v);
                const UIVertex was = before->get_Item(v);
                // The sideways move gets a small tolerance for float rounding, but the height must
                // be exactly the same. The single NaN returned on a mismatch fails ExpectShifts
                // either by its size or, for a one-quad text, because EXPECT_NEAR does not accept
                // NaN.
                if (std::fabs(moved.position.x - was.position.x - shift) > 1e-4f ||
                    moved.position.y != was.position.y)
                    return {std::numeric_limits<float>::quiet_NaN()};
            }
            shifts.push_back(shift);
        }
        return shifts;
    }

    // Adds the vertices one by one to a new list, so later changes to the original's elements do
    // not show in the copy.
    static VertexList* Copy(VertexList* verts)
    {
        auto* copy = ScriptNew<VertexList>();
        for (std::int32_t i = 0; i < verts->get_Count(); ++i)
            copy->Add(verts->get_Item(i));
        return copy;
    }

    // The size check is an ASSERT because the loop indexes both vectors. It leaves this helper and
    // not the calling test, so a table loop goes on to its next row.
    static void ExpectShifts(const Shifts& expected, const Shifts& actual, const char* text)
    {
        ASSERT_EQ(expected.size(), actual.size()) << text;
        for (std::size_t k = 0; k < expected.size(); ++k)
        {
            EXPECT_NEAR(expected[k], actual[k], 1e-4f) << text << " quad " << k;
        }
    }
};

// Worked example: "abc" at 2 units per character has offsets 0, 2, 4. Left alignment keeps them,
// right alignment subtracts the full 4 for -4, -2, 0, and centre subtracts half for -2, 0, 2. In
// "a<b>b</b>c" the letters are quads 0, 4 and 9, and those get 0, 2 and 4.
TEST_F(LetterSpacingTest, QuadsMoveByVisibleCharactersAndLinesKeepTheirAlignedEnd)
{
    for (const SpacedLine& line : kLines)
    {
        // A new object and effect for each row, so no tag or spacing state passes from one row to
        // the next.
        LetterSpacing* effect = MakeSpaced(line);
        VertexList* verts = Quads(static_cast<std::int32_t>(line.expected.size()));
        VertexList* before = Copy(verts);
        effect->ModifyVertices(verts);
        ExpectShifts(line.expected, ShiftsOf(before, verts), line.text);
    }
}

TEST_F(LetterSpacingTest, ARebuildOfAnotherTextFindsItsOwnTags)
{
    // The same effect rebuilt with the text changed in between: each rebuild
    // spaces the text it is given, whatever the last one held.
    LetterSpacing* effect =
        MakeSpaced({"<b>ab</b>", TextAnchor::UpperLeft, 10.0f, true, true, {}});
    auto* text = effect->GetComponent<Text>();
    struct Step
    {
        const char* text;
        Shifts expected;
    };
    // The first text comes twice to cover a rebuild with nothing changed. "abc" then follows a
    // tagged text: tag positions left over from "a<i>b</i>" would cover quads 1 to 3 and hold b
    // and c in place. In the last step y is quad 5 and z quad 10, counted from the start of the
    // whole text, not of its line.
    const Step steps[] = {
        {"<b>ab</b>", {0, 0, 0, 0, 2, 0, 0, 0, 0}},
        {"<b>ab</b>", {0, 0, 0, 0, 2, 0, 0, 0, 0}},
        {"a<i>b</i>", {0, 0, 0, 0, 2, 0, 0, 0, 0}},
        {"abc", {0, 2, 4}},
        {"x\n<b>y</b>z", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
    };
    for (const Step& step : steps)
    {
        text->set_text(ScriptStringNew(step.text));
        VertexList* verts = Quads(static_cast<std::int32_t>(step.expected.size()));
        VertexList* before = Copy(verts);
        effect->ModifyVertices(verts);
        ExpectShifts(step.expected, ShiftsOf(before, verts), step.text);
    }
}

TEST_F(LetterSpacingTest, AShortVertexListMovesTheQuadsItHasAndStops)
{
    // Four characters against two and a half quads: the text asks for more quads than the list
    // holds.
    LetterSpacing* effect = MakeSpaced({"abcd", TextAnchor::UpperLeft, 10.0f, false, false, {}});
    VertexList* verts = Quads(2);
    // Half a quad more: not a whole character, so it is left alone.
    for (int v = 0; v < 3; ++v)
        verts->Add(UIVertex{});
    VertexList* before = Copy(verts);
    effect->ModifyVertices(verts);
    ExpectShifts({0, 2}, ShiftsOf(before, verts), "abcd");
    // ShiftsOf skips the half quad, so its first vertex is checked directly. It began at zero, and
    // a third character would have moved it by 4.
    EXPECT_EQ(0.0f, verts->get_Item(12).position.x);
    // Two quads of six and the three extra vertices: nothing was added or dropped.
    EXPECT_EQ(15, verts->get_Count());
}

TEST_F(LetterSpacingTest, DejaVuQuadsFromTheTextGeneratorFollowTheSameTable)
{
    OrvixEngine::Font* font =
        OrvixEngine::Font::CreateDynamicFontFromOSFont(ScriptStringNew("DejaVu Sans"), 20);
    ASSERT_NE(nullptr, font);
    // One pair of helpers serves the whole table. The vertex count check in the loop would fail if
    // OnPopulateMesh left an earlier row's quads in them.
    auto* plain = Root(ScriptNew<VertexHelper>());
    auto* spaced = Root(ScriptNew<VertexHelper>());
    for (const SpacedLine& line : kLines)
    {
        LetterSpacing* effect = MakeSpaced(line, font);
        auto* text = effect->GetComponent<Text>();
        // The same Text fills both helpers and the effect runs on one of them, so any difference
        // between the two streams comes from ModifyMesh.
        text->OnPopulateMesh(plain);
        text->OnPopulateMesh(spaced);
        effect->ModifyMesh(spaced);
        auto* before = Root(ScriptNew<VertexList>());
        auto* after = Root(ScriptNew<VertexList>());
        plain->GetTriangleStream(before);
        spaced->GetTriangleStream(after);
        EXPECT_EQ(static_cast<std::int32_t>(line.expected.size()) * 6, before->get_Count())
            << line.text << ": a quad per character, tags and breaks included";
        ExpectShifts(line.expected, ShiftsOf(before, after), line.text);
    }
    plain->Dispose();
    spaced->Dispose();
}

TEST_F(LetterSpacingTest, SpacingChangesMarkTheTextAndBadValuesAreRefused)
{
    LetterSpacing* effect = MakeSpaced({"abc", TextAnchor::MiddleCenter, 0.0f, false, false, {}});
    auto* text = effect->GetComponent<Text>();
    // Building the text has set properties on it, so the flag is cleared by hand before the call
    // under test.
    text->m_VerticesDirty = false;
    effect->set_spacing(0.0f);
    EXPECT_FALSE(text->m_VerticesDirty) << "an equal value does nothing";
    effect->set_spacing(12.5f);
    EXPECT_TRUE(text->m_VerticesDirty);
    EXPECT_EQ(12.5f, effect->get_spacing());

    ReportCapture capture;
    // Cleared again because the accepted 12.5 set it; otherwise a refused value that marks the
    // text would go unseen.
    text->m_VerticesDirty = false;
    // NaN differs from everything, itself included, so a check for an equal value alone would let
    // it through. Each of the three values must add one report and leave 12.5 in place.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()})
        effect->set_spacing(bad);
    EXPECT_EQ(12.5f, effect->get_spacing());
    EXPECT_FALSE(text->m_VerticesDirty);
    EXPECT_EQ(3, capture.CountContaining("LetterSpacing: the spacing must be a finite number"));
}

TEST_F(LetterSpacingTest, WithoutATextOrWhileDisabledNothingMoves)
{
    OrvixEngine::GameObject* bare = Keep(Make("Bare"));
    bare->AddComponent<OrvixEngine::RectTransform>();
    auto* lone = bare->AddComponent<LetterSpacing>();
    lone->set_spacing(10.0f);
    VertexList* verts = Quads(3);
    // Serves both halves of the test: the first must leave verts as they were, and the second then
    // compares with the same copy.
    VertexList* before = Copy(verts);
    {
        ReportCapture capture;
        lone->ModifyVertices(verts);
        lone->ModifyVertices(verts);
        EXPECT_EQ(2, capture.CountContaining("LetterSpacing: no Text component"))
            << "one warning per rebuild";
    }
    ExpectShifts({0, 0, 0}, ShiftsOf(before, verts), "no text");

    // Left alignment and a spacing of 10 would give 0, 2, 4 if the effect ran, so zeros show that
    // being disabled stops it.
    LetterSpacing* effect = MakeSpaced({"abc", TextAnchor::MiddleLeft, 10.0f, false, false, {}});
    effect->set_enabled(false);
    effect->ModifyVertices(verts);
    auto* helper = Root(ScriptNew<VertexHelper>());
    // The list that went through ModifyVertices is passed on to ModifyMesh, so one comparison at
    // the end covers both ways into the effect.
    helper->SetTriangleStream(verts);
    effect->ModifyMesh(helper);
    auto* stream = Root(ScriptNew<VertexList>());
    helper->GetTriangleStream(stream);
    ExpectShifts({0, 0, 0}, ShiftsOf(before, stream), "disabled");
    helper->Dispose();
}
} // namespace LetterSpacingTests
