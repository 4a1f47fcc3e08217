// OrvixEngine.SocialPlatforms.GameCenter.GameCenterPlatform: the social
// platform over Game Center. Requests store their callback and go through
// the Internal_ bindings to the shell's Game Center bridge; the results come
// back as calls of the static methods below, which the engine finds by name
// and calls from its per-frame drain. All state is static: one request of
// each kind is outstanding, a newer one takes over the callback. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine/SocialPlatforms/GameCenter/GameCenterRecords.h"
#include "Scripts/OrvixEngine/SocialPlatforms/SocialService.h"

#include <cstdint>

namespace OrvixEngine::SocialPlatforms::GameCenter
{
struct GcLeaderboard;

struct GameCenterPlatform : System::Object
{
    template <class T> using Static = ScriptStatic<T, GameCenterPlatform>;

    static inline Static<SocialResultCallback*> authenticateCallback;
    static inline Static<SocialResultCallback*> friendsCallback;
    static inline Static<SocialAchievementDescriptionsCallback*> achievementDescriptionLoaderCallback;
    static inline Static<SocialAchievementsCallback*> achievementLoaderCallback;
    static inline Static<SocialResultCallback*> progressCallback;
    static inline Static<SocialResultCallback*> scoreCallback;
    static inline Static<SocialScoresCallback*> scoreLoaderCallback;
    static inline Static<SocialResultCallback*> leaderboardCallback;
    static inline Static<SocialUserProfilesCallback*> usersCallback;
    static inline Static<ScriptArray<SocialAchievementDescription*>*> achievementDescriptions;
    static inline Static<ScriptArray<SocialUserProfile*>*> friends;
    static inline Static<ScriptArray<SocialUserProfile*>*> users;
    static inline Static<SocialResultCallback*> resetAchievementsCallback;
    static inline Static<SocialLocalUser*> localUser;
    // Every leaderboard whose scores were requested, for the program's life.
    static inline Static<System::Collections::Generic::List<GcLeaderboard*>*> gcBoards;
    static void StaticCtor();

    // The platform's operations (they act on the static state).
    SocialLocalUser* get_localUser();
    void Authenticate(SocialLocalUser* user, SocialResultCallback* callback);
    void LoadFriends(SocialLocalUser* user, SocialResultCallback* callback);
    void LoadUsers(ScriptArray<System::String*>* userIDs, SocialUserProfilesCallback* callback);
    void ReportProgress(System::String* id, double progress, SocialResultCallback* callback);
    void LoadAchievementDescriptions(SocialAchievementDescriptionsCallback* callback);
    void LoadAchievements(SocialAchievementsCallback* callback);
    void ReportScore(std::int64_t score, System::String* board, SocialResultCallback* callback);
    void LoadScores(System::String* category, SocialScoresCallback* callback);
    void LoadScores(SocialLeaderboard* board, SocialResultCallback* callback);
    bool GetLoading(SocialLeaderboard* board);
    void ShowAchievementsUI();
    void ShowLeaderboardUI();
    SocialLeaderboard* CreateLeaderboard();
    SocialAchievement* CreateAchievement();

    // For scripts.
    static void ResetAllAchievements(SocialResultCallback* callback);
    static void ShowDefaultAchievementCompletionBanner(bool value);
    static void ShowLeaderboardUI(System::String* leaderboardID, LeaderboardTimeScope timeScope);

    // Called by the engine with the results.
    static void AuthenticateCallbackWrapper(std::int32_t result);
    static void ClearFriends(std::int32_t size);
    static void ClearUsers(std::int32_t size);
    static void ClearAchievementDescriptions(std::int32_t size);
    static void SetFriends(GcUserProfileData data, std::int32_t index);
    static void SetUser(GcUserProfileData data, std::int32_t index);
    static void SetAchievementDescription(GcAchievementDescriptionData data, std::int32_t index);
    static void SetFriendImage(Texture2D* texture, std::int32_t index);
    static void SetUserImage(Texture2D* texture, std::int32_t index);
    static void SetAchievementDescriptionImage(Texture2D* texture, std::int32_t index);
    static void TriggerFriendsCallbackWrapper(std::int32_t result);
    static void TriggerUsersCallbackWrapper();
    static void TriggerAchievementDescriptionCallback();
    static void AchievementCallbackWrapper(ScriptArray<GcAchievementData>* result);
    static void ScoreLoaderCallbackWrapper(ScriptArray<GcScoreData>* result);
    static void ProgressCallbackWrapper(bool success);
    static void ScoreCallbackWrapper(bool success);
    static void LeaderboardCallbackWrapper(bool success);
    static void TriggerResetAchievementCallback(bool result);

    // The bindings.
    static void Internal_Authenticate();
    static bool Internal_Authenticated();
    static System::String* Internal_UserName();
    static System::String* Internal_UserID();
    static bool Internal_Underage();
    static Texture2D* Internal_UserImage();
    static void Internal_LoadFriends();
    static void Internal_LoadUsers(ScriptArray<System::String*>* userIDs);
    static void Internal_LoadAchievementDescriptions();
    static void Internal_LoadAchievements();
    static void Internal_ReportProgress(System::String* id, double progress);
    static void Internal_ReportScore(std::int64_t score, System::String* category);
    static void Internal_LoadScores(System::String* category);
    static void Internal_ShowAchievementsUI();
    static void Internal_ShowLeaderboardUI();
    static void Internal_ResetAllAchievements();
    static void Internal_ShowDefaultAchievementBanner(bool value);
    static void Internal_ShowSpecificLeaderboardUI(System::String* leaderboardID, std::int32_t timeScope);

private:
    // The local user, made on first use and filled in once signed in.
    static SocialLocalUser* CurrentLocalUser();
    static void PopulateLocalUser();
    // Whether the local user is signed in; logs when not.
    static bool VerifyUser();
    // The array of that length: the one there when its length matches.
    static void ResizeProfiles(Static<ScriptArray<SocialUserProfile*>*>& profiles, std::int32_t size);
    static void SetProfileImage(ScriptArray<SocialUserProfile*>* profiles, Texture2D* texture, std::int32_t index);
};
} // namespace OrvixEngine::SocialPlatforms::GameCenter
