/*
 * Runs social requests against Game Center and turns the engine's answers into calls of script
 * callbacks. A request stores its callback in a static field and then calls a binding; the answer
 * arrives later in a static wrapper that reads the same field. Lists of friends, users and
 * achievement descriptions come in steps: a Clear call sets the length, Set calls fill the slots,
 * and a Trigger call hands the array over. Callbacks are not cleared after use, so a later answer
 * of the same kind reaches the last one stored. Most requests for data first check the local
 * user's stored sign-in flag.
 */
#include "Scripts/OrvixEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/SocialPlatforms/GameCenter/GcLeaderboard.h"
#include "Scripts/OrvixEngine/Texture.h"

namespace OrvixEngine::SocialPlatforms::GameCenter
{
using System::String;
using System::Collections::Generic::List;

namespace
{
// Adjacent literals join into one signature: "Internal_UserID" with "()" gives
// "OrvixEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID()".
#define ORVIX_GC_PLATFORM_BINDING(member, parameters)                                                                 \
    "OrvixEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" member parameters

ScriptBinding<void()> s_GcAuthenticate(ORVIX_GC_PLATFORM_BINDING("Internal_Authenticate", "()"));
ScriptBinding<std::int32_t()> s_GcAuthenticated(ORVIX_GC_PLATFORM_BINDING("Internal_Authenticated", "()"));
ScriptBinding<String*()> s_GcUserName(ORVIX_GC_PLATFORM_BINDING("Internal_UserName", "()"));
ScriptBinding<String*()> s_GcUserID(ORVIX_GC_PLATFORM_BINDING("Internal_UserID", "()"));
ScriptBinding<std::int32_t()> s_GcUnderage(ORVIX_GC_PLATFORM_BINDING("Internal_Underage", "()"));
// Typed as a plain object here; Internal_UserImage converts it to a texture.
ScriptBinding<System::Object*()> s_GcUserImage(ORVIX_GC_PLATFORM_BINDING("Internal_UserImage", "()"));
ScriptBinding<void()> s_GcLoadFriends(ORVIX_GC_PLATFORM_BINDING("Internal_LoadFriends", "()"));
ScriptBinding<void(ScriptArray<String*>*)> s_GcLoadUsers(
    ORVIX_GC_PLATFORM_BINDING("Internal_LoadUsers", "(System.String[])"));
ScriptBinding<void()> s_GcLoadAchievementDescriptions(
    ORVIX_GC_PLATFORM_BINDING("Internal_LoadAchievementDescriptions", "()"));
ScriptBinding<void()> s_GcLoadAchievements(ORVIX_GC_PLATFORM_BINDING("Internal_LoadAchievements", "()"));
ScriptBinding<void(String*, double)> s_GcReportProgress(
    ORVIX_GC_PLATFORM_BINDING("Internal_ReportProgress", "(System.String,System.Double)"));
ScriptBinding<void(std::int64_t, String*)> s_GcReportScore(
    ORVIX_GC_PLATFORM_BINDING("Internal_ReportScore", "(System.Int64,System.String)"));
ScriptBinding<void(String*)> s_GcLoadScores(ORVIX_GC_PLATFORM_BINDING("Internal_LoadScores", "(System.String)"));
ScriptBinding<void()> s_GcShowAchievementsUI(ORVIX_GC_PLATFORM_BINDING("Internal_ShowAchievementsUI", "()"));
ScriptBinding<void()> s_GcShowLeaderboardUI(ORVIX_GC_PLATFORM_BINDING("Internal_ShowLeaderboardUI", "()"));
ScriptBinding<void()> s_GcResetAllAchievements(ORVIX_GC_PLATFORM_BINDING("Internal_ResetAllAchievements", "()"));
// The signature says System.Boolean while the C++ side passes a 32-bit integer, so the wrapper
// sends 1 or 0.
ScriptBinding<void(std::int32_t)> s_GcShowDefaultAchievementBanner(
    ORVIX_GC_PLATFORM_BINDING("Internal_ShowDefaultAchievementBanner", "(System.Boolean)"));
ScriptBinding<void(String*, std::int32_t)> s_GcShowSpecificLeaderboardUI(ORVIX_GC_PLATFORM_BINDING(
    "Internal_ShowSpecificLeaderboardUI", "(System.String,System.Int32)"));

#undef ORVIX_GC_PLATFORM_BINDING

String* GameCenterNotAuthenticatedText()
{
    return ORVIX_STR("Not authenticated with Game Center: sign in first");
}

void LogGameCenterBadImageIndex()
{
    Debug::Log(ORVIX_STR("Game Center delivered an image for a player that is not in the list"));
    Debug::Log(ORVIX_STR("The image is dropped"));
}
} // namespace

// Starts the lists empty rather than null, so the Trigger wrappers have an array to pass even
// before a Clear call. The local user is left out: CurrentLocalUser makes it on demand.
void GameCenterPlatform::StaticCtor()
{
    achievementDescriptions = ScriptArrayNew<SocialAchievementDescription*>(0);
    friends = ScriptArrayNew<SocialUserProfile*>(0);
    users = ScriptArrayNew<SocialUserProfile*>(0);
    gcBoards = ScriptNew<List<GcLeaderboard*>>();
}

// ---- The platform's operations ----

SocialLocalUser* GameCenterPlatform::get_localUser()
{
    return CurrentLocalUser();
}

SocialLocalUser* GameCenterPlatform::CurrentLocalUser()
{
    // Must come before the next test, which reads the user's ID.
    if (localUser.Get() == nullptr)
        localUser = ScriptNew<SocialLocalUser>();
    // The default ID marks a user that has not been filled in yet. Once a real ID is stored, this
    // test fails and later calls return the same object without copying the details again.
    if (Internal_Authenticated() && String::Equals(localUser->get_id(), SocialDefaultUserID()))
        PopulateLocalUser();
    return localUser;
}

// Copies the engine's current answers into the existing user object, so references that scripts
// already hold see the new values. It does not create the user; localUser must be set before this
// runs.
void GameCenterPlatform::PopulateLocalUser()
{
    SocialLocalUser* user = localUser;
    ScriptNullCheck(user)->SetAuthenticated(Internal_Authenticated());
    user->SetUserName(Internal_UserName());
    user->SetUserID(Internal_UserID());
    user->SetUnderage(Internal_Underage());
    user->SetImage(Internal_UserImage());
}

// Goes through CurrentLocalUser, so the first check after a sign-in fills the user in before the
// flag is read. The flag is the one PopulateLocalUser stored last, not a fresh question to the
// engine.
bool GameCenterPlatform::VerifyUser()
{
    if (CurrentLocalUser()->get_authenticated())
        return true;
    Debug::Log(GameCenterNotAuthenticatedText());
    return false;
}

// The user argument is ignored, since the platform has a single local user. The callback is stored
// before the request goes out so that the answer finds it in place.
void GameCenterPlatform::Authenticate(SocialLocalUser*, SocialResultCallback* callback)
{
    authenticateCallback = callback;
    Internal_Authenticate();
}

void GameCenterPlatform::LoadFriends(SocialLocalUser*, SocialResultCallback* callback)
{
    // No sign-in check: the engine answers a signed-out request itself.
    friendsCallback = callback;
    Internal_LoadFriends();
}

// A signed-out caller gets an empty array before this method returns, and usersCallback keeps its
// earlier value. That path needs a callback, whereas a signed-in request may pass null because
// TriggerUsersCallbackWrapper tests for it.
void GameCenterPlatform::LoadUsers(ScriptArray<String*>* userIDs, SocialUserProfilesCallback* callback)
{
    if (!VerifyUser())
    {
        ScriptNullCheck(callback)->Invoke(ScriptArrayNew<SocialUserProfile*>(0));
        return;
    }
    usersCallback = callback;
    Internal_LoadUsers(userIDs);
}

// When signed out, the callback hears false at once and the progress is not sent or kept for
// later.
void GameCenterPlatform::ReportProgress(String* id, double progress, SocialResultCallback* callback)
{
    if (!VerifyUser())
    {
        ScriptNullCheck(callback)->Invoke(false);
        return;
    }
    progressCallback = callback;
    Internal_ReportProgress(id, progress);
}

// The signed-out answer is an empty array, the same shape as a result with no entries, so a
// callback cannot tell the two apart by the array alone.
void GameCenterPlatform::LoadAchievementDescriptions(SocialAchievementDescriptionsCallback* callback)
{
    if (!VerifyUser())
    {
        ScriptNullCheck(callback)->Invoke(ScriptArrayNew<SocialAchievementDescription*>(0));
        return;
    }
    achievementDescriptionLoaderCallback = callback;
    Internal_LoadAchievementDescriptions();
}

void GameCenterPlatform::LoadAchievements(SocialAchievementsCallback* callback)
{
    if (!VerifyUser())
    {
        ScriptNullCheck(callback)->Invoke(ScriptArrayNew<SocialAchievement*>(0));
        return;
    }
    achievementLoaderCallback = callback;
    Internal_LoadAchievements();
}

// A score reported while signed out is answered with false and not queued; the caller has to
// report it again after signing in.
void GameCenterPlatform::ReportScore(std::int64_t score, String* board, SocialResultCallback* callback)
{
    if (!VerifyUser())
    {
        ScriptNullCheck(callback)->Invoke(false);
        return;
    }
    scoreCallback = callback;
    Internal_ReportScore(score, board);
}

// Loads by category and delivers the scores themselves through ScoreLoaderCallbackWrapper. The
// overload for a board delivers only a success flag and uses a separate callback field, so the two
// kinds can be outstanding together.
void GameCenterPlatform::LoadScores(String* category, SocialScoresCallback* callback)
{
    if (!VerifyUser())
    {
        ScriptNullCheck(callback)->Invoke(ScriptArrayNew<SocialScore*>(0));
        return;
    }
    scoreLoaderCallback = callback;
    Internal_LoadScores(category);
}

void GameCenterPlatform::LoadScores(SocialLeaderboard* board, SocialResultCallback* callback)
{
    if (!VerifyUser())
    {
        // The caller hears once: nothing is requested for a signed-out user.
        ScriptNullCheck(callback)->Invoke(false);
        return;
    }
    leaderboardCallback = callback;
    SocialLeaderboard* generic = ScriptCast<SocialLeaderboard>(board);
    // Each call makes a new request object around the board, even when the same board was loaded
    // before.
    auto* request = ScriptNew<GcLeaderboard>(generic);
    // Listed before the load starts, so GetLoading can find the request from then on.
    gcBoards->Add(request);
    ScriptArray<String*>* filter = ScriptNullCheck(generic)->GetUserFilter();
    // The user filter decides the kind of query. With an empty filter the board's range and user
    // scope apply: a range from 1 with count 10 is passed on as 1 and 10. With two user IDs in the
    // filter, those users are asked for instead, and range and user scope are not sent.
    if (ScriptNullCheck(filter)->Length() == 0)
    {
        const SocialRange range = generic->get_range();
        request->Internal_LoadScores(generic->get_id(), range.from, range.count,
                                     static_cast<std::int32_t>(generic->get_userScope()),
                                     static_cast<std::int32_t>(generic->get_timeScope()));
    }
    else
    {
        request->Internal_LoadScoresWithUsers(generic->get_id(), static_cast<std::int32_t>(generic->get_timeScope()),
                                              filter);
    }
}

// False covers three cases: nobody is signed in, the board was never requested, or its request is
// no longer loading. The signed-out case also logs through VerifyUser, so polling while signed out
// fills the log.
bool GameCenterPlatform::GetLoading(SocialLeaderboard* board)
{
    if (!VerifyUser())
        return false;
    // The newest request of the board: an older one for it has finished.
    List<GcLeaderboard*>* boards = gcBoards;
    // Requests are appended, so walking down from the end meets the newest first. If entries 0 and
    // 2 hold the same board, entry 2 answers and entry 0 is not looked at.
    for (std::int32_t i = boards->get_Count() - 1; i >= 0; --i)
    {
        GcLeaderboard* request = boards->get_Item(i);
        if (ScriptNullCheck(request)->Contains(board))
            return request->Loading();
    }
    return false;
}

void GameCenterPlatform::ShowAchievementsUI()
{
    Internal_ShowAchievementsUI();
}

void GameCenterPlatform::ShowLeaderboardUI()
{
    Internal_ShowLeaderboardUI();
}

// The new board is not tracked yet; it enters gcBoards when its scores are loaded.
SocialLeaderboard* GameCenterPlatform::CreateLeaderboard()
{
    return ScriptNew<SocialLeaderboard>();
}

SocialAchievement* GameCenterPlatform::CreateAchievement()
{
    return ScriptNew<SocialAchievement>();
}

// ---- For scripts ----

void GameCenterPlatform::ResetAllAchievements(SocialResultCallback* callback)
{
    // The sign-in state is not checked here. A null callback is accepted, as
    // TriggerResetAchievementCallback tests for it.
    resetAchievementsCallback = callback;
    Internal_ResetAllAchievements();
}

void GameCenterPlatform::ShowDefaultAchievementCompletionBanner(bool value)
{
    Internal_ShowDefaultAchievementBanner(value);
}

// Opens one board at a given time scope; the overload without arguments names no board.
void GameCenterPlatform::ShowLeaderboardUI(String* leaderboardID, LeaderboardTimeScope timeScope)
{
    Internal_ShowSpecificLeaderboardUI(leaderboardID, static_cast<std::int32_t>(timeScope));
}

// ---- Results ----

void GameCenterPlatform::AuthenticateCallbackWrapper(std::int32_t result)
{
    // Without a callback the user is not filled in here; CurrentLocalUser does that on a later
    // call while the ID is still the default one.
    if (authenticateCallback.Get() == nullptr)
        return;
    // Comes before the callback so that a script reading the local user inside it sees the new
    // sign-in state.
    PopulateLocalUser();
    // Only 1 counts as success; any other value arrives as false.
    authenticateCallback->Invoke(result == 1);
}

// Takes the static field by reference because it may replace the array. With a matching length the
// old entries stay until they are overwritten: going from 3 to 3 keeps the array, going from 3 to
// 5 makes a new one. An array handed to an earlier users callback can therefore change when the
// next list of equal length comes in.
void GameCenterPlatform::ResizeProfiles(Static<ScriptArray<SocialUserProfile*>*>& profiles, std::int32_t size)
{
    ScriptArray<SocialUserProfile*>* existing = profiles;
    if (existing == nullptr || existing->Length() != size)
        profiles = ScriptArrayNew<SocialUserProfile*>(size);
}

// Has to run before SetFriends, because it fixes the length that the indexes refer to.
void GameCenterPlatform::ClearFriends(std::int32_t size)
{
    ResizeProfiles(friends, size);
}

void GameCenterPlatform::ClearUsers(std::int32_t size)
{
    ResizeProfiles(users, size);
}

// Follows the same rule as ResizeProfiles, written out again because the element type differs.
void GameCenterPlatform::ClearAchievementDescriptions(std::int32_t size)
{
    ScriptArray<SocialAchievementDescription*>* existing = achievementDescriptions;
    if (existing == nullptr || existing->Length() != size)
        achievementDescriptions = ScriptArrayNew<SocialAchievementDescription*>(size);
}

// The index is a slot in the array that ClearFriends sized for this delivery.
void GameCenterPlatform::SetFriends(GcUserProfileData data, std::int32_t index)
{
    AddToArray(data, friends.Get(), index);
}

void GameCenterPlatform::SetUser(GcUserProfileData data, std::int32_t index)
{
    AddToArray(data, users.Get(), index);
}

// The index must lie within the length given to ClearAchievementDescriptions; unlike the image
// setters, this method does no range test of its own.
void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData data, std::int32_t index)
{
    ScriptNullCheck(achievementDescriptions.Get())->At(index) = ToAchievementDescription(data);
}

