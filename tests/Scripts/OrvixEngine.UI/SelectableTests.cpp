// The selectable's records and base behaviour: defaults and stored earlier
// names, interaction state from pointer and selection events, the tint, the
// canvas-group climb and the navigation search, on controls made in the
// script component tests' engine.
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/ControllerPlayable/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Textures/Sprites/Sprite.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Scripts/OrvixEngine.UI/Controls/Selectable.h"
#include "Scripts/OrvixEngine.UI/Controls/SelectableRecords.h"
#include "Scripts/OrvixEngine/Animator.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/OrvixEngine.UI/ControlTestSupport.h"
#include "tests/Scripts/OrvixEngine.UI/StoredRecordSupport.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::Color;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using OrvixEngine::UI::NavigationDirection;
using OrvixEngine::UI::NavigationMode;
using OrvixEngine::UI::NavigationSettings;
using OrvixEngine::UI::PointerButton;
using OrvixEngine::UI::Selectable;
using OrvixEngine::UI::SelectableState;
using OrvixEngine::UI::TransitionColors;
using OrvixEngine::UI::TransitionKind;
using OrvixEngine::UI::TransitionSprites;
using OrvixEngine::UI::TransitionTriggers;
using UIControlTests::Near;

class SelectableTest : public UIControlTests::ControlWorldTest
{
protected:
    // A selectable tinting its own image, at a place on the canvas.
    Selectable* MakeSelectable(const char* name, float x = 0.0f, float y = 0.0f,
                               RectTransform* parent = nullptr)
    {
        RectTransform* rect = MakeImageRect(name, parent, 20.0f, 20.0f);
        rect->set_anchoredPosition(Vector2{x, y});
        return Add<Selectable>(rect);
    }
    Color Shown(Selectable* selectable)
    {
        return ShownColor(ScriptCast<RectTransform>(selectable->get_transform()));
    }
};

TEST(SelectableRecords, DefaultsAreTheEightBitColoursOverTwoHundredFiftyFive)
{
    TransitionColors colors = TransitionColors::get_default();
    EXPECT_TRUE(Near(Color{1, 1, 1, 1}, colors.get_normalColor()));
    EXPECT_EQ(245.0f / 255.0f, colors.get_highlightedColor().r);
    EXPECT_EQ(1.0f, colors.get_highlightedColor().a);
    EXPECT_EQ(200.0f / 255.0f, colors.get_pressedColor().g);
    EXPECT_EQ(200.0f / 255.0f, colors.get_disabledColor().b);
    EXPECT_EQ(128.0f / 255.0f, colors.get_disabledColor().a);
    EXPECT_EQ(1.0f, colors.get_tintMultiplier());
    EXPECT_EQ(0.1f, colors.get_fadeDuration());
    // Every channel of every state, exactly its 8-bit value over 255.
    const struct
    {
        Color color;
        int r, g, b, a;
    } kEightBit[] = {
        {colors.get_normalColor(), 255, 255, 255, 255},
        {colors.get_highlightedColor(), 245, 245, 245, 255},
        {colors.get_pressedColor(), 200, 200, 200, 255},
        {colors.get_disabledColor(), 200, 200, 200, 128},
    };
    for (const auto& row : kEightBit)
    {
        EXPECT_EQ(static_cast<float>(row.r) / 255.0f, row.color.r);
        EXPECT_EQ(static_cast<float>(row.g) / 255.0f, row.color.g);
        EXPECT_EQ(static_cast<float>(row.b) / 255.0f, row.color.b);
        EXPECT_EQ(static_cast<float>(row.a) / 255.0f, row.color.a);
    }

    TransitionColors copy = colors;
    EXPECT_FALSE(OrvixEngine::UI::SetIfChanged(copy, colors));
    colors.set_tintMultiplier(7.0f);
    EXPECT_EQ(7.0f, colors.get_tintMultiplier()) << "stored beyond the editing range";
    EXPECT_TRUE(OrvixEngine::UI::SetIfChanged(copy, colors));
    EXPECT_TRUE(copy == colors);

    NavigationSettings navigation = NavigationSettings::Default();
    EXPECT_EQ(NavigationMode::Automatic, navigation.get_mode());
    EXPECT_EQ(nullptr, navigation.get_selectOnUp());
    EXPECT_TRUE(navigation == NavigationSettings::Default());
    navigation.set_mode(NavigationMode::Explicit);
    EXPECT_FALSE(navigation == NavigationSettings::Default());
    EXPECT_TRUE(TransitionSprites{} == TransitionSprites{});
}

