// The UI sample's drop-down and input field inside the whole player at
// 160 x 240, driven by touches through the shell (and the shell's on-screen
// keyboard, headless) and read back as pixels.
#include "Classes/UI/Keyboard.h"
#include "Scripts/OrvixEngine.UI/Controls/Dropdown.h"
#include "Scripts/OrvixEngine.UI/Controls/InputField.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace UITextControlsPlayerTests
{
using UIPlayerSupport::Rgba;

void Frames(int count)
{
    for (int i = 0; i < count; ++i)
        UIPlayerSupport::StepFrame();
}

// Frames until that much unscaled time has passed.
void FramesFor(float seconds)
{
    const float start = OrvixEngine::Time::get_unscaledTime();
    for (int i = 0; i < 400 && OrvixEngine::Time::get_unscaledTime() - start < seconds; ++i)
        Frames(1);
}

void Tap(float x, float y)
{
    UIPlayerSupport::TouchDown(x, y);
    Frames(2);
    UIPlayerSupport::TouchUp(x, y);
    Frames(2);
}

// The darkest red channel inside the box, and how many pixels are darker
// than the white background by a clear margin.
struct Ink
{
    int darkest = 255;
    int marked = 0;
};
Ink InkIn(const UIPlayerSupport::ScreenPixels& pixels, int x0, int y0, int x1, int y1)
{
    Ink ink;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const int r = pixels.At(x, y).r;
            ink.darkest = std::min(ink.darkest, r);
            ink.marked += r < 200 ? 1 : 0;
        }
    return ink;
}
} // namespace UITextControlsPlayerTests

// The drop-down over (62, 204) to (98, 218); its list opens below it from y
// 203 down, its first item over y 191 to 203 and its second over y 179 to
// 191 in the sample's light blue.
TEST(UISampleInThePlayer, ATapOnTheDropdownOpensItsListAndASecondTapChoosesTheSecondItem)
{
    using namespace UITextControlsPlayerTests;
    using namespace UIPlayerSupport;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartOnUISample();
    ASSERT_FALSE(HasFatalFailure());
    Frames(2);
    const Rgba itemBlue{153, 204, 255, 255};
    Rgba beside{};
    {
        const ScreenPixels pixels;
        ASSERT_TRUE(pixels.IsValid());
        EXPECT_TRUE(Near(pixels.At(95, 185), SampleBackground(), 4))
            << Describe(pixels.At(95, 185));
        beside = pixels.At(5, 100);
    }
    auto* dropdown = ScriptOfClass<OrvixEngine::UI::Dropdown>("Dropdown");
    ASSERT_NE(nullptr, dropdown);
    ASSERT_EQ(3, dropdown->get_options()->get_Count()) << "the options from the sample's data";
    static std::vector<std::int32_t> s_Values;
    s_Values.clear();
    dropdown->get_onValueChanged()->AddListener(
        ScriptLambda<OrvixEngine::Events::ScriptCallback<std::int32_t>>(
            [](std::int32_t v) { s_Values.push_back(v); }));

    Tap(80, 211);
    FramesFor(0.2f);
    ASSERT_NE(nullptr, dropdown->openList);
    ASSERT_NE(nullptr, dropdown->blocker);
    {
        const ScreenPixels pixels;
        ASSERT_TRUE(pixels.IsValid());
        EXPECT_TRUE(Near(pixels.At(95, 185), itemBlue, 16)) << Describe(pixels.At(95, 185));
        EXPECT_TRUE(Near(pixels.At(95, 197), itemBlue, 16)) << "the first item";
        EXPECT_TRUE(Near(pixels.At(5, 100), beside, 2)) << "the blocker is invisible";
    }

    Tap(95, 185);
    EXPECT_EQ(1, dropdown->get_value());
    EXPECT_EQ(std::vector<std::int32_t>{1}, s_Values);
    EXPECT_EQ("Green", ScriptStringToUTF8(dropdown->get_captionLabel()->get_text()));
    FramesFor(0.2f);
    EXPECT_EQ(nullptr, dropdown->openList) << "gone after 0.15 s";
    {
        const ScreenPixels pixels;
        ASSERT_TRUE(pixels.IsValid());
        EXPECT_TRUE(Near(pixels.At(95, 185), SampleBackground(), 4))
            << Describe(pixels.At(95, 185));
    }
    InProcessPlayer::Forget();
}

