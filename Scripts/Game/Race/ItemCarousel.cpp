/*
 * Shows the catalogue's racers as a row of items and slides the row so that the current one stands
 * in the middle. Build fills the row, Next and Previous change currentIndex, and ScrollToCurrent
 * starts the tweens, whose callbacks work on the objects and materials it stored in the m_ fields.
 * Item i sits at i times the spacing, so the row's x must be minus currentIndex times the spacing
 * for the two to agree. ConfirmSelection reduces the row to the chosen item and passes its racer's
 * values to the race. Awake must come before the other calls when a scene load has left the list
 * and fade holders empty.
 */
#include "Scripts/Game/Race/ItemCarousel.h"

#include "Scripts/Game/Boot/BootLoader.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/BundleManager.h"
#include "Scripts/Game/Boot/ContentKeys.h"
#include "Scripts/Game/Boot/DebugPanel.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceConstants.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/Game/Screens/UiUtil.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
namespace
{
using OrvixEngine::GameObject;
using OrvixEngine::Material;
using OrvixEngine::Transform;
using TweenKit::EaseType;

template <void (ItemCarousel::*Method)()>
TweenKit::TweenCallback* CarouselStep(ItemCarousel* carousel)
{
    return ScriptDelegateNew<TweenKit::TweenCallback, Method>(carousel);
}

TweenKit::TweenParams* CarouselTween()
{
    return ScriptNew<TweenKit::TweenParams>();
}

// A null list or an index past either end gives null, so neighbours beyond the first or last item
// simply drop out of the callers' work.
GameObject* CarouselItemAt(System::Collections::Generic::List<GameObject*>* items, std::int32_t index)
{
    if (items == nullptr || index < 0 || index >= items->get_Count())
        return nullptr;
    return items->get_Item(index);
}

GameObject* CarouselChild(GameObject* item, System::String* name)
{
    if (!Alive(item))
        return nullptr;
    Transform* child = ScriptNullCheck(item->get_transform())->Find(name);
    return child != nullptr ? child->get_gameObject() : nullptr;
}

void CarouselKillTweens(System::Object* target)
{
    if (target != nullptr)
        TweenKit::Tweens::KillTweensOf(target);
}

void CarouselSetActive(GameObject* item, bool active)
{
    if (Alive(item))
        item->SetActive(active);
}

// The item's own object only, not its children; a layer the scene does not
// know leaves it where it is.
void CarouselSetLayer(GameObject* item, System::String* layerName)
{
    const std::int32_t layer = OrvixEngine::LayerMask::NameToLayer(layerName);
    if (Alive(item) && layer >= 0)
        item->set_layer(layer);
}

void CarouselClearShine(TweenKit::Sequence* sequence)
{
    if (sequence != nullptr && !sequence->IsEmpty())
        sequence->Clear();
}
} // namespace

System::String* ItemCarousel::ItemBundleName(System::String* key)
{
    BootLoader* loader = Live(BootLoader::instance);
    if (loader == nullptr || key == nullptr)
        return nullptr;
    try
    {
        return loader->FindEntry(ContentKeys::ItemGroupName, key).value;
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        auto* missing = ScriptCatch<System::Collections::Generic::KeyNotFoundException>(wrapper);
        // Only the missing key is handled here; an exception of another type travels on to the
        // caller.
        if (missing == nullptr)
            throw;
        OrvixEngine::Debug::LogWarning(missing->get_Message());
        return nullptr;
    }
}

OrvixEngine::Color ItemCarousel::HighlightColour()
{
    return OrvixEngine::Color{1.0f, 1.0f, 1.0f, 190.0f / 255.0f};
}

void ItemCarousel::Ctor()
{
    spacing = 1.5f;
    depthOffset = 1.4f;
    itemOffset = OrvixEngine::Vector3{0.0f, 0.3f, 0.0f};
    variantIndex = 3;
    MakeRunState();
}

// A scene's data holds none of these: its load leaves them empty, so the
// wake makes them again.
void ItemCarousel::MakeRunState()
{
    // Fills only empty fields, so running it in both the constructor and the wake keeps existing
    // holders. Their identity matters because tweens are started on and killed by these objects.
    auto fresh = [](AnimatedFloat*& value) {
        if (value == nullptr)
            value = ScriptNew<AnimatedFloat>();
    };
    if (items == nullptr)
        items = ScriptNew<System::Collections::Generic::List<OrvixEngine::GameObject*>>();
    fresh(leftFade);
    fresh(centreFade);
    fresh(rightFade);
    fresh(shineA);
    fresh(shineB);
    fresh(glow);
}

