// The sample's GUI panel in the whole player at 640 x 360, with every root
// object but the camera and the panel switched off so the background is the
// camera's clear colour: the default skin as built-in resources, the title
// drawn in DejaVu Sans, the "Tap" button, the text field typed into through
// the on-screen keyboard, the slider and the toolbar, run by synthetic
// touches.
// Pixels are read back, GUI y = 359 - the GL row.
#include "Classes/Input/TouchInput.h"
#include "Classes/Player/PlayerStages.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/UI/Keyboard.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/IMGUI/GUIDrawingResources.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutUtility.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/RectOffset.h"
#include "Scripts/Sample/GUILayoutPanel.h"
#include "Scripts/Sample/GUIPanel.h"
#include "tests/Classes/Shell/FreeTypeInk.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Runs the sample's two panels inside a player started in this process, feeds them synthetic
// touches, keyboard text and wheel events, and checks both the script objects' fields and the
// pixels read back. The tests share one path: start the player, switch off the other roots, run
// three frames, find a panel's script with PanelScript, then alternate input with frames. A player
// can start once per process, so a test that finds one already started skips itself, and the three
// need separate processes to run in full. Captures show what the last frame drew, so frames have
// to run between an input and the capture that checks it.
constexpr int kPanelWidth = 640;
constexpr int kPanelHeight = 360;
// The type argument that goes with a "GameSkin/" path when a texture is looked up in the built-in
// resources.
constexpr int kPanelTexture2D = 28;

struct PanelFrame
{
    // Four bytes a pixel, 921600 in all, with the bottom row first as the device delivers it.
    std::vector<std::uint8_t> rgba;
    // The pixel at GUI (x, y).
    const std::uint8_t* At(int x, int y) const
    {
        // Flips the row: GUI (0, 0) is row 359 of the buffer, so its bytes start at 359 * 640 * 4
        // = 919040. Nothing checks the range; x has to stay in 0 to 639 and y in 0 to 359, and an
        // x of 640 would land on another row.
        return &rgba[(static_cast<std::size_t>(kPanelHeight - 1 - y) * kPanelWidth + x) * 4];
    }
};

// Copies the whole surface, so one frame can be probed at many points and kept for comparison with
// a later one. A failed read is reported but does not stop the caller.
PanelFrame CapturePanel()
{
    PanelFrame frame;
    // The device writes through a bare pointer, so the buffer needs its full size before the call.
    frame.rgba.resize(static_cast<std::size_t>(kPanelWidth) * kPanelHeight * 4);
    EXPECT_TRUE(
        GetGfxDevice().CaptureScreenshot(0, 0, kPanelWidth, kPanelHeight, frame.rgba.data()));
    return frame;
}

// Switches off the roots whose name is not in the list. Names are compared exactly, and if several
// roots share a listed name they all stay.
void KeepOnlyRoots(const std::vector<std::string>& names)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(Orvix::GameObject::kClassID, objects, false);
    for (Object* object : objects)
    {
        auto* gameObject = static_cast<Orvix::GameObject*>(object);
        // An object with a parent is passed over, so a child of a kept root is not switched off
        // for having a different name. The null test has to come first because the second
        // condition uses the transform.
        if (gameObject->GetTransform() == nullptr ||
            gameObject->GetTransform()->GetParent() != nullptr)
            continue;
        bool kept = false;
        for (const std::string& name : names)
            kept = kept || name == gameObject->GetName();
        if (!kept)
            gameObject->SetActive(false);
    }
}

