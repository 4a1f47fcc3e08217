// A GameKit that records every request and keeps its completion, so a test
// decides when, in which order and on which thread each one completes.
#pragma once

#include "Platform/GameKit/GameKit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Each setter only appends a line of text to calls, so a test can compare the whole configuration
// and its order as one list of strings. Results come from the public fields, which a test fills in
// before the code under test asks for them.
class RecordingLeaderboard final : public GameKitLeaderboard
{
public:
    typedef std::function<void(const std::vector<GameKitScore>&, const GameKitError*)> ScoresHandler;

    void SetCategory(const std::string& category) override { calls.push_back("category " + category); }
    void SetTimeScope(std::int32_t scope) override { calls.push_back("time " + std::to_string(scope)); }
    void SetPlayerScope(std::int32_t scope) override { calls.push_back("player " + std::to_string(scope)); }
    // Location and length go into one entry: SetRange(1, 25) is recorded as "range 1,25".
    void SetRange(std::int32_t location, std::int32_t length) override
    {
        calls.push_back("range " + std::to_string(location) + "," + std::to_string(length));
    }
    // Returns without calling the handler; the load stays open until Complete. There is one slot,
    // so a second load before that replaces the first handler, which is then never called.
    void LoadScores(ScoresHandler handler) override
    {
        calls.push_back("load");
        loading = true;
        pending = std::move(handler);
    }
    bool IsLoading() const override { return loading; }
    std::optional<GameKitScore> LocalPlayerScore() const override { return localScore; }
    std::uint32_t MaxRange() const override { return maxRange; }
    std::optional<std::string> Title() const override { return title; }

    // Completes the load; the handler is dropped as the service drops it.
    void Complete(const std::vector<GameKitScore>& scores, const GameKitError* error)
    {
        // Cleared before the handler runs, so code inside the handler that asks IsLoading already
        // gets false.
        loading = false;
        // The handler runs from a local, so it may start another load on this leaderboard: the new
        // handler goes into pending without destroying the function that is still running.
        ScoresHandler handler = std::move(pending);
        // A moved-from std::function has an unspecified state, so the slot is emptied explicitly.
        // A second Complete then finds no handler and calls nothing.
        pending = nullptr;
        if (handler)
            handler(scores, error);
    }

    std::vector<std::string> calls;
    bool loading = false;
    ScoresHandler pending;
    std::optional<GameKitScore> localScore;
    std::uint32_t maxRange = 0;
    std::optional<std::string> title;
};

