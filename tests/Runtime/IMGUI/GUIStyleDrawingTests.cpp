// The placement of image and text inside a style's rect against
// hand-computed rects, and the native button and toggle over the GUI state's
// events (no repaint: the pixels are the player tests').
#include "IMGUITestSupport.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"

#include <cmath>

namespace
{
using IMGUI::ContentPlacement;
using IMGUI::PlaceImageAndText;

// Checks placement first, then measuring, then input. The placement tests pass plain rects and
// sizes to PlaceImageAndText and need no GUI state. The control tests rewrite the GUI state's
// current event in place, send it through DoButton or DoToggle, and read back the result, the
// event's type and the hot control. A mouse click takes a press and a release in separate calls,
// so the hot control has to carry over from one call to the next.
const Vector2f kNoOffset(0.0f, 0.0f);

TEST(GUIStylePlacement, ImageLeftOfTextIsScaledToFitAndTheTextStartsOnePixelRightOfIt)
{
    const ContentPlacement p =
        PlaceImageAndText(Rectf(0, 0, 60, 20), 0, 0, Vector2f(32, 32), Vector2f(50, 10), kNoOffset);
    // The text takes 50 of the 60 pixels, which leaves 10 for the image, so 32 x 32 shrinks to 10
    // x 10. The text starts at 10 + 1 = 11, yet the total width stays 60: the extra pixel is not
    // counted.
    EXPECT_EQ(Rectf(0, 0, 10, 10), p.imageRect);
    EXPECT_EQ(Rectf(11, 0, 50, 10), p.textRect);
    EXPECT_EQ(Vector2f(60, 10), p.size);
}

TEST(GUIStylePlacement, MiddleCentreCentresTheTextInTheRect)
{
    const ContentPlacement p =
        PlaceImageAndText(Rectf(7, 3, 100, 20), 3, 4, Vector2f(0, 0), Vector2f(40, 10), kNoOffset);
    // Alignment 4 leaves half the spare room on each side: x = 7 + (100 - 40) / 2 = 37 and y = 3 +
    // (20 - 10) / 2 = 8.
    EXPECT_EQ(Rectf(37, 8, 40, 10), p.textRect);
    EXPECT_EQ(0.0f, p.imageRect.width);
}

// Every image position with every alignment: a 20 x 10 image and a 30 x 8
// text in (100, 200, 120, 60), offset (2, -1). The origin is where the
// content's total box goes: the alignment's factors of the room left.
TEST(GUIStylePlacement, EveryImagePositionWithEveryAlignmentMatchesTheHandComputedRects)
{
    const Rectf r(100, 200, 120, 60);
    const Vector2f image(20, 10), text(30, 8), offset(2, -1);
    // The nine alignments run row by row: a % 3 picks the horizontal factor and a / 3 the vertical
    // one.
    const float hf[9] = {0, 0.5f, 1, 0, 0.5f, 1, 0, 0.5f, 1};
    const float vf[9] = {0, 0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1};
    // Totals: left 50 x 10 (the text starts a pixel further), above 30 x 18, image only 20 x 10,
    // text only 30 x 8.
    const Vector2f totals[4] = {{50, 10}, {30, 18}, {20, 10}, {30, 8}};
    for (int position = 0; position < 4; ++position)
    {
        for (int a = 0; a < 9; ++a)
        {
            const Vector2f t = totals[position];
            // For position 0 and alignment 4, x = floor(2 + 100 + 0.5 * 70 + 0.5) = 137 and y =
            // floor(-1 + 200 + 0.5 * 50 + 0.5) = 224. The image then sits at (137, 224) and the
            // text at (158, 225).
            const float x = std::floor(offset.x + r.x + hf[a] * (r.width - t.x) + 0.5f);
            const float y = std::floor(offset.y + r.y + vf[a] * (r.height - t.y) + 0.5f);
            Rectf imageRect, textRect;
            switch (position)
            {
            case 0:
                imageRect = Rectf(x, y, 20, 10);
                // The shorter text is centred on the image's height: (10 - 8) / 2 = 1 pixel down.
                textRect = Rectf(x + 21, y + 1, 30, 8);
                break;
            case 1:
                // The narrower image is centred over the text: (30 - 20) / 2 = 5 pixels in.
                imageRect = Rectf(x + 5, y, 20, 10);
                textRect = Rectf(x, y + 10, 30, 8);
                break;
            case 2:
                imageRect = Rectf(x, y, 20, 10);
                // The text rect stays as constructed, and the comparison below holds the placement
                // to that.
                break;
            default:
                textRect = Rectf(x, y, 30, 8);
                break;
            }
            const ContentPlacement p = PlaceImageAndText(r, position, a, image, text, offset);
            EXPECT_EQ(imageRect, p.imageRect) << "position " << position << " alignment " << a;
            EXPECT_EQ(textRect, p.textRect) << "position " << position << " alignment " << a;
            EXPECT_EQ(t, p.size) << "position " << position << " alignment " << a;
        }
    }
}

TEST(GUIStylePlacement, UnknownAlignmentPlacesAtTheOriginAndUnknownPositionMakesNoRects)
{
    // Alignments run from 0 to 8 and positions from 0 to 3, so 9 and 4 are the first values past
    // each range.
    const ContentPlacement far = PlaceImageAndText(Rectf(10, 10, 100, 100), 3, 9, Vector2f(0, 0),
                                                   Vector2f(20, 10), kNoOffset);
    EXPECT_EQ(Rectf(10, 10, 20, 10), far.textRect);
    const ContentPlacement none = PlaceImageAndText(Rectf(10, 10, 100, 100), 4, 0, Vector2f(5, 5),
                                                    Vector2f(20, 10), kNoOffset);
    EXPECT_EQ(Rectf(), none.textRect);
    EXPECT_EQ(Rectf(), none.imageRect);
    EXPECT_EQ(Vector2f(0, 0), none.size);
}

// This program makes no text module: a text measures as nothing but its
// padding, and the cursor queries answer the origin and index 0.
using GUIStyleMeasuring = IMGUITest;
TEST_F(GUIStyleMeasuring, WithoutATextModuleNoTextIsLaidOut)
{
    ASSERT_EQ(nullptr, GetITextRendering());
    GUIStyle style;
    style.m_Padding = RectOffset{1, 2, 3, 4};
    style.m_WordWrap = true;
    GUIContent text;
    text.text = UTF16String("measured");
    // Padding alone gives 1 + 2 = 3 across and 3 + 4 = 7 down. Word wrap at a width of 50 adds no
    // line to the height either.
    EXPECT_EQ(Vector2f(3, 7), IMGUI::CalcSize(style, text));
    EXPECT_EQ(7.0f, IMGUI::CalcHeight(style, text, 50.0f));
    // No width can be -1, so a call that left either output unwritten would fail the checks.
    float minWidth = -1.0f, maxWidth = -1.0f;
    IMGUI::CalcMinMaxWidth(style, text, minWidth, maxWidth);
    EXPECT_EQ(3.0f, minWidth);
    EXPECT_EQ(3.0f, maxWidth);
    const Rectf rect(10, 10, 100, 40);
    EXPECT_EQ(Vector2f(0, 0), IMGUI::GetCursorPixelPosition(style, rect, text, 3));
    EXPECT_EQ(0, IMGUI::GetCursorStringIndex(style, rect, text, Vector2f(60, 20)));
}

class NativeControlTest : public IMGUITest
{
protected:
    // One event through the button inside an OnGUI of m_List; its result.
    bool Button(int type, float x, float y, std::uint16_t character = 0)
    {
        InputEventRecord& event = *GetGUIState().currentEvent;
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        event.character = character;
        GUIClip::BeginClipPass(event);
        // m_List outlives the call, so the press and the release ask the same list for the
        // button's ID, and the ID made hot by the first can match in the second.
        BeginOnGUI(m_List);
        const bool clicked = IMGUI::DoButton(kRect, GUIContent(), m_Style);
        m_LastID = m_List.entries.empty() ? 0 : m_List.entries[0].id;
        EndOnGUI();
        GUIClip::EndClipPass(event);
        return clicked;
    }
    bool Toggle(int type, float x, float y, bool value)
    {
        InputEventRecord& event = *GetGUIState().currentEvent;
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        GUIClip::BeginClipPass(event);
        // The caller supplies the ID here, so the toggle runs without a control list or an OnGUI
        // around it.
        const bool result = IMGUI::DoToggle(kRect, 77, value, GUIContent(), m_Style);
        GUIClip::EndClipPass(event);
        return result;
    }
    static int EventType() { return static_cast<int>(GetGUIState().currentEvent->type); }