void GameCenterPlatform::SetProfileImage(ScriptArray<SocialUserProfile*>* profiles, Texture2D* texture,
                                         std::int32_t index)
{
    // Images may name a slot the current list does not have. With 3 profiles, indexes 0 to 2 pass,
    // while -1 and 3 are logged and dropped.
    if (index < 0 || index >= ScriptNullCheck(profiles)->Length())
    {
        LogGameCenterBadImageIndex();
        return;
    }
    // The slot must already hold a profile, so the profile data has to be set before its image.
    ScriptNullCheck(profiles->At(index))->SetImage(texture);
}

void GameCenterPlatform::SetFriendImage(Texture2D* texture, std::int32_t index)
{
    SetProfileImage(friends, texture, index);
}

void GameCenterPlatform::SetUserImage(Texture2D* texture, std::int32_t index)
{
    SetProfileImage(users, texture, index);
}

// Applies the range rule of SetProfileImage to the descriptions, with a log text of its own.
void GameCenterPlatform::SetAchievementDescriptionImage(Texture2D* texture, std::int32_t index)
{
    ScriptArray<SocialAchievementDescription*>* descriptions = achievementDescriptions;
    if (index < 0 || index >= ScriptNullCheck(descriptions)->Length())
    {
        Debug::Log(ORVIX_STR("Game Center delivered an image for an achievement description that is not in the list"));
        return;
    }
    ScriptNullCheck(descriptions->At(index))->SetImage(texture);
}

