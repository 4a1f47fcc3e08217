/*
 * Drives a panel of three tabs that slide in when it opens, change their look with the item on
 * show, and send a click to a race, a menu or a popup. Two messenger events feed it: one says
 * whether the shown item is owned, the other which track has focus. Opening builds the slide
 * sequence or reuses it, and closing plays the same sequence backwards until its rewind callback
 * hides the panel and empties it. Ownership and the race mode decide how the first two tabs look,
 * while the remembered track index is read when the second tab is clicked in mode 1.
 */
#include "Scripts/Game/Screens/ModeTabsPanel.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/GameTimer.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/PressGate.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace Kelvandor
{
using OrvixEngine::Color;
using OrvixEngine::Color32;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using OrvixEngine::UI::Graphic;
using TweenKit::EaseType;
using TweenKit::TweenCallback;
using TweenKit::TweenParams;
using TweenKit::Tweens;

namespace
{
template <void (ModeTabsPanel::*Method)()> TweenCallback* TabsCallback(ModeTabsPanel* panel)
{
    return ScriptDelegateNew<TweenCallback, Method>(panel);
}

ModeTabEntry* TabEntry(ModeTabsPanel* panel, std::int32_t i)
{
    return ScriptNullCheck(ScriptNullCheck(panel->entries)->At(i));
}

// Takes channels as bytes and hands back the float colour the graphics use, so 255 becomes 1.0 and
// 128 about 0.5. Alpha is opaque unless given.
Color TabColour(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
{
    return Color32::ToColor(Color32{r, g, b, a});
}

void SetButtonColours(OrvixEngine::UI::Button* button, Color normal, Color highlighted)
{
    // The colours are edited in a local copy, so they must be written back with set_colors to take
    // effect. Starting from the button's own set keeps its other state colours as they were.
    OrvixEngine::UI::TransitionColors colours = ScriptNullCheck(button)->get_colors();
    colours.set_normalColor(normal);
    colours.set_highlightedColor(highlighted);
    button->set_colors(colours);
}

// From the graphic's colour at alpha `from` (when given) to alpha `to`.
void FadeTab(Graphic* graphic, float to, float seconds)
{
    // An earlier fade of the same graphic has to go first, or both tweens would write the colour
    // in turn. The slide tweens target the rect transform instead of the graphic. Red, green and
    // blue are carried over from the current colour, so just the alpha moves.
    Tweens::KillTweensOf(graphic);
    const Color colour = graphic->get_color();
    Tweens::To(graphic, seconds,
               ScriptNew<TweenParams>()
                   ->Prop(ORVIX_STR("color"), Color{colour.r, colour.g, colour.b, to})
                   ->Ease(EaseType::EaseOutCubic));
}

TweenKit::Tween* SlideTab(Graphic* graphic, const char* property, Vector3 place, bool planar)
{
    RectTransform* rect = ScriptNullCheck(graphic)->get_rectTransform();
    TweenParams* parameters = ScriptNew<TweenParams>()->Ease(EaseType::EaseOutCubic);
    // The value's type has to match the property: anchoredPosition is a Vector2 and localPosition
    // a Vector3. The caller picks `planar` to suit the name it passes, and z is dropped when it is
    // true.
    if (planar)
        parameters->Prop(ScriptStringNew(property), Vector2{place.x, place.y});
    else
        parameters->Prop(ScriptStringNew(property), place);
    return Tweens::To(rect, ModeTabsPanel::kSlideSeconds, parameters);
}

void SwitchTabState(std::int32_t id)
{
    ScriptNullCheck(GameFlow::instance)->SwitchToState(id);
}
} // namespace

void ModeTabClick::Invoke()
{
    // The click event passes no arguments, so this object carries the tab's index to the shared
    // handler.
    ScriptNullCheck(panel)->OnEntryClicked(index);
}

void ModeTabsPanel::Awake()
{
    Init();
    EventMessenger<bool>::AddListener(
        EventNames::ItemShown(),
        ScriptDelegateNew<EventCallback<bool>, &ModeTabsPanel::OnItemShown>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::CarouselIndexEvent(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &ModeTabsPanel::OnTrackFocused>(this));
}

void ModeTabsPanel::Init_Impl()
{
    // The wider tint on the first tab applies to the tall layout alone. Without a live device
    // profile the size set in the scene stays.
    DeviceProfile* profile = Live(DeviceProfile::instance);
    if (profile == nullptr || profile->AspectClass() != kTallLayout)
        return;
    ScriptNullCheck(TabEntry(this, 0)->tintGraphic)
        ->get_rectTransform()
        ->set_sizeDelta(Vector2{720.0f, 512.0f});
}

void ModeTabsPanel::AddListeners_Impl()
{
    for (std::int32_t i = 0; i < ScriptNullCheck(entries)->Length(); ++i)
    {
        // Each button gets its own click object, because a shared one would report the last index
        // for every tab.
        auto* click = ScriptNew<ModeTabClick>();
        click->panel = this;
        click->index = i;
        ScriptNullCheck(TabEntry(this, i)->button)
            ->get_onClick()
            ->AddListener(
                ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>, &ModeTabClick::Invoke>(
                    click));
    }
}

void ModeTabsPanel::RemoveListeners_Impl()
{
    // The click objects are not kept in a field, so they can't be removed one by one. This clears
    // whatever else was added to these click events at run time as well.
    for (std::int32_t i = 0; i < ScriptNullCheck(entries)->Length(); ++i)
        ScriptNullCheck(TabEntry(this, i)->button)->get_onClick()->RemoveAllListeners();
}

void ModeTabsPanel::Open_Impl()
{
    isOpen = true;
    AddListeners();
    ScriptNullCheck(panelObject)->SetActive(true);
    // A finished close leaves the sequence empty, so it is built anew here. If the panel is
    // reopened while still sliding out, the sequence isn't empty yet and simply turns round from
    // where it is.
    if (slideSequence == nullptr || slideSequence->IsEmpty())
        BuildSlideSequence();
    slideSequence->set_timeScale(kOpenSpeed);
    slideSequence->PlayForward();
    // Forgetting the last ownership makes the next owned item redraw the tabs and run their
    // fade-in again, even when the mode hasn't changed.
    ownedInMode0 = false;
    ownedInMode1 = false;
}

void ModeTabsPanel::Close_Impl()
{
    PanelBase::Close_Impl();
    // The sequence is null until the first open, and then there is nothing to slide out. Otherwise
    // the panel object stays active during the slide and is switched off by OnSlideRewound.
    if (slideSequence == nullptr)
        return;
    slideSequence->set_timeScale(kCloseSpeed);
    slideSequence->PlayBackwards();
}

void ModeTabsPanel::BlinkFirstEntry()
{
    // Six yoyo legs of 0.2 s make three trips to black and back in 1.2 s. The even count brings
    // the graphic back to its starting colour.
    Tweens::To(ScriptNullCheck(TabEntry(this, 0)->fadeGraphic), 0.2f,
               ScriptNew<TweenParams>()
                   ->Prop(ORVIX_STR("color"), Color{0.0f, 0.0f, 0.0f, 1.0f})
                   ->Ease(EaseType::Linear)
                   ->Loops(6, TweenKit::LoopType::Yoyo));
}

void ModeTabsPanel::BuildSlideSequence()
{
    // AutoKill is off because Close_Impl plays the completed sequence backwards; a sequence killed
    // on completion could not be rewound. The rewind callback does the killing instead.
    auto* parameters = ScriptNew<TweenKit::SequenceParams>()
                           ->AutoKill(false)
                           ->OnStart(TabsCallback<&ModeTabsPanel::OnSlideStart>(this))
                           ->OnComplete(TabsCallback<&ModeTabsPanel::EnableButtons>(this))
                           ->OnRewind(TabsCallback<&ModeTabsPanel::OnSlideRewound>(this));
    slideSequence = ScriptNew<TweenKit::Sequence>(parameters);
    Graphic* first = ScriptNullCheck(TabEntry(this, 0)->fadeGraphic);
    // Redraw switches this object off in mode 1, so it is switched on again before its slide is
    // built.
    first->get_gameObject()->SetActive(true);
    const Vector3 firstPlace =
        DeviceProfile::wideLayout ? Vector3{-100.0f, -47.0f, 0.0f} : Vector3{-15.0f, 0.0f, 0.0f};
    // The starts are staggered at 0.2, 0.4 and 0.5 s of sequence time, so the tabs arrive one
    // after another. The time scale set by open or close stretches or shortens these offsets too.
    slideSequence->Insert(0.2f, SlideTab(first, "anchoredPosition", firstPlace, true));
    slideSequence->Insert(0.4f, SlideTab(TabEntry(this, 1)->fadeGraphic, "localPosition",
                                         Vector3{0.0f, 0.0f, 0.0f}, false));
    slideSequence->Insert(0.5f, SlideTab(TabEntry(this, 2)->fadeGraphic, "localPosition",
                                         Vector3{582.0f, 0.0f, 0.0f}, false));
}

void ModeTabsPanel::EnableButtons()
{
    // This sets the component's enabled flag, which is separate from the interactable flag that
    // Redraw controls. A tab that Redraw locked therefore stays locked after the slide.
    for (std::int32_t i = 0; i < ScriptNullCheck(entries)->Length(); ++i)
        ScriptNullCheck(TabEntry(this, i)->button)->set_enabled(true);
}

void ModeTabsPanel::OnSlideRewound()
{
    // The panel object may already be destroyed when the rewind ends, hence the check.
    if (Alive(panelObject))
        panelObject->SetActive(false);
    TweenKit::Sequence* sequence = ScriptNullCheck(slideSequence);
    // Clearing is what makes IsEmpty true for the next Open_Impl, which then builds a new sequence
    // rather than playing this killed one.
    sequence->Clear();
    sequence->Kill();
}

void ModeTabsPanel::OnItemShown(bool owned)
{
    const std::int32_t mode = RaceContext::mode;
    if (mode == 0)
    {
        // Redraws are skipped while neither ownership nor mode changes, so repeated events don't
        // restart the fades. For example, owned items shown twice in a row in mode 0 fade in once.
        if (owned != ownedInMode0 || drawnMode != 0)
            Redraw(owned, 0);
        ownedInMode0 = owned;
    }
    else if (mode == 1)
    {
        if (owned != ownedInMode1 || drawnMode != 1)
            Redraw(owned, 1);
        ownedInMode1 = owned;
    }
    // Stored for other modes as well, so coming back from one of them to mode 0 or 1 forces a
    // redraw.
    drawnMode = mode;
}

void ModeTabsPanel::Redraw(bool owned, std::int32_t modeIndex)
{
    ModeTabEntry* first = TabEntry(this, 0);
    ModeTabEntry* second = TabEntry(this, 1);
    const Color white = TabColour(255, 255, 255);
    // The mode sets the base look first and ownership is applied on top, so the order matters: the
    // part for items not owned overwrites the white tint and the first button's state set here.
    if (modeIndex == 1)
    {
        ScriptNullCheck(first->fadeGraphic)->get_gameObject()->SetActive(false);
        ScriptNullCheck(second->tintGraphic)->set_color(white);
        SetButtonColours(second->button, white, TabColour(208, 213, 214));
    }
    else if (modeIndex == 0)
    {
        ScriptNullCheck(first->fadeGraphic)->get_gameObject()->SetActive(true);
        ScriptNullCheck(second->tintGraphic)->set_color(white);
        SetButtonColours(second->button, TabColour(237, 46, 104), TabColour(241, 55, 124));
        TrackResult* record = ScriptNullCheck(SaveStore::Instance)->GetRecord(1, 1);
        OrvixEngine::Transform* lock =
            ScriptNullCheck(first->tintGraphic)
                ->get_transform()
                ->Find(ScriptStringNew(ScreenTexts::ModeTabLockChildName));
        // The lock child and the button are driven by the same flag, so the lock shows exactly
        // when this step makes the first tab unclickable.
        const bool unlocked = ScriptNullCheck(record)->unlocked;
        ScriptNullCheck(first->button)->set_interactable(unlocked);
        ScriptNullCheck(lock)->get_gameObject()->SetActive(!unlocked);
        if (unlocked)
            first->tintGraphic->set_color(white);
    }
    if (owned)
    {
        ScriptNullCheck(first->extraGraphic)->get_gameObject()->SetActive(false);
        ScriptNullCheck(second->extraGraphic)->get_gameObject()->SetActive(false);
        // Only the second button is opened up here. The first keeps the state its record gave it
        // in mode 0, so owning the item doesn't unlock it.
        ScriptNullCheck(second->button)->set_interactable(true);
        for (ModeTabEntry* entry : {first, second})
        {
            Graphic* fade = ScriptNullCheck(entry->fadeGraphic);
            const Color colour = fade->get_color();
            // Alpha drops to 0 first so the fade-in runs its full range even if the tab was
            // already visible.
            fade->set_color(Color{colour.r, colour.g, colour.b, 0.0f});
            FadeTab(fade, 1.0f, 0.4f);
        }
        return;
    }
    ScriptNullCheck(first->extraGraphic)->get_gameObject()->SetActive(true);
    ScriptNullCheck(second->extraGraphic)->get_gameObject()->SetActive(true);
    // The dimmed alpha is 128 of 255 in mode 1, about half, and 30 in mode 0, about an eighth.
    const Color dim = TabColour(255, 255, 255, modeIndex == 1 ? 128 : 30);
    ScriptNullCheck(second->tintGraphic)->set_color(dim);
    ScriptNullCheck(first->tintGraphic)->set_color(dim);
    second->extraGraphic->set_color(dim);
    ScriptNullCheck(first->button)->set_interactable(false);
    RaceController* controller = RaceContext::raceController;
    // An item that isn't owned can still be entered through the second tab in test mode outside
    // play mode. The controller may be gone here, and then the button stays off.
    const bool toolsMenu = Alive(controller) && controller->testMode && !controller->playMode;
    ScriptNullCheck(second->button)->set_interactable(toolsMenu);
    for (ModeTabEntry* entry : {first, second})
        FadeTab(ScriptNullCheck(entry->fadeGraphic), 0.0f, 0.3f);
}

void ModeTabsPanel::OnEntryClicked(std::int32_t index)
{
    if (PressGate::blocked)
        return;
    RaceController* controller = RaceContext::raceController;
    // The controller must exist for any click that gets past the gate, including the popup tab,
    // which doesn't use its flags.
    ScriptNullCheck(controller);
    const bool tools = controller->testMode;
    const bool play = controller->playMode;
    if (index == 0)
    {
        // Test mode counts as the tools case only while play mode is off; with both set, the tab
        // leads to the normal return menu.
        SwitchTabState(static_cast<std::int32_t>(tools && !play ? GameStateId::ToolsMenu
                                                                : GameStateId::ReturnMenu));
        return;
    }
    if (index == 2)
    {
        PopupDispatcher::Show(PopupType::VideoReward);
        return;
    }
    if (index != 1)
        return;
    GameFlow* flow = ScriptNullCheck(GameFlow::instance);
    const std::int32_t mode = RaceContext::mode;
    if (mode == 0)
    {
        if (!tools)
            SwitchTabState(static_cast<std::int32_t>(GameStateId::Race));
        else if (!play)
            SwitchTabState(static_cast<std::int32_t>(GameStateId::Recording));
        else
        {
            // With both test and play mode set, the beat map is loaded first and the switch to the
            // race follows after kRaceDelay. The callback has no target object, as ShowRacePage
            // reads nothing from the panel.
            ScriptNullCheck(flow->songPlayer)->LoadBeatMap(1);
            GameTimer::Once(
                ScriptDelegateNew<GameTimer::Callback, &ModeTabsPanel::ShowRacePage>(nullptr),
                kRaceDelay);
        }
        return;
    }
    if (mode == 1)
    {
        // The focused index counts from 0 and the song routines take a number one higher, so index
        // 0 loads track 1.
        const std::int32_t track = selectedTrackIndex + 1;
        StartCoroutine(tools && !play ? flow->LoadNextSongRoutine(track)
                                      : flow->LoadSongThenRaceRoutine(track));
    }
}

void ModeTabsPanel::OnTrackFocused(std::int32_t index)
{
    selectedTrackIndex = index;
}

void ModeTabsPanel::ShowRacePage()
{
    SwitchTabState(static_cast<std::int32_t>(GameStateId::Race));
}

namespace
{
ORVIX_SCRIPT_CLASS(ModeTabEntry, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(button, fadeGraphic, tintGraphic, extraGraphic);
}
ORVIX_SCRIPT_CLASS_NAMED(ModeTabClick, kGameImage, kGameNamespace, "ModeTabsPanel/ModeTabClick")
{
    ORVIX_FIELDS(panel, index);
    ORVIX_METHODS(Invoke);
}
ORVIX_SCRIPT_CLASS(ModeTabsPanel, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(panelObject, entries);
    // Registered apart from the other fields to mark it as not serialized: the sequence is a
    // run-time object that Open_Impl creates.
    builder.Field("slideSequence", &ModeTabsPanel::slideSequence,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    ORVIX_FIELDS(drawnMode, ownedInMode0, ownedInMode1, selectedTrackIndex);
    ORVIX_METHODS(Awake);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, Refresh, AddListeners, RemoveListeners, Open, Close);
    ORVIX_METHODS(BlinkFirstEntry, BuildSlideSequence, OnItemShown, Redraw, OnEntryClicked,
                  OnTrackFocused, OnSlideStart, EnableButtons, OnSlideRewound, ShowRacePage);
}
} // namespace
} // namespace Kelvandor