TEST_F(SelectableTest, ConstructionGivesTheTableValuesAndAwakeTakesTheObjectsGraphic)
{
    Selectable* selectable = MakeSelectable("plain");
    EXPECT_EQ(TransitionKind::TintColor, selectable->get_transition());
    EXPECT_TRUE(selectable->get_colors() == TransitionColors::get_default());
    EXPECT_TRUE(selectable->get_navigation() == NavigationSettings::Default());
    EXPECT_TRUE(selectable->get_interactable());
    EXPECT_TRUE(selectable->canvasGroupsAllowInteraction);
    EXPECT_EQ(SelectableState::Normal, selectable->get_currentState());
    TransitionTriggers* triggers = selectable->get_animationTriggers();
    ASSERT_NE(nullptr, triggers);
    const std::set<std::string> names{ScriptStringToUTF8(triggers->get_normalTrigger()),
                                      ScriptStringToUTF8(triggers->get_highlightedTrigger()),
                                      ScriptStringToUTF8(triggers->get_pressedTrigger()),
                                      ScriptStringToUTF8(triggers->get_disabledTrigger())};
    EXPECT_EQ(4u, names.size()) << "four distinct names";
    EXPECT_FALSE(names.contains(""));
    EXPECT_EQ(selectable->get_gameObject()->GetComponent<OrvixEngine::UI::Image>(),
              selectable->get_image());
    EXPECT_EQ(1, Selectable::get_activeSelectables()->get_Count());

    // A copy of the colours changes nothing until it is written back.
    TransitionColors colors = selectable->get_colors();
    colors.set_normalColor(Color{1, 0, 0, 1});
    EXPECT_TRUE(Near(Color{1, 1, 1, 1}, selectable->get_colors().get_normalColor()));
}

// Earlier stored names: the trigger record's highlighted name and the
// selectable's highlight graphic.
struct StoredTriggers
{
    std::string m_SelectedTrigger = "Glow";
    std::string normalTrigger = "Rest";
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_SelectedTrigger, "m_SelectedTrigger");
        transfer.Transfer(normalTrigger, "normalTrigger");
    }
};

// The value records' earlier names.
struct StoredColors
{
    ColorRGBAf normalColor{0.1f, 0.2f, 0.3f, 0.4f};
    ColorRGBAf m_SelectedColor{0.5f, 0.6f, 0.7f, 0.8f};
    float fadeDuration = 0.25f;
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(normalColor, "normalColor");
        transfer.Transfer(m_SelectedColor, "m_SelectedColor");
        transfer.Transfer(fadeDuration, "fadeDuration");
    }
};

struct StoredNavigation
{
    std::int32_t mode = 4;
    PPtr<::MonoBehaviour> selectOnUp;
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(mode, "mode");
        transfer.Transfer(selectOnUp, "selectOnUp");
    }
};

struct StoredSprites
{
    PPtr<::Sprite> m_SelectedSprite;
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_SelectedSprite, "m_SelectedSprite");
    }
};

struct StoredSelectable
{
    PPtr<::MonoBehaviour> m_HighlightGraphic;
    bool m_Interactable = false;
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_HighlightGraphic, "m_HighlightGraphic");
        transfer.Transfer(m_Interactable, "m_Interactable");
    }
};