void GameCenterPlatform::TriggerFriendsCallbackWrapper(std::int32_t result)
{
    // The list goes to the local user before the callback runs, so the callback can read the
    // friends there. This happens for a failed result too, with whatever list is held at that
    // time.
    if (ScriptArray<SocialUserProfile*>* list = friends)
        CurrentLocalUser()->SetFriends(list);
    if (SocialResultCallback* callback = friendsCallback)
        callback->Invoke(result == 1);
}

// No success flag comes with this answer; the callback receives the shared users array itself, not
// a copy.
void GameCenterPlatform::TriggerUsersCallbackWrapper()
{
    if (SocialUserProfilesCallback* callback = usersCallback)
        callback->Invoke(users);
}

void GameCenterPlatform::TriggerAchievementDescriptionCallback()
{
    SocialAchievementDescriptionsCallback* callback = achievementDescriptionLoaderCallback;
    ScriptArray<SocialAchievementDescription*>* descriptions = achievementDescriptions;
    // Nothing is logged when there is nobody to tell.
    if (callback == nullptr || descriptions == nullptr)
        return;
    // An empty list is still a valid answer: it is logged and then delivered.
    if (descriptions->Length() == 0)
        Debug::Log(ORVIX_STR("Game Center returned no achievement descriptions"));
    callback->Invoke(descriptions);
}

