// The on-screen message: one display object per scene, the one-second
// fade-in restarted by each Show, Hide taking the message away in the same
// event, and the drawn area as the GUI layout recorded it.
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Scripts/Game/Utility/Demos/ScreenMessage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutUtility.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/Resources.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Scripts/Game/Utility/Gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace KelvandorTests
{
namespace
{
using Kelvandor::ScreenMessage;
using Kelvandor::ScreenMessageDisplay;
using OrvixEngine::Color;

// Compares channel by channel within 1e-5, because the expected colours are often the result of a
// Lerp and need not match to the last bit. All four checks run even if one fails, so a report
// names the wrong channels.
void ExpectColour(Color expected, Color actual, const char* what)
{
    EXPECT_NEAR(expected.r, actual.r, 1e-5f) << what;
    EXPECT_NEAR(expected.g, actual.g, 1e-5f) << what;
    EXPECT_NEAR(expected.b, actual.b, 1e-5f) << what;
    EXPECT_NEAR(expected.a, actual.a, 1e-5f) << what;
}

// The message, its change time and the display object are statics that outlive a single test, so
// Hide runs on both sides of a test and leaves no text for the next one to draw.
class ScreenMessageTest : public GuiScriptTest
{
protected:
    void SetUp() override
    {
        GuiScriptTest::SetUp();
        ScreenMessage::Hide();
    }
    void TearDown() override
    {
        ScreenMessage::Hide();
        GuiScriptTest::TearDown();
    }
    // Looks the component up again on each call through the static display object, so it needs
    // that object to be set; the tests call Show first.
    static ScreenMessageDisplay* Display()
    {
        OrvixEngine::GameObject* shown = ScreenMessage::displayObject;
        return ScriptNullCheck(shown)->GetComponent<ScreenMessageDisplay>();
    }
    static Color TextColour() { return Display()->styleState->get_textColor(); }
    // The areas the display's last layout event recorded.
    static System::Collections::Generic::List<OrvixEngine::LayoutEntry*>* Areas()
    {
        // The cache is picked by the display's instance ID, so areas of other GUI scripts do not
        // count here. One entry means the message was drawn, none means it was not.
        OrvixEngine::LayoutCache* cache =
            OrvixEngine::GUILayoutUtility::SelectCache(Display()->GetInstanceID(), false);
        return ScriptNullCheck(ScriptNullCheck(cache)->freeAreas)->entries;
    }
    // Since the fade lasts one second, this time also serves as the Lerp fraction: 0.4 s after a
    // change the colour is 40% of the way.
    static float SinceChange()
    {
        return OrvixEngine::Time::get_time() - ScreenMessageDisplay::changeTime;
    }
};

TEST_F(ScreenMessageTest, StartSetsTheStyleAndTheAreaSitsAboveTheBottomLeft)
{
    ScreenMessage::Show(ScriptStringNew("Saved"), 1.0f, 1.0f, 1.0f, 1.0f);
    RunTestFrame();
    const auto& record = *static_cast<::GUIStyle*>(Display()->style->m_Ptr);
    EXPECT_EQ(15, record.m_FontSize);
    EXPECT_EQ(3, record.m_Alignment);
    ExpectColour(Color::get_clear(), TextColour(), "clear before the first pass");
    Repaint();
    ASSERT_EQ(1, Areas()->get_Count());
    const OrvixEngine::Rect area = Areas()->get_Item(0)->rect;
    EXPECT_EQ(30.0f, area.x);
    // GUI y grows downwards, so starting 100 above the screen height with a height of 100 puts the
    // area's lower edge on the screen's: with 480 rows it spans 380 to 480.
    EXPECT_EQ(static_cast<float>(OrvixEngine::Screen::get_height()) - 100.0f, area.y);
    EXPECT_EQ(500.0f, area.width);
    EXPECT_EQ(100.0f, area.height);
    EXPECT_EQ("Saved", ScriptStringToUTF8(ScreenMessageDisplay::message));
}

TEST_F(ScreenMessageTest, ASecondShowWithinTheSecondRestartsTheFadeFromClear)
{
    const Color red{1.0f, 0.0f, 0.0f, 1.0f};
    ScreenMessage::Show(ScriptStringNew("one"), red.r, red.g, red.b, red.a);
    RunSeconds(0.4);
    Repaint();
    const float t = SinceChange();
    // The bounds make sure the colour is compared in mid-fade; at 0 or 1 a missing blend could
    // pass. At t = 0.4, clear to red gives (0.4, 0, 0, 0.4).
    ASSERT_GT(t, 0.3f);
    ASSERT_LT(t, 0.5f);
    ExpectColour(Color::Lerp(Color::get_clear(), red, t), TextColour(), "part-way in");

    const Color green{0.0f, 1.0f, 0.0f, 0.5f};
    // Show resets the change time, and the Repaint follows with no frame between, so the fraction
    // is 0 and no trace of the half-faded red is left.
    ScreenMessage::Show(ScriptStringNew("two"), green.r, green.g, green.b, green.a);
    Repaint();
    ExpectColour(Color::get_clear(), TextColour(), "from clear again");
    EXPECT_EQ("two", ScriptStringToUTF8(ScreenMessageDisplay::message));
    // Runs past the full second, where Lerp clamps its fraction to 1, so the text must reach green
    // with its own alpha of 0.5.
    RunSeconds(1.2);
    Repaint();
    ExpectColour(green, TextColour(), "faded in after a second");
}

TEST_F(ScreenMessageTest, HideDuringTheFadeDrawsNothingInTheNextEventAndOnlyTheColourFades)
{
    ScreenMessage::Show(ScriptStringNew("fading"), 1.0f, 1.0f, 1.0f, 1.0f);
    RunSeconds(0.5);
    Repaint();
    ASSERT_EQ(1, Areas()->get_Count());
    ScreenMessage::Hide();
    EXPECT_EQ("", ScriptStringToUTF8(ScreenMessageDisplay::message));
    Repaint();
    EXPECT_EQ(0, Areas()->get_Count()) << "gone in the same frame";
    // The text was about half faded in, yet the change time restarts at Hide and the fade-out
    // begins at full white, not at the colour last reached.
    ExpectColour(Color::get_white(), TextColour(), "the kept colour starts its fade at white");
    RunSeconds(0.5);
    Repaint();
    ExpectColour(Color::Lerp(Color::get_white(), Color::get_clear(), SinceChange()), TextColour(),
                 "the kept colour fades");
    EXPECT_EQ(0, Areas()->get_Count());
}

TEST_F(ScreenMessageTest, OneDisplayObjectWhileItLivesAndANewOneAfterASceneChange)
{
    auto displays = []
    { return OrvixEngine::Object::FindObjectsOfType<ScreenMessageDisplay>()->Length(); };
    for (int i = 0; i < 4; ++i)
        ScreenMessage::Show(ScriptStringNew("again"), 1.0f, 1.0f, 1.0f, 1.0f);
    OrvixEngine::GameObject* first = ScreenMessage::displayObject;
    EXPECT_EQ(1, displays());
    EXPECT_EQ(ScriptStringToUTF8(Kelvandor::UtilityNames::ScreenMessageObjectName()),
              ScriptStringToUTF8(first->get_name()));
    EXPECT_EQ(ScreenMessage::EnsureDisplay(), Display());

    // The unload destroys the display while the static reference lives on. The next Show has to
    // notice that and build a new object; op_Implicit tells a live engine object from a destroyed
    // one, and first is compared by address alone.
    UnloadScene();
    EXPECT_EQ(0, displays());
    ScreenMessage::Show(ScriptStringNew("new scene"), 1.0f, 1.0f, 1.0f, 1.0f);
    OrvixEngine::GameObject* second = ScreenMessage::displayObject;
    EXPECT_TRUE(OrvixEngine::Object::op_Implicit(second));
    EXPECT_NE(first, second);
    EXPECT_EQ(1, displays());
}
} // namespace
} // namespace KelvandorTests