// A finger at GUI (x, y) in that phase, through the shell's touch path.
void PanelTouch(float x, float y, int phase)
{
    // The address of this static stands for the view. It has to stay the same between calls, as
    // the finger keeps pointing at it.
    static int s_View = 0;
    // One finger object lives across calls, so began, moved and ended describe the same touch and
    // the last location is there to become the previous one.
    static auto s_Finger = std::make_shared<ShellTouch>();
    s_Finger->view = &s_View;
    // View and main sizes are equal, so one coordinate pair can serve as both the view location
    // and the main location below.
    s_Finger->viewWidth = s_Finger->mainWidth = static_cast<float>(kPanelWidth);
    s_Finger->viewHeight = s_Finger->mainHeight = static_cast<float>(kPanelHeight);
    // The old location has to be saved before the next line overwrites it. For a move from (250,
    // 200) to (80, 64) the finger then carries both points.
    s_Finger->previousLocation = s_Finger->location;
    s_Finger->location = Vector2f(x, y);
    s_Finger->previousMainLocation = s_Finger->mainLocation;
    s_Finger->mainLocation = s_Finger->location;
    s_Finger->tapCount = 1;
    s_Finger->phase = static_cast<decltype(s_Finger->phase)>(phase);
    ProcessTouchEvent(&s_Finger, 1, &s_Finger, 1);
    // The step belongs to the touch, so two calls in a row, such as began and ended, are handled
    // one after the other. Callers still run a frame before they look at fields or pixels.
    PlayerFrameStep();
}

// Pixels of the rect that differ from the background colour.
int PanelInk(const PanelFrame& frame, int x0, int y0, int width, int height,
             const std::uint8_t* background)
{
    int count = 0;
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x)
        {
            const std::uint8_t* p = frame.At(x, y);
            // The three channel differences are added up, and alpha is ignored. Against (70, 70,
            // 82), a pixel of (90, 90, 102) differs by exactly 60 and does not count, while (91,
            // 90, 102) does.
            if (std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) +
                    std::abs(p[2] - background[2]) >
                60)
                ++count;
        }
    return count;
}

// The box of the light text pixels in the rect (a third of full coverage
// over the dark box and more); empty when there are none.
Rectf LightBox(const PanelFrame& frame, int x0, int y0, int width, int height)
{
    // The limits start outside the surface so the first hit replaces all four. A right edge still
    // at -1 means that no pixel matched.
    int left = 100000, right = -1, top = 100000, bottom = -1;
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x)
        {
            const std::uint8_t* p = frame.At(x, y);
            // All three channels have to pass, which leaves out the button fills (70, 70, 82) and
            // (30, 110, 200) as well as the dark box.
            if (p[0] > 100 && p[1] > 100 && p[2] > 100)
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    if (right < 0)
        return Rectf();
    // Both edges are inclusive, hence the + 1: a single lit column at x = 22 gives left 22, right
    // 22 and width 1.
    return Rectf(float(left), float(top), float(right - left + 1), float(bottom - top + 1));
}

// Exact comparison of the colour channels, with no tolerance, ending at the first difference. It
// suits two captures of the same scene, where an unchanged area should match byte for byte.
bool PanelDiffers(const PanelFrame& a, const PanelFrame& b, int x0, int y0, int width, int height)
{
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x)
            for (int c = 0; c < 3; ++c)
                if (a.At(x, y)[c] != b.At(x, y)[c])
                    return true;
    return false;
}

// The script of that class on the "GUIPanel" object, which holds both
// panels.
template <class S> S* PanelScript()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(MonoBehaviour::kClassID, objects, false);
    for (Object* object : objects)
    {
        // The list was filtered by MonoBehaviour's class ID, which is what makes the static cast
        // valid.
        auto* behaviour = static_cast<MonoBehaviour*>(object);
        if (behaviour->GetGameObjectPtr() == nullptr ||
            std::strcmp(behaviour->GetName(), "GUIPanel") != 0)
            continue;
        // Both panels pass the name test, so the script's class decides. A null result means it is
        // the other script and the search goes on.
        if (auto* script = ScriptAs<S>(static_cast<System::Object*>(behaviour->GetInstance())))
            return script;
    }
    // Reached when no such script is loaded; the callers assert on it before using the pointer.
    return nullptr;
}