// Achievements arrive in one call as engine records, so no Clear or Set step is needed and no
// static array holds them.
void GameCenterPlatform::AchievementCallbackWrapper(ScriptArray<GcAchievementData>* result)
{
    SocialAchievementsCallback* callback = achievementLoaderCallback;
    if (callback == nullptr)
        return;
    if (ScriptNullCheck(result)->Length() == 0)
        Debug::Log(ORVIX_STR("Game Center returned no achievements"));
    // A fresh array is made for each answer, so an earlier callback's array stays untouched. Two
    // records give two achievements in the same order.
    auto* achievements = ScriptArrayNew<SocialAchievement*>(result->Length());
    for (std::int32_t i = 0; i < result->Length(); ++i)
        achievements->At(i) = ToAchievement(result->At(i));
    callback->Invoke(achievements);
}

// Converts the records as AchievementCallbackWrapper does, but delivers an empty result without
// logging it. It answers the category form of LoadScores.
void GameCenterPlatform::ScoreLoaderCallbackWrapper(ScriptArray<GcScoreData>* result)
{
    SocialScoresCallback* callback = scoreLoaderCallback;
    if (callback == nullptr)
        return;
    auto* scores = ScriptArrayNew<SocialScore*>(ScriptNullCheck(result)->Length());
    for (std::int32_t i = 0; i < result->Length(); ++i)
        scores->At(i) = ToScore(result->At(i));
    callback->Invoke(scores);
}

