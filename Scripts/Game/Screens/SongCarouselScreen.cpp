/*
 * Runs a horizontal strip of track items that the player steps through and confirms. A show hooks
 * the lane notices, builds the items from the prefab pool the first time, then lets GoToCurrent
 * place the strip; a step changes currentIndex and goes through GoToCurrent again. Listeners learn
 * the focus from the index and settled events, while confirm and unlock events arrive through the
 * messenger. Positions in items are zero-based, but track ids start at one. The messenger, timer,
 * tweens and input can call back after the scene is gone, so those handlers test Alive(this)
 * before touching the screen.
 */
#include "Scripts/Game/Screens/SongCarouselScreen.h"

#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/GameTimer.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/TrackDetailPanel.h"
#include "Scripts/Game/Screens/UiUtil.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Events/ListenerCalls.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using System::String;
using TweenKit::EaseType;
using TweenKit::TweenCallback;
using TweenKit::TweenParams;
using TweenKit::Tweens;

namespace
{
template <void (SongCarouselScreen::*Method)()> TweenCallback* StripCallback(SongCarouselScreen* s)
{
    return ScriptDelegateNew<TweenCallback, Method>(s);
}

// A left notice leads to the next track, because the strip itself moves left as the index grows.
// Each call makes a new delegate, so a Remove has to match the added one by target and method, not
// by object.
InputEvents::NoticeCallback* NextNotice(SongCarouselScreen* screen)
{
    return ScriptDelegateNew<InputEvents::NoticeCallback, &SongCarouselScreen::ShowNext>(screen);
}

InputEvents::NoticeCallback* PreviousNotice(SongCarouselScreen* screen)
{
    return ScriptDelegateNew<InputEvents::NoticeCallback, &SongCarouselScreen::ShowPrevious>(
        screen);
}

// Null when the manager is missing or has no data yet; BuildItems then starts at the first track.
RecordList<ItemRecord*>* StripProgressTracks()
{
    ProgressManager* manager = Live(ProgressManager::Instance);
    return manager != nullptr && manager->data != nullptr ? manager->data->tracks : nullptr;
}

// The catalogue, not the player's progress, decides how many items the strip gets. A loader or
// table that is not there counts as zero tracks.
std::int32_t CatalogueTrackCount()
{
    BootLoader* loader = Live(BootLoader::instance);
    if (loader == nullptr || loader->dataTable3 == nullptr || loader->dataTable3->tracks == nullptr)
        return 0;
    return loader->dataTable3->tracks->get_Count();
}

RaceController* StripController()
{
    return Live(RaceContext::raceController.Get());
}

OrvixEngine::UI::Image* ItemImage(GameObject* item)
{
    return Alive(item) ? item->GetComponent<OrvixEngine::UI::Image>() : nullptr;
}

// Changes the alpha alone and writes the other three channels back as read. An item that is gone
// or has no image is passed over.
void SetItemAlpha(GameObject* item, float alpha)
{
    if (OrvixEngine::UI::Image* image = Live(ItemImage(item)))
    {
        const Color colour = image->get_color();
        image->set_color(Color{colour.r, colour.g, colour.b, alpha});
    }
}

// The dispatcher's text, object and number arguments have no use here; the popup opens at its own
// fixed speed.
void ShowCarouselThroughDispatcher(ScreenBase* popup, String*, System::Object*, std::int32_t,
                                   String*, bool)
{
    popup->Show(SongCarouselScreen::kOpenSpeed);
}

void RegisterCarouselRowAtStartup(void*)
{
    SongCarouselScreen::RegisterPopupRow();
}

// Constructed during static initialisation, it only hands over the function; the row itself is
// registered when the start-up functions run. There is nothing to undo at shutdown, hence the
// null.
StartupShutdownRegistrar s_CarouselRowRegistrar(&RegisterCarouselRowAtStartup, nullptr);
} // namespace

void SongCarouselScreen::RegisterPopupRow()
{
    PopupRow row;
    row.type = PopupType::SongCarousel;
    // Read at each call rather than captured, since the row is registered before a screen has set
    // instance in Awake.
    row.instance = []() -> ScreenBase* { return instance; };
    row.show = &ShowCarouselThroughDispatcher;
    // The dispatcher's Hide(true, 2.0) reaches the override below.
    PopupDispatcher::RegisterRow(row);
}

void SongCarouselScreen::Ctor()
{
    items = ScriptNew<System::Collections::Generic::List<GameObject*>>();
    // Distance between neighbouring items: item i sits at i * 472 inside the strip, so the third
    // one is at 944. The strip's own x is the negative of the focused item's place.
    itemWidth = 472;
}

