// OrvixEngine.SocialPlatforms: the data of the platform-neutral social API
// (users, the local user, achievements and their descriptions, scores and
// leaderboards) and the callbacks a platform answers requests with. Plain
// values: a platform creates them, fills them through their setters and
// hands them to the callbacks. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/DateTime.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace OrvixEngine
{
struct Texture2D;
}

namespace OrvixEngine::SocialPlatforms
{
struct SocialUserProfile;
struct SocialAchievement;
struct SocialAchievementDescription;
struct SocialScore;

// The ID a new profile starts with, also a new score's user ID: a local
// user still holding it has not been filled in from the platform.
System::String* SocialDefaultUserID();

// A request's outcome.
struct SocialResultCallback : ScriptDelegate<void(bool)>
{
};
struct SocialUserProfilesCallback : ScriptDelegate<void(ScriptArray<SocialUserProfile*>*)>
{
};
struct SocialAchievementsCallback : ScriptDelegate<void(ScriptArray<SocialAchievement*>*)>
{
};
struct SocialAchievementDescriptionsCallback : ScriptDelegate<void(ScriptArray<SocialAchievementDescription*>*)>
{
};
struct SocialScoresCallback : ScriptDelegate<void(ScriptArray<SocialScore*>*)>
{
};

// Ranks of a leaderboard query: the first (from 1) and how many.
struct SocialRange
{
    std::int32_t from;
    std::int32_t count;

    void Ctor(std::int32_t fromValue, std::int32_t valueCount)
    {
        from = fromValue;
        count = valueCount;
    }
};

enum class SocialUserState : std::int32_t
{
    Online = 0,
    Away = 1,
    Busy = 2,
    Offline = 3,
    InGame = 4,
};

enum class LeaderboardUserScope : std::int32_t
{
    Global = 0,
    FriendsOnly = 1,
};

enum class LeaderboardTimeScope : std::int32_t
{
    Today = 0,
    Week = 1,
    AllTime = 2,
};

struct SocialUserProfile : System::Object
{
    System::String* m_UserName;
    System::String* m_ID;
    bool m_IsFriend;
    SocialUserState m_State;
    Texture2D* m_Image;

    // The default name and ID, not a friend, offline, a new 32 x 32 image.
    void Ctor();
    void Ctor(System::String* name, System::String* id, bool friendFlag, SocialUserState state, Texture2D* image);

    void SetUserName(System::String* name) { m_UserName = name; }
    void SetUserID(System::String* id) { m_ID = id; }
    void SetImage(Texture2D* image) { m_Image = image; }
    System::String* get_userName() { return m_UserName; }
    System::String* get_id() { return m_ID; }
    bool get_isFriend() { return m_IsFriend; }
    SocialUserState get_state() { return m_State; }
    System::String* ToString_Impl();
};

struct SocialLocalUser : SocialUserProfile
{
    ScriptArray<SocialUserProfile*>* m_Friends;
    bool m_Authenticated;
    bool m_Underage;

    void Ctor();
    // Through the active platform.
    void Authenticate(SocialResultCallback* callback);
    void SetFriends(ScriptArray<SocialUserProfile*>* friends) { m_Friends = friends; }
    void SetAuthenticated(bool value) { m_Authenticated = value; }
    void SetUnderage(bool value) { m_Underage = value; }
    bool get_authenticated() { return m_Authenticated; }
};

struct SocialAchievement : System::Object
{
    bool m_Completed;
    bool m_Hidden;
    System::DateTime m_LastReportedDate;
    System::String* m_ID;
    double m_PercentCompleted;

    // The default ID at 0 percent.
    void Ctor();
    // Not completed, not hidden, never reported (the minimum date).
    void Ctor(System::String* id, double percentCompleted);
    void Ctor(System::String* id, double percentCompleted, bool completed, bool hidden,
              System::DateTime lastReportedDate);

    System::String* get_id() { return m_ID; }
    void set_id(System::String* id) { m_ID = id; }
    double get_percentCompleted() { return m_PercentCompleted; }
    void set_percentCompleted(double value) { m_PercentCompleted = value; }
    bool get_completed() { return m_Completed; }
    bool get_hidden() { return m_Hidden; }
    System::DateTime get_lastReportedDate() { return m_LastReportedDate; }
    System::String* ToString_Impl();
};

struct SocialAchievementDescription : System::Object
{
    System::String* m_Title;
    Texture2D* m_Image;
    System::String* m_AchievedDescription;
    System::String* m_UnachievedDescription;
    bool m_Hidden;
    std::int32_t m_Points;
    System::String* m_ID;

    void Ctor(System::String* id, System::String* title, Texture2D* image, System::String* achievedDescription,
              System::String* unachievedDescription, bool hidden, std::int32_t points);

    void SetImage(Texture2D* image) { m_Image = image; }
    System::String* get_id() { return m_ID; }
    void set_id(System::String* id) { m_ID = id; }
    System::String* get_title() { return m_Title; }
    System::String* get_achievedDescription() { return m_AchievedDescription; }
    System::String* get_unachievedDescription() { return m_UnachievedDescription; }
    bool get_hidden() { return m_Hidden; }
    std::int32_t get_points() { return m_Points; }
    System::String* ToString_Impl();
};

struct SocialScore : System::Object
{
    System::DateTime m_Date;
    System::String* m_FormattedValue;
    System::String* m_UserID;
    std::int32_t m_Rank;
    System::String* m_LeaderboardID;
    std::int64_t m_Value;

    // The default user, now, no formatted value, rank -1.
    void Ctor(System::String* leaderboardID, std::int64_t value);
    void Ctor(System::String* leaderboardID, std::int64_t value, System::String* userID, System::DateTime date,
              System::String* formattedValue, std::int32_t rank);

    System::String* get_leaderboardID() { return m_LeaderboardID; }
    void set_leaderboardID(System::String* id) { m_LeaderboardID = id; }
    std::int64_t get_value() { return m_Value; }
    void set_value(std::int64_t value) { m_Value = value; }
    System::String* ToString_Impl();
};

struct SocialLeaderboard : System::Object
{
    bool m_Loading;
    SocialScore* m_LocalUserScore;
    std::uint32_t m_MaxRange;
    ScriptArray<SocialScore*>* m_Scores;
    System::String* m_Title;
    // The user filter: empty for everyone in the range.
    ScriptArray<System::String*>* m_UserIDs;
    System::String* m_ID;
    LeaderboardUserScope m_UserScope;
    SocialRange m_Range;
    LeaderboardTimeScope m_TimeScope;

    // The default board, ranks 1 to 10, global, all time, no scores.
    void Ctor();

    void SetLocalUserScore(SocialScore* score) { m_LocalUserScore = score; }
    void SetMaxRange(std::uint32_t maxRange) { m_MaxRange = maxRange; }
    void SetScores(ScriptArray<SocialScore*>* scores) { m_Scores = scores; }
    void SetTitle(System::String* title) { m_Title = title; }
    ScriptArray<System::String*>* GetUserFilter() { return m_UserIDs; }
    System::String* get_id() { return m_ID; }
    void set_id(System::String* id) { m_ID = id; }
    LeaderboardUserScope get_userScope() { return m_UserScope; }
    void set_userScope(LeaderboardUserScope scope) { m_UserScope = scope; }
    SocialRange get_range() { return m_Range; }
    void set_range(SocialRange range) { m_Range = range; }
    LeaderboardTimeScope get_timeScope() { return m_TimeScope; }
    void set_timeScope(LeaderboardTimeScope scope) { m_TimeScope = scope; }
    System::String* ToString_Impl();
};
} // namespace OrvixEngine::SocialPlatforms