// Allows 4 either way in each channel, so an expected 70 accepts 66 to 74. The first message
// prints the whole pixel, because one wrong channel says little about which colour was really
// there.
void ExpectPanelColor(const PanelFrame& frame, int x, int y, int r, int g, int b)
{
    const std::uint8_t* p = frame.At(x, y);
    EXPECT_NEAR(r, p[0], 4) << "at " << x << "," << y << ": " << int(p[0]) << " " << int(p[1])
                            << " " << int(p[2]);
    EXPECT_NEAR(g, p[1], 4) << "at " << x << "," << y;
    EXPECT_NEAR(b, p[2], 4) << "at " << x << "," << y;
}

// Goes from resources to behaviour: first the skin's objects are checked directly, then the
// picture they produce, then a press, a release and a drag onto the button. Later steps compare
// with the frames captured earlier, so their order matters.
TEST(GUIPanelSample, TheDefaultSkinIsABuiltInResourceAndThePanelCountsTaps)
{
    // The skip leaves the test at once, before anything touches the player that an earlier test
    // started.
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_SAMPLE_BUNDLE, kPanelWidth, kPanelHeight);
    // A fatal assertion inside Start returns from Start alone, so the failure has to be asked for
    // here or the test would run on without a player.
    ASSERT_FALSE(HasFatalFailure());

    // The default skin: one skin for every skin mode, its 26 textures.
    Object* skinObject = GetDefaultSkin();
    ASSERT_NE(nullptr, skinObject);
    auto* skin = ScriptCast<OrvixEngine::GUISkin>(
        static_cast<System::Object*>(dynamic_cast<MonoBehaviour*>(skinObject)->GetInstance()));
    // Pointer equality shows that modes 0 and 1 share one skin object and do not get equal copies.
    EXPECT_EQ(skin, OrvixEngine::GUIUtility::Internal_GetDefaultSkin(0));
    EXPECT_EQ(skin, OrvixEngine::GUIUtility::Internal_GetDefaultSkin(1));
    for (int i = 0; i < OrvixEngine::GUISkin::kSlotCount; ++i)
        ASSERT_NE(nullptr, skin->Slot(i)) << OrvixEngine::GUISkin::SlotName(i);
    EXPECT_EQ(nullptr, skin->get_font()) << "the built-in font serves";
    // These strings are lookup keys, put between "GameSkin/" and ".png" exactly as written, so the
    // spacing in "slidert humb hover" counts too.
    const char* textures[] = {"box",
                              "button",
                              "button hover",
                              "button active",
                              "button on",
                              "button on hover",
                              "toggle",
                              "toggle hover",
                              "toggle active",
                              "toggle on",
                              "toggle on hover",
                              "toggle on active",
                              "textfield",
                              "textfield hover",
                              "textfield on",
                              "window",
                              "window on",
                              "horizontalslider",
                              "verticalslider",
                              "slider thumb",
                              "slidert humb hover",
                              "slider thumb active",
                              "horizontal scrollbar",
                              "horizontal scrollbar thumb",
                              "vertical scrollbar",
                              "vertical scrollbar thumb"};
    for (const char* name : textures)
    {
        const std::string path = std::string("GameSkin/") + name + ".png";
        EXPECT_NE(nullptr, GetBuiltinResources().GetResource(kPanelTexture2D, path.c_str(), false))
            << path;
    }
    // The script style wraps a native record through m_Ptr. The leading :: picks that native
    // GUIStyle, not the script class of the same name.
    const ::GUIStyle& button = *static_cast<const ::GUIStyle*>(skin->get_button()->m_Ptr);
    // The style stores its texture as an instance ID, so equal IDs prove that it refers to the
    // built-in object itself, not to a lookalike.
    EXPECT_EQ(GetBuiltinResources()
                  .GetResource(kPanelTexture2D, "GameSkin/button.png", false)
                  ->GetInstanceID(),
              button.m_Normal.m_Background.instanceID);
    EXPECT_GT(button.m_Normal.m_TextColor.r, 0.8f) << "light text";
    const ::GUIStyle& label = *static_cast<const ::GUIStyle*>(skin->get_label()->m_Ptr);
    EXPECT_EQ(kInstanceIDNone, label.m_Normal.m_Background.instanceID);

    // The camera has to stay because its clear colour is the background that the pixels are
    // compared with.
    KeepOnlyRoots({"Main Camera", "GUIPanel"});
    for (int frame = 0; frame < 3; ++frame)
        PlayerRunFrame();
    const PanelFrame first = CapturePanel();
    // The colour is sampled from the frame, not written down here. (600, 340) lies below the
    // layout panel's area, which starts at y = 10 and is 300 high.
    const std::uint8_t background[3] = {first.At(600, 340)[0], first.At(600, 340)[1],
                                        first.At(600, 340)[2]};
    // The title inks its own rect; the button's centre shows the normal
    // texture's fill.
    const Rectf reference =
        FreeTypeInk("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16, "Orvix GUI");
    // If the font file cannot be opened, FreeTypeInk returns an empty box. Stopping here keeps the
    // comparisons below from being made against nothing.
    ASSERT_GT(reference.width, 20.0f);
    const Rectf title = LightBox(first, 20, 16, 280, 24);
    // Sizes are compared with the reference, positions only with the title's rect, because
    // FreeTypeInk puts its pen at 0 and knows nothing of where the label is placed.
    EXPECT_NEAR(reference.width, title.width, 1.0f);
    EXPECT_NEAR(reference.height, title.height, 1.0f);
    EXPECT_GE(title.x, 20.0f);
    EXPECT_GE(title.y, 16.0f);
    EXPECT_LE(title.y + title.height, 40.0f);
    // The same point is read again after the press, where it has to change to (30, 110, 200), so
    // it tells the normal texture from the active one.
    ExpectPanelColor(first, 30, 56, 70, 70, 82);
    EXPECT_EQ(0, PanelInk(first, 320, 130, 100, 200, background))
        << "nothing between the panel and the layout panel";

    auto* panel = PanelScript<Sample::GUIPanel>();
    ASSERT_NE(nullptr, panel);

    // A press on the button's centre shows the active texture there.
    PanelTouch(80.0f, 64.0f, kTouchBegan);
    PlayerRunFrame();
    const PanelFrame pressed = CapturePanel();
    ExpectPanelColor(pressed, 30, 56, 30, 110, 200);

    // Created before the release, because the message it has to catch is logged when the tap is
    // counted.
    ReportCapture log;
    PanelTouch(80.0f, 64.0f, kTouchEnded);
    PlayerRunFrame();
    PlayerRunFrame();
    EXPECT_EQ(1, panel->taps);
    EXPECT_EQ(1, log.CountContaining("GUIPanel taps 1"));
    const PanelFrame counted = CapturePanel();
    // Compared with the pressed frame, not the first one, so the change is pinned to the release.
    EXPECT_TRUE(PanelDiffers(pressed, counted, 150, 52, 150, 24)) << "the count label changed";

    // A touch that starts outside the button and ends on it counts nothing.
    PanelTouch(250.0f, 200.0f, kTouchBegan);
    PlayerRunFrame();
    PanelTouch(80.0f, 64.0f, kTouchMoved);
    PlayerRunFrame();
    PanelTouch(80.0f, 64.0f, kTouchEnded);
    PlayerRunFrame();
    PlayerRunFrame();
    EXPECT_EQ(1, panel->taps);
    InProcessPlayer::Forget();
}

