/*
 * Turns a screen list kind into the script classes a game state asks the scene registry for. Each
 * kind has a constant table of roles; Roles picks the table and Types calls the class getter of
 * each role that has one. GameState::UseScreens passes the resulting array to the registry. Table
 * order is kept all the way through, so moving a row changes the order in which the registry
 * receives the screens.
 */
#include "Scripts/Game/Race/GameStateScreens.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Scripts/Game/Screens/ColourSelectionPopup.h"
#include "Scripts/Game/Screens/CountdownPopup.h"
#include "Scripts/Game/Screens/CurrencyBar.h"
#include "Scripts/Game/Screens/FinaleScreen.h"
#include "Scripts/Game/Screens/ItemProgressPanel.h"
#include "Scripts/Game/Screens/Menu/CollectionButtonPanel.h"
#include "Scripts/Game/Screens/Menu/CollectionPopup.h"
#include "Scripts/Game/Screens/LaneButtonsPanel.h"
#include "Scripts/Game/Screens/MenuButtonPanels.h"
#include "Scripts/Game/Screens/Menu/SettingsPopup.h"
#include "Scripts/Game/Screens/MenuLinksPanel.h"
#include "Scripts/Game/Screens/MeterRingDisplay.h"
#include "Scripts/Game/Screens/MeterSegmentsDisplay.h"
#include "Scripts/Game/Screens/ModeTabsPanel.h"
#include "Scripts/Game/Screens/Offers/CoinPurchasePopup.h"
#include "Scripts/Game/Screens/Offers/ContinueOfferScreen.h"
#include "Scripts/Game/Screens/Offers/GiftPopup.h"
#include "Scripts/Game/Screens/Offers/VideoRewardPopup.h"
#include "Scripts/Game/Screens/Popups/LevelUnlockPopup.h"
#include "Scripts/Game/Screens/Popups/NoticePopup.h"
#include "Scripts/Game/Screens/Popups/RankUpPopup.h"
#include "Scripts/Game/Screens/Popups/TrackRecordPopup.h"
#include "Scripts/Game/Screens/RaceMainPanel.h"
#include "Scripts/Game/Screens/Results/BonusRewardPopup.h"
#include "Scripts/Game/Screens/Results/CurrencyRewardPopup.h"
#include "Scripts/Game/Screens/Results/ResultsScreen.h"
#include "Scripts/Game/Screens/Results/RewardReceivedPopup.h"
#include "Scripts/Game/Screens/SongCarouselScreen.h"
#include "Scripts/Game/Screens/SongProgressBar.h"
#include "Scripts/Game/Screens/Tools/RecorderPanel.h"
#include "Scripts/Game/Screens/TrackDetailPanel.h"
#include "Scripts/Game/Screens/TrackProgressPanel.h"
#include "Scripts/Game/Screens/TutorialPanel.h"
#include "Scripts/Game/Screens/VideoOfferWidget.h"

