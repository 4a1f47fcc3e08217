/*
 * Slides the menu's link entries in and out with one tween sequence and turns their clicks into
 * game state changes. Open plays the sequence forward and Close plays the same sequence backward,
 * so it has to outlive its own completion. When the backward run reaches the start, the rewind
 * callback hides the panel object and empties and kills the sequence, and the next Open builds a
 * new one.
 */
#include "Scripts/Game/Screens/MenuLinksPanel.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace Kelvandor
{
using OrvixEngine::RectTransform;
using OrvixEngine::Vector3;
using TweenKit::TweenCallback;

namespace
{
template <void (MenuLinksPanel::*Method)()> TweenCallback* LinksCallback(MenuLinksPanel* panel)
{
    return ScriptDelegateNew<TweenCallback, Method>(panel);
}

LinkEntry* LinkEntryAt(MenuLinksPanel* panel, std::int32_t i)
{
    return ScriptNullCheck(ScriptNullCheck(panel->entries)->At(i));
}

// Only the target place is given; the slide begins wherever the entry stands.
TweenKit::Tween* SlideLinkEntry(LinkEntry* entry, Vector3 place)
{
    RectTransform* rect =
        ScriptNullCheck(ScriptNullCheck(entry->element)->GetComponent<RectTransform>());
    return TweenKit::Tweens::To(rect, MenuLinksPanel::kSlideSeconds,
                                ScriptNew<TweenKit::TweenParams>()
                                    ->Prop(ORVIX_STR("localPosition"), place)
                                    ->Ease(TweenKit::EaseType::EaseOutCubic));
}
} // namespace

// The click callback has no arguments, so this object carries the index of the entry it was made
// for.
void LinkClick::Invoke()
{
    ScriptNullCheck(panel)->OnEntryClicked(index);
}

void MenuLinksPanel::Init_Impl()
{
    // Built ahead, so the first Open finds the sequence ready.
    BuildLinkSequence();
}

void MenuLinksPanel::AddListeners_Impl()
{
    OrvixEngine::Debug::Log(ScriptStringNew(ScreenTexts::MenuLinksListenersLog));
    for (std::int32_t i = 0; i < ScriptNullCheck(entries)->Length(); ++i)
    {
        // A new object for each entry: a shared one would hold the last index by the time of a
        // click, and every button would act as the last entry.
        auto* click = ScriptNew<LinkClick>();
        click->panel = this;
        click->index = i;
        ScriptNullCheck(LinkEntryAt(this, i)->button)
            ->get_onClick()
            ->AddListener(
                ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>, &LinkClick::Invoke>(
                    click));
    }
}

void MenuLinksPanel::RemoveListeners_Impl()
{
    for (std::int32_t i = 0; i < ScriptNullCheck(entries)->Length(); ++i)
        ScriptNullCheck(LinkEntryAt(this, i)->button)->get_onClick()->RemoveAllListeners();
}

void MenuLinksPanel::Open_Impl()
{
    PanelBase::Open_Impl();
    OrvixEngine::Debug::Log(
        System::String::Concat(ScriptStringNew(ScreenTexts::MenuLinksOpenLog), this));
    ScriptNullCheck(panelObject)->SetActive(true);
    // The rewind callback empties the sequence but leaves the field pointing at it, so a null test
    // alone would replay a dead sequence on the second opening.
    if (linkSequence == nullptr || linkSequence->IsEmpty())
        BuildLinkSequence();
    linkSequence->set_timeScale(kSpeed);
    linkSequence->PlayForward();
}

void MenuLinksPanel::Close_Impl()
{
    // Read before the base close, after which isOpen no longer tells whether this call is the one
    // that closes the panel.
    const bool wasOpen = isOpen;
    PanelBase::Close_Impl();
    OrvixEngine::Debug::Log(
        System::String::Concat(ScriptStringNew(ScreenTexts::MenuLinksCloseLog), this));
    // A reverse toggles the direction: a second Close would slide the links
    // back in.
    if (!wasOpen || linkSequence == nullptr)
        return;
    // The panel object stays active while the links slide out; OnSequenceRewound hides it at the
    // end.
    TweenKit::Sequence* sequence = linkSequence;
    sequence->set_timeScale(kSpeed);
    sequence->Reverse(true);
}

void MenuLinksPanel::OnEntryClicked(std::int32_t index)
{
    // The other entries have listeners too, but their clicks end here.
    if (index != kRaceLink)
        return;
    ScriptNullCheck(GameFlow::instance)
        ->SwitchToState(static_cast<std::int32_t>(GameStateId::Race));
}

void MenuLinksPanel::EnableButtons()
{
    for (std::int32_t i = 0; i < ScriptNullCheck(entries)->Length(); ++i)
        ScriptNullCheck(LinkEntryAt(this, i)->button)->set_enabled(true);
}

void MenuLinksPanel::BuildLinkSequence()
{
    // With auto-kill on, the sequence would be gone after the slide-in and Close would have
    // nothing to reverse.
    auto* parameters = ScriptNew<TweenKit::SequenceParams>()
                           ->AutoKill(false)
                           ->OnStart(LinksCallback<&MenuLinksPanel::OnSequenceStart>(this))
                           ->OnComplete(LinksCallback<&MenuLinksPanel::EnableButtons>(this))
                           ->OnRewind(LinksCallback<&MenuLinksPanel::OnSequenceRewound>(this));
    linkSequence = ScriptNew<TweenKit::Sequence>(parameters);
    ScriptNullCheck(LinkEntryAt(this, 0)->element)->get_gameObject()->SetActive(true);
    // At least three entries are needed, as 0, 1 and 2 are fetched by number. The start times are
    // in sequence time and shrink or stretch with kSpeed: at a scale of 2, the entry at 0.4 would
    // start after 0.2 s.
    linkSequence->Insert(0.2f, SlideLinkEntry(LinkEntryAt(this, 0), Vector3{0.0f, 8.0f, 0.0f}));
    linkSequence->Insert(0.4f, SlideLinkEntry(LinkEntryAt(this, 1), Vector3{0.0f, 0.0f, 0.0f}));
    linkSequence->Insert(0.5f, SlideLinkEntry(LinkEntryAt(this, 2), Vector3{581.0f, 0.0f, 0.0f}));
    // The buttons are enabled as the third slide starts, so a player need not wait for it to end.
    // The completion callback enables them once more.
    linkSequence->InsertCallback(0.5f, LinksCallback<&MenuLinksPanel::EnableButtons>(this));
}

void MenuLinksPanel::OnSequenceRewound()
{
    // The rewind can arrive when the panel object is already gone; the sequence is still cleaned
    // up then.
    if (Alive(panelObject))
        panelObject->SetActive(false);
    TweenKit::Sequence* sequence = ScriptNullCheck(linkSequence);
    // Clearing is what makes IsEmpty true for the next Open. The kill must be explicit because
    // auto-kill is off.
    sequence->Clear();
    sequence->Kill();
}

namespace
{
ORVIX_SCRIPT_CLASS(LinkEntry, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(button, element);
}
ORVIX_SCRIPT_CLASS_NAMED(LinkClick, kGameImage, kGameNamespace, "MenuLinksPanel/LinkClick")
{
    ORVIX_FIELDS(panel, index);
    ORVIX_METHODS(Invoke);
}
ORVIX_SCRIPT_CLASS(MenuLinksPanel, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(panelObject, entries);
    // Registered apart from the other fields to carry the not-serialized flag: the sequence is
    // built at run time and does not belong in the scene's stored data.
    builder.Field("linkSequence", &MenuLinksPanel::linkSequence,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close);
    ORVIX_METHODS(OnEntryClicked, EnableButtons, BuildLinkSequence, OnSequenceStart,
                  OnSequenceRewound);
}
} // namespace
} // namespace Kelvandor
