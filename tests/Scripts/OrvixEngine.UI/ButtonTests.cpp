// The button: clicks by the primary button only, a submit's pressed look
// and its fade back on unscaled time, and the listeners that run first.
#include "Scripts/OrvixEngine.UI/Controls/Button.h"

#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Scripts/OrvixEngine.UI/ControlTestSupport.h"
#include "tests/Scripts/OrvixEngine.UI/StoredRecordSupport.h"
#include "tests/Support/HexFixture.h"
#include "tests/Support/TypeTreeListing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ButtonTests
{
using OrvixEngine::UI::Button;
using OrvixEngine::UI::PointerButton;
using OrvixEngine::UI::SelectableState;
using OrvixEngine::UI::TransitionColors;

// "click", and "<state>" for every look the button asked for.
std::vector<std::string>& Log()
{
    // One log serves the button, the listener and the tests, and it outlives a single test. An
    // expectation therefore holds only after MakeButton or an explicit clear has emptied it.
    static std::vector<std::string> log;
    return log;
}

// A real Button that notes each look it is asked for and then lets the base class show it, so a
// test can check the order of looks and the colour on screen.
struct RecordingButton : Button
{
    // Set by a test to make ClickListener turn the button off from inside the click event.
    bool m_DisableOnClick;

    void Ctor() { Button::Ctor(); }
    // Logs before forwarding to Button. Without the forward no tint would be applied, and the
    // colour check after the fade would have nothing to see.
    void ApplyStateVisuals_Impl(SelectableState state, bool instant)
    {
        // Indexed by the enum's value, so the order must follow SelectableState; a state added
        // there needs a name here, or the lookup runs past the array.
        static const char* const kNames[] = {"normal", "highlighted", "pressed", "disabled"};
        Log().push_back(kNames[static_cast<int>(state)]);
        Button::ApplyStateVisuals_Impl(state, instant);
    }
};

// Stands for user code called by the click event, either added at run time by MakeButton or read
// back from a stored button.
struct ClickListener : OrvixEngine::MonoBehaviour
{
    RecordingButton* m_Button;

    void Ctor() {}
    void OnClick()
    {
        Log().push_back("click");
        // The stored-button test leaves m_Button null, hence the check. Logging comes first, so
        // "click" stands before the "disabled" that set_interactable brings about.
        if (m_Button != nullptr && m_Button->m_DisableOnClick)
            m_Button->set_interactable(false);
    }
};

class ButtonTest : public UIControlTests::ControlWorldTest
{
protected:
    void SetUp() override
    {
        ControlWorldTest::SetUp();
        // The time scale is global, so it is set to a known 1 before the first frame runs and any
        // button exists.
        OrvixEngine::Time::set_timeScale(1.0f);
        RunTestFrame(0.02);
    }
    void TearDown() override
    {
        // The submit test leaves the scale at 0; it is put back before the world goes, so later
        // tests do not inherit it.
        OrvixEngine::Time::set_timeScale(1.0f);
        ControlWorldTest::TearDown();
    }
    // Builds a button with an image and a listener on the same object. The listener points back at
    // the button so that it can disable it.
    RecordingButton* MakeButton()
    {
        OrvixEngine::RectTransform* rect = MakeImageRect("button");
        auto* button = Add<RecordingButton>(rect);
        auto* listener = Add<ClickListener>(rect);
        listener->m_Button = button;
        button->get_onClick()->AddListener(
            ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>, &ClickListener::OnClick>(
                listener));
        // Drops whatever looks were asked for while the button was being set up, so tests count
        // from an empty log.
        Log().clear();
        return button;
    }
    // Frames until a tenth of a second and a little more of unscaled time.
    static void WaitPastTheFade()
    {
        // Eight frames of 0.02 make 0.16 seconds, past the 0.1 second fade with room to spare.
        for (int frame = 0; frame < 8; ++frame)
            RunTestFrame(0.02);
    }
};

TEST_F(ButtonTest, OnlyAPrimaryClickOnAnActiveInteractableButtonFires)
{
    RecordingButton* button = MakeButton();
    button->OnPointerClicked(Pointer(PointerButton::Right));
    button->OnPointerClicked(Pointer(PointerButton::Middle));
    EXPECT_TRUE(Log().empty());
    button->OnPointerClicked(Pointer(PointerButton::Left));
    EXPECT_EQ(std::vector<std::string>{"click"}, Log()) << "and no look of its own";

    button->set_interactable(false);
    // Turning interaction off asks for the "disabled" look itself, which must not be counted
    // against the refused click and submit.
    Log().clear();
    button->OnPointerClicked(Pointer());
    button->OnSubmitted(Pointer());
    EXPECT_TRUE(Log().empty()) << "not interactable";
    // Interaction is restored first, so being inactive is the only reason left for the silence
    // that follows.
    button->set_interactable(true);
    button->get_gameObject()->SetActive(false);
    Log().clear();
    button->OnSubmitted(Pointer());
    // A submit may ask for a second look frames later, so the log is checked only once that time
    // has gone by.
    WaitPastTheFade();
    EXPECT_TRUE(Log().empty()) << "inactive";
}

TEST_F(ButtonTest, ASubmitShowsPressedThenTheCurrentStateAfterTheFadeEvenAtTimeScaleZero)
{
    RecordingButton* button = MakeButton();
    // On scaled time the fade would never end at this setting, so the later "normal" entry shows
    // that the wait runs on unscaled time.
    OrvixEngine::Time::set_timeScale(0.0f);
    button->OnSubmitted(Pointer());
    EXPECT_EQ((std::vector<std::string>{"click", "pressed"}), Log());
    RunTestFrame(0.02);
    // Only 0.02 of the 0.1 seconds has passed, so "click" and "pressed" still stand alone.
    EXPECT_EQ(2u, Log().size()) << "still within the fade";
    WaitPastTheFade();
    EXPECT_EQ((std::vector<std::string>{"click", "pressed", "normal"}), Log());
    WaitPastTheFade(); // the normal look fades in too
    const TransitionColors colors = button->get_colors();
    EXPECT_TRUE(UIControlTests::Near(
        colors.m_NormalColor,
        ShownColor(ScriptCast<OrvixEngine::RectTransform>(button->get_transform()))));
}

// The listener runs before the pressed look is chosen. By then the button is no longer
// interactable, so the submit adds neither "pressed" nor a later "normal".
TEST_F(ButtonTest, AListenerThatForbidsInteractionLeavesNoPressedLook)
{
    RecordingButton* button = MakeButton();
    button->m_DisableOnClick = true;
    button->OnSubmitted(Pointer());
    WaitPastTheFade();
    EXPECT_EQ((std::vector<std::string>{"click", "disabled"}), Log())
        << "the listener's own change only";
}

TEST_F(ButtonTest, AFadeTimeOfZeroAsksForBothLooksWithinTheSubmit)
{
    RecordingButton* button = MakeButton();
    // This is a local copy of the colours, so the new fade time takes effect only through
    // set_colors.
    TransitionColors colors = button->get_colors();
    colors.set_fadeDuration(0.0f);
    button->set_colors(colors);
    Log().clear();
    button->OnSubmitted(Pointer());
    // No frame runs between the submit and this check, so both looks must come from the one call.
    EXPECT_EQ((std::vector<std::string>{"click", "pressed", "normal"}), Log());
}

// A button's stored tree (TypeTreeListing.h) with every former name of the
// selectable, its records and the click event; Fixtures/StoredButton.hex
// holds the bytes.
const std::string kStoredButtonTree = std::string(UIStoredRecords::kStoredSelectableTree) +
                                      "m_OnClick|onClick ButtonClickEvent -1 0x8800\n" +
                                      UIStoredRecords::kStoredEventBody;

using UIStoredRecords::ListedObjectIDMapper;
using UIStoredRecords::NativeID;

// The class's own tree is the listing under the current names, so the
// fixture's bytes are laid out as the button stores itself.
TEST_F(ButtonTest, TheStoredTreeIsTheButtonsOwnUnderTheCurrentNames)
{
    // A plain Button, because RecordingButton registers a field of its own that the listing does
    // not have.
    auto* button = Add<Button>(MakeImageRect("button"));
    const TypeTree generated =
        UIStoredRecords::GeneratedScriptTree(button, ScriptClassOf<Button>());
    EXPECT_EQ(DumpTypeTree(TypeTreeFromListing(kStoredButtonTree.c_str(), 0)),
              DumpTypeTree(generated));
}

TEST_F(ButtonTest, AStoredButtonReadsUnderEveryFormerNameAndItsStoredListenerIsCalled)
{
    UIStoredRecords::RegisterConverters();
    OrvixEngine::RectTransform* listenerRect = MakeImageRect("listener");
    auto* listener = Add<ClickListener>(listenerRect);
    auto* graphic =
        ScriptNullCheck(MakeImageRect("graphic")->GetComponent<OrvixEngine::UI::Image>());
    auto* neighbour = Add<Button>(MakeImageRect("neighbour"));
    auto* texture = ScriptNew<OrvixEngine::Texture2D>(4, 4);
    OrvixEngine::Rect area{0, 0, 4, 4};
    OrvixEngine::Vector2 pivot{0.5f, 0.5f};
    OrvixEngine::Vector4 border{};
    OrvixEngine::Sprite* sprite = OrvixEngine::Sprite::INTERNAL_CALL_Create(
        texture, area, pivot, 100.0f, 0, OrvixEngine::SpriteMeshType::FullRect, border);
    // The live objects that the stored references must resolve to; the checks below look for each
    // of them in its field, and for the listener through its click.
    ListedObjectIDMapper mapper(
        {NativeID(listener), NativeID(graphic), NativeID(neighbour), NativeID(sprite)});
    const std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/StoredButton.hex");

    // The current names, the first former names, the second where a field has two.
    for (std::size_t names = 0; names < 3; ++names)
    {
        // Each name choice reads into a new button, so values from an earlier round cannot satisfy
        // a later one.
        SCOPED_TRACE("name choice " + std::to_string(names));
        auto* button = Add<Button>(MakeImageRect("button"));
        const TypeTree tree = TypeTreeFromListing(kStoredButtonTree.c_str(), names);
        // The reader must use up exactly the fixture's bytes; a field read at the wrong size would
        // change the count.
        EXPECT_EQ(bytes.size(), UIStoredRecords::ReadStoredBytes(bytes, tree, mapper, button,
                                                                 ScriptClassOf<Button>()));

        const OrvixEngine::UI::NavigationSettings navigation = button->get_navigation();
        EXPECT_EQ(OrvixEngine::UI::NavigationMode::Explicit, navigation.m_Mode);
        for (OrvixEngine::UI::Selectable* to :
             {navigation.m_SelectOnUp, navigation.m_SelectOnDown, navigation.m_SelectOnLeft,
              navigation.m_SelectOnRight})
            EXPECT_EQ(neighbour, to);
        EXPECT_EQ(OrvixEngine::UI::TransitionKind::SwapSprite, button->get_transition());
        const TransitionColors colors = button->get_colors();
        using OrvixEngine::Color;
        EXPECT_TRUE(UIControlTests::Near(Color{0.125f, 0.25f, 0.375f, 0.5f}, colors.m_NormalColor));
        EXPECT_TRUE(
            UIControlTests::Near(Color{0.5f, 0.625f, 0.75f, 0.875f}, colors.m_HighlightedColor));
        EXPECT_TRUE(UIControlTests::Near(Color{0.25f, 0, 0, 1}, colors.m_PressedColor));
        EXPECT_TRUE(UIControlTests::Near(Color{0, 0.25f, 0, 0.5f}, colors.m_DisabledColor));
        // 2 and 0.375 are exact in binary, so plain equality is enough for these floats.
        EXPECT_EQ(2.0f, colors.m_TintMultiplier);
        EXPECT_EQ(0.375f, colors.m_FadeDuration);
        const OrvixEngine::UI::TransitionSprites sprites = button->get_spriteState();
        EXPECT_EQ(sprite, sprites.m_HighlightedSprite);
        EXPECT_EQ(sprite, sprites.m_PressedSprite);
        EXPECT_EQ(sprite, sprites.m_DisabledSprite);
        OrvixEngine::UI::TransitionTriggers* triggers = button->get_animationTriggers();
        EXPECT_EQ("Rest", ScriptStringToUTF8(triggers->get_normalTrigger()));
        EXPECT_EQ("Glow", ScriptStringToUTF8(triggers->get_highlightedTrigger()));
        EXPECT_EQ("Push", ScriptStringToUTF8(triggers->get_pressedTrigger()));
        EXPECT_EQ("Off", ScriptStringToUTF8(triggers->get_disabledTrigger()));
        EXPECT_EQ(graphic, button->get_highlightGraphic());

        // The listener and the log are shared by all three rounds; without this the second round
        // would find two clicks.
        Log().clear();
        button->OnPointerClicked(Pointer());
        EXPECT_EQ(std::vector<std::string>{"click"}, Log()) << "the stored listener, once";
    }
    // The sprite was cut from the texture, so it goes first.
    OrvixEngine::Object::DestroyImmediate(sprite);
    OrvixEngine::Object::DestroyImmediate(texture);
}
} // namespace ButtonTests

namespace
{
ORVIX_SCRIPT_CLASS_NAMED(ButtonTests::RecordingButton, "BehaviourTests.dll", "BehaviourTests",
                         "ButtonTestRecordingButton")
{
    builder.Parent<OrvixEngine::UI::Button>();
    ORVIX_FIELDS(m_DisableOnClick);
    builder.Constructor<&ORVIX_SELF::Ctor>();
    // Registers the logging version as the override, so looks asked for inside Button reach it.
    ORVIX_OVERRIDES(ApplyStateVisuals);
}

ORVIX_SCRIPT_CLASS_NAMED(ButtonTests::ClickListener, "BehaviourTests.dll", "BehaviourTests",
                         "ButtonTestClickListener")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(m_Button);
    ORVIX_METHODS(OnClick);
}
} // namespace