namespace Kelvandor
{
namespace
{
// A plain function whose address can sit in a constexpr table. The type object itself is fetched
// only when Types calls the pointer, not while the tables are set up.
template <class T> System::Type* TypeOf()
{
    return ScriptTypeObjectOf<T>();
}

// Every role here has a class, so Types returns all nine.
constexpr ScreenRole kRace[] = {
    {"race HUD: meter ring", &TypeOf<MeterRingDisplay>},
    {"race HUD: meter segments", &TypeOf<MeterSegmentsDisplay>},
    {"race main panel", &TypeOf<RaceMainPanel>},
    {"song progress bar", &TypeOf<SongProgressBar>},
    {"track progress bar", &TypeOf<TrackProgressPanel>},
    {"lane buttons", &TypeOf<LaneButtonsPanel>},
    {"finale screen", &TypeOf<FinaleScreen>},
    {"popup 4", &TypeOf<RankUpPopup>},
    {"popup 14", &TypeOf<CountdownPopup>},
};
// The recording panel comes ahead of the two meter displays, which are the same classes the race
// uses.
constexpr ScreenRole kRecording[] = {{"recording screen", &TypeOf<RecorderPanel>},
                                     {"race HUD: meter ring", &TypeOf<MeterRingDisplay>},
                                     {"race HUD: meter segments", &TypeOf<MeterSegmentsDisplay>}};
constexpr ScreenRole kTutorial[] = {{"tutorial screen", &TypeOf<TutorialPanel>}};
// The race list without the track progress bar, the finale screen and the two popups.
constexpr ScreenRole kFirstRun[] = {
    {"race HUD: meter ring", &TypeOf<MeterRingDisplay>},
    {"race HUD: meter segments", &TypeOf<MeterSegmentsDisplay>},
    {"race main panel", &TypeOf<RaceMainPanel>},
    {"song progress bar", &TypeOf<SongProgressBar>},
    {"lane buttons", &TypeOf<LaneButtonsPanel>},
};
// The pause screen has no class, so the registry is asked for the two meter displays only.
constexpr ScreenRole kPause[] = {{"race HUD: meter ring", &TypeOf<MeterRingDisplay>},
                                 {"race HUD: meter segments", &TypeOf<MeterSegmentsDisplay>},
                                 {"pause screen", nullptr}};
// Six roles, of which popup 1 has no class, so five types come out.
constexpr ScreenRole kSuspend[] = {
    {"common screen", &TypeOf<CurrencyBar>}, {"suspend screen", &TypeOf<ContinueOfferScreen>}, {"popup 1", nullptr},
    {"popup 2", &TypeOf<CoinPurchasePopup>},       {"popup 3", &TypeOf<CurrencyRewardPopup>},        {"popup 13", &TypeOf<GiftPopup>},
};
// The two menu screens of the main menus: the item and progress panel and
// the colour popup it opens.
constexpr ScreenRole kMainMenu[] = {
    {"common screen", &TypeOf<CurrencyBar>}, {"overlay screen", &TypeOf<ModeTabsPanel>},
    {"menu screen A", &TypeOf<ItemProgressPanel>},
    {"menu screen B", &TypeOf<ColourSelectionPopup>},
    {"popup 1", nullptr},        {"popup 2", &TypeOf<CoinPurchasePopup>},
    {"popup 0", &TypeOf<VideoRewardPopup>},       {"popup 3", &TypeOf<CurrencyRewardPopup>},
    {"settings button", &TypeOf<SettingsButtonPanel>},
    {"video offer widget", &TypeOf<VideoOfferWidget>},
    {"menu links", &TypeOf<MenuLinksPanel>},
    {"play button", &TypeOf<PlayButtonPanel>},
    {"collection button", &TypeOf<CollectionButtonPanel>},
    {"popup 6", &TypeOf<SettingsPopup>},
    {"popup 7", &TypeOf<CollectionPopup>},        {"popup 9", &TypeOf<NoticePopup>},
    {"popup 11", &TypeOf<LevelUnlockPopup>}, {"popup 13", &TypeOf<GiftPopup>},
};
// The overlay comes before the common screen here, the reverse of kMainMenu. Compared with that
// list it also drops the buttons, links and later popups. Two of its nine roles have no class,
// which leaves seven types.
constexpr ScreenRole kToolsMainMenu[] = {
    {"overlay screen", &TypeOf<ModeTabsPanel>}, {"common screen", &TypeOf<CurrencyBar>},
    {"menu screen A", &TypeOf<ItemProgressPanel>},
    {"menu screen B", &TypeOf<ColourSelectionPopup>},
    {"popup 1", nullptr},       {"popup 2", &TypeOf<CoinPurchasePopup>},
    {"popup 0", &TypeOf<VideoRewardPopup>},        {"popup 3", &TypeOf<CurrencyRewardPopup>},       {"recording screen", nullptr},
};
// The compact menus are the mode-1 menus: popup 5 is the song carousel,
// their menu screen its track details.
constexpr ScreenRole kCompactMenu[] = {
    {"common screen", &TypeOf<CurrencyBar>}, {"overlay screen", &TypeOf<ModeTabsPanel>},
    {"popup 1", nullptr},       {"popup 2", &TypeOf<CoinPurchasePopup>},       {"popup 0", &TypeOf<VideoRewardPopup>},
    {"popup 5", &TypeOf<SongCarouselScreen>},
    {"menu screen", &TypeOf<TrackDetailPanel>},
    {"popup 3", &TypeOf<CurrencyRewardPopup>},        {"popup 13", &TypeOf<GiftPopup>},
};
// Matches kCompactMenu except for the last row, where a recording screen without a class stands in
// place of popup 13. Types therefore returns seven classes here and eight for the plain compact
// menu.
constexpr ScreenRole kToolsCompactMenu[] = {
    {"common screen", &TypeOf<CurrencyBar>}, {"overlay screen", &TypeOf<ModeTabsPanel>},
    {"popup 1", nullptr},       {"popup 2", &TypeOf<CoinPurchasePopup>},       {"popup 0", &TypeOf<VideoRewardPopup>},
    {"popup 5", &TypeOf<SongCarouselScreen>},
    {"menu screen", &TypeOf<TrackDetailPanel>},
    {"popup 3", &TypeOf<CurrencyRewardPopup>},        {"recording screen", nullptr},
};
// The four end kinds: the failed and over races and the guided run take the
// first list, the completed race the second.
constexpr ScreenRole kRaceEnd[] = {
    {"common screen", &TypeOf<CurrencyBar>},
    {"results screen", &TypeOf<ResultsScreen>},
    {"result screen A", &TypeOf<BonusRewardPopup>},
    {"result screen B", &TypeOf<RewardReceivedPopup>},
    {"result screen C", nullptr},
};
// Repeats the five rows of kRaceEnd and adds popup 8, so a change to the shared rows has to be
// made in both tables. Result screen C has no class, which gives five types here and four there.
constexpr ScreenRole kRaceEndComplete[] = {
    {"common screen", &TypeOf<CurrencyBar>},
    {"results screen", &TypeOf<ResultsScreen>},
    {"result screen A", &TypeOf<BonusRewardPopup>},
    {"result screen B", &TypeOf<RewardReceivedPopup>},
    {"result screen C", nullptr},
    {"popup 8", &TypeOf<TrackRecordPopup>},
};
} // namespace

// The span points into a constant table with static lifetime, so callers may keep it and nothing
// is copied.
std::span<const ScreenRole> GameStateScreens::Roles(ScreenListKind kind)
{
    switch (kind)
    {
    case ScreenListKind::Race:
        return kRace;
    case ScreenListKind::Recording:
        return kRecording;
    case ScreenListKind::Tutorial:
        return kTutorial;
    case ScreenListKind::FirstRun:
        return kFirstRun;
    case ScreenListKind::Pause:
        return kPause;
    case ScreenListKind::Suspend:
        return kSuspend;
    case ScreenListKind::MainMenu:
        return kMainMenu;
    case ScreenListKind::ToolsMainMenu:
        return kToolsMainMenu;
    case ScreenListKind::CompactMenu:
        return kCompactMenu;
    case ScreenListKind::ToolsCompactMenu:
        return kToolsCompactMenu;
    case ScreenListKind::RaceEnd:
        return kRaceEnd;
    case ScreenListKind::RaceEndComplete:
        return kRaceEndComplete;
    }
    // Reached only by a value that is not one of the cases above. The empty span makes Types
    // return an array of length zero, not null.
    return {};
}

// Works in two passes because the array needs its length when it is created. Both passes must skip
// the same roles, or the array would end up with unfilled slots or be written past its end.
ScriptArray<System::Type*>* GameStateScreens::Types(ScreenListKind kind)
{
    std::int32_t count = 0;
    for (const ScreenRole& role : Roles(kind))
        count += role.type != nullptr ? 1 : 0;
    auto* types = ScriptArrayNew<System::Type*>(count);
    std::int32_t i = 0;
    for (const ScreenRole& role : Roles(kind))
    {
        // The index moves only when a slot is filled, which closes the gap a skipped role leaves.
        // In kSuspend, popup 1 is the third row and is skipped, so popup 2, the fourth row, lands
        // at index 2.
        if (role.type != nullptr)
            types->At(i++) = role.type();
    }
    return types;
}

// The overlay is the mode tabs (the announcement makes them blink); the
// common screen is the currency bar.
System::Type* GameStateScreens::OverlayScreen()
{
    // The same class as the "overlay screen" rows of the four menu tables; a change here has to be
    // made there too.
    return TypeOf<ModeTabsPanel>();
}

System::Type* GameStateScreens::CommonScreen()
{
    // Kept in step with the "common screen" rows, which appear in the suspend, menu and race end
    // tables.
    return TypeOf<CurrencyBar>();
}
} // namespace Kelvandor
