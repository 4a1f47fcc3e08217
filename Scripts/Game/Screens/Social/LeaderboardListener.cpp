/*
 * Turns the social-profile package's static events into log lines and one piece of kept state, the
 * leaderboard whose id matches leaderboardId. Control starts in Awake, which only waits for the
 * boot-finished message; Initialize then attaches the handlers and starts the package. Score
 * reports take a separate path, through SocialService instead of the package, and end in the
 * static OnScoreReported. Other classes reach the component through instance, so its Awake must
 * have run before they use it.
 */
#include "Scripts/Game/Screens/Social/LeaderboardListener.h"

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/SocialPlatforms/SocialService.h"
#include "Scripts/SocialProfile/ProfileService.h"

namespace Kelvandor
{
using OrvixEngine::Debug;
using OrvixEngine::SocialPlatforms::SocialResultCallback;
using OrvixEngine::SocialPlatforms::SocialService;
using SocialProfile::Leaderboard;
using SocialProfile::LeaderboardPage;
using SocialProfile::ProfileProvider;
using SocialProfile::ProfileService;
using SocialProfile::UserProfile;
using System::String;

void LeaderboardListener::Awake()
{
    instance = this;
    // The delegate is bound to this component, so the package start is put off until the message
    // arrives and then runs on this instance.
    EventMessenger<>::AddListener(
        EventNames::BootFinished(),
        ScriptDelegateNew<EventCallback<>, &LeaderboardListener::Initialize>(this));
}

void LeaderboardListener::Initialize()
{
    // If the message comes again, a second subscription would make each handler run twice per
    // event.
    if (eventsSubscribed)
        return;
    // Subscribing comes first so that an event raised while the package starts already finds its
    // handler.
    SubscribeProfileEvents();
    ProfileService::Initialize();
}

// Has no guard of its own: a second direct call would add every handler again. Initialize is the
// guarded way in.
void LeaderboardListener::SubscribeProfileEvents()
{
    using namespace SocialProfile;
    ScriptEventAdd(
        ProfileService::Initialized,
        ScriptDelegateNew<InitializedHandler, &LeaderboardListener::OnInitialized>(this));
    ScriptEventAdd(
        ProfileService::LoginStarted,
        ScriptDelegateNew<LoginStartedHandler, &LeaderboardListener::OnLoginStarted>(this));
    ScriptEventAdd(
        ProfileService::LoginFinished,
        ScriptDelegateNew<LoginFinishedHandler, &LeaderboardListener::OnLoginReport>(this));
    ScriptEventAdd(
        ProfileService::LogoutFinished,
        ScriptDelegateNew<LogoutFinishedHandler, &LeaderboardListener::OnLogoutFinished>(this));
    ScriptEventAdd(
        ProfileService::ShareFinished,
        ScriptDelegateNew<ShareFinishedHandler, &LeaderboardListener::OnShareFinished>(this));
    ScriptEventAdd(
        ProfileService::LeaderboardsLoaded,
        ScriptDelegateNew<LeaderboardsLoadedHandler, &LeaderboardListener::OnLeaderboardsLoaded>(
            this));
    // Set after the last subscription, so true means that all six handlers are attached.
    eventsSubscribed = true;
}

void LeaderboardListener::ShowLeaderboards()
{
    // The provider is read from the package's settings at each call, so the settings must exist by
    // then.
    ProfileService::ShowLeaderboards(
        ScriptNullCheck(ProfileService::Settings())->leaderboardProvider, String::get_Empty(),
        false);
}

void LeaderboardListener::ReportScore(std::int32_t score)
{
    Debug::Log(String::Concat(ScreenTexts::ScoreReportLogA, score, ScreenTexts::ScoreReportLogB,
                              leaderboardId));
    // The handler is static and needs no target, hence the nullptr. One delegate therefore serves
    // every report from any instance, and later calls reuse it.
    if (scoreReported == nullptr)
        scoreReported =
            ScriptDelegateNew<SocialResultCallback, &LeaderboardListener::OnScoreReported>(nullptr);
    // The score is widened from 32 to 64 bits, which keeps every value, negative ones included.
    SocialService::ReportScore(static_cast<std::int64_t>(score), leaderboardId, scoreReported);
}

void LeaderboardListener::OnScoreReported(bool success)
{
    Debug::Log(ScriptStringNew(success ? ScreenTexts::ScoreReportedLog
                                       : ScreenTexts::ScoreReportFailedLog));
}

void LeaderboardListener::OnLeaderboardsLoaded(LeaderboardPage* page)
{
    // A failed null check ends the method here, before currentLeaderboard is touched, so the
    // result of the previous page stays.
    ScriptArray<Leaderboard*>* boards = ScriptNullCheck(ScriptNullCheck(page)->leaderboards);
    const std::int32_t count = boards->Length();
    Debug::Log(String::Concat(ScreenTexts::LeaderboardCountLog, count));
    // An empty page has no element 0 to read; it logs a count of 0 and goes on to clear the kept
    // leaderboard.
    if (count > 0)
    {
        Leaderboard* first = ScriptNullCheck(boards->At(0));
        Debug::Log(String::Concat(ScreenTexts::LeaderboardFirstIdLog, first->id));
        Debug::Log(String::Concat(ScreenTexts::LeaderboardFirstRankLog, first->userRank));
        Debug::Log(String::Concat(ScreenTexts::LeaderboardFirstScoreLog, first->userScore));
    }
    // Cleared before the search, so a page without a match doesn't leave a leaderboard from an
    // earlier page in place.
    currentLeaderboard = nullptr;
    for (std::int32_t i = 0; i < count; ++i)
    {
        Leaderboard* board = boards->At(i);
        // Null entries are skipped before their id is read. With ids "a", "b", "c" and a
        // leaderboardId of "b", i = 0 fails, i = 1 is kept and the break leaves "c" unread; of
        // duplicate ids the first wins.
        if (board != nullptr && String::Equals(board->id, leaderboardId))
        {
            currentLeaderboard = board;
            break;
        }
    }
    if (currentLeaderboard != nullptr)
        Debug::Log(String::Concat(ScreenTexts::LeaderboardFoundLog, currentLeaderboard->id));
}

// A null profile is logged as provider 0 instead of being dereferenced, so a login that ends
// without a profile still gets its line.
void LeaderboardListener::OnLoginReport(UserProfile* profile, bool success, String*)
{
    // The provider is the one value of a profile that names no person.
    const auto provider = profile != nullptr ? static_cast<std::int32_t>(profile->provider) : 0;
    Debug::Log(String::Concat(ScreenTexts::LoginReportLogA, provider, ScreenTexts::LoginReportLogB,
                              success));
}

void LeaderboardListener::OnInitialized()
{
    Debug::Log(ScriptStringNew(ScreenTexts::ProfileInitializedLog));
}

void LeaderboardListener::OnLoginStarted(ProfileProvider)
{
    Debug::Log(ScriptStringNew(ScreenTexts::ProfileLoginStartedLog));
}

void LeaderboardListener::OnLogoutFinished(ProfileProvider)
{
    Debug::Log(ScriptStringNew(ScreenTexts::ProfileLogoutFinishedLog));
}

void LeaderboardListener::OnShareFinished(ProfileProvider, bool)
{
    Debug::Log(ScriptStringNew(ScreenTexts::ProfileShareFinishedLog));
}

void LeaderboardListener::OnShareStarted()
{
    Debug::Log(ScriptStringNew(ScreenTexts::ProfileShareStartedLog));
}

void LeaderboardListener::OnLeaderboardsShown()
{
    Debug::Log(ScriptStringNew(ScreenTexts::ProfileLeaderboardsShownLog));
}

namespace
{
ORVIX_SCRIPT_CLASS(LeaderboardListener, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(instance, scoreReported);
    ORVIX_FIELDS(leaderboardId);
    builder.Field("currentLeaderboard", &LeaderboardListener::currentLeaderboard,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    // Kept out of serialization because it describes this run's subscriptions: a stored true would
    // make Initialize return early with no handler attached.
    builder.Field("eventsSubscribed", &LeaderboardListener::eventsSubscribed,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    ORVIX_METHODS(Awake, Initialize, SubscribeProfileEvents, ShowLeaderboards, ReportScore,
                  OnLeaderboardsLoaded, OnLoginReport, OnInitialized, OnLoginStarted,
                  OnLogoutFinished, OnShareFinished, OnShareStarted, OnLeaderboardsShown,
                  OnScoreReported);
}
} // namespace
} // namespace Kelvandor