// Success arrives as a bool here, so it is passed on without the comparison with 1 that the
// sign-in and friends answers need.
void GameCenterPlatform::ProgressCallbackWrapper(bool success)
{
    if (SocialResultCallback* callback = progressCallback)
        callback->Invoke(success);
}

void GameCenterPlatform::ScoreCallbackWrapper(bool success)
{
    if (SocialResultCallback* callback = scoreCallback)
        callback->Invoke(success);
}

// Answers the board form of LoadScores. The flag does not say which board it belongs to, and the
// callback is the one from the latest such request.
void GameCenterPlatform::LeaderboardCallbackWrapper(bool success)
{
    if (SocialResultCallback* callback = leaderboardCallback)
        callback->Invoke(success);
}

void GameCenterPlatform::TriggerResetAchievementCallback(bool result)
{
    if (SocialResultCallback* callback = resetAchievementsCallback)
        callback->Invoke(result);
}

// ---- Bindings ----

void GameCenterPlatform::Internal_Authenticate()
{
    s_GcAuthenticate();
}
bool GameCenterPlatform::Internal_Authenticated()
{
    return s_GcAuthenticated() != 0;
}
String* GameCenterPlatform::Internal_UserName()
{
    return s_GcUserName();
}
String* GameCenterPlatform::Internal_UserID()
{
    return s_GcUserID();
}
bool GameCenterPlatform::Internal_Underage()
{
    return s_GcUnderage() != 0;
}
Texture2D* GameCenterPlatform::Internal_UserImage()
{
    // The binding yields a plain object, so its type is settled here before PopulateLocalUser
    // stores it as the user's image.
    return ScriptAs<Texture2D>(s_GcUserImage());
}
void GameCenterPlatform::Internal_LoadFriends()
{
    s_GcLoadFriends();
}
void GameCenterPlatform::Internal_LoadUsers(ScriptArray<String*>* userIDs)
{
    s_GcLoadUsers(userIDs);
}
void GameCenterPlatform::Internal_LoadAchievementDescriptions()
{
    s_GcLoadAchievementDescriptions();
}
void GameCenterPlatform::Internal_LoadAchievements()
{
    s_GcLoadAchievements();
}
void GameCenterPlatform::Internal_ReportProgress(String* id, double progress)
{
    s_GcReportProgress(id, progress);
}
// The category is the board ID that ReportScore was given.
void GameCenterPlatform::Internal_ReportScore(std::int64_t score, String* category)
{
    s_GcReportScore(score, category);
}
void GameCenterPlatform::Internal_LoadScores(String* category)
{
    s_GcLoadScores(category);
}
void GameCenterPlatform::Internal_ShowAchievementsUI()
{
    s_GcShowAchievementsUI();
}
void GameCenterPlatform::Internal_ShowLeaderboardUI()
{
    s_GcShowLeaderboardUI();
}
void GameCenterPlatform::Internal_ResetAllAchievements()
{
    s_GcResetAllAchievements();
}
void GameCenterPlatform::Internal_ShowDefaultAchievementBanner(bool value)
{
    // Written out as 1 or 0 to match the integer parameter of the binding.
    s_GcShowDefaultAchievementBanner(value ? 1 : 0);
}
void GameCenterPlatform::Internal_ShowSpecificLeaderboardUI(String* leaderboardID, std::int32_t timeScope)
{
    s_GcShowSpecificLeaderboardUI(leaderboardID, timeScope);
}

