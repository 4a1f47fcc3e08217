// Connects the game to the social-profile package: subscribes to its six
// notifications and starts it once the boot's content is ready, keeps the
// game's leaderboard out of a loaded page, shows the package's leaderboards
// and reports race scores to Game Center. Apart from the score report and
// the leaderboard look-up its handlers only log. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace SocialProfile
{
enum class ProfileProvider : std::int32_t;
struct Leaderboard;
struct LeaderboardPage;
struct UserProfile;
} // namespace SocialProfile

namespace OrvixEngine::SocialPlatforms
{
struct SocialResultCallback;
}

namespace Kelvandor
{
struct LeaderboardListener : OrvixEngine::MonoBehaviour
{
    static inline LeaderboardListener* instance;
    // The score report's completion, made on first use.
    static inline OrvixEngine::SocialPlatforms::SocialResultCallback* scoreReported;

    System::String* leaderboardId;
    // The last loaded page's leaderboard of id leaderboardId; null if none.
    SocialProfile::Leaderboard* currentLeaderboard;
    bool eventsSubscribed;

    void Awake();
    // Once: subscribes, then starts the package. Later calls do nothing.
    void Initialize();
    void SubscribeProfileEvents();
    // The package's view of the leaderboard provider (its fourth setting).
    void ShowLeaderboards();
    // Logged first, so the log shows the score even when the platform
    // refuses it; the outcome is only logged.
    void ReportScore(std::int32_t score);

    void OnLeaderboardsLoaded(SocialProfile::LeaderboardPage* page);
    // Logs the provider and the flag only: a profile's names and ids stay
    // out of the log.
    void OnLoginReport(SocialProfile::UserProfile* profile, bool success, System::String* payload);
    void OnInitialized();
    void OnLoginStarted(SocialProfile::ProfileProvider provider);
    void OnLogoutFinished(SocialProfile::ProfileProvider provider);
    void OnShareFinished(SocialProfile::ProfileProvider provider, bool sent);
    // Log-only handlers the package has no notification for; left unattached.
    void OnShareStarted();
    void OnLeaderboardsShown();

    static void OnScoreReported(bool success);
};
} // namespace Kelvandor