// One player serves field, slider and toolbar in turn, since it cannot be started again. The
// keyboard is finished with before the slider is touched, and each control is checked from the
// state the panel starts with.
TEST(GUIPanelSample, TheFieldTakesTheOnScreenKeyboardsTextAndTheSliderAndToolbarFollowTouches)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_SAMPLE_BUNDLE, kPanelWidth, kPanelHeight);
    ASSERT_FALSE(HasFatalFailure());
    KeepOnlyRoots({"Main Camera", "GUIPanel"});
    for (int frame = 0; frame < 3; ++frame)
        PlayerRunFrame();
    auto* panel = PanelScript<Sample::GUIPanel>();
    ASSERT_NE(nullptr, panel);
    ASSERT_NE(nullptr, panel->m_Skin);

    // The field's rect inside its padding.
    OrvixEngine::RectOffset* padding = panel->m_Skin->get_textField()->get_padding();
    // The field is 200 x 28 at (20, 96). Taking the padding off keeps the field's frame out of the
    // ink counts: with 3 on either side, for example, x runs from 23 for 194 pixels.
    const int innerX = 20 + padding->get_left();
    const int innerY = 96 + padding->get_top();
    const int innerWidth = 200 - padding->get_horizontal();
    const int innerHeight = 28 - padding->get_vertical();
    // The ink check below needs room for more than 20 pixels of text; padding that ate the field
    // up would make it meaningless.
    ASSERT_GT(innerWidth, 20);
    ASSERT_GT(innerHeight, 8);

    // A tap on the field opens the on-screen keyboard.
    PanelTouch(60.0f, 110.0f, kTouchBegan);
    PanelTouch(60.0f, 110.0f, kTouchEnded);
    PlayerRunFrame();
    // What the shell's repaint does before its next frame: show the
    // keyboard the last one asked for.
    PlayerShowDeferredKeyboard();
    PlayerRunFrame();
    ASSERT_NE(nullptr, KeyboardDelegate::Existing());
    EXPECT_TRUE(KeyboardDelegate::Existing()->active());
    const PanelFrame before = CapturePanel();
    const std::uint8_t* fill = before.At(innerX + innerWidth / 2, innerY + innerHeight / 2);
    // The colour is the field's own fill, taken while it is empty, and it serves both this frame
    // and the typed one. Were the middle covered by ink, the zero count below would fail.
    const std::uint8_t background[3] = {fill[0], fill[1], fill[2]};
    EXPECT_EQ(0, PanelInk(before, innerX, innerY, innerWidth, innerHeight, background))
        << "an empty field";

    ReportCapture log;
    KeyboardDelegate::Existing()->typeText("Orvix");
    PlayerRunFrame();
    const PanelFrame typed = CapturePanel();
    EXPECT_GT(PanelInk(typed, innerX, innerY, innerWidth, innerHeight, background), 20)
        << "the typed text shows at the next frame";
    // The text on screen runs ahead of the script's value: typing alone changes the picture, and
    // the panel reports the text after Return.
    EXPECT_EQ(0, log.CountContaining("GUIPanel typed")) << "not changed before it is done";

    KeyboardDelegate::Existing()->pressReturn();
    PlayerRunFrame();
    PlayerRunFrame();
    EXPECT_EQ("Orvix", ScriptStringToUTF8(panel->typed));
    EXPECT_EQ(1, log.CountContaining("GUIPanel typed Orvix"));

    // Dragging the slider's thumb from level 0.
    OrvixEngine::GUIStyle* track = panel->m_Skin->get_horizontalSlider();
    OrvixEngine::GUIStyle* thumb = panel->m_Skin->get_horizontalSliderThumb();
    // A thumb without a fixed width is as wide as its left and right padding together. The same
    // width is needed for the travel and for the point to grab.
    const float thumbSize = thumb->get_fixedWidth() != 0.0f
                                ? thumb->get_fixedWidth()
                                : static_cast<float>(thumb->get_padding()->get_horizontal());
    // The pixels the thumb can travel while the level goes from 0 to 1. With no track padding and
    // a thumb of 12 that is 188, so a drag of 60 should give about 0.319.
    const float pixelsPerValue =
        200.0f - static_cast<float>(track->get_padding()->get_horizontal()) - thumbSize;
    ASSERT_GT(pixelsPerValue, 100.0f);
    // The grab point below is worked out for a thumb at the far left, which holds at level 0
    // alone.
    ASSERT_EQ(0.0f, panel->level);
    // The middle of the thumb: with the same example numbers, 20 + 0 + 6 = 26.
    const float grabX =
        20.0f + static_cast<float>(track->get_padding()->get_left()) + thumbSize / 2;
    PanelTouch(grabX, 142.0f, kTouchBegan);
    PlayerRunFrame();
    PanelTouch(grabX + 60.0f, 142.0f, kTouchMoved);
    PlayerRunFrame();
    PanelTouch(grabX + 60.0f, 142.0f, kTouchEnded);
    PlayerRunFrame();
    // The expected level depends on the 60 pixels moved and not on where the thumb was grabbed.
    EXPECT_NEAR(60.0f / pixelsPerValue, panel->level, 1e-5f);

    // The toolbar's third segment.
    EXPECT_EQ(0, panel->choice);
    // The segments count from 0, so the third one has to make the choice 2. It takes both press
    // and release, like the button.
    PanelTouch(220.0f, 174.0f, kTouchBegan);
    PlayerRunFrame();
    PanelTouch(220.0f, 174.0f, kTouchEnded);
    PlayerRunFrame();
    EXPECT_EQ(2, panel->choice);
    InProcessPlayer::Forget();
}

