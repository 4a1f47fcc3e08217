// The system's game service as the shell's Game Center bridge uses it: the
// local player and its authentication, other players and their photos,
// achievements and their descriptions, scores, leaderboards and the
// service's own screens. Completion handlers may run on any thread.
//
// What works on this platform:
//   [x] the interface and a replaceable process-wide instance (tests install
//       a recording GameKit behind it)
//   [ ] the service: the framework is loaded by path at first use, and Linux
//       has none. Loading fails once (logged once); afterwards no class is
//       there, so the local player is unknown, every query answers false or
//       nothing, and no request ever completes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A failed request's localised description.
struct GameKitError
{
    std::string localizedDescription;
};

// A photo or an achievement image: its PNG form and its size in points.
struct GameKitImage
{
    float width = 0.0f;
    float height = 0.0f;
    std::vector<std::uint8_t> png;
};

// Absent texts are nil on the system's side.
struct GameKitPlayer
{
    std::optional<std::string> alias;
    std::optional<std::string> playerID;
};

struct GameKitAchievementDescription
{
    std::optional<std::string> identifier;
    std::optional<std::string> title;
    std::optional<std::string> achievedDescription;
    std::optional<std::string> unachievedDescription;
    bool hidden = false;
    std::int32_t maximumPoints = 0;
};

// An achievement object of the service; the bridge keeps them in its cache
// and changes their percent before reporting them.
struct GameKitAchievement
{
    std::string identifier;
    double percentComplete = 0.0;
    bool completed = false;
    bool hidden = false;
    // Seconds since 1970.
    double lastReportedDate = 0.0;
    bool showsCompletionBanner = true;
};

struct GameKitScore
{
    std::optional<std::string> category;
    std::int64_t value = 0;
    // Seconds since 1970.
    double date = 0.0;
    std::optional<std::string> formattedValue;
    std::optional<std::string> playerID;
    std::int32_t rank = 0;
};

// Null error: success.
typedef std::function<void(const GameKitError* error)> GameKitCompletion;
// The image is null when the request failed.
typedef std::function<void(const GameKitImage* image, const GameKitError* error)> GameKitImageHandler;

// A leaderboard query of the service. Settings are made before LoadScores.
class GameKitLeaderboard
{
public:
    virtual ~GameKitLeaderboard() = default;
    virtual void SetCategory(const std::string& category) = 0;
    virtual void SetTimeScope(std::int32_t timeScope) = 0;
    virtual void SetPlayerScope(std::int32_t playerScope) = 0;
    // The first rank (from 1) and how many.
    virtual void SetRange(std::int32_t location, std::int32_t length) = 0;
    virtual void LoadScores(std::function<void(const std::vector<GameKitScore>& scores, const GameKitError* error)>
                                handler) = 0;
    virtual bool IsLoading() const = 0;
    // Known once scores were loaded.
    virtual std::optional<GameKitScore> LocalPlayerScore() const = 0;
    virtual std::uint32_t MaxRange() const = 0;
    virtual std::optional<std::string> Title() const = 0;
};

class GameKit
{
public:
    virtual ~GameKit() = default;

    // Loads the framework and looks its classes up, the first time only;
    // whether the local-player class is there.
    virtual bool Load() = 0;
    virtual bool HasLocalPlayerClass() = 0;

    // The local player.
    virtual bool IsLocalPlayerAuthenticated() = 0;
    virtual bool IsLocalPlayerUnderage() = 0;
    virtual GameKitPlayer LocalPlayer() = 0;
    // Newer systems take a handler that may be called more than once, with a
    // view controller to present when the player must sign in; older ones a
    // completion only.
    virtual bool RespondsToSetAuthenticateHandler() = 0;
    virtual void SetAuthenticateHandler(std::function<void(void* viewController, const GameKitError* error)> handler) = 0;
    virtual void AuthenticateWithCompletionHandler(GameKitCompletion handler) = 0;
    // Presents the sign-in view controller an authenticate handler was given,
    // modally (animated) on the root view.
    virtual void PresentViewController(void* viewController) = 0;
    virtual void LoadLocalPlayerPhoto(GameKitImageHandler handler) = 0;
    // The IDs are null when the service gave none.
    virtual void LoadFriendIDs(std::function<void(const std::vector<std::string>* ids, const GameKitError* error)> handler) = 0;

    // Other players.
    virtual void LoadPlayers(const std::vector<std::string>& ids,
                             std::function<void(const std::vector<GameKitPlayer>* players, const GameKitError* error)>
                                 handler) = 0;
    virtual void LoadPlayerPhoto(const GameKitPlayer& player, GameKitImageHandler handler) = 0;

    // Achievements.
    virtual void LoadAchievementDescriptions(
        std::function<void(const std::vector<GameKitAchievementDescription>& descriptions, const GameKitError* error)>
            handler) = 0;
    virtual void LoadAchievementDescriptionImage(const GameKitAchievementDescription& description,
                                                 GameKitImageHandler handler) = 0;
    virtual void LoadAchievements(
        std::function<void(const std::vector<std::shared_ptr<GameKitAchievement>>& achievements,
                           const GameKitError* error)>
            handler) = 0;
    // A new achievement object; null without the class.
    virtual std::shared_ptr<GameKitAchievement> NewAchievement(const std::string& identifier) = 0;
    virtual void ReportAchievement(const std::shared_ptr<GameKitAchievement>& achievement, GameKitCompletion handler) = 0;
    virtual void ResetAchievements(GameKitCompletion handler) = 0;

    // Scores and leaderboards.
    virtual void ReportScore(const std::string& category, std::int64_t value, GameKitCompletion handler) = 0;
    // Null without the class. With player IDs, a query for those players.
    virtual std::unique_ptr<GameKitLeaderboard> NewLeaderboard(const std::vector<std::string>* playerIDs) = 0;

    // The service's screens, presented modally on the root view; the
    // handler runs when the player closes it. False when nothing is shown.
    virtual bool PresentAchievementScreen(std::function<void()> didFinish) = 0;
    // The category and time scope apply only with a category.
    virtual bool PresentLeaderboardScreen(const std::optional<std::string>& category, std::int32_t timeScope,
                                          std::function<void()> didFinish) = 0;
    virtual void DismissScreen() = 0;
};

// The installed GameKit, else this platform's (no framework).
GameKit& GetGameKit();
// Tests install theirs; null restores this platform's. Not owned.
void SetGameKit(GameKit* kit);