void ItemCarousel::Awake()
{
    instance = this;
    // Runs before the listeners are added, because their handlers use the item list.
    MakeRunState();
    EventMessenger<>::AddListener(
        EventNames::ItemShowcaseOpen(),
        ScriptDelegateNew<EventCallback<>, &ItemCarousel::OnShowcaseOpen>(this));
    EventMessenger<>::AddListener(
        EventNames::ItemShowcaseClose(),
        ScriptDelegateNew<EventCallback<>, &ItemCarousel::OnShowcaseClose>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::ColourSelected(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &ItemCarousel::ApplyChosenVariant>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::ItemBought(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &ItemCarousel::OnItemBought>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::VariantUnlocked(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &ItemCarousel::OnVariantUnlocked>(this));
    EventMessenger<>::AddListener(
        EventNames::UnlockFinished(),
        ScriptDelegateNew<EventCallback<>, &ItemCarousel::OnUnlockFinished>(this));
    EventMessenger<bool>::AddListener(
        EventNames::ProgressStepPlayed(),
        ScriptDelegateNew<EventCallback<bool>, &ItemCarousel::OnUnlockStep>(this));
    EventMessenger<>::AddListener(
        EventNames::CarouselRelease(),
        ScriptDelegateNew<EventCallback<>, &ItemCarousel::OnCarouselRelease>(this));
    // A swipe to the left shows the next item, one to the right the previous.
    InputEvents::onBeforeLaneLeft = ScriptDelegateCombine(
        InputEvents::onBeforeLaneLeft,
        ScriptDelegateNew<InputEvents::NoticeCallback, &ItemCarousel::Next>(this));
    // These notices are sent even when the lane is already at its edge, so the carousel can step
    // through more items than there are lanes.
    InputEvents::onBeforeLaneRight = ScriptDelegateCombine(
        InputEvents::onBeforeLaneRight,
        ScriptDelegateNew<InputEvents::NoticeCallback, &ItemCarousel::Previous>(this));
    // The item camera stays off until ShowOnItemLayer needs it.
    if (Alive(itemCamera))
        itemCamera->get_gameObject()->SetActive(false);
}

// Fills the row with the whole catalogue, or with only the selected item when all is false.
void ItemCarousel::Build(bool all)
{
    // Empties the list without destroying objects; those of an earlier build are removed by Clear.
    items->Clear();
    ShopCatalogue* catalogue = ScriptNullCheck(BootLoader::instance)->dataTable3;
    RecordList<RacerItem*>* list = catalogue != nullptr ? catalogue->racers : nullptr;
    itemCount = list != nullptr ? list->get_Count() : 0;
    ProgressData* data = ProgressManager::Instance != nullptr ? ProgressManager::Instance->data
                                                              : nullptr;
    RecordList<RacerRecord*>* records = data != nullptr ? data->racers : nullptr;
    RacerRecord* selected = nullptr;
    // The loop condition stops at the first selected record, so later ones are ignored.
    for (std::int32_t i = 0; records != nullptr && i < records->get_Count() && selected == nullptr;
         ++i)
    {
        RacerRecord* record = records->get_Item(i);
        if (record != nullptr && record->selected)
            selected = record;
    }
    // Records and items meet by id; none selected leaves the row where it was.
    for (std::int32_t i = 0; selected != nullptr && i < itemCount; ++i)
    {
        RacerItem* item = list->get_Item(i);
        if (item != nullptr && System::String::Equals(item->id, selected->id))
        {
            currentIndex = i;
            if (Transform* row = Live(container))
            {
                OrvixEngine::Vector3 position = row->get_localPosition();
                // With the default spacing of 1.5, a selected item at index 2 puts the row at -3,
                // which cancels the item's own x of 3.
                position.x = -(spacing * static_cast<float>(currentIndex));
                row->set_localPosition(position);
            }
            break;
        }
    }
    if (!all)
    {
        // The single item lands at list position 0 whatever currentIndex is; ShownItem allows for
        // that.
        CreateItem(currentIndex);
        return;
    }
    for (std::int32_t i = 0; i < itemCount; ++i)
        CreateItem(i);
    ScrollToCurrent();
}

// Appends to the list, so a list position equals its catalogue index only when items are made in
// order from an empty list, as Build does.
GameObject* ItemCarousel::CreateItem(std::int32_t index)
{
    ShopCatalogue* catalogue = ScriptNullCheck(BootLoader::instance)->dataTable3;
    RacerItem* entry = ScriptNullCheck(ScriptNullCheck(catalogue)->racers)->get_Item(index);
    System::String* name = ScriptNullCheck(entry)->name;
    System::String* bundle = ItemBundleName(name);
    GameObject* prefab = bundle != nullptr ? BundleManager::GetAsset<GameObject>(bundle, name)
                                           : nullptr;
    GameObject* instance = nullptr;
    if (prefab != nullptr)
    {
        instance = ScriptAs<GameObject>(OrvixEngine::Object::Instantiate(
            prefab, OrvixEngine::Vector3{0.0f, 0.0f, 0.0f}, OrvixEngine::Quaternion::get_identity()));
    }
    if (instance == nullptr)
    {
        OrvixEngine::Debug::LogWarning(System::String::Concat(MissingPrefabWarning(), name));
        // An empty object takes the place of a missing prefab, so the items after it keep their
        // positions in the list.
        instance = ScriptNew<GameObject>(name != nullptr ? name : System::String::get_Empty());
    }
    Transform* transform = instance->get_transform();
    // Attached before the placement below, whose values are local to the row.
    if (Transform* row = Live(container))
        transform->SetParent(row, false);
    // Items after the current one stand at +depthOffset and those before it at -depthOffset, the
    // same depths ScrollToCurrent moves the neighbours to.
    const float z = index > currentIndex ? depthOffset : index < currentIndex ? -depthOffset : 0.0f;
    transform->set_localPosition(OrvixEngine::Vector3{static_cast<float>(index) * spacing + itemOffset.x,
                                                      itemOffset.y, z + itemOffset.z});
    transform->set_localScale(OrvixEngine::Vector3{0.3f, 0.3f, 0.3f});
    transform->set_localRotation(OrvixEngine::Quaternion::Euler(0.0f, -90.0f, 0.0f));
    if (GameObject* trail = CarouselChild(instance, ItemParticleChild()))
    {
        // The trail is kept quiet in the carousel; ConfirmSelection later hands the chosen item's
        // trail to the racer.
        if (auto* particles = trail->GetComponent<OrvixEngine::ParticleSystem>())
            particles->Stop(true);
    }
    items->Add(instance);
    PaintFromRecord(instance, entry->id);
    return instance;
}

// Tweens are killed before the objects they drive are destroyed, so that none goes on to write to
// a dead transform or material.
void ItemCarousel::Clear()
{
    CarouselKillTweens(rightFade);
    CarouselKillTweens(centreFade);
    CarouselKillTweens(leftFade);
    CarouselKillTweens(glow);
    busy = false;
    for (std::int32_t i = 0; i < items->get_Count(); ++i)
    {
        GameObject* item = items->get_Item(i);
        if (!Alive(item))
            continue;
        CarouselKillTweens(item->get_transform());
        if (auto* renderer = item->GetComponent<OrvixEngine::Renderer>())
            CarouselKillTweens(renderer->get_material());
        OrvixEngine::Object::DestroyImmediate(item);
    }
    items->Clear();
    if (Transform* row = Live(container))
    {
        row->set_localRotation(OrvixEngine::Quaternion::get_identity());
        row->set_localPosition(OrvixEngine::Vector3{0.0f, 0.0f, 0.0f});
        // Catches children the list no longer holds, such as items KeepChosenItem has sent flying.
        // It counts down because destroying a child at once shifts the indices after it.
        for (std::int32_t i = row->get_childCount() - 1; i >= 0; --i)
            OrvixEngine::Object::DestroyImmediate(row->GetChild(i)->get_gameObject());
    }
    CarouselClearShine(shineSequence);
}

void ItemCarousel::Prepare() {}

// Moves the row, the centre item and its neighbours to match currentIndex, and swaps their
// decorations. It can be called again while an earlier scroll still runs: the old tweens are
// killed and the new ones start from wherever things stand.
void ItemCarousel::ScrollToCurrent()
{
    // An empty row returns before the tween is made, so the index events are not sent either.
    if (items->get_Count() == 0)
        return;
    Transform* row = ScriptNullCheck(container);
    CarouselKillTweens(row);
    // With the default spacing, index 3 slides the row to x = -4.5.
    TweenKit::Tweens::To(row, 0.5f,
                         CarouselTween()
                             ->PropAxis(LocalPositionProperty(), 0,
                                        -(spacing * static_cast<float>(currentIndex)))
                             ->Ease(EaseType::EaseOutCubic)
                             ->OnStart(CarouselStep<&ItemCarousel::OnScrollStarted>(this))
                             ->OnComplete(CarouselStep<&ItemCarousel::OnScrollSettled>(this)));
    // The items two places away stay visible during the slide, so the row does not end abruptly
    // while moving. They are stored because OnCentreArrived hides them half a second later.
    m_FarLeft = currentIndex >= 2 ? CarouselItemAt(items, currentIndex - 2) : nullptr;
    GameObject* left = currentIndex >= 1 ? CarouselItemAt(items, currentIndex - 1) : nullptr;
    GameObject* centre = CarouselItemAt(items, currentIndex);
    GameObject* right = itemCount != currentIndex + 1 ? CarouselItemAt(items, currentIndex + 1) : nullptr;
    m_FarRight = currentIndex < itemCount - 2 ? CarouselItemAt(items, currentIndex + 2) : nullptr;
    // The fade holders belong to a position, not to an item. A fade still running from the last
    // step would write its value into the material that now takes that position.
    CarouselKillTweens(rightFade);
    CarouselKillTweens(centreFade);
    CarouselKillTweens(leftFade);
    CarouselKillTweens(glow);
    // Hides the whole row and then shows the near and far neighbours again; the centre is switched
    // on further down. At most five items are therefore visible.
    for (std::int32_t i = 0; i < items->get_Count(); ++i)
    {
        GameObject* item = items->get_Item(i);
        CarouselSetActive(item, false);
        CarouselKillTweens(DecorMaterial(item));
        if (item != nullptr && (item == m_FarLeft || item == left || item == right || item == m_FarRight))
            CarouselSetActive(item, true);
    }
    // Returns the decoration to hide once the fade ends, or null when there is nothing to hide.
    // The material is passed by reference so that the step callback finds the new one.
    m_LeftDecor = FadeNeighbour(left, -depthOffset, leftFade, m_LeftFadeMaterial,
                                CarouselStep<&ItemCarousel::OnLeftFadeStep>(this),
                                CarouselStep<&ItemCarousel::OnLeftFadeEnded>(this));
    if (Alive(centre))
    {
        centre->SetActive(true);
        Transform* transform = centre->get_transform();
        CarouselKillTweens(transform);
        TweenKit::Tweens::To(transform, 0.5f,
                             CarouselTween()
                                 ->PropAxis(LocalPositionProperty(), 2, 0.0f)
                                 ->Ease(EaseType::EaseOutCubic)
                                 ->OnComplete(CarouselStep<&ItemCarousel::OnCentreArrived>(this)));
        CarouselSetActive(CarouselChild(centre, ItemDecorChild()), true);
        if (Material* decor = DecorMaterial(centre))
        {
            // Starts from the present colour so that only the alpha changes. The 0.3 s delay
            // equals the neighbours' fade time, so the new decoration appears as the old ones
            // vanish.
            OrvixEngine::Color shown = decor->get_color();
            shown.a = 1.0f;
            TweenKit::Tweens::To(decor, 0.5f,
                                 CarouselTween()
                                     ->Prop(ColorProperty(), shown)
                                     ->Ease(EaseType::EaseInOutBounce)
                                     ->Delay(0.3f));
        }
        m_CentreFadeMaterial = FindMaterial(centre, DecorMaterialName());
        // Picks up the material's present value, so a fade cut off halfway goes on from there
        // without a jump.
        centreFade->value = m_CentreFadeMaterial != nullptr
                                ? m_CentreFadeMaterial->GetFloat(DecorFadeProperty())
                                : 0.0f;
        TweenKit::Tweens::To(centreFade, 0.5f,
                             CarouselTween()
                                 ->Prop(TweenValueProperty(), 1.0f)
                                 ->Ease(EaseType::EaseInOutBounce)
                                 ->Delay(0.3f)
                                 ->OnUpdate(CarouselStep<&ItemCarousel::OnCentreFadeStep>(this)));
    }
    m_RightDecor = FadeNeighbour(right, depthOffset, rightFade, m_RightFadeMaterial,
                                 CarouselStep<&ItemCarousel::OnRightFadeStep>(this),
                                 CarouselStep<&ItemCarousel::OnRightFadeEnded>(this));
}

// Sends an item to its side depth and fades its decoration out in two ways at once: the alpha of
// its colour directly, and a material value through the fade holder, which onStep copies over.
GameObject* ItemCarousel::FadeNeighbour(GameObject* item, float depth, AnimatedFloat* fade,
                                         Material*& fadeMaterial, TweenKit::TweenCallback* onStep,
                                         TweenKit::TweenCallback* onEnded)
{
    // Cleared first, so after an early return the step callback has no material from the previous
    // step to write to.
    fadeMaterial = nullptr;
    if (!Alive(item))
        return nullptr;
    item->SetActive(true);
    Transform* transform = item->get_transform();
    CarouselKillTweens(transform);
    TweenKit::Tweens::To(transform, 0.5f,
                         CarouselTween()->PropAxis(LocalPositionProperty(), 2, depth)->Ease(
                             EaseType::EaseOutCubic));
    GameObject* decorObject = CarouselChild(item, ItemDecorChild());
    CarouselSetActive(decorObject, true);
    Material* decor = DecorMaterial(item);
    CarouselKillTweens(decor);
    // Killed before the early return below, so an already hidden decoration is not left with a
    // fade in progress.
    CarouselKillTweens(fade);
    // A decoration already faded out keeps its object, fade and highlight.
    if (decor == nullptr || decor->get_color().a == 0.0f)
        return nullptr;
    OrvixEngine::Color hidden = decor->get_color();
    hidden.a = 0.0f;
    TweenKit::Tweens::To(decor, 0.3f,
                         CarouselTween()->Prop(ColorProperty(), hidden)->Ease(EaseType::EaseOutCubic));
    fadeMaterial = FindMaterial(item, DecorMaterialName());
    fade->value = fadeMaterial != nullptr ? fadeMaterial->GetFloat(DecorFadeProperty()) : 0.0f;
    TweenKit::Tweens::To(fade, 0.3f,
                         CarouselTween()
                             ->Prop(TweenValueProperty(), 0.0f)
                             ->Ease(EaseType::EaseOutCubic)
                             ->OnUpdate(onStep)
                             ->OnComplete(onEnded));
    // Reached only by a neighbour whose decoration was still showing, typically the item that has
    // just left the centre.
    HighlightItem(item, true, HighlightColour());
    return decorObject;
}

void ItemCarousel::OnScrollStarted()
{
    // Sent before the stats are built, so a listener that changes the selected racer is already
    // reflected in them.
    EventMessenger<std::int32_t>::Broadcast(EventNames::CarouselIndexChanged(), currentIndex,
                                            BroadcastMode::ListenerOptional);
    ShowRacerStats();
}

void ItemCarousel::OnScrollSettled()
{
    EventMessenger<std::int32_t>::Broadcast(EventNames::CarouselIndexSettled(), currentIndex,
                                            BroadcastMode::ListenerOptional);
}

// The centre's move and the row's slide both last 0.5 s, so the far items disappear once the
// movement is done.
void ItemCarousel::OnCentreArrived()
{
    CarouselSetActive(m_FarLeft, false);
    CarouselSetActive(m_FarRight, false);
}

void ItemCarousel::OnLeftFadeStep()
{
    // The item can be destroyed while its fade still runs, so the material is tested on each step.
    if (Alive(m_LeftFadeMaterial))
        m_LeftFadeMaterial->SetFloat(DecorFadeProperty(), leftFade->value);
}

void ItemCarousel::OnLeftFadeEnded()
{
    CarouselSetActive(m_LeftDecor, false);
}

void ItemCarousel::OnCentreFadeStep()
{
    if (Alive(m_CentreFadeMaterial))
        m_CentreFadeMaterial->SetFloat(DecorFadeProperty(), centreFade->value);
}

void ItemCarousel::OnRightFadeStep()
{
    if (Alive(m_RightFadeMaterial))
        m_RightFadeMaterial->SetFloat(DecorFadeProperty(), rightFade->value);
}

void ItemCarousel::OnRightFadeEnded()
{
    CarouselSetActive(m_RightDecor, false);
}

bool ItemCarousel::CanStep()
{
    // The lane notices outlive a carousel destroyed with its scene.
    if (!Alive(this))
        return false;
    // busy is set by OnUnlockStep and cleared by OnCarouselRelease or Clear; until then, swipes do
    // not change the item.
    if (!RaceContext::inMenu.Get() || busy || RaceContext::stateId.Get() == 11)
        return false;
    // A touch that began on a control belongs to that control and must not turn the carousel as
    // well.
    return !UiUtil::FirstTouchOverControl();
}

void ItemCarousel::Next()
{
    // The last item stops the step. The separate zero test is needed because an empty catalogue
    // with currentIndex 0 would pass the first comparison.
    if (!CanStep() || itemCount == currentIndex + 1 || itemCount == 0)
        return;
    currentIndex += 1;
    FinishStep();
}

void ItemCarousel::Previous()
{
    if (!CanStep() || currentIndex == 0)
        return;
    currentIndex -= 1;
    FinishStep();
}

void ItemCarousel::FinishStep()
{
    GameAudio::PlaySoundIfPresent(2);
    ScrollToCurrent();
    // Refreshed after each step, so that GetCurrentKey(true) can answer without reading the
    // catalogue.
    currentKey = GetCurrentKey(false);
}

System::Collections::IEnumerator* ItemCarousel::StepBackFour()
{
    auto* routine = ScriptNew<StepBackFourRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// Walks back up to four items without asking CanStep. From index 2 it takes two steps and ends on
// the third pass. The counter is a field because the routine leaves this method at each yield and
// must find its place again.
bool StepBackFourRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (step = 0; step < 4; ++step)
    {
        // The first item ends the walk: below it there is no item to show.
        if (ScriptNullCheck(owner)->currentIndex <= 0)
            break;
        owner->currentIndex -= 1;
        owner->ScrollToCurrent();
        // The wait is shorter than the 0.5 s slide, so each step takes over the one before it and
        // the walk looks like one movement. No wait follows the fourth step.
        if (step < 3)
            ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(0.15f));
    }
    ORVIX_ITERATOR_END
}

bool ItemCarousel::IsBusy()
{
    return busy;
}

void ItemCarousel::OnCarouselRelease()
{
    busy = false;
}

void ItemCarousel::OnShowcaseOpen()
{
    HighlightItem(ShownItem(currentIndex), true, HighlightColour());
    ShowOnItemLayer(3, true);
}

void ItemCarousel::OnShowcaseClose()
{
    HideItemLayer(3);
}

void ItemCarousel::OnItemBought(std::int32_t)
{
    StartCoroutine(SpinItem(1.5f, 0.0f));
}

void ItemCarousel::OnVariantUnlocked(std::int32_t) {}

void ItemCarousel::OnUnlockFinished() {}

void ItemCarousel::OnUnlockStep(bool isLast)
{
    // Set before the spin starts, so swipes are refused from this moment on.
    busy = true;
    StartCoroutine(SpinItem(isLast ? 1.5f : 1.0f, 0.5f));
}

// A row holding a single item, as after Build(false) or KeepChosenItem, shows it at position 0
// whatever its catalogue index.
GameObject* ItemCarousel::ShownItem(std::int32_t index)
{
    return CarouselItemAt(items, items->get_Count() == 1 ? 0 : index);
}

// Brings an existing row in line with the saved progress without a scroll: first the position of
// the selected racer, then the variant of each item.
void ItemCarousel::SyncWithStore()
{
    ProgressManager* progress = Live(ProgressManager::Instance);
    ProgressData* data = progress != nullptr ? progress->data : nullptr;
    RecordList<RacerRecord*>* records = data != nullptr ? data->racers : nullptr;
    const std::int32_t count = records != nullptr ? records->get_Count() : 0;
    for (std::int32_t i = 0; i < count; ++i)
    {
        RacerRecord* record = records->get_Item(i);
        if (record == nullptr || !record->selected)
            continue;
        // The record's position in the store is used directly as the item's index.
        currentIndex = i;
        if (Transform* row = Live(container))
        {
            OrvixEngine::Vector3 position = row->get_localPosition();
            position.x = -(spacing * static_cast<float>(currentIndex));
            row->set_localPosition(position);
        }
        break;
    }
    // Bounded by both counts, as the store and the catalogue can differ in length. Items not built
    // and records without upgrades are passed over.
    for (std::int32_t i = 0; i < itemCount && i < count; ++i)
    {
        RacerRecord* record = records->get_Item(i);
        GameObject* item = CarouselItemAt(items, i);
        if (record == nullptr || record->upgrades == nullptr || item == nullptr)
            continue;
        for (std::int32_t n = 0; n < record->upgrades->get_Count(); ++n)
        {
            ItemRecord* upgrade = record->upgrades->get_Item(n);
            if (upgrade != nullptr && upgrade->selected)
            {
                ApplyVariant(item, n, true, 1, 1.0f);
                // The first selected upgrade decides the variant; later ones are not looked at.
                break;
            }
        }
    }
}

void ItemCarousel::ShowOnItemLayer(std::int32_t depth, bool fullScreen)
{
    // A restore still waiting from a recent HideItemLayer would switch the camera off again within
    // 0.8 s. It can be stopped by name because HideItemLayer also starts it by name.
    StopCoroutine(RestoreLayerRoutineName());
    OrvixEngine::Camera* camera = Live(itemCamera);
    if (camera != nullptr)
    {
        camera->set_depth(static_cast<float>(depth));
        camera->get_gameObject()->SetActive(true);
    }
    GameObject* item = ShownItem(currentIndex);
    HighlightItem(item, true, HighlightColour());
    CarouselSetLayer(item, RaceConstants::ShowcaseLayerName());
    // Remembered so that the restore returns this very item to the normal layer, even if
    // currentIndex has moved on by then.
    layeredIndex = currentIndex;
    if (camera == nullptr)
        return;
    // RestoreLayerRoutine puts both settings back to the full-screen values, 26 degrees and the
    // whole view.
    camera->set_fieldOfView(fullScreen ? 26.0f : 24.2f);
    camera->set_rect(OrvixEngine::Rect{0.0f, fullScreen ? 0.0f : 0.3f, 1.0f, 1.0f});
}

void ItemCarousel::HideItemLayer(std::int32_t depth)
{
    // Starting by name passes the argument as an object, hence the boxed depth.
    StartCoroutine(RestoreLayerRoutineName(), ScriptBoxValue(depth));
}

System::Collections::IEnumerator* ItemCarousel::RestoreLayerRoutine(std::int32_t depth)
{
    auto* routine = ScriptNew<Kelvandor::RestoreLayerRoutine>();
    routine->owner = this;
    routine->depth = depth;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// Waits 0.8 s before undoing ShowOnItemLayer. Owner and depth live in fields, so they are still
// there when the routine resumes after the wait.
bool RestoreLayerRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(0.8f));
    {
        ItemCarousel* carousel = ScriptNullCheck(owner);
        OrvixEngine::Camera* camera = Live(carousel->itemCamera);
        if (camera != nullptr)
            camera->set_depth(static_cast<float>(depth));
        // Looks the item up only after the wait, so a row rebuilt or emptied in the meantime is
        // respected.
        GameObject* item = carousel->ShownItem(carousel->layeredIndex);
        CarouselSetLayer(item, RaceConstants::NormalLayerName());
        if (camera != nullptr)
        {
            camera->get_gameObject()->SetActive(false);
            camera->set_fieldOfView(26.0f);
            camera->set_rect(OrvixEngine::Rect{0.0f, 0.0f, 1.0f, 1.0f});
        }
    }
    ORVIX_ITERATOR_END
}

// With cached set, returns the key stored by the last completed step or confirmation; otherwise
// reads it from the catalogue for currentIndex.
System::String* ItemCarousel::GetCurrentKey(bool cached)
{
    if (cached)
        return currentKey;
    // The catalogue's racer list is the item list; an item's key is its id.
    ShopCatalogue* catalogue = ScriptNullCheck(BootLoader::instance)->dataTable3;
    RacerItem* item = ScriptNullCheck(ScriptNullCheck(catalogue)->racers)->get_Item(currentIndex);
    return ScriptNullCheck(item)->id;
}

RacerEntry* ItemCarousel::SelectedRacerEntry()
{
    // The tuning table's racer entries are numbered by the catalogue index.
    const std::int32_t selected = ScriptNullCheck(ProgressManager::Instance)->selectedRacer;
    // The selection is a number and the entry ids are strings, so a selected racer 2 is looked for
    // as "2".
    System::String* wanted = ScriptToString(selected);
    RecordList<RacerEntry*>* entries =
        ScriptNullCheck(RaceContext::raceController.Get())->racerEntries;
    const std::int32_t count = entries == nullptr ? 0 : entries->get_Count();
    for (std::int32_t i = 0; i < count; ++i)
    {
        RacerEntry* candidate = entries->get_Item(i);
        if (candidate != nullptr && System::String::Equals(candidate->id, wanted))
            return candidate;
    }
    // Without a match the callers log an error and leave the racer's values alone.
    return nullptr;
}

void ItemCarousel::ShowRacerStats()
{
    RaceController* controller = Live(RaceContext::raceController.Get());
    // The flag is tested before the lookup, so a race without the stats display logs no error for
    // a missing entry.
    if (controller == nullptr || !controller->showRacerStats)
        return;
    RacerEntry* entry = SelectedRacerEntry();
    if (entry == nullptr || entry->definition == nullptr)
    {
        OrvixEngine::Debug::LogError(System::String::Concat(
            MissingRacerEntryError(), ScriptNullCheck(ProgressManager::Instance)->selectedRacer));
        return;
    }
    System::String* text = System::String::Concat(
        RacerStatsLogPart1(), "\n", RacerStatsLogPart2(), entry->id, RacerStatsLogPart3(),
        ScriptToString(entry->definition->speed), "\n", RacerStatsLogPart4(),
        ScriptToString(entry->definition->handling));
    ScriptNullCheck(DebugPanel::instance)->ShowInfoText(text);
}

// Settles the choice before a race and returns the chosen item, or null if none could be made. The
// item part still runs when the racer entry is missing; only the racer's values are then left
// unchanged.
OrvixEngine::GameObject* ItemCarousel::ConfirmSelection()
{
    // Comes first because it builds the selected item when the row is empty, and the trail and
    // decoration below are taken from that item.
    GameObject* chosen = KeepChosenItem();
    RacerEntry* entry = SelectedRacerEntry();
    if (entry == nullptr || entry->definition == nullptr)
    {
        OrvixEngine::Debug::LogError(System::String::Concat(
            MissingRacerEntryError(), ScriptNullCheck(ProgressManager::Instance)->selectedRacer));
    }
    else
    {
        RacerDefinition* definition = entry->definition;
        RaceContext::racerRecord = definition;
        // The base speed is 20: a definition with speed 0.5 and scale 1 gives 20 + 20 * 0.5 = 30.
        RaceContext::speed = 20.0f + 20.0f * definition->speed * definition->speedScale;
        RacerController* racer = ScriptNullCheck(RacerController::instance);
        racer->definition = definition;
        // The chosen item's trail becomes the racer's.
        if (GameObject* trail = CarouselChild(chosen, ItemParticleChild()))
            racer->trailParticles = trail->GetComponent<OrvixEngine::ParticleSystem>();
    }
    if (GameObject* decor = CarouselChild(chosen, ItemDecorChild()))
    {
        // Only the height of this child changes; its x and z are kept.
        if (Transform* finish = decor->get_transform()->Find(FinishTag()))
        {
            OrvixEngine::Vector3 position = finish->get_localPosition();
            position.y = 1.5f;
            finish->set_localPosition(position);
        }
    }
    currentKey = GetCurrentKey(false);
    return chosen;
}

// Leaves one item in the row: the selected one, built now if the row is empty, or the current one,
// with the others sent away. After this its list position is 0, not currentIndex.
GameObject* ItemCarousel::KeepChosenItem()
{
    if (items->get_Count() == 0)
    {
        Build(false);
        GameObject* only = CarouselItemAt(items, 0);
        if (!Alive(only))
            return nullptr;
        only->SetActive(true);
        Transform* transform = only->get_transform();
        // CreateItem placed the item at its index times the spacing and Build moved the row back
        // by the same amount. Zeroing both keeps the item in the middle and makes the row's origin
        // its place.
        transform->set_localPosition(
            OrvixEngine::Vector3{0.0f, transform->get_localPosition().y, 0.0f});
        if (Transform* row = Live(container))
            row->set_localPosition(OrvixEngine::Vector3{0.0f, 0.0f, 0.0f});
        HighlightItem(only, true, HighlightColour());
        ShowDecoration(only);
        // No scroll runs on this path, so the index event that OnScrollStarted would send is sent
        // here.
        EventMessenger<std::int32_t>::Broadcast(EventNames::CarouselIndexChanged(), currentIndex,
                                                BroadcastMode::ListenerOptional);
        return only;
    }
    GameObject* chosen = CarouselItemAt(items, currentIndex);
    HighlightItem(chosen, true, HighlightColour());
    for (std::int32_t i = 0; i < items->get_Count(); ++i)
    {
        GameObject* item = items->get_Item(i);
        if (item == chosen || !Alive(item))
            continue;
        // Hidden items would not be seen leaving, so they are destroyed at once. Their list
        // entries stay until the loop below drops them as no longer alive.
        if (!item->get_activeSelf())
        {
            OrvixEngine::Object::DestroyImmediate(item);
            continue;
        }
        // The tween's callback takes no arguments, so each flight carries its own item. Flights
        // last between 1.5 and 2.2 s, which keeps the items from leaving in step.
        auto* flight = ScriptNew<ItemFlyAway>();
        flight->owner = this;
        flight->item = item;
        flight->chosen = chosen;
        TweenKit::Tweens::To(
            item->get_transform(), OrvixEngine::Random::Range(0.0f, 0.7f) + 1.5f,
            CarouselTween()
                ->PropAxis(LocalPositionProperty(), 2, -50.0f)
                ->Ease(EaseType::EaseInOutCubic)
                ->OnComplete(
                    ScriptDelegateNew<TweenKit::TweenCallback, &ItemFlyAway::OnArrived>(flight)));
    }
    // Only the chosen item stays in the row: the others leave it now, their
    // objects when their flight ends.
    System::String* name = Alive(chosen) ? chosen->get_name() : nullptr;
    // Runs downwards because RemoveAt shifts the entries after it. Items are kept by name; with no
    // living chosen item the name is null and the list ends up empty.
    for (std::int32_t i = items->get_Count() - 1; i >= 0; --i)
    {
        GameObject* item = items->get_Item(i);
        if (!Alive(item) || !System::String::Equals(item->get_name(), name))
            items->RemoveAt(i);
    }
    return chosen;
}

// Runs once for each item that flew off. The centring below sets the same values every time, so
// repeating it does no harm.
void ItemFlyAway::OnArrived()
{
    if (Alive(item))
        OrvixEngine::Object::DestroyImmediate(item);
    if (Alive(chosen))
    {
        Transform* transform = chosen->get_transform();
        // The chosen item and the row are zeroed together: their x offsets cancel out, so moving
        // only one of them would make the item jump sideways.
        transform->set_localPosition(
            OrvixEngine::Vector3{0.0f, transform->get_localPosition().y, 0.0f});
    }
    // The carousel may be gone before the flight ends, so its row is touched only while it is
    // alive.
    if (ItemCarousel* carousel = Live(owner))
    {
        if (Transform* row = Live(carousel->container))
            row->set_localPosition(OrvixEngine::Vector3{0.0f, 0.0f, 0.0f});
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(ItemCarousel, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(container, itemCamera, currentIndex, items, spacing, depthOffset, itemOffset,
                 itemCount, busy, variantIndex, leftFade, centreFade, rightFade, shineA, shineB,
                 glow, shineSequence, currentKey, layeredIndex);
    ORVIX_PRIVATE_FIELDS(m_FarLeft, m_FarRight, m_LeftDecor, m_RightDecor, m_LeftFadeMaterial,
                         m_CentreFadeMaterial, m_RightFadeMaterial, m_ShineMaterial,
                         m_ShineTexture, m_GlowMaterial);
    ORVIX_CONSTRUCTOR();
    // RestoreLayerRoutine is started and stopped by name, so renaming it also means changing
    // RestoreLayerRoutineName.
    ORVIX_METHODS(Awake, GetCurrentKey, IsBusy, ConfirmSelection, ShineFirstItem, Build, Clear, Prepare,
                  CreateItem, ScrollToCurrent, Next, Previous, StepBackFour, HighlightItem,
                  ApplyVariant, OnCarouselRelease, OnScrollStarted, OnScrollSettled,
                  OnCentreArrived, OnLeftFadeStep, OnLeftFadeEnded, OnCentreFadeStep,
                  OnRightFadeStep, OnRightFadeEnded, OnShineGlowStep, OnShineStep, OnPaintSwap,
                  OnShineEnded, SyncWithStore, ShowOnItemLayer, HideItemLayer,
                  RestoreLayerRoutine, ApplyChosenVariant, SpinItem, OnSpinEnded, OnGlowStep,
                  OnGlowPulse, OnShowcaseOpen, OnShowcaseClose, OnItemBought, OnVariantUnlocked,
                  OnUnlockFinished, OnUnlockStep);
}
// The name before the slash is the enclosing class, the form used for a nested type.
ORVIX_SCRIPT_CLASS_NAMED(RestoreLayerRoutine, kGameImage, kGameNamespace,
                         "ItemCarousel/RestoreLayerRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, depth);
    builder.Override<&RestoreLayerRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS_NAMED(SpinItemRoutine, kGameImage, kGameNamespace, "ItemCarousel/SpinItem")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, duration, delay);
    builder.Override<&SpinItemRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(ItemFlyAway, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(owner, item, chosen);
    ORVIX_METHODS(OnArrived);
}
ORVIX_SCRIPT_CLASS_NAMED(StepBackFourRoutine, kGameImage, kGameNamespace,
                         "ItemCarousel/StepBackFour")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, step);
    builder.Override<&StepBackFourRoutine::MoveNext_Impl>("MoveNext");
}
} // namespace
} // namespace Kelvandor