// The second panel, laid out automatically at the right: its "+" button
// inside the area, drawn there, counting a tap, and the wheel scrolling its
// list.
TEST(GUIPanelSample, TheLayoutPanelPlacesItsPlusButtonCountsATapAndScrolls)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_SAMPLE_BUNDLE, kPanelWidth, kPanelHeight);
    ASSERT_FALSE(HasFatalFailure());
    KeepOnlyRoots({"Main Camera", "GUIPanel"});
    for (int frame = 0; frame < 3; ++frame)
        PlayerRunFrame();
    auto* layout = PanelScript<Sample::GUILayoutPanel>();
    ASSERT_NE(nullptr, layout);
    // Fetches the behaviour from the script's cached pointer when called; its instance ID is the
    // key to the layout cache further down.
    auto layoutBehaviour = [layout] { return static_cast<MonoBehaviour*>(layout->GetCachedPtr()); };
    // Where the rules put the "+" button from the default skin's sizes and
    // margins: the area (200 x 300, box style) stacks the "Layout" label and
    // the row; the row (no style) holds "-", a flexible space, the count
    // "0", a flexible space and "+", and hands its spare width out by
    // stretch weight.
    OrvixEngine::GUISkin* skin = OrvixEngine::GUIUtility::Internal_GetDefaultSkin(0);
    ASSERT_NE(nullptr, skin);
    OrvixEngine::GUIStyle* box = skin->get_box();
    OrvixEngine::GUIStyle* label = skin->get_label();
    OrvixEngine::GUIStyle* button = skin->get_button();
    ASSERT_FALSE(label->get_wordWrap());
    ASSERT_EQ(0, layout->count);
    auto size = [](OrvixEngine::GUIStyle* style, const char* text)
    { return style->CalcSize(OrvixEngine::GUIContent::Temp(ScriptStringNew(text))); };
    // Gives 1 to a style that may grow and 0 to one that may not; a fixed width rules growth out
    // even when stretching is switched on.
    auto stretch = [](OrvixEngine::GUIStyle* style)
    { return style->get_fixedWidth() == 0.0f && style->get_stretchWidth() ? 1 : 0; };
    struct RowChild
    {
        float width;
        int weight;
        OrvixEngine::RectOffset* margin; // null for a space
    };
    // The spaces have no width of their own but weigh 10000, so nearly all spare width goes to
    // them. If the three styled children weigh 1 each, 100 spare pixels give each space 10000 /
    // 20003 of them, about 49.99.
    const RowChild row[] = {{size(button, "-").x, stretch(button), button->get_margin()},
                            {0.0f, 10000, nullptr},
                            {size(label, "0").x, stretch(label), label->get_margin()},
                            {0.0f, 10000, nullptr},
                            {size(button, "+").x, stretch(button), button->get_margin()}};
    OrvixEngine::RectOffset* padding = box->get_padding();
    OrvixEngine::RectOffset* minusMargin = button->get_margin();
    OrvixEngine::RectOffset* plusMargin = button->get_margin();
    // Across the area the unstyled row keeps its children's outer margins.
    const float rowX = static_cast<float>(std::max(padding->get_left(), minusMargin->get_left()));
    const float rowWidth =
        200.0f - rowX - static_cast<float>(std::max(padding->get_right(), plusMargin->get_right()));
    // The first pass adds up what the row needs before stretching. The gap between two neighbours
    // is the larger of their facing margins, and a space leaves lastFar alone, so the gap across
    // it is charged once, at the next styled child. The first child's left margin is left out
    // because rowX already holds it.
    float needed = 0.0f;
    int weights = 0;
    int lastFar = 0;
    bool firstChild = true;
    for (const RowChild& child : row)
    {
        if (child.margin != nullptr)
        {
            needed +=
                firstChild ? 0.0f : static_cast<float>(std::max(lastFar, child.margin->get_left()));
            lastFar = child.margin->get_right();
            firstChild = false;
        }
        needed += child.width;
        weights += child.weight;
    }
    // Without spare width the extra below would be zero or negative and the stretch rule would go
    // untested.
    ASSERT_GT(rowWidth, needed);
    const float extra = (rowWidth - needed) / static_cast<float>(weights);
    float origin = rowX;
    float plusX = 0.0f;
    float plusWidth = 0.0f;
    // Reset because the first pass leaves the "+" button's right margin here, which would push the
    // first child to the right.
    lastFar = 0;
    firstChild = true;
    for (const RowChild& child : row)
    {
        if (child.margin != nullptr)
        {
            origin +=
                static_cast<float>(std::max(lastFar, firstChild ? 0 : child.margin->get_left()));
            lastFar = child.margin->get_right();
            firstChild = false;
        }
        const float width = child.width + extra * static_cast<float>(child.weight);
        // Overwritten for each child, so the values of the last one, "+", remain. The running
        // origin stays unrounded, which keeps rounding errors from adding up along the row.
        plusX = std::round(origin);
        plusWidth = std::round(width);
        origin += width;
    }
    // Down the area: the label, then the row as high as its tallest child,
    // the button's margins inside the row's outer ones.
    OrvixEngine::RectOffset* labelMargin = label->get_margin();
    // The row's own top margin is the smallest of its children's top margins.
    const int rowTop = std::min(button->get_margin()->get_top(), labelMargin->get_top());
    const float labelY = static_cast<float>(std::max(padding->get_top(), labelMargin->get_top()));
    const float rowY = std::round(labelY + size(label, "Layout").y +
                                  static_cast<float>(std::max(labelMargin->get_bottom(), rowTop)));
    // A child whose top margin is larger than the row's sits lower by the difference: margins of 4
    // for the button and 2 for the label put the button 2 below the row's top.
    const float plusY =
        rowY - static_cast<float>(rowTop) + static_cast<float>(button->get_margin()->get_top());
    const float plusHeight = size(button, "+").y;

    const OrvixEngine::Rect plus = layout->plusRect;
    // Compared without tolerance, so this calculation has to round at the same steps as the layout
    // does.
    EXPECT_EQ(plusX, plus.x);
    EXPECT_EQ(plusWidth, plus.width);
    EXPECT_EQ(plusY, plus.y);
    EXPECT_EQ(plusHeight, plus.height);

    // Its pixels, away from the glyph, show the button texture's fill; the
    // glyph is lighter.
    const PanelFrame frame = CapturePanel();
    // plusRect is relative to the area, whose corner is at (430, 10) on the screen, so pixels and
    // touches need that offset added.
    const int cx = 430 + static_cast<int>(plus.x + plus.width / 2);
    const int cy = 10 + static_cast<int>(plus.y + plus.height / 2);
    // The left border serves as the inset on all four sides, which keeps the texture's edge slices
    // out of the count.
    const int inset = static_cast<const ::GUIStyle*>(button->m_Ptr)->m_Border.m_Left;
    const int left = 430 + static_cast<int>(plus.x) + inset;
    const int top = 10 + static_cast<int>(plus.y) + inset;
    const int right = 430 + static_cast<int>(plus.x + plus.width) - inset;
    const int bottom = 10 + static_cast<int>(plus.y + plus.height) - inset;
    ASSERT_GT(right - left, 2);
    ASSERT_GT(bottom - top, 2);
    int fill = 0;
    int other = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
        {
            const std::uint8_t* p = frame.At(x, y);
            // Sorts pixels three ways: within 4 of the fill, darker than it, or lighter and
            // ignored as glyph. (60, 60, 70) adds up to 190, below 222, and counts as darker;
            // (150, 150, 150) is in neither count.
            if (std::abs(p[0] - 70) <= 4 && std::abs(p[1] - 70) <= 4 && std::abs(p[2] - 82) <= 4)
                ++fill;
            else if (p[0] + p[1] + p[2] <= 70 + 70 + 82)
                ++other;
        }
    EXPECT_GT(fill, (right - left) * (bottom - top) / 2) << "the button texture's fill";
    EXPECT_EQ(0, other) << "nothing darker than the fill inside the button";

    const int before = layout->count;
    PanelTouch(static_cast<float>(cx), static_cast<float>(cy), kTouchBegan);
    PanelTouch(static_cast<float>(cx), static_cast<float>(cy), kTouchEnded);
    PlayerRunFrame();
    EXPECT_EQ(before + 1, layout->count);

    // The wheel over the scroll view: 20 points per unit, clamped at the top.
    OrvixEngine::LayoutCache* cache =
        OrvixEngine::GUILayoutUtility::SelectCache(layoutBehaviour()->GetInstanceID(), false);
    // The entries are found by position: the first free area, then its seventh child. A control
    // added to the panel before the scroll view would shift that index.
    auto* area = ScriptCast<OrvixEngine::LayoutGroup>(cache->freeAreas->entries->get_Item(0));
    auto* view = ScriptCast<OrvixEngine::LayoutScrollGroup>(area->entries->get_Item(6));
    const Vector2f centre(430.0f + view->rect.x + view->rect.width / 2,
                          10.0f + view->rect.y + view->rect.height / 2);
    // Leaves at least 40 points to scroll, so the first wheel step cannot be cut short at the
    // bottom of the list.
    ASSERT_GT(view->clientHeight, view->rect.height + 40.0f) << "the list is longer than 2 units";
    // Queues the event and runs the frame that consumes it. The position matters because the wheel
    // is meant for the view under the mouse.
    auto wheel = [&](float delta)
    {
        InputEventRecord event;
        event.type = kEventScrollWheel;
        event.mousePosition = centre;
        event.delta = Vector2f(0.0f, delta);
        GetInputEventQueue().QueueEvent(event);
        PlayerRunFrame();
    };
    const float start = layout->scroll.y;
    wheel(2.0f);
    EXPECT_EQ(start + 40.0f, layout->scroll.y);
    // Ten units back would be 200 points, far more than was scrolled, so the result has to stop at
    // 0 and not go negative.
    wheel(-10.0f);
    EXPECT_EQ(0.0f, layout->scroll.y);
}
} // namespace
