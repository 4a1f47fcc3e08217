// The native side of the scripting API's Game Center platform
// (OrvixEngine.SocialPlatforms.GameCenter.GameCenterPlatform and
// GcLeaderboard): authentication, the local player, friends and other users
// with photos, achievements and their descriptions, progress and score
// reports, score and leaderboard queries and the service's screens, over
// Platform/GameKit. Results reach script code through the callback queue
// drained once per frame on the main thread (GameCenterCallbacks.h); only
// a friends request while signed out is answered at once, inside its binding.
// The binding calls run on the main thread; GameKit's completions on any
// thread, and they make no script value.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// GameCenterPlatform's bindings.
void GameCenterAuthenticate();
bool GameCenterIsAuthenticated();
// "" when unavailable or unknown.
std::string GameCenterUserName();
std::string GameCenterUserID();
bool GameCenterIsUnderage();
// The local player's photo, or a new blank image (then kept).
ScriptingObjectPtr GameCenterUserImage();
void GameCenterLoadFriends();
void GameCenterLoadUsers(const std::vector<std::string>& userIDs);
void GameCenterLoadAchievementDescriptions();
void GameCenterLoadAchievements();
void GameCenterReportProgress(const std::string& identifier, double percent);
void GameCenterReportScore(std::int64_t score, const std::string& leaderboardID);
// The top all-time score of the leaderboard.
void GameCenterLoadScores(const std::string& leaderboardID);
void GameCenterShowAchievementsUI();
// Null leaderboard: the service's default one (the time scope is then not
// applied).
void GameCenterShowLeaderboardUI(const std::string* leaderboardID, std::int32_t timeScope);
void GameCenterResetAllAchievements();
void GameCenterShowDefaultAchievementBanner(bool show);

// What a script GcLeaderboard keeps in its native-pointer field while it
// loads scores; made by the two loads, destroyed by Dispose.
struct GcLeaderboardNative;
// Null (nothing loads) without a leaderboard class.
GcLeaderboardNative* GcLeaderboardLoadScores(ScriptingObjectPtr leaderboard, const std::string& leaderboardID,
                                             std::int32_t from, std::int32_t count, std::int32_t playerScope,
                                             std::int32_t timeScope);
GcLeaderboardNative* GcLeaderboardLoadScoresWithUsers(ScriptingObjectPtr leaderboard,
                                                      const std::string& leaderboardID, std::int32_t timeScope,
                                                      const std::vector<std::string>& userIDs);
bool GcLeaderboardIsLoading(const GcLeaderboardNative* native);
// A load still in flight keeps what it needs and finishes harmlessly.
void DestroyGcLeaderboardNative(GcLeaderboardNative* native);

// Numeric comparison of dotted version texts ("10.2" is above "4.1"); the
// device is at least the version unless it compares smaller.
bool IsSystemVersionAtLeast(const std::string& deviceVersion, const char* version);
// Replaces the device's system version for the 4.1 and 5.0 tests (null:
// the device's own). Tests.
void SetGameCenterSystemVersion(const char* version);
// Forgets the state, the achievement cache and the banner flag (tests).
void ResetGameCenterState();