// No request completes by itself: its completion is stored and the test calls it. Requests kept in
// a vector can be outstanding side by side, while those kept in a single std::function hold just
// the latest one.
class RecordingGameKit final : public GameKit
{
public:
    // Shares one flag with HasLocalPlayerClass, so a test can't make the two answers differ.
    bool Load() override { return hasClasses; }
    bool HasLocalPlayerClass() override { return hasClasses; }
    bool IsLocalPlayerAuthenticated() override { return authenticated; }
    bool IsLocalPlayerUnderage() override { return underage; }
    GameKitPlayer LocalPlayer() override { return localPlayer; }
    bool RespondsToSetAuthenticateHandler() override { return true; }
    void SetAuthenticateHandler(std::function<void(void*, const GameKitError*)> handler) override
    {
        authenticateHandler = std::move(handler);
    }
    // Wrapped into the two-argument form, so a test finishes either way of authenticating through
    // authenticateHandler. The view controller argument is ignored here.
    void AuthenticateWithCompletionHandler(GameKitCompletion handler) override
    {
        authenticateHandler = [handler](void*, const GameKitError* error) { handler(error); };
    }
    void PresentViewController(void* viewController) override { presented.push_back(viewController); }
    // The local player's photo, other players' photos and achievement images share this list in
    // request order. Whom or what an image is for isn't recorded, so a test must know the order of
    // its requests.
    void LoadLocalPlayerPhoto(GameKitImageHandler handler) override { photos.push_back(std::move(handler)); }
    void LoadFriendIDs(std::function<void(const std::vector<std::string>*, const GameKitError*)> handler) override
    {
        friendIDs = std::move(handler);
    }
    void LoadPlayers(const std::vector<std::string>& ids,
                     std::function<void(const std::vector<GameKitPlayer>*, const GameKitError*)> handler) override
    {
        // The ids stay as a history while TakeFirst removes handlers from players. After two loads
        // and one TakeFirst, players[0] belongs to requestedPlayers[1].
        requestedPlayers.push_back(ids);
        players.push_back(std::move(handler));
    }
    void LoadPlayerPhoto(const GameKitPlayer&, GameKitImageHandler handler) override
    {
        photos.push_back(std::move(handler));
    }
    void LoadAchievementDescriptions(
        std::function<void(const std::vector<GameKitAchievementDescription>&, const GameKitError*)> handler) override
    {
        descriptions = std::move(handler);
    }
    void LoadAchievementDescriptionImage(const GameKitAchievementDescription&, GameKitImageHandler handler) override
    {
        photos.push_back(std::move(handler));
    }
    void LoadAchievements(
        std::function<void(const std::vector<std::shared_ptr<GameKitAchievement>>&, const GameKitError*)> handler)
        override
    {
        // The handler slot keeps just the latest load, so the counter is what shows repeated
        // loads.
        ++achievementLoads;
        achievements = std::move(handler);
    }
    std::shared_ptr<GameKitAchievement> NewAchievement(const std::string& identifier) override
    {
        auto achievement = std::make_shared<GameKitAchievement>();
        achievement->identifier = identifier;
        return achievement;
    }
    void ReportAchievement(const std::shared_ptr<GameKitAchievement>& achievement, GameKitCompletion handler) override
    {
        // Stores a copy of the object, so the record keeps the values at the time of the report
        // even if the caller changes the shared achievement later. The pointer must not be null.
        reportedAchievements.push_back(*achievement);
        completions.push_back(std::move(handler));
    }
    // Resets, achievement reports and score reports queue in the same list, so TakeFirst gives
    // them back in the order they were made, whatever their kind.
    void ResetAchievements(GameKitCompletion handler) override { completions.push_back(std::move(handler)); }
    void ReportScore(const std::string& category, std::int64_t value, GameKitCompletion handler) override
    {
        reportedScores.push_back(category + "=" + std::to_string(value));
        completions.push_back(std::move(handler));
    }
    // The caller owns the leaderboard and the test gets a plain pointer to it, valid only until
    // the caller destroys it.
    std::unique_ptr<GameKitLeaderboard> NewLeaderboard(const std::vector<std::string>* playerIDs) override
    {
        auto leaderboard = std::make_unique<RecordingLeaderboard>();
        // A null list leaves no entry, while an empty list is recorded as "players 0", so a test
        // can tell the two apart.
        if (playerIDs != nullptr)
            leaderboard->calls.push_back("players " + std::to_string(playerIDs->size()));
        leaderboards.push_back(leaderboard.get());
        return leaderboard;
    }
    bool PresentAchievementScreen(std::function<void()> didFinish) override
    {
        screenFinished = std::move(didFinish);
        // The null entry marks an achievement screen among the presented view controllers.
        // Leaderboard screens are recorded in leaderboardScreens instead.
        presented.push_back(nullptr);
        return true;
    }
    bool PresentLeaderboardScreen(const std::optional<std::string>& category, std::int32_t timeScope,
                                  std::function<void()> didFinish) override
    {
        // No category with time scope 2 is recorded as "(none) 2".
        leaderboardScreens.push_back(category.value_or("(none)") + " " + std::to_string(timeScope));
        screenFinished = std::move(didFinish);
        return true;
    }
    // Counts the call and does not run screenFinished; a test that wants the finish callback calls
    // it itself.
    void DismissScreen() override { ++dismissed; }

    // Takes the oldest pending completion of a list.
    template <class F> static F TakeFirst(std::vector<F>& list)
    {
        // The list must not be empty. The entry is removed before the caller can run it, so a
        // completion that issues a new request can append to the same list.
        F first = std::move(list.front());
        list.erase(list.begin());
        return first;
    }

    bool hasClasses = true;
    bool authenticated = false;
    bool underage = false;
    GameKitPlayer localPlayer;
    std::function<void(void*, const GameKitError*)> authenticateHandler;
    std::vector<void*> presented;
    std::vector<GameKitImageHandler> photos;
    std::function<void(const std::vector<std::string>*, const GameKitError*)> friendIDs;
    std::vector<std::vector<std::string>> requestedPlayers;
    std::vector<std::function<void(const std::vector<GameKitPlayer>*, const GameKitError*)>> players;
    std::function<void(const std::vector<GameKitAchievementDescription>&, const GameKitError*)> descriptions;
    int achievementLoads = 0;
    std::function<void(const std::vector<std::shared_ptr<GameKitAchievement>>&, const GameKitError*)> achievements;
    std::vector<GameKitAchievement> reportedAchievements;
    std::vector<GameKitCompletion> completions;
    std::vector<std::string> reportedScores;
    std::vector<RecordingLeaderboard*> leaderboards;
    // Both screens use this slot, so it holds the callback of the one presented last.
    std::function<void()> screenFinished;
    std::vector<std::string> leaderboardScreens;
    int dismissed = 0;
};