TEST_F(SelectableTest, StoredDataUnderTheEarlierNamesIsReadIntoTheFields)
{
    UIStoredRecords::RegisterConverters();
    StoredTriggers storedTriggers;
    auto* triggers = ScriptNew<TransitionTriggers>();
    UIStoredRecords::ReadStoredRecord(storedTriggers, triggers);
    EXPECT_EQ("Glow", ScriptStringToUTF8(triggers->get_highlightedTrigger()));
    EXPECT_EQ("Rest", ScriptStringToUTF8(triggers->get_normalTrigger()));
    EXPECT_EQ("Pressed", ScriptStringToUTF8(triggers->get_pressedTrigger())) << "not stored";

    Selectable* selectable = MakeSelectable("read");
    auto* other = ScriptNullCheck(MakeImageRect("other")->GetComponent<OrvixEngine::UI::Image>());
    StoredSelectable stored;
    stored.m_HighlightGraphic =
        static_cast<::MonoBehaviour*>(static_cast<::Object*>(other->GetCachedPtr()));
    UIStoredRecords::ReadStoredRecord(stored, selectable);
    EXPECT_EQ(other, selectable->get_highlightGraphic());
    EXPECT_FALSE(selectable->get_interactable());

    // The value records, each read as a boxed record.
    StoredColors storedColors;
    System::Object* colors = ScriptBoxValue(TransitionColors::get_default());
    UIStoredRecords::ReadStoredRecordAs(storedColors, colors, ScriptClassOf<TransitionColors>());
    const TransitionColors read = ScriptUnbox<TransitionColors>(colors);
    EXPECT_TRUE(Near(Color{0.1f, 0.2f, 0.3f, 0.4f}, read.m_NormalColor));
    EXPECT_TRUE(Near(Color{0.5f, 0.6f, 0.7f, 0.8f}, read.m_HighlightedColor));
    EXPECT_EQ(0.25f, read.m_FadeDuration);

    StoredNavigation storedNavigation;
    storedNavigation.selectOnUp =
        static_cast<::MonoBehaviour*>(static_cast<::Object*>(selectable->GetCachedPtr()));
    System::Object* navigation = ScriptBoxValue(NavigationSettings::Default());
    UIStoredRecords::ReadStoredRecordAs(storedNavigation, navigation,
                                        ScriptClassOf<NavigationSettings>());
    const NavigationSettings readNavigation = ScriptUnbox<NavigationSettings>(navigation);
    EXPECT_EQ(NavigationMode::Explicit, readNavigation.m_Mode);
    EXPECT_EQ(selectable, readNavigation.m_SelectOnUp);

    OrvixEngine::Rect area{0, 0, 4, 4};
    Vector2 pivot{0.5f, 0.5f};
    OrvixEngine::Vector4 border{};
    auto* texture = ScriptNew<OrvixEngine::Texture2D>(4, 4);
    OrvixEngine::Sprite* sprite = OrvixEngine::Sprite::INTERNAL_CALL_Create(
        texture, area, pivot, 100.0f, 0, OrvixEngine::SpriteMeshType::FullRect, border);
    StoredSprites storedSprites;
    storedSprites.m_SelectedSprite =
        static_cast<::Sprite*>(static_cast<::Object*>(sprite->GetCachedPtr()));
    System::Object* sprites = ScriptBoxValue(TransitionSprites{});
    UIStoredRecords::ReadStoredRecordAs(storedSprites, sprites, ScriptClassOf<TransitionSprites>());
    EXPECT_EQ(sprite, ScriptUnbox<TransitionSprites>(sprites).m_HighlightedSprite);
    // Both go while the test's graphics device is still there.
    OrvixEngine::Object::DestroyImmediate(sprite);
    OrvixEngine::Object::DestroyImmediate(texture);
}