    // Covers x from 10 to 60 and y from 10 to 30; the tests pick points inside and outside these
    // edges.
    const Rectf kRect{10, 10, 50, 20};
    ControlIDList m_List;
    GUIStyle m_Style;
    std::int32_t m_LastID = 0;
};

TEST_F(NativeControlTest, APressAndReleaseInsideClicksOnceAndSetsChanged)
{
    EXPECT_FALSE(Button(kEventMouseDown, 20, 20));
    EXPECT_EQ(kEventUsed, EventType());
    EXPECT_EQ(m_LastID, GetGUIState().controls->hotControl);
    EXPECT_NE(0, m_LastID);
    EXPECT_FALSE(Button(kEventMouseDrag, 90, 90)) << "a drag while hot is used, not a click";
    EXPECT_EQ(kEventUsed, EventType());
    // Cleared after the press and the drag, so the 1 seen below can come from the release alone.
    GetGUIState().changed = 0;
    EXPECT_TRUE(Button(kEventMouseUp, 25, 15));
    EXPECT_EQ(0, GetGUIState().controls->hotControl);
    EXPECT_EQ(1, GetGUIState().changed);
    EXPECT_FALSE(Button(kEventMouseUp, 25, 15)) << "once only";
}

TEST_F(NativeControlTest, AReleaseOutsideReleasesWithoutAClickAndAPressOutsideIsLeftAlone)
{
    Button(kEventMouseDown, 20, 20);
    GetGUIState().changed = 0;
    EXPECT_FALSE(Button(kEventMouseUp, 200, 200));
    EXPECT_EQ(kEventUsed, EventType());
    EXPECT_EQ(0, GetGUIState().changed);
    EXPECT_FALSE(Button(kEventMouseDown, 200, 200));
    EXPECT_EQ(kEventMouseDown, EventType());
    EXPECT_EQ(0, GetGUIState().controls->hotControl);
}

TEST_F(NativeControlTest, SpaceClicksOnlyWhileTheButtonHasKeyboardControl)
{
    // The layout call is there to learn the button's ID, which the test later sets as the keyboard
    // control.
    Button(kEventLayout, 0, 0);
    EXPECT_FALSE(Button(kEventKeyDown, 0, 0, 32));
    EXPECT_EQ(kEventKeyDown, EventType());
    GetGUIState().keyboardControl = m_LastID;
    // With the focus held, another character still does not click. The mouse lies outside the
    // button in all these calls, so the space click does not depend on it.
    EXPECT_FALSE(Button(kEventKeyDown, 0, 0, 'a'));
    EXPECT_TRUE(Button(kEventKeyDown, 0, 0, 32));
    EXPECT_EQ(kEventUsed, EventType());
}

TEST_F(NativeControlTest, TheToggleFlipsOnlyOnAClick)
{
    EXPECT_TRUE(Toggle(kEventMouseDown, 20, 20, true)) << "a press keeps the value";
    EXPECT_EQ(77, GetGUIState().controls->hotControl);
    // Here false means flipped, since the value passed in is true. In the calls after this one the
    // value passed in is false, so a false result means it was kept.
    EXPECT_FALSE(Toggle(kEventMouseUp, 20, 20, true));
    EXPECT_FALSE(Toggle(kEventMouseDown, 200, 20, false));
    EXPECT_FALSE(Toggle(kEventMouseUp, 20, 20, false)) << "not hot: no click";
    Toggle(kEventMouseDown, 20, 20, false);
    EXPECT_FALSE(Toggle(kEventMouseUp, 300, 20, false)) << "released outside";
}
} // namespace