namespace
{
// Makes the class known to the script runtime. The private helpers are not registered, so only C++
// code in this class can reach them.
ORVIX_SCRIPT_CLASS(GameCenterPlatform, "OrvixEngine.dll", "OrvixEngine.SocialPlatforms.GameCenter")
{
    using P = GameCenterPlatform;
    builder.Interface<ISocialBackend>();
    ORVIX_STATIC_CONSTRUCTOR();
    // Lists each static field of the class; a new one in the header needs an entry here as well.
    ORVIX_STATIC_FIELDS(authenticateCallback, friendsCallback, achievementDescriptionLoaderCallback,
                        achievementLoaderCallback, progressCallback, scoreCallback, scoreLoaderCallback,
                        leaderboardCallback, usersCallback, achievementDescriptions, friends, users,
                        resetAchievementsCallback, localUser, gcBoards);
    ORVIX_METHODS(get_localUser, Authenticate, LoadFriends, LoadUsers, ReportProgress, LoadAchievementDescriptions,
                  LoadAchievements, ReportScore);
    // Overloaded names need a cast to say which function is meant. Both forms share one script
    // name and differ by their parameters.
    builder.Method<static_cast<void (P::*)(String*, SocialScoresCallback*)>(&P::LoadScores)>("LoadScores");
    builder.Method<static_cast<void (P::*)(SocialLeaderboard*, SocialResultCallback*)>(&P::LoadScores)>(
        "LoadScores");
    ORVIX_METHODS(GetLoading, ShowAchievementsUI);
    builder.Method<static_cast<void (P::*)()>(&P::ShowLeaderboardUI)>("ShowLeaderboardUI");
    // The platform's own screen is its leaderboards: the game's scores.
    builder.ExplicitImplementation<ISocialBackend, static_cast<void (P::*)()>(&P::ShowLeaderboardUI)>(
        "ShowPlatformUI");
    ORVIX_METHODS(CreateLeaderboard, CreateAchievement, ResetAllAchievements, ShowDefaultAchievementCompletionBanner);
    // A plain function pointer type, because this overload is static, while the one registered
    // above is an instance method.
    builder.Method<static_cast<void (*)(String*, LeaderboardTimeScope)>(&P::ShowLeaderboardUI)>("ShowLeaderboardUI");
    // The engine looks these up by name, so renaming one, or leaving it out of the list, would cut
    // off its results.
    ORVIX_METHODS(AuthenticateCallbackWrapper, ClearFriends, ClearUsers, ClearAchievementDescriptions, SetFriends,
                  SetUser, SetAchievementDescription, SetFriendImage, SetUserImage, SetAchievementDescriptionImage,
                  TriggerFriendsCallbackWrapper, TriggerUsersCallbackWrapper, TriggerAchievementDescriptionCallback,
                  AchievementCallbackWrapper, ScoreLoaderCallbackWrapper, ProgressCallbackWrapper,
                  ScoreCallbackWrapper, LeaderboardCallbackWrapper, TriggerResetAchievementCallback);
    // These names must match the ones in the signatures at the top.
    ORVIX_BINDING_METHODS(Internal_Authenticate, Internal_Authenticated, Internal_UserName, Internal_UserID,
                          Internal_Underage, Internal_UserImage, Internal_LoadFriends, Internal_LoadUsers,
                          Internal_LoadAchievementDescriptions, Internal_LoadAchievements, Internal_ReportProgress,
                          Internal_ReportScore, Internal_LoadScores, Internal_ShowAchievementsUI,
                          Internal_ShowLeaderboardUI, Internal_ResetAllAchievements,
                          Internal_ShowDefaultAchievementBanner, Internal_ShowSpecificLeaderboardUI);
}
} // namespace
} // namespace OrvixEngine::SocialPlatforms::GameCenter