TEST_F(SelectableTest, PointerAndSelectionEventsGiveTheStateAndItsTint)
{
    Selectable* selectable = MakeSelectable("button");
    const TransitionColors colors = selectable->get_colors();
    auto* pointer = Pointer();

    struct Step
    {
        const char* what;
        void (*act)(Selectable*, OrvixEngine::UI::PointerEventInfo*);
        SelectableState state;
    };
    const Step steps[] = {
        {"enter", [](Selectable* s, auto* p) { s->OnPointerEntered(p); },
         SelectableState::Highlighted},
        {"right press",
         [](Selectable* s, auto* p)
         {
             p->set_button(PointerButton::Right);
             s->OnPointerPressed(p);
         },
         SelectableState::Highlighted},
        {"middle press",
         [](Selectable* s, auto* p)
         {
             p->set_button(PointerButton::Middle);
             s->OnPointerPressed(p);
         },
         SelectableState::Highlighted},
        {"left press",
         [](Selectable* s, auto* p)
         {
             p->set_button(PointerButton::Left);
             p->set_pressTarget(s->get_gameObject());
             s->OnPointerPressed(p);
         },
         SelectableState::Pressed},
        {"dragged off, held", [](Selectable* s, auto* p) { s->OnPointerExited(p); },
         SelectableState::Highlighted},
        {"deselected while held off", [](Selectable* s, auto* p) { s->OnDeselected(p); },
         SelectableState::Highlighted},
        {"released off", [](Selectable* s, auto* p) { s->OnPointerReleased(p); },
         SelectableState::Normal},
        {"exit by a right-button pointer",
         [](Selectable* s, auto* p)
         {
             p->set_button(PointerButton::Right);
             s->OnPointerEntered(p);
             s->OnPointerExited(p);
         },
         SelectableState::Normal},
    };
    for (const Step& step : steps)
    {
        step.act(selectable, pointer);
        EXPECT_EQ(step.state, selectable->get_currentState()) << step.what;
    }
    EXPECT_EQ(selectable->get_gameObject(), m_Events->get_selectedObject())
        << "the left press selected it";

    // A plain hover, then the tint fades over the fade time.
    pointer->set_pressTarget(nullptr);
    selectable->OnPointerEntered(pointer);
    EXPECT_EQ(SelectableState::Highlighted, selectable->get_currentState());
    EXPECT_FALSE(Near(colors.m_HighlightedColor, Shown(selectable))) << "fading, not there at once";
    for (int frame = 0; frame < 6; ++frame)
        RunTestFrame(0.033);
    EXPECT_TRUE(Near(colors.m_HighlightedColor, Shown(selectable))) << Shown(selectable);
}

TEST_F(SelectableTest, ANavigationModeNonePressShowsPressedWithoutSelecting)
{
    Selectable* selectable = MakeSelectable("button");
    NavigationSettings none = NavigationSettings::Default();
    none.set_mode(NavigationMode::None);
    selectable->set_navigation(none);
    auto* pointer = Pointer();
    selectable->OnPointerEntered(pointer);
    selectable->OnPointerPressed(pointer);
    EXPECT_EQ(SelectableState::Pressed, selectable->get_currentState());
    EXPECT_EQ(nullptr, m_Events->get_selectedObject());
}

TEST_F(SelectableTest, TintMultiplierScalesAllFourChannelsAndTheDisabledColourIsShownNotStored)
{
    Selectable* selectable = MakeSelectable("button");
    TransitionColors colors = selectable->get_colors();
    colors.set_highlightedColor(Color{0.25f, 0.25f, 0.25f, 0.5f});
    colors.set_tintMultiplier(2.0f);
    colors.set_fadeDuration(0.0f);
    selectable->set_colors(colors);
    selectable->OnPointerEntered(Pointer());
    EXPECT_TRUE(Near(Color{0.5f, 0.5f, 0.5f, 1.0f}, Shown(selectable))) << Shown(selectable);

    selectable->set_interactable(false);
    EXPECT_TRUE(Near(colors.m_DisabledColor * 2.0f, Shown(selectable))) << Shown(selectable);
    EXPECT_EQ(SelectableState::Highlighted, selectable->get_currentState());
}

