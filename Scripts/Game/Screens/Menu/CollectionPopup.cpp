/*
 * Fills the collection popup with the player's figures and three grids of tiles marked as owned or
 * locked. A start-up callback registers a dispatcher row that finds the popup through the static
 * instance and shows it. Opening starts a delayed routine that builds the grids, while showing
 * refreshes the figures; whichever finishes second marks the tiles, which the tilesBuilt and shown
 * flags decide between them. A tile's index is its key: tile i stands for racer i of the catalogue
 * or for track i + 1. The grids depend on each other from top to bottom, since each takes its
 * place from the last tile of the one above.
 */
#include "Scripts/Game/Screens/Menu/CollectionPopup.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceCameraRig.h"
#include "Scripts/Game/Screens/Common/RankBadges.h"
#include "Scripts/Game/Screens/Menu/CollectionScenePanel.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/Social/SocialServices.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Controls/Scrollbar.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <cmath>

namespace Kelvandor
{
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using System::String;
using TweenKit::TweenCallback;
using TweenKit::TweenParams;
using TweenKit::Tweens;

namespace
{
// Adapts the dispatcher's call to Show: only the popup is used, the other arguments are ignored
// and the speed is fixed.
void ShowCollectionThroughDispatcher(ScreenBase* popup, String*, System::Object*, std::int32_t,
                                     String*, bool)
{
    popup->Show(CollectionPopup::kShowSpeed);
}

void RegisterCollectionRowAtStartup(void*)
{
    CollectionPopup::RegisterPopupRow();
}

StartupShutdownRegistrar s_CollectionRowRegistrar(&RegisterCollectionRowAtStartup, nullptr);

// Null when no manager is alive. The callers treat that as an empty collection, so they need no
// check of the manager themselves.
ProgressData* CollectionProgress()
{
    ProgressManager* manager = Live(ProgressManager::Instance);
    return manager != nullptr ? manager->data : nullptr;
}

// The grid's size comes from the player's progress records, whereas IsOwned looks the tile's item
// up in the catalogue. The two lists may differ in length.
std::int32_t CollectionItemCount()
{
    ProgressData* data = CollectionProgress();
    return data != nullptr && data->racers != nullptr ? data->racers->get_Count() : 0;
}

std::int32_t CollectionTrackCount()
{
    ProgressData* data = CollectionProgress();
    return data != nullptr && data->tracks != nullptr ? data->tracks->get_Count() : 0;
}

// The owned tiles' colour and the locked ones' (195, 195, 195, 255).
constexpr Color kOwnedTileColour{1.0f, 1.0f, 1.0f, 1.0f};
constexpr OrvixEngine::Color32 kLockedTileColour{195, 195, 195, 255};

String* CollectionNumber(float value)
{
    return GlyphOffsetEncoder::EncodeRange10000(ScriptToString(value, ScreenTexts::NumberFormat));
}

String* CollectionNumber(std::int32_t value)
{
    return GlyphOffsetEncoder::EncodeRange10000(ScriptToString(value, ScreenTexts::NumberFormat));
}

void SetLabel(OrvixEngine::UI::Text* label, String* text)
{
    if (Alive(label))
        label->set_text(text);
}

// The parts are encoded one by one because the slash mark goes through a different encoder range
// than the numbers. With 3 of 12 owned the result is the encoded 3, the mark and the encoded 12.
String* CountText(std::int32_t owned, std::int32_t total)
{
    return String::Concat(
        CollectionNumber(owned),
        GlyphOffsetEncoder::EncodeRange20000(ScriptStringNew(ScreenTexts::CollectionSlashMark)),
        CollectionNumber(total));
}

// Moves the element's anchored y, keeping its x.
void PlaceAtY(OrvixEngine::Component* element, float y)
{
    if (!Alive(element))
        return;
    RectTransform* rect = element->GetComponent<RectTransform>();
    if (!Alive(rect))
        return;
    const Vector2 at = rect->get_anchoredPosition();
    rect->set_anchoredPosition(Vector2{at.x, y});
}
} // namespace

String* CollectionPopup::TilePrefabName()
{
    return ScriptStringNew(ScreenTexts::CollectionTilePrefabName);
}
String* CollectionPopup::LockChildName()
{
    return ScriptStringNew(ScreenTexts::CollectionLockChildName);
}
String* CollectionPopup::ItemGridName()
{
    return ScriptStringNew(ScreenTexts::CollectionItemGridName);
}
String* CollectionPopup::GoalGridNameA()
{
    return ScriptStringNew(ScreenTexts::CollectionGoalGridNameA);
}
String* CollectionPopup::GoalGridNameB()
{
    return ScriptStringNew(ScreenTexts::CollectionGoalGridNameB);
}

// The lambda reads the static instance at each call instead of capturing it, so the row can be
// registered before any popup has woken and follows a later one.
void CollectionPopup::RegisterPopupRow()
{
    PopupRow row;
    row.type = PopupType::Collection;
    row.instance = []() -> ScreenBase* { return instance; };
    row.show = &ShowCollectionThroughDispatcher;
    PopupDispatcher::RegisterRow(row);
}

// The three lists have to be distinct objects before any build, because BuildTiles recognises its
// grid by comparing list pointers.
void CollectionPopup::Ctor()
{
    gridStep = Vector2{150.0f, 150.0f};
    gridOrigin = Vector2{170.0f, -510.0f};
    itemTiles = ScriptNew<TileList>();
    goalTilesA = ScriptNew<TileList>();
    goalTilesB = ScriptNew<TileList>();
}

void CollectionPopup::Awake()
{
    ScreenBase::Awake();
    instance = this;
}

void CollectionPopup::AddListeners_Impl()
{
    ScreenBase::AddListeners_Impl();
    if (Alive(socialButton))
    {
        // The delegate is made anew on each call and not kept, because RemoveListeners_Impl clears
        // the whole event and needs no reference to it.
        socialButton->get_onClick()->AddListener(
            ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>,
                              &CollectionPopup::OpenSocialView>(nullptr));
    }
}

void CollectionPopup::RemoveListeners_Impl()
{
    ScreenBase::RemoveListeners_Impl();
    if (Alive(socialButton))
        socialButton->get_onClick()->RemoveAllListeners();
}

void CollectionPopup::Open_Impl()
{
    isOpen = true;
    AddListeners();
    // The build hangs on opening, not on showing, so its delay can end before or after Show.
    // BuildAllTiles and RefreshPage cover both orders.
    if (!tilesBuilt)
        StartCoroutine(BuildTilesRoutine());
}

void CollectionPopup::Show_Impl(float speed)
{
    if (Alive(scrollbar))
        scrollbar->set_value(1.0f);
    // Set after the scrollbar's value, so this position has the last word should the scrollbar
    // move the content.
    if (Alive(content))
        content->set_anchoredPosition(Vector2{0.0f, kContentShownY});
    ScreenBase::Show_Impl(speed);
    shown = true;
    SuspendMenuLater(true);
    if (RaceCameraRig* rig = Live(RaceCameraRig::instance))
        rig->HideOverlay(false);
    RefreshPage();
    if (SceneObjectRegistry* registry = Live(SceneObjectRegistry::instance))
        registry->OpenPanel(ScriptTypeObjectOf<CollectionScenePanel>());
}

// The flag is ignored and the base gets false. Clearing shown first means that a build ending
// after this leaves the marking to the next show.
void CollectionPopup::Hide_Impl(bool, float speed)
{
    shown = false;
    if (Alive(content))
        content->set_anchoredPosition(Vector2{0.0f, 0.0f});
    // Only the shown badge turns; ending every badge's tweens ends its.
    for (std::int32_t i = 0; rankBadges != nullptr && i < rankBadges->get_Length(); ++i)
    {
        if (Alive(rankBadges->At(i)))
            Tweens::KillTweensOf(rankBadges->At(i));
    }
    ScreenBase::Hide_Impl(false, speed);
    // Must come before the restart below, or the new routine would be stopped with the others. The
    // restarted build waits its full delay again.
    RestoreMenu(true);
    // The restore stops every routine of the screen, a build still waiting
    // among them: it starts again while the popup is open.
    if (isOpen && !tilesBuilt)
        StartCoroutine(BuildTilesRoutine());
    if (SceneObjectRegistry* registry = Live(SceneObjectRegistry::instance))
        registry->ClosePanel(ScriptTypeObjectOf<CollectionScenePanel>());
}

System::Collections::IEnumerator* CollectionPopup::BuildTilesRoutine()
{
    auto* routine = ScriptNew<CollectionTilesRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

bool CollectionTilesRoutine::MoveNext_Impl()
{
    // The first MoveNext yields the wait; the one after it resumes behind the yield and builds.
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(CollectionPopup::kBuildDelay));
    // The popup can be destroyed during the wait, so the owner is checked again before use.
    if (Alive(owner))
        owner->BuildAllTiles();
    ORVIX_ITERATOR_END
}

void CollectionPopup::BuildAllTiles()
{
    // Two opens within the delay start two routines; the later one finds
    // the grids built.
    if (tilesBuilt)
        return;
    // The order matters: each grid reads the position of the last tile above it, so the items come
    // first, then goal grid A, then B.
    BuildTiles(CollectionItemCount(), ItemGridName());
    BuildTiles(CollectionTrackCount(), GoalGridNameA());
    BuildTiles(CollectionTrackCount(), GoalGridNameB());
    // Set even when a count was zero or the pool ran out, so a grid keeps the size it got here.
    // The progress data therefore has to be in place by the time the delay ends.
    tilesBuilt = true;
    if (shown)
        MarkCountsAndLayout();
}

// A name that matches neither goal grid falls through to the item tiles; ItemGridName is not
// compared.
CollectionPopup::TileList* CollectionPopup::GridTiles(String* gridName)
{
    if (String::Equals(gridName, GoalGridNameA()))
        return goalTilesA;
    if (String::Equals(gridName, GoalGridNameB()))
        return goalTilesB;
    return itemTiles;
}

// Tiles are added row by row, so the last one lies in the lowest row. The fallback also applies
// when that tile is dead or has no RectTransform.
float CollectionPopup::LastTileY(TileList* tiles, float fallback)
{
    const std::int32_t count = tiles != nullptr ? tiles->get_Count() : 0;
    GameObject* last = count > 0 ? tiles->get_Item(count - 1) : nullptr;
    RectTransform* rect = Alive(last) ? last->GetComponent<RectTransform>() : nullptr;
    return Alive(rect) ? rect->get_anchoredPosition().y : fallback;
}

void CollectionPopup::BuildTiles(std::int32_t count, String* gridName)
{
    TileList* tiles = GridTiles(gridName);
    // An empty grid above stands where its first tile would have been.
    Vector2 base = gridOrigin;
    // With the default origin and step, six items end in row 1 at y = -510 - 150 = -660, so goal
    // grid A starts at -660 - 220 = -880. With no items it starts at -510 - 220 = -730. Grid B
    // nests the same fallback, so it stays in place when A or both grids above are empty.
    if (tiles == goalTilesA)
        base.y = LastTileY(itemTiles, gridOrigin.y) - kGridGap;
    else if (tiles == goalTilesB)
        base.y = LastTileY(goalTilesA, LastTileY(itemTiles, gridOrigin.y) - kGridGap) - kGridGap;
    PrefabPool* pool = Live(PrefabPool::instance);
    OrvixEngine::Transform* parent = ScriptNullCheck(tileContainer)->get_transform();
    for (std::int32_t i = 0; i < count; ++i)
    {
        GameObject* tile = pool != nullptr ? pool->SpawnContent(TilePrefabName(), false) : nullptr;
        // A missing pool and an exhausted one both end here. Tiles placed so far stay in the list,
        // and MarkTiles copes with a list shorter than its count.
        if (tile == nullptr)
        {
            OrvixEngine::Debug::LogError(
                String::Concat(ScriptStringNew(ScreenTexts::CollectionNoTileLog), gridName));
            break;
        }
        // Column is the remainder and row the quotient: i = 5 gives column 1, row 1 and, at a step
        // of 150, the offset (150, -150). Rows go down, hence the minus sign.
        const Vector2 offset{gridStep.x * static_cast<float>(i % kColumns),
                             -gridStep.y * static_cast<float>(i / kColumns)};
        OrvixEngine::Transform* transform = tile->get_transform();
        // Parenting comes first so that the position and scale set below are relative to the
        // container.
        transform->SetParent(parent, false);
        if (RectTransform* rect = Live(tile->GetComponent<RectTransform>()))
            rect->set_anchoredPosition(Vector2{base.x + offset.x, base.y + offset.y});
        // Read after the anchored position is set, so x and y are kept and only z is flattened to
        // 0.
        const Vector3 local = transform->get_localPosition();
        transform->set_localPosition(Vector3{local.x, local.y, 0.0f});
        transform->set_localScale(Vector3{kTileScale, kTileScale, kTileScale});
        // Names count from 1, so the tile at index 0 ends in 1; in the goal grids that is also the
        // track's number.
        tile->set_name(String::Concat(TilePrefabName(), ScriptToString(i + 1)));
        tiles->Add(tile);
    }
}

void CollectionPopup::RefreshPage()
{
    // The player record is required here: it goes through null checks, unlike the progress and
    // save data, whose absence merely reads as nothing owned.
    PlayerRecord* player = ScriptNullCheck(ScriptNullCheck(PlayerStore::Instance)->data);
    RankBadges::ShowSpinning(rankBadges, static_cast<std::int32_t>(player->tier));

    counterValue = 0.0f;
    // A count still running from an earlier show would write counterValue alongside the new one.
    // The label is then redrawn at once so that it starts from 0, not from the previous total.
    Tweens::KillTweensOf(this);
    ShowCounterValue();
    // The tween is given the field by name, so the string has to follow any renaming of
    // counterValue. Each update redraws the label through ShowCounterValue.
    Tweens::To(
        this, kCounterSeconds,
        ScriptNew<TweenParams>()
            ->Prop(ORVIX_STR("counterValue"), player->counterStat)
            ->Ease(TweenKit::EaseOfNumber(kCounterEase))
            ->OnUpdate(ScriptDelegateNew<TweenCallback, &CollectionPopup::ShowCounterValue>(this)));
    // With a statistic of 0 nothing counts up, so the loop stays silent.
    if (player->counterStat > 0.0f)
    {
        if (GameAudio* audio = Live(GameAudio::instance))
            audio->PlayTimedLoop(kCounterSeconds);
    }

    if (statLabels != nullptr)
    {
        String* texts[] = {
            CollectionNumber(player->stat1),
            CollectionNumber(player->stat2),
            CollectionNumber(player->stat3),
            String::Concat(GlyphOffsetEncoder::GlyphText50000(),
                           CollectionNumber(player->totalNotePoints)),
            String::Concat(GlyphOffsetEncoder::GlyphText50001(),
                           CollectionNumber(player->totalBonusPoints)),
        };
        // The array's order is the order of the labels. Both limits apply, so a shorter label
        // array shows just its first entries.
        for (std::int32_t i = 0; i < 5 && i < statLabels->get_Length(); ++i)
            SetLabel(statLabels->At(i), texts[i]);
    }

    // Before the grids exist the build marks them once it is done.
    if (tilesBuilt)
        MarkCountsAndLayout();
}

void CollectionPopup::MarkCountsAndLayout()
{
    // The totals are read afresh from the progress data, not from the tiles built. If the pool
    // gave 8 tiles for 12 tracks, the label still ends in 12, while at most 8 can count as
    // reached.
    const std::int32_t items = CollectionItemCount();
    const std::int32_t tracks = CollectionTrackCount();
    const std::int32_t ownedItems = MarkTiles(items, itemTiles, CollectionTileTest::ByItem);
    const std::int32_t goalsA = MarkTiles(tracks, goalTilesA, CollectionTileTest::ByGoalA);
    const std::int32_t goalsB = MarkTiles(tracks, goalTilesB, CollectionTileTest::ByGoalB);
    SetLabel(itemCountLabel, CountText(ownedItems, items));
    SetLabel(goalCountLabelA, CountText(goalsA, tracks));
    SetLabel(goalCountLabelB, CountText(goalsB, tracks));

    // The same fallbacks as in BuildTiles, so headings of empty grids stand where the grids would.
    // With six items and five tracks at the default origin and step the last tiles lie at -660,
    // -1030 and -1400. Goal grid A's count label then goes to -740 and its heading to -780, both
    // inside the gap above that grid.
    const float lastA = LastTileY(itemTiles, gridOrigin.y);
    const float lastB = LastTileY(goalTilesA, lastA - kGridGap);
    const float lastC = LastTileY(goalTilesB, lastB - kGridGap);
    PlaceAtY(goalCountLabelA, lastA - kCountLabelDrop);
    PlaceAtY(trackHeadingA, lastA - kHeadingDrop);
    PlaceAtY(goalCountLabelB, lastB - kCountLabelDrop);
    PlaceAtY(trackHeadingB, lastB - kHeadingDrop);
    // Axis 1 is the vertical one. Positions run downwards from 0, so the sum is negative and abs
    // turns it into a height: a last tile at -1400 gives 1550.
    if (Alive(content))
        content->SetSizeWithCurrentAnchors(1, std::abs(lastC - kContentMargin));
}

// Missing data at any step means not owned, so a tile without a matching record is shown locked.
bool CollectionPopup::IsOwned(std::int32_t index, CollectionTileTest test)
{
    if (test == CollectionTileTest::ByItem)
    {
        BootLoader* loader = Live(BootLoader::instance);
        ShopCatalogue* catalogue = loader != nullptr ? loader->dataTable3 : nullptr;
        RecordList<RacerItem*>* items = catalogue != nullptr ? catalogue->racers : nullptr;
        ProgressData* progress = CollectionProgress();
        if (items == nullptr || index >= items->get_Count() || progress == nullptr ||
            progress->racers == nullptr)
            return false;
        // The catalogue turns the index into an id, and the id finds the player's record, so the
        // two lists need not share an order. The first record with that id decides.
        RacerItem* item = items->get_Item(index);
        if (item == nullptr)
            return false;
        for (RacerRecord* racer : *progress->racers)
        {
            if (racer != nullptr && String::Equals(racer->id, item->id))
                return racer->owned;
        }
        return false;
    }
    SaveStore* saves = Live(SaveStore::Instance);
    // Tracks are numbered from 1, so tile 0 asks for entry 1.
    TrackEntry* entry = saves != nullptr ? saves->FindEntry(index + 1) : nullptr;
    TrackResult* record = entry != nullptr ? entry->record1 : nullptr;
    if (record == nullptr)
        return false;
    // Any test other than ByGoalA reads goalFlagB here, so a new enum value needs a branch of its
    // own.
    return test == CollectionTileTest::ByGoalA ? record->goalFlagA : record->goalFlagB;
}

std::int32_t CollectionPopup::MarkTiles(std::int32_t count, TileList* tiles,
                                        CollectionTileTest test)
{
    std::int32_t owned = 0;
    const std::int32_t built = tiles != nullptr ? tiles->get_Count() : 0;
    for (std::int32_t i = 0; i < count && i < built; ++i)
    {
        GameObject* tile = tiles->get_Item(i);
        // A destroyed tile is skipped before the ownership test and so is missing from the
        // returned count.
        if (!Alive(tile))
            continue;
        const bool has = IsOwned(i, test);
        if (OrvixEngine::UI::Graphic* graphic =
                Live(tile->GetComponent<OrvixEngine::UI::Graphic>()))
        {
            graphic->set_color(has ? kOwnedTileColour
                                   : OrvixEngine::Color32::ToColor(kLockedTileColour));
            graphic->set_material(has ? ownedMaterial : lockedMaterial);
        }
        // Independent of the graphic above: a tile without one still has its lock switched and is
        // still counted.
        if (OrvixEngine::Transform* lock = Live(tile->get_transform()->Find(LockChildName())))
            lock->get_gameObject()->SetActive(!has);
        owned += has ? 1 : 0;
    }
    return owned;
}

void CollectionPopup::ShowCounterValue()
{
    // Runs as a tween callback on every update, so the popup is checked in case it was destroyed
    // while the count was running.
    if (Alive(this))
        SetLabel(counterLabel, CollectionNumber(counterValue));
}

// Static, so AddListeners_Impl binds it with a null target and it touches no popup state.
void CollectionPopup::OpenSocialView()
{
    if (Alive(SocialServices::instance))
        SocialServices::ShowLeaderboards();
}

namespace
{
// The script-side name is nested under CollectionPopup, although the C++ struct stands at
// namespace scope.
ORVIX_SCRIPT_CLASS_NAMED(CollectionTilesRoutine, kGameImage, kGameNamespace,
                         "CollectionPopup/TilesRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&CollectionTilesRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(CollectionTileTest, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(ByItem, ByGoalA, ByGoalB);
}
ORVIX_SCRIPT_CLASS(CollectionPopup, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(rankBadges, lockedMaterial, ownedMaterial, tileContainer, content, scrollbar,
                 socialButton, counterLabel, statLabels, itemCountLabel, trackHeadingA,
                 goalCountLabelA, trackHeadingB, goalCountLabelB, gridStep, gridOrigin, itemTiles,
                 goalTilesA, goalTilesB, counterValue, tilesBuilt, tilePrefab);
    // Registered on its own because it carries the private flag, which the list above does not
    // set.
    builder.Field("shown", &CollectionPopup::shown, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, BuildTilesRoutine, BuildAllTiles, BuildTiles, RefreshPage, MarkTiles,
                  ShowCounterValue, OpenSocialView);
    ORVIX_OVERRIDES(AddListeners, RemoveListeners, Open, Show, Hide);
}
} // namespace
} // namespace Kelvandor