void SongCarouselScreen::Awake()
{
    ScreenBase::Awake();
    instance = this;
    // Cached once for CanStep, which asks on each step whether the details are open. Stays null
    // when no panel object is assigned.
    detailPanel = Alive(detailPanelObject) ? detailPanelObject->GetComponent<PanelBase>() : nullptr;
    // The messenger keeps these delegates beyond the life of the scene, which is why SelectCurrent
    // and MarkUnlocked begin with an Alive(this) test.
    EventMessenger<std::int32_t>::AddListener(
        EventNames::TrackConfirmEvent(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &SongCarouselScreen::SelectCurrent>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::LevelUnlockedEvent(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &SongCarouselScreen::MarkUnlocked>(this));
}

void SongCarouselScreen::AddListeners_Impl()
{
    OrvixEngine::UI::Button* close = Live(closeButton);
    if (close == nullptr)
        return;
    // Under the test mode the close button shows only while the play mode is on. Outside it the
    // button's state is left alone.
    if (RaceController* controller = StripController();
        controller != nullptr && controller->testMode)
        close->get_gameObject()->SetActive(controller->playMode);
    // LeaveCarousel is static, so the delegate is bound to no target.
    close->get_onClick()->AddListener(
        ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>,
                          &SongCarouselScreen::LeaveCarousel>(nullptr));
}

void SongCarouselScreen::RemoveListeners_Impl()
{
    ScreenBase::RemoveListeners_Impl();
}

void SongCarouselScreen::Open_Impl()
{
    isOpen = true;
    AddListeners();
    Show(kOpenSpeed);
}

void SongCarouselScreen::Close_Impl()
{
    // The base close comes first, then the hide. The speed given here does not reach the base,
    // because Hide_Impl puts kHideSpeed in its place.
    PanelBase::Close_Impl();
    Hide(false, kCloseSpeed);
}

void SongCarouselScreen::Show_Impl(float speed)
{
    // Removed first: a second show without a hide keeps one handler each.
    InputEvents::Remove(InputEvents::onBeforeLaneLeft, NextNotice(this));
    InputEvents::Remove(InputEvents::onBeforeLaneRight, PreviousNotice(this));
    InputEvents::Add(InputEvents::onBeforeLaneLeft, NextNotice(this));
    InputEvents::Add(InputEvents::onBeforeLaneRight, PreviousNotice(this));
    ScreenBase::Show_Impl(speed);
    RaceContext::mode = 1;
    // SetParent with false keeps the header's local placement under the new parent. As first
    // sibling it is drawn behind the rest of the container. ParkHeader moves it to the other
    // container.
    if (Alive(headerObject) && Alive(screenContainer))
    {
        OrvixEngine::Transform* header = headerObject->get_transform();
        header->SetParent(screenContainer->get_transform(), false);
        header->SetAsFirstSibling();
    }
    // Later shows reuse the items and the index, so the strip comes back at the track it was left
    // on.
    if (!itemsBuilt)
        BuildItems();
    GoToCurrent();
}

void SongCarouselScreen::Hide_Impl(bool, float)
{
    // Unhooked before the base hide, so a swipe during the closing can no longer step the strip.
    InputEvents::Remove(InputEvents::onBeforeLaneLeft, NextNotice(this));
    InputEvents::Remove(InputEvents::onBeforeLaneRight, PreviousNotice(this));
    ScreenBase::Hide_Impl(false, kHideSpeed);
    // The timer is not tied to this object's life and may fire after it is destroyed; OnHideDelay
    // checks for that.
    GameTimer::Once(ScriptDelegateNew<EventCallback<>, &SongCarouselScreen::OnHideDelay>(this),
                    0.5f);
    if (ProgressManager* manager = Live(ProgressManager::Instance))
        manager->ReselectRacer();
}

void SongCarouselScreen::OnHideDelay()
{
    if (Alive(this))
        hideDelayDone = true;
}

// Chooses the state by mode: 1 in normal play, 1 under the test mode with playMode set, 8 under
// the test mode without it. A missing GameFlow raises through the null check.
void SongCarouselScreen::LeaveCarousel()
{
    std::int32_t state = 1;
    if (RaceController* controller = StripController();
        controller != nullptr && controller->testMode)
        state = controller->playMode ? 1 : 8;
    ScriptNullCheck(GameFlow::instance)->SwitchToState(state);
}

void SongCarouselScreen::ParkHeader()
{
    if (!Alive(headerObject) || !Alive(parkContainer))
        return;
    OrvixEngine::Transform* header = headerObject->get_transform();
    // The parent must change first, since a sibling index counts within the present parent. Index
    // 2 makes the header the third child.
    header->SetParent(parkContainer->get_transform(), false);
    header->SetSiblingIndex(2);
}

// Picks the starting track, places the strip there at once, then fills it. If the pool runs out
// early, itemCount shrinks to the items really made, so that ShowNext cannot step past them.
void SongCarouselScreen::BuildItems()
{
    itemCount = CatalogueTrackCount();
    RectTransform* root = ScriptNullCheck(itemsRoot)->GetComponent<RectTransform>();
    if (itemCount > 0)
    {
        // No track marked current starts the strip at the first one.
        currentIndex = 0;
        if (RecordList<ItemRecord*>* tracks = StripProgressTracks())
        {
            for (std::int32_t i = 0; i < tracks->get_Count(); ++i)
            {
                ItemRecord* track = tracks->get_Item(i);
                if (track != nullptr && track->selected)
                {
                    currentIndex = i;
                    break;
                }
            }
        }
        // The progress list may be longer than the catalogue, so a selected track beyond its end
        // falls back to the first.
        if (currentIndex >= itemCount)
            currentIndex = 0;
        const Vector2 at = ScriptNullCheck(root)->get_anchoredPosition();
        // The same product as the target in GoToCurrent: index 3 gives -1416. The exact comparison
        // there then holds, and the first show appears in place instead of sliding.
        root->set_anchoredPosition(Vector2{-static_cast<float>(itemWidth * currentIndex), at.y});
    }
    PrefabPool* pool = Live(PrefabPool::instance);
    for (std::int32_t i = 0; i < itemCount; ++i)
    {
        GameObject* item = pool != nullptr ? pool->SpawnContent(ItemPrefabName(), false) : nullptr;
        if (item == nullptr)
        {
            // The strip ends where the pool does; steps stay inside it.
            OrvixEngine::Debug::LogError(
                String::Concat(ScriptStringNew(ScreenTexts::CarouselNoItemLog), ScriptToString(i)));
            itemCount = i;
            if (currentIndex >= itemCount)
                currentIndex = 0;
            break;
        }
        // Parented before it is positioned, because the anchored position is relative to the
        // parent.
        item->get_transform()->SetParent(root, false);
        RectTransform* rect = item->GetComponent<RectTransform>();
        if (Alive(rect))
            rect->set_anchoredPosition3D(Vector3{static_cast<float>(i * itemWidth), 0.0f, 0.0f});
        item->get_transform()->set_localScale(Vector3{kItemScale, kItemScale, kItemScale});
        // Locked tracks start at half alpha; MarkUnlocked raises them to full later. IsPlayable is
        // given the zero-based index here, not the track id.
        SetItemAlpha(item, TrackDetailPanel::IsPlayable(i) ? 1.0f : 0.5f);
        // Added before UnlockAnimation, which looks the item up in the list and returns if the
        // index is not there yet.
        items->Add(item);
        UnlockAnimation(i);
    }
    itemsBuilt = true;
}

// Brings the strip to currentIndex. When it is already there, the index event goes out directly
// and no settled event follows; otherwise a tween sends the index event at its start and the
// settled event at its end.
void SongCarouselScreen::GoToCurrent()
{
    for (std::int32_t i = 0; i < items->get_Count(); ++i)
    {
        GameObject* item = items->get_Item(i);
        // With two neighbours, index 5 keeps items 3 to 7 active and index 0 keeps 0 to 2. This
        // happens before the slide, so an item coming into view is already active.
        if (Alive(item))
            item->SetActive(i >= currentIndex - kNeighbours && i <= currentIndex + kNeighbours);
    }
    if (items->get_Count() == 0)
        return;
    RectTransform* root = ScriptNullCheck(itemsRoot)->GetComponent<RectTransform>();
    const float target = -static_cast<float>(itemWidth * currentIndex);
    const Vector2 at = ScriptNullCheck(root)->get_anchoredPosition();
    if (at.x == target)
    {
        EventMessenger<std::int32_t>::Broadcast(EventNames::CarouselIndexEvent(), currentIndex,
                                                BroadcastMode::ListenerOptional);
        UnlockAnimation(currentIndex);
        return;
    }
    // A step taken during a slide drops the running tween, and the new one starts from wherever
    // the strip is. Without this, two tweens would drive the same position.
    Tweens::KillTweensOf(root);
    Tweens::To(root, kStepSeconds,
               ScriptNew<TweenParams>()
                   ->Prop(ORVIX_STR("anchoredPosition"), Vector2{target, at.y})
                   ->Ease(TweenKit::EaseOfNumber(8))
                   ->OnStart(StripCallback<&SongCarouselScreen::OnStripStart>(this))
                   ->OnComplete(StripCallback<&SongCarouselScreen::OnStripSettled>(this)));
    UnlockAnimation(currentIndex);
}

// Reads currentIndex when the tween starts, not when it was created. OnStripSettled does likewise
// at the end.
void SongCarouselScreen::OnStripStart()
{
    if (Alive(this))
        EventMessenger<std::int32_t>::Broadcast(EventNames::CarouselIndexEvent(), currentIndex,
                                                BroadcastMode::ListenerOptional);
}

void SongCarouselScreen::OnStripSettled()
{
    if (Alive(this))
        EventMessenger<std::int32_t>::Broadcast(EventNames::CarouselSettledEvent(), currentIndex,
                                                BroadcastMode::ListenerOptional);
}

bool SongCarouselScreen::CanStep()
{
    // The lane notices outlive a screen destroyed with its scene.
    if (!Alive(this) || !RaceContext::carouselInputOn.Get())
        return false;
    // A touch on a control belongs to the control while the details are closed.
    return (Alive(detailPanel) && detailPanel->isOpen) || !UiUtil::FirstTouchOverControl();
}

void SongCarouselScreen::ShowNext()
{
    // The ends do not wrap: with 10 items, index 9 is the last and a further step is dropped
    // without sound or event.
    if (!CanStep() || currentIndex + 1 >= itemCount)
        return;
    currentIndex += 1;
    GameAudio::PlaySoundIfPresent(kStepSound);
    GoToCurrent();
}

void SongCarouselScreen::ShowPrevious()
{
    if (!CanStep() || currentIndex <= 0)
        return;
    currentIndex -= 1;
    GameAudio::PlaySoundIfPresent(kStepSound);
    GoToCurrent();
}

// Plays the confirmation on the focused item. The value received is only logged; currentIndex
// decides which item is meant. A locked track or a missing effect prefab ends it before anything
// is created or changed on the item, apart from stopping its image's tweens.
void SongCarouselScreen::SelectCurrent(std::int32_t value)
{
    if (!Alive(this))
        return;
    OrvixEngine::Debug::Log(
        String::Concat(ScriptStringNew(ScreenTexts::CarouselSelectLog), ScriptToString(value)));
    if (currentIndex < 0 || currentIndex >= items->get_Count())
        return;
    GameObject* item = items->get_Item(currentIndex);
    OrvixEngine::UI::Image* image = Live(ItemImage(item));
    if (image == nullptr)
        return;
    Tweens::KillTweensOf(image);
    if (!TrackDetailPanel::IsPlayable(currentIndex) || !Alive(selectEffectPrefab))
        return;
    GameObject* burst = OrvixEngine::Object::Instantiate(selectEffectPrefab);
    OrvixEngine::Transform* burstTransform = burst->get_transform();
    // As a child at local zero the burst sits on the item's pivot and takes part in its scaling.
    burstTransform->SetParent(item->get_transform(), false);
    burstTransform->set_localPosition(Vector3{0.0f, 0.0f, 0.0f});
    burstTransform->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
    OrvixEngine::Transform* itemTransform = item->get_transform();
    // Jumps to 0.85 at once; the tween below eases it back to 0.785, so the item gives a short
    // pulse.
    itemTransform->set_localScale(Vector3{kSelectedScale, kSelectedScale, kSelectedScale});

    RaceController* controller = StripController();
    const Color select =
        controller != nullptr ? controller->selectColour : Color{1.0f, 1.0f, 1.0f, 1.0f};
    if (OrvixEngine::UI::Image* burstImage = Live(burst->GetComponent<OrvixEngine::UI::Image>()))
    {
        burstImage->set_imageType(static_cast<OrvixEngine::UI::ImageType>(selectEffectStyle));
        burstImage->set_color(select);
        Tweens::To(burstImage, 0.3f,
                   ScriptNew<TweenParams>()
                       ->Prop(ORVIX_STR("color"), Color{select.r, select.g, select.b, 0.0f})
                       ->Ease(TweenKit::EaseOfNumber(5)));
    }
    image->set_color(Color{1.0f, 1.0f, 1.0f, 1.0f});
    // Each selection gets its own holder, so that a completion destroys the burst it belongs to
    // and not a later one.
    auto* selection = ScriptNew<CarouselSelection>();
    selection->burst = burst;
    Tweens::KillTweensOf(itemTransform);
    Tweens::To(
        itemTransform, 0.2f,
        ScriptNew<TweenParams>()
            ->Prop(ORVIX_STR("localScale"), Vector3{kSettledScale, kSettledScale, kSettledScale})
            ->Ease(TweenKit::EaseOfNumber(25))
            ->OnComplete(
                ScriptDelegateNew<TweenCallback, &CarouselSelection::OnScaleBack>(selection)));
    if (Alive(confirmObject))
    {
        confirmObject->SetActive(true);
        StartCoroutine(ConfirmRoutine());
    }
    GameAudio::PlaySoundIfPresent(kSelectSound);
}

void CarouselSelection::OnScaleBack()
{
    if (Alive(burst))
        OrvixEngine::Object::Destroy(burst);
}

// Only builds the iterator; nothing runs until StartCoroutine advances it. The screen goes into a
// field because the routine needs it again after the wait.
System::Collections::IEnumerator* SongCarouselScreen::ConfirmRoutine()
{
    auto* routine = ScriptNew<CarouselConfirmRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

bool CarouselConfirmRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(2.0f));
    // The screen or the object can be destroyed during the two seconds, so both are tested after
    // the wait, the owner first because the second test reads through it.
    if (Alive(owner) && Alive(owner->confirmObject))
        owner->confirmObject->SetActive(false);
    ORVIX_ITERATOR_END
}

void SongCarouselScreen::MarkUnlocked(std::int32_t trackId)
{
    if (!Alive(this) || items->get_Count() == 0)
        return;
    // Ids start at one and items at zero: track 4 is item 3. Ids outside the built strip are
    // ignored.
    const std::int32_t index = trackId - 1;
    if (index < 0 || index >= items->get_Count())
        return;
    SetItemAlpha(items->get_Item(index), 1.0f);
}

// Shows the unlock mark of an unlocked track and animates it the first time only. It is called
// while building and again on each focus, so a track unlocked after the build gets its mark when
// the strip reaches it.
void SongCarouselScreen::UnlockAnimation(std::int32_t index)
{
    if (index < 0 || index >= items->get_Count())
        return;
    TrackResult* record = TrackDetailPanel::CurrentModeRecord(index + 1);
    GameObject* item = items->get_Item(index);
    if (record == nullptr || !Alive(item) || !record->unlocked)
        return;
    OrvixEngine::Transform* mark = item->get_transform()->Find(UnlockMarkName());
    if (mark == nullptr)
        return;
    // Activated even when the animation has already been shown, since the mark itself should stay
    // visible on unlocked tracks.
    mark->get_gameObject()->SetActive(true);
    if (record->unlockShown)
        return;
    Tweens::KillTweensOf(mark);
    // Two yoyo loops of half a second carry the mark out and back to its starting place, one
    // second in all.
    Tweens::To(mark, 0.5f,
               ScriptNew<TweenParams>()
                   ->Prop(ORVIX_STR("localPosition"), Vector3{0.0f, -360.0f, 0.0f}, true)
                   ->Ease(TweenKit::EaseOfNumber(7))
                   ->Loops(2, TweenKit::LoopType::Yoyo));
    // Set as the animation starts and saved at once, so a later focus or another session does not
    // play it again.
    record->unlockShown = true;
    ScriptNullCheck(SaveStore::Instance)->Save();
}

namespace
{
ORVIX_SCRIPT_CLASS_NAMED(CarouselConfirmRoutine, kGameImage, kGameNamespace,
                         "SongCarouselScreen/ConfirmRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&CarouselConfirmRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS_NAMED(CarouselSelection, kGameImage, kGameNamespace,
                         "SongCarouselScreen/Selection")
{
    ORVIX_FIELDS(burst);
    ORVIX_METHODS(OnScaleBack);
}
ORVIX_SCRIPT_CLASS(SongCarouselScreen, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(headerObject, screenContainer, parkContainer, itemsRoot, detailPanelObject,
                 selectEffectPrefab, selectEffectStyle, confirmObject, listItemPrefab, items,
                 currentIndex, itemCount, itemWidth, detailPanel, hideDelayDone, itemsBuilt);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, LeaveCarousel, ParkHeader, BuildItems, GoToCurrent, ShowNext, ShowPrevious,
                  SelectCurrent, MarkUnlocked, UnlockAnimation, OnStripStart, OnStripSettled,
                  OnHideDelay, ConfirmRoutine);
    // Listed without the _Impl ending: callers use Show or Hide and arrive at the matching _Impl
    // method here.
    ORVIX_OVERRIDES(AddListeners, RemoveListeners, Open, Close, Show, Hide);
}
} // namespace
} // namespace Kelvandor
