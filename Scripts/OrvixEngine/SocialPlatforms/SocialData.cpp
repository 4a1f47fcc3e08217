/*
 * Gives the social API's data objects their starting values and their text forms, and registers
 * them with the script runtime along with the callbacks and enums. The short constructors of
 * achievements and scores only supply defaults and chain to the longest overload, which does the
 * assigning. Constructors store what they are given without checking it. Authenticate is the one
 * method that leaves this data, handing the local user to the active platform.
 */
#include "Scripts/OrvixEngine/SocialPlatforms/SocialData.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/SocialPlatforms/SocialService.h"
#include "Scripts/OrvixEngine/Texture.h"

namespace OrvixEngine::SocialPlatforms
{
using System::String;

namespace
{
// Between the values of a profile's, an achievement's and a description's text.
String* SocialFieldSeparator()
{
    return ORVIX_STR(" - ");
}

// A new board's ID and title.
String* SocialDefaultBoardText()
{
    return ORVIX_STR("unknown");
}
} // namespace

String* SocialDefaultUserID()
{
    return ORVIX_STR("0");
}

void SocialUserProfile::Ctor()
{
    m_UserName = ORVIX_STR("Uninitialized");
    m_ID = SocialDefaultUserID();
    m_IsFriend = false;
    m_State = SocialUserState::Offline;
    // Each default profile allocates its own texture, so this constructor costs more than the one
    // below, which only stores the image it is given.
    m_Image = ScriptNew<Texture2D>(32, 32);
}

// Does not run the default constructor first, so a null name, ID or image stays null instead of
// falling back to a placeholder.
void SocialUserProfile::Ctor(String* name, String* id, bool friendFlag, SocialUserState state, Texture2D* image)
{
    m_UserName = name;
    m_ID = id;
    m_IsFriend = friendFlag;
    m_State = state;
    m_Image = image;
}

String* SocialUserProfile::ToString_Impl()
{
    String* separator = SocialFieldSeparator();
    // The ID comes first here although the constructor takes the name first. The image is left
    // out.
    return String::Concat(m_ID, separator, m_UserName, separator, m_IsFriend, separator, m_State);
}

void SocialLocalUser::Ctor()
{
    // Runs the base set-up on this same object; without it the name, ID, friend flag, state and
    // image would keep whatever the allocation left there.
    SocialUserProfile::Ctor();
    // An empty array rather than null, until SetFriends replaces it.
    m_Friends = ScriptArrayNew<SocialUserProfile*>(0);
    m_Authenticated = false;
    m_Underage = false;
}

void SocialLocalUser::Authenticate(SocialResultCallback* callback)
{
    // Passes this object along with the callback, so the platform knows which user to work on. The
    // first call may also create the platform.
    ActiveSocialPlatform::get_Instance()->Authenticate(this, callback);
}

void SocialAchievement::Ctor()
{
    // Chains through the two-argument overload to the five-argument one. The text is a separate
    // literal from the board default above, so changing one leaves the other as it is.
    Ctor(ORVIX_STR("unknown"), 0.0);
}

void SocialAchievement::Ctor(String* id, double percentCompleted)
{
    // The completed flag is false whatever the percentage, so an achievement built here with 100.0
    // still reads as not completed.
    Ctor(id, percentCompleted, false, false, System::DateTime{});
}

void SocialAchievement::Ctor(String* id, double percentCompleted, bool completed, bool hidden,
                             System::DateTime lastReportedDate)
{
    m_ID = id;
    // Neither clamped nor compared with the completed flag; set_percentCompleted also leaves that
    // flag alone.
    m_PercentCompleted = percentCompleted;
    m_Completed = completed;
    m_Hidden = hidden;
    m_LastReportedDate = lastReportedDate;
}

String* SocialAchievement::ToString_Impl()
{
    String* separator = SocialFieldSeparator();
    return String::Concat(m_ID, separator, m_PercentCompleted, separator, m_Completed, separator, m_Hidden,
                          separator, m_LastReportedDate);
}

void SocialAchievementDescription::Ctor(String* id, String* title, Texture2D* image, String* achievedDescription,
                                        String* unachievedDescription, bool hidden, std::int32_t points)
{
    // This type has no shorter constructor, so the caller supplies all seven values, and a null
    // among them is kept as null.
    m_ID = id;
    m_Title = title;
    m_Image = image;
    m_AchievedDescription = achievedDescription;
    m_UnachievedDescription = unachievedDescription;
    m_Hidden = hidden;
    m_Points = points;
}

String* SocialAchievementDescription::ToString_Impl()
{
    String* separator = SocialFieldSeparator();
    // Points are printed before the hidden flag, the reverse of the constructor's order, and the
    // image is left out.
    return String::Concat(m_ID, separator, m_Title, separator, m_AchievedDescription, separator,
                          m_UnachievedDescription, separator, m_Points, separator, m_Hidden);
}

void SocialScore::Ctor(String* leaderboardID, std::int64_t value)
{
    // Ranks count from 1, so -1 cannot be mistaken for a real one. A value of 250 for some board
    // becomes 250, user "0", the current time and rank -1.
    Ctor(leaderboardID, value, SocialDefaultUserID(), System::DateTime::get_Now(), ORVIX_STR(""), -1);
}

void SocialScore::Ctor(String* leaderboardID, std::int64_t value, String* userID, System::DateTime date,
                       String* formattedValue, std::int32_t rank)
{
    m_LeaderboardID = leaderboardID;
    m_Value = value;
    m_UserID = userID;
    m_Date = date;
    // Stored apart from the number: a later set_value changes m_Value and leaves this text as it
    // was.
    m_FormattedValue = formattedValue;
    m_Rank = rank;
}

String* SocialScore::ToString_Impl()
{
    // Uses labels instead of the shared separator, and prints the raw number; the formatted value
    // is left out.
    return String::Concat("Rank ", m_Rank, ", value ", m_Value, ", board ", m_LeaderboardID, ", user ", m_UserID,
                          ", date ", m_Date);
}

void SocialLeaderboard::Ctor()
{
    m_ID = SocialDefaultBoardText();
    // The second argument is a count, not a last rank: (1, 10) covers ranks 1 to 10, and (11, 10)
    // would cover 11 to 20. The range is held by value, so its constructor is called in place with
    // no allocation.
    m_Range.Ctor(1, 10);
    m_UserScope = LeaderboardUserScope::Global;
    m_TimeScope = LeaderboardTimeScope::AllTime;
    m_Loading = false;
    // A placeholder score, so the field is not null before SetLocalUserScore. The zero is typed to
    // match the constructor's 64-bit value; a bare 0 would be passed as an int.
    m_LocalUserScore = ScriptNew<SocialScore>(SocialDefaultBoardText(), std::int64_t{0});
    m_MaxRange = 0;
    // Must not be null, because ToString_Impl reads its length through a null check; the same
    // holds for m_UserIDs below.
    m_Scores = ScriptArrayNew<SocialScore*>(0);
    m_Title = SocialDefaultBoardText();
    m_UserIDs = ScriptArrayNew<String*>(0);
}

String* SocialLeaderboard::ToString_Impl()
{
    // Prints only the lengths of the score and user arrays, not their contents. It raises if
    // either is null, for example after SetScores(nullptr).
    return String::Concat("Board ", m_ID, ", title ", m_Title, ", loading ", m_Loading, ", ranks from ",
                          m_Range.from, ", count ", m_Range.count, ", max range ", m_MaxRange, ", scores ",
                          ScriptNullCheck(m_Scores)->Length(), ", user scope ", m_UserScope, ", time scope ",
                          m_TimeScope, ", users ", ScriptNullCheck(m_UserIDs)->Length());
}

namespace
{
constexpr const char* kSocialImage = "OrvixEngine.dll";
constexpr const char* kSocialNamespace = "OrvixEngine.SocialPlatforms";

// The five callback types add nothing to their delegate base, so their registrations have empty
// bodies.
ORVIX_SCRIPT_CLASS(SocialResultCallback, kSocialImage, kSocialNamespace) {}
ORVIX_SCRIPT_CLASS(SocialUserProfilesCallback, kSocialImage, kSocialNamespace) {}
ORVIX_SCRIPT_CLASS(SocialAchievementsCallback, kSocialImage, kSocialNamespace) {}
ORVIX_SCRIPT_CLASS(SocialAchievementDescriptionsCallback, kSocialImage, kSocialNamespace) {}
ORVIX_SCRIPT_CLASS(SocialScoresCallback, kSocialImage, kSocialNamespace) {}

ORVIX_SCRIPT_CLASS(SocialRange, kSocialImage, kSocialNamespace)
{
    // Holds as long as the struct has only its two integers; adding a string or object field would
    // make this statement false.
    builder.SetHasReferences(false);
    ORVIX_FIELDS(from, count);
    ORVIX_CONSTRUCTOR(std::int32_t, std::int32_t);
}
ORVIX_SCRIPT_CLASS(SocialUserState, kSocialImage, kSocialNamespace)
{
    ORVIX_ENUM_VALUES(Online, Away, Busy, Offline, InGame);
}
ORVIX_SCRIPT_CLASS(LeaderboardUserScope, kSocialImage, kSocialNamespace)
{
    ORVIX_ENUM_VALUES(Global, FriendsOnly);
}
ORVIX_SCRIPT_CLASS(LeaderboardTimeScope, kSocialImage, kSocialNamespace)
{
    ORVIX_ENUM_VALUES(Today, Week, AllTime);
}

ORVIX_SCRIPT_CLASS(SocialUserProfile, kSocialImage, kSocialNamespace)
{
    ORVIX_PRIVATE_FIELDS(m_UserName, m_ID, m_IsFriend, m_State, m_Image);
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(System::String*, System::String*, bool, SocialUserState, OrvixEngine::Texture2D*);
    ORVIX_METHODS(SetUserName, SetUserID, SetImage, get_userName, get_id, get_isFriend, get_state);
    ORVIX_OVERRIDES(ToString);
}
ORVIX_SCRIPT_CLASS(SocialLocalUser, kSocialImage, kSocialNamespace)
{
    // Mirrors the C++ base. No ToString override is listed because this type defines none and
    // relies on the profile's.
    builder.Parent<SocialUserProfile>();
    ORVIX_PRIVATE_FIELDS(m_Friends, m_Authenticated, m_Underage);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Authenticate, SetFriends, SetAuthenticated, SetUnderage, get_authenticated);
}
ORVIX_SCRIPT_CLASS(SocialAchievement, kSocialImage, kSocialNamespace)
{
    // Follows the struct's declaration order, as the other field lists here do, and not the
    // constructor's parameter order.
    ORVIX_PRIVATE_FIELDS(m_Completed, m_Hidden, m_LastReportedDate, m_ID, m_PercentCompleted);
    ORVIX_CONSTRUCTOR();
    // Each registered parameter list must match one Ctor overload in the struct.
    ORVIX_CONSTRUCTOR(System::String*, double);
    ORVIX_CONSTRUCTOR(System::String*, double, bool, bool, System::DateTime);
    ORVIX_METHODS(get_id, set_id, get_percentCompleted, set_percentCompleted, get_completed, get_hidden,
                  get_lastReportedDate);
    ORVIX_OVERRIDES(ToString);
}
ORVIX_SCRIPT_CLASS(SocialAchievementDescription, kSocialImage, kSocialNamespace)
{
    ORVIX_PRIVATE_FIELDS(m_Title, m_Image, m_AchievedDescription, m_UnachievedDescription, m_Hidden, m_Points,
                         m_ID);
    ORVIX_CONSTRUCTOR(System::String*, System::String*, OrvixEngine::Texture2D*, System::String*, System::String*,
                      bool, std::int32_t);
    ORVIX_METHODS(SetImage, get_id, set_id, get_title, get_achievedDescription, get_unachievedDescription,
                  get_hidden, get_points);
    ORVIX_OVERRIDES(ToString);
}
ORVIX_SCRIPT_CLASS(SocialScore, kSocialImage, kSocialNamespace)
{
    ORVIX_PRIVATE_FIELDS(m_Date, m_FormattedValue, m_UserID, m_Rank, m_LeaderboardID, m_Value);
    ORVIX_CONSTRUCTOR(System::String*, std::int64_t);
    ORVIX_CONSTRUCTOR(System::String*, std::int64_t, System::String*, System::DateTime, System::String*,
                      std::int32_t);
    ORVIX_METHODS(get_leaderboardID, set_leaderboardID, get_value, set_value);
    ORVIX_OVERRIDES(ToString);
}
ORVIX_SCRIPT_CLASS(SocialLeaderboard, kSocialImage, kSocialNamespace)
{
    ORVIX_PRIVATE_FIELDS(m_Loading, m_LocalUserScore, m_MaxRange, m_Scores, m_Title, m_UserIDs, m_ID, m_UserScope,
                         m_Range, m_TimeScope);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(SetLocalUserScore, SetMaxRange, SetScores, SetTitle, GetUserFilter, get_id, set_id, get_userScope,
                  set_userScope, get_range, set_range, get_timeScope, set_timeScope);
    ORVIX_OVERRIDES(ToString);
}
} // namespace
} // namespace OrvixEngine::SocialPlatforms