// The input field over (1, 140) to (29, 154) (inside it, 2..28 by 141..153) shows its grey
// placeholder; a tap opens the shell's keyboard, and typed text with Return goes into the field,
// drawn in black where the placeholder was.
TEST(UISampleInThePlayer, ATapOnTheInputFieldOpensTheKeyboardAndTypedTextIsSubmittedAndShown)
{
    using namespace UITextControlsPlayerTests;
    using namespace UIPlayerSupport;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartOnUISample();
    ASSERT_FALSE(HasFatalFailure());
    Frames(2);
    Ink placeholderInk;
    {
        const ScreenPixels pixels;
        ASSERT_TRUE(pixels.IsValid());
        placeholderInk = InkIn(pixels, 2, 141, 28, 153);
        EXPECT_LT(0, placeholderInk.marked) << "the placeholder is drawn";
    }
    auto* field = ScriptOfClass<OrvixEngine::UI::InputField>("InputField");
    ASSERT_NE(nullptr, field);
    static int s_Submits = 0;
    static std::string s_Submitted;
    s_Submits = 0;
    field->get_onSubmit()->AddListener(
        ScriptLambda<OrvixEngine::Events::ScriptCallback<System::String*>>(
            [](System::String* text)
            {
                ++s_Submits;
                s_Submitted = ScriptStringToUTF8(text);
            }));

    Tap(15, 147);
    Frames(2);
    ASSERT_TRUE(IsKeyboardActive());
    EXPECT_TRUE(field->get_isFocused());
    KeyboardDelegate::Instance().typeText("Abc");
    Frames(2);
    EXPECT_EQ("Abc", ScriptStringToUTF8(field->m_Text));
    KeyboardDelegate::Instance().pressReturn();
    Frames(3);
    EXPECT_FALSE(field->get_isFocused());
    EXPECT_EQ(1, s_Submits);
    EXPECT_EQ("Abc", s_Submitted);
    EXPECT_FALSE(field->get_placeholder()->get_enabled());
    {
        const ScreenPixels pixels;
        ASSERT_TRUE(pixels.IsValid());
        const Ink textInk = InkIn(pixels, 2, 141, 28, 153);
        EXPECT_LT(0, textInk.marked) << "the typed text";
        EXPECT_LT(textInk.darkest + 20, placeholderInk.darkest)
            << "black, not the placeholder's grey";
    }
    InProcessPlayer::Forget();
}

// The same field with its own caret (hideMobileInput on): while focused a
// steady caret one unit wide stands at the end of the typed text, and a
// selection of the first two characters is drawn in the selection colour.
TEST(UISampleInThePlayer, AFocusedInputFieldDrawsItsCaretBarAndItsSelection)
{
    using namespace UITextControlsPlayerTests;
    using namespace UIPlayerSupport;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartOnUISample();
    ASSERT_FALSE(HasFatalFailure());
    Frames(2);
    auto* field = ScriptOfClass<OrvixEngine::UI::InputField>("InputField");
    ASSERT_NE(nullptr, field);
    field->set_hideMobileInput(true);
    field->set_blinkRate(0.0f);
    field->set_selectionColor(OrvixEngine::Color{1.0f, 0.0f, 1.0f, 1.0f});
    Tap(15, 147);
    Frames(2);
    ASSERT_TRUE(field->get_isFocused());
    KeyboardDelegate::Instance().typeText("Abc");
    Frames(3);
    ASSERT_EQ(3, field->get_caretPosition());
    ASSERT_NE(nullptr, field->caretRenderer) << "the field draws its own caret";

    // Columns of the box that hold dark ink, left to right.
    auto darkColumns = [](const ScreenPixels& pixels)
    {
        std::vector<int> columns;
        for (int x = 2; x <= 28; ++x)
            for (int y = 141; y <= 153; ++y)
                if (pixels.At(x, y).r < 80)
                {
                    columns.push_back(x);
                    break;
                }
        return columns;
    };
    std::vector<int> withCaret;
    {
        const ScreenPixels pixels;
        ASSERT_TRUE(pixels.IsValid());
        withCaret = darkColumns(pixels);
        // The solid bar stands right of the text's ink, the font size tall;
        // the selection frame below, without it, shows no ink that far right.
        ASSERT_FALSE(withCaret.empty());
        int dark = 0;
        for (int y = 141; y <= 153; ++y)
            dark += pixels.At(withCaret.back(), y).r < 80 ? 1 : 0;
        EXPECT_LE(7, dark);
    }
    ASSERT_FALSE(withCaret.empty());
    const int caretX = withCaret.back();

    field->set_selectionAnchor(0);
    field->set_selectionFocus(2);
    field->MarkCaretDirty();
    Frames(2);
    {
        const ScreenPixels pixels;
        ASSERT_TRUE(pixels.IsValid());
        const std::vector<int> without = darkColumns(pixels);
        EXPECT_TRUE(without.empty() || without.back() < caretX) << "no caret while selecting";
        int magenta = 0;
        int magentaRight = 0;
        for (int x = 2; x <= 28; ++x)
            for (int y = 141; y <= 153; ++y)
            {
                const Rgba c = pixels.At(x, y);
                if (c.r > 200 && c.g < 80 && c.b > 200)
                {
                    ++magenta;
                    magentaRight = std::max(magentaRight, x);
                }
            }
        EXPECT_LT(10, magenta) << "the selection quad";
        EXPECT_LT(magentaRight, caretX) << "over the first two characters only";
    }
    InProcessPlayer::Forget();
}