TEST_F(SelectableTest, CanvasGroupsAboveDecideInteractabilityUntilTheClimbStops)
{
    RectTransform* outer = MakeRect("outer", m_Root);
    RectTransform* middle = MakeRect("middle", outer);
    Selectable* selectable = MakeSelectable("button", 0, 0, middle);
    TransitionColors colors = selectable->get_colors();
    colors.set_fadeDuration(0.0f);
    selectable->set_colors(colors);
    auto* outerGroup = Add<OrvixEngine::CanvasGroup>(outer);

    UIControlTests::SetGroupFlags(outerGroup, false, false);
    selectable->OnCanvasGroupChanged();
    EXPECT_FALSE(selectable->IsInteractable());
    EXPECT_TRUE(Near(colors.m_DisabledColor, Shown(selectable))) << "a group forbids";

    auto* middleGroup = Add<OrvixEngine::CanvasGroup>(middle);
    UIControlTests::SetGroupFlags(middleGroup, true, true);
    selectable->OnCanvasGroupChanged();
    EXPECT_TRUE(selectable->IsInteractable());
    EXPECT_TRUE(Near(colors.m_NormalColor, Shown(selectable))) << "an ignoring group between";

    // One group forbidding and ignoring at once still forbids, and the climb
    // stops there.
    UIControlTests::SetGroupFlags(middleGroup, false, true);
    UIControlTests::SetGroupFlags(outerGroup, true, false);
    selectable->OnCanvasGroupChanged();
    EXPECT_FALSE(selectable->IsInteractable());

    // Two groups on one object, as loaded data may hold them (adding refuses
    // a second): every group there counts, and one ignoring parents stops
    // the climb after that object.
    auto* nativeObject =
        static_cast<Orvix::GameObject*>(ScriptNullCheck(middle->get_gameObject())->GetCachedPtr());
    ASSERT_NE(nullptr, nativeObject);
    auto* second = static_cast<Orvix::Component*>(Object::CreateByClassID(
        UI::CanvasGroup::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, second);
    AttachComponent(*nativeObject, *second);
    auto* secondGroup = ScriptCast<OrvixEngine::CanvasGroup>(GetOrCreateManagedWrapper(second));
    UIControlTests::SetGroupFlags(outerGroup, false, false);
    UIControlTests::SetGroupFlags(middleGroup, true, false);
    UIControlTests::SetGroupFlags(secondGroup, true, true);
    selectable->OnCanvasGroupChanged();
    EXPECT_TRUE(selectable->IsInteractable())
        << "the second group stops the climb below the forbidding outer";
    UIControlTests::SetGroupFlags(middleGroup, false, false);
    selectable->OnCanvasGroupChanged();
    EXPECT_FALSE(selectable->IsInteractable()) << "the first group of that object still forbids";
}

TEST_F(SelectableTest, DisablingSnapsToWhiteClearsTheFlagsAndLeavesTheSearch)
{
    Selectable* selectable = MakeSelectable("button");
    auto* pointer = Pointer();
    selectable->OnPointerEntered(pointer);
    selectable->OnPointerPressed(pointer);
    ASSERT_TRUE(selectable->get_isSelected());
    selectable->set_enabled(false);
    EXPECT_TRUE(Near(Color{1, 1, 1, 1}, Shown(selectable))) << Shown(selectable);
    EXPECT_FALSE(selectable->get_pointerInside() || selectable->get_pointerDown() ||
                 selectable->get_isSelected());
    EXPECT_EQ(0, Selectable::get_activeSelectables()->get_Count());

    TransitionColors colors = selectable->get_colors();
    colors.set_normalColor(Color{0, 1, 0, 1});
    selectable->set_colors(colors);
    selectable->set_enabled(true);
    EXPECT_TRUE(Near(Color{0, 1, 0, 1}, Shown(selectable))) << "shown at once";

    // An object inactive in the hierarchy applies nothing.
    selectable->get_gameObject()->SetActive(false);
    const Color before = Shown(selectable);
    selectable->ApplyStateVisuals(SelectableState::Pressed, true);
    EXPECT_TRUE(Near(before, Shown(selectable)));
}

// What the animator's registered bodies were asked, in order: each call is
// recorded, then handed to the real body.
using TriggerBody = void (*)(OrvixEngine::Animator*, System::String*);
using ControllerGetter = System::Object* (*)(OrvixEngine::Animator*);
std::vector<std::string> s_AnimatorCalls;
TriggerBody s_RealSetTrigger = nullptr;
TriggerBody s_RealResetTrigger = nullptr;
ControllerGetter s_RealController = nullptr;
void SetTriggerBody(OrvixEngine::Animator* self, System::String* name)
{
    s_AnimatorCalls.push_back("set " + ScriptStringToUTF8(name));
    s_RealSetTrigger(self, name);
}
void ResetTriggerBody(OrvixEngine::Animator* self, System::String* name)
{
    s_AnimatorCalls.push_back("reset " + ScriptStringToUTF8(name));
    s_RealResetTrigger(self, name);
}
System::Object* ControllerBody(OrvixEngine::Animator* self)
{
    return s_RealController(self);
}

// Wraps the three bodies for its lifetime, then puts the real ones back.
struct RecordedAnimatorCalls
{
    static constexpr const char* kSet = "OrvixEngine.Animator::SetTriggerString";
    static constexpr const char* kReset = "OrvixEngine.Animator::ResetTriggerString";
    static constexpr const char* kController = "OrvixEngine.Animator::get_runtimeAnimatorController";
    RecordedAnimatorCalls()
    {
        s_RealSetTrigger = reinterpret_cast<TriggerBody>(const_cast<void*>(ResolveInternalCall(kSet)));
        s_RealResetTrigger = reinterpret_cast<TriggerBody>(const_cast<void*>(ResolveInternalCall(kReset)));
        s_RealController = reinterpret_cast<ControllerGetter>(const_cast<void*>(ResolveInternalCall(kController)));
        RegisterInternalCall(kSet, (const void*)&SetTriggerBody);
        RegisterInternalCall(kReset, (const void*)&ResetTriggerBody);
        RegisterInternalCall(kController, (const void*)&ControllerBody);
    }
    ~RecordedAnimatorCalls()
    {
        RegisterInternalCall(kSet, (const void*)s_RealSetTrigger);
        RegisterInternalCall(kReset, (const void*)s_RealResetTrigger);
        RegisterInternalCall(kController, (const void*)s_RealController);
    }
    bool Resolved() const
    {
        return s_RealSetTrigger != nullptr && s_RealResetTrigger != nullptr && s_RealController != nullptr;
    }
};

// A controller of one state with the four transition triggers.
AnimatorController& MakeTriggerController()
{
    auto* controller = static_cast<AnimatorController*>(Object::CreateByClassID(
        AnimatorController::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ControllerDescription description;
    for (const char* name : {"Normal", "Highlighted", "Pressed", "Disabled"})
    {
        ParameterDescription parameter;
        parameter.name = name;
        parameter.type = kValueKindTrigger;
        description.parameters.push_back(parameter);
    }
    StateMachineDescription machine;
    machine.name = "Base";
    StateDescription idle;
    idle.name = "Idle";
    machine.states.push_back(idle);
    description.stateMachines.push_back(machine);
    description.layers.resize(1);
    std::map<std::uint32_t, std::string> names;
    std::string error;
    const BuiltControllerConstant built = BuildControllerConstant(description, controller->GetAllocator(), names, error);
    EXPECT_NE(nullptr, built.constant) << error;
    controller->SetControllerConstant(built.constant, built.reservationSize);
    controller->OnAfterLoad(0);
    return *controller;
}

bool TriggerOf(::Animator& animator, const char* name)
{
    bool value = false;
    animator.GetControllerPlayable()->GetBool(GetNameID(name), value);
    return value;
}

TEST_F(SelectableTest, ATriggerResetsTheFourStatesInOrderThenSetsItsOwn)
{
    const RecordedAnimatorCalls recorded;
    ASSERT_TRUE(recorded.Resolved());
    Selectable* selectable = MakeSelectable("triggered");
    Orvix::GameObject* animated = CreateTestGameObject("Animated", true);
    auto* native = static_cast<::Animator*>(AddComponentByName(*animated, "Animator", nullptr));
    ASSERT_NE(nullptr, native);
    auto* animator = static_cast<OrvixEngine::Animator*>(GetOrCreateManagedWrapper(native));
    s_AnimatorCalls.clear();
    selectable->FireTriggerOn(animator, ORVIX_STR("Pressed"));
    EXPECT_TRUE(s_AnimatorCalls.empty()) << "no controller";

    AnimatorController& controller = MakeTriggerController();
    native->SetRuntimeController(&controller);
    ASSERT_TRUE(native->EnsureBound());
    for (const char* name : {"Normal", "Highlighted", "Pressed", "Disabled"})
        native->SetTriggerByHash(GetNameID(name));
    selectable->FireTriggerOn(animator, ORVIX_STR(""));
    EXPECT_TRUE(s_AnimatorCalls.empty()) << "no name";
    selectable->FireTriggerOn(animator, ORVIX_STR("Pressed"));
    EXPECT_EQ((std::vector<std::string>{"reset Normal", "reset Pressed", "reset Highlighted",
                                        "reset Disabled", "set Pressed"}),
              s_AnimatorCalls);
    EXPECT_TRUE(TriggerOf(*native, "Pressed"));
    for (const char* name : {"Normal", "Highlighted", "Disabled"})
        EXPECT_FALSE(TriggerOf(*native, name)) << name;

    // Without an animator component the transition does nothing.
    s_AnimatorCalls.clear();
    selectable->set_transition(TransitionKind::PlayTrigger);
    selectable->OnPointerEntered(Pointer());
    EXPECT_TRUE(s_AnimatorCalls.empty());
    DestroyObjectChecked(native);
    DestroyObjectChecked(&controller);
}

TEST_F(SelectableTest, NavigationFindsByModeBitsScoreAndExplicitTargets)
{
    Selectable* centre = MakeSelectable("centre");
    Selectable* right = MakeSelectable("right", 100, 0);
    Selectable* farRight = MakeSelectable("far right", 200, 0);
    Selectable* up = MakeSelectable("up", 0, 100);
    Selectable* tiedUp = MakeSelectable("tied up", 0, 100);
    // Straight above the centre's left edge: perpendicular to a left move.
    Selectable* aboveLeftEdge = MakeSelectable("above left edge", -10, 100);
    Selectable* side = MakeSelectable("side", -100, -100);
    side->set_enabled(false);

    EXPECT_EQ(right, centre->FindRightTarget()) << "nearer wins";
    EXPECT_EQ(up, centre->FindUpTarget()) << "equal scores keep the earlier entry";
    EXPECT_EQ(nullptr, centre->FindLeftTarget()) << "dot 0 or below is never chosen";
    (void)farRight;
    (void)tiedUp;
    (void)aboveLeftEdge;

    NavigationSettings horizontal = NavigationSettings::Default();
    horizontal.set_mode(NavigationMode::Horizontal);
    centre->set_navigation(horizontal);
    EXPECT_EQ(nullptr, centre->FindUpTarget());
    EXPECT_EQ(right, centre->FindRightTarget());

    NavigationSettings explicitTargets = NavigationSettings::Default();
    explicitTargets.set_mode(NavigationMode::Explicit);
    explicitTargets.set_selectOnUp(side);
    side->set_enabled(true);
    side->set_interactable(false);
    explicitTargets.set_selectOnDown(farRight);
    centre->set_navigation(explicitTargets);
    EXPECT_EQ(side, centre->FindUpTarget()) << "returned though not interactable";
    side->set_enabled(false);
    centre->OnMoved(Move(NavigationDirection::Up));
    EXPECT_EQ(nullptr, m_Events->get_selectedObject()) << "an inactive target is not selected";
    centre->OnMoved(Move(NavigationDirection::Down));
    EXPECT_EQ(farRight->get_gameObject(), m_Events->get_selectedObject());
}

TEST_F(SelectableTest, ATransformThatIsNoRectSearchesFromItsOrigin)
{
    Selectable* right = MakeSelectable("right", 30, 0);
    auto* plain = ScriptNew<OrvixEngine::GameObject>(ORVIX_STR("plain"));
    plain->get_transform()->set_parent(m_Root);
    plain->get_transform()->set_localPosition(Vector3{0, 0, 0});
    auto* loose = ScriptCast<Selectable>(plain->AddComponent(ScriptTypeObjectOf<Selectable>()));
    EXPECT_EQ(Vector3{}, Selectable::PointOnRectEdge(nullptr, Vector2{1, 0}));
    EXPECT_EQ(right, loose->FindRightTarget());
    EXPECT_EQ(nullptr, loose->FindLeftTarget());
    OrvixEngine::Object::DestroyImmediate(plain);
}
} // namespace
