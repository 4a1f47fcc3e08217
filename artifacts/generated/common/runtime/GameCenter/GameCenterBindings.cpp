// Native bodies of OrvixEngine.SocialPlatforms.GameCenter.GameCenterPlatform
// and GcLeaderboard (the shell's Game Center bridge).
#include "Classes/GameCenter/GameCenter.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ManagedNativeField.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Connects script-side Game Center calls to the native Game Center functions. Each body converts
// its arguments, with managed strings becoming UTF-8, string arrays becoming vectors and flags
// becoming 0 or 1, then forwards to one native call. The leaderboard bodies also keep a native
// pointer inside the managed object, and replacing or clearing it goes through one helper so that
// the old object is freed. At the end, two registration functions bind the bodies to their script
// names, and a static list object receives both functions.
std::vector<std::string> GameCenterStringList(ScriptingArrayPtr array)
{
    std::vector<std::string> list;
    // A length of zero leaves the loop unentered, so an empty array yields an empty list.
    const std::int32_t count = GetScriptingArrayLength(array);
    list.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        list.push_back(ScriptingStringToUTF8(static_cast<ScriptingStringPtr>(ScriptingArrayGetElementPtr(array, i))));
    return list;
}

void GcAuthenticateBody()
{
    GameCenterAuthenticate();
}
ScriptingBool GcAuthenticatedBody()
{
    return GameCenterIsAuthenticated() ? 1 : 0;
}
ScriptingStringPtr GcUserNameBody()
{
    // The string has to outlive c_str(); even a temporary lasts until the full expression ends,
    // which covers the copy into a managed string.
    return ScriptingStringNew(GameCenterUserName().c_str());
}
ScriptingStringPtr GcUserIDBody()
{
    return ScriptingStringNew(GameCenterUserID().c_str());
}
ScriptingBool GcUnderageBody()
{
    return GameCenterIsUnderage() ? 1 : 0;
}
ScriptingObjectPtr GcUserImageBody()
{
    return GameCenterUserImage();
}
void GcLoadFriendsBody()
{
    GameCenterLoadFriends();
}
void GcLoadUsersBody(ScriptingArrayPtr userIDs)
{
    // The IDs are turned into native strings first, so the load call receives no reference to the
    // managed array.
    GameCenterLoadUsers(GameCenterStringList(userIDs));
}
void GcLoadAchievementDescriptionsBody()
{
    GameCenterLoadAchievementDescriptions();
}
void GcLoadAchievementsBody()
{
    GameCenterLoadAchievements();
}
void GcReportProgressBody(ICallString identifier, double percent)
{
    // The percentage is passed on as given; no clamping happens here.
    GameCenterReportProgress(identifier.ToUTF8(), percent);
}
void GcReportScoreBody(std::int64_t score, ICallString leaderboardID)
{
    GameCenterReportScore(score, leaderboardID.ToUTF8());
}
void GcLoadScoresBody(ICallString leaderboardID)
{
    GameCenterLoadScores(leaderboardID.ToUTF8());
}
void GcShowAchievementsUIBody()
{
    GameCenterShowAchievementsUI();
}
void GcShowLeaderboardUIBody()
{
    constexpr std::int32_t kAllTimeScope = 2;
    // A null category means that no particular leaderboard was chosen; the body below passes a
    // real one through the same parameter.
    GameCenterShowLeaderboardUI(nullptr, kAllTimeScope);
}
void GcShowSpecificLeaderboardUIBody(ICallString leaderboardID, std::int32_t timeScope)
{
    // Held in a named local because the callee takes a pointer. That pointer is valid only until
    // this body returns.
    const std::string category = leaderboardID.ToUTF8();
    GameCenterShowLeaderboardUI(&category, timeScope);
}
void GcResetAllAchievementsBody()
{
    GameCenterResetAllAchievements();
}
void GcShowDefaultAchievementBannerBody(ScriptingBool show)
{
    // Any nonzero value counts as true.
    GameCenterShowDefaultAchievementBanner(show != 0);
}

// A GcLeaderboard keeps its native object in its first field; a new load
// replaces (and frees) the one before it.
void StoreGcLeaderboardNative(ScriptingObjectPtr self, GcLeaderboardNative* native)
{
    // The old object must be read and destroyed before the field is overwritten, since the field
    // is the only place here that holds its pointer. After a Dispose the field is null, so a
    // second Dispose passes null to the destroy call.
    DestroyGcLeaderboardNative(ReadManagedNativeField<GcLeaderboardNative>(self));
    WriteManagedNativeField(self, native);
}

void GcLeaderboardLoadScoresBody(ScriptingObjectPtr self, ICallString leaderboardID, std::int32_t from,
                                 std::int32_t count, std::int32_t playerScope, std::int32_t timeScope)
{
    // Leaving before the load starts means no native object is created without a wrapper to hold
    // it.
    if (self == nullptr)
        return;
    // Arguments are evaluated before the call, so the new load is created while the previous
    // native object still exists; only then is the old one freed.
    StoreGcLeaderboardNative(
        self, GcLeaderboardLoadScores(self, leaderboardID.ToUTF8(), from, count, playerScope, timeScope));
}
void GcLeaderboardLoadScoresWithUsersBody(ScriptingObjectPtr self, ICallString leaderboardID,
                                          std::int32_t timeScope, ScriptingArrayPtr userIDs)
{
    if (self == nullptr)
        return;
    StoreGcLeaderboardNative(self, GcLeaderboardLoadScoresWithUsers(self, leaderboardID.ToUTF8(), timeScope,
                                                                    GameCenterStringList(userIDs)));
}
ScriptingBool GcLeaderboardLoadingBody(ScriptingObjectPtr self)
{
    // Reads the same field that the load bodies fill, so the answer concerns the latest load only.
    return GcLeaderboardIsLoading(ReadManagedNativeField<GcLeaderboardNative>(self)) ? 1 : 0;
}
void GcLeaderboardDisposeBody(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // Storing null frees the current object and clears the field, so the same pointer is not freed
    // twice.
    StoreGcLeaderboardNative(self, nullptr);
}

// These prefixes rely on adjacent string literals being joined: the prefix followed by
// "Internal_UserID" becomes one name ending in GameCenterPlatform::Internal_UserID.
#define ORVIX_GC_PLATFORM "OrvixEngine.SocialPlatforms.GameCenter.GameCenterPlatform::"
#define ORVIX_GC_LEADERBOARD "OrvixEngine.SocialPlatforms.GameCenter.GcLeaderboard::"

// The cast to const void* drops each body's signature, so the compiler cannot check it against the
// script declaration. Parameter order, widths and return type must be kept in step by hand.
void RegisterGameCenterPlatformBindings()
{
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_Authenticate", reinterpret_cast<const void*>(&GcAuthenticateBody));
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_Authenticated", reinterpret_cast<const void*>(&GcAuthenticatedBody));
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_UserName", reinterpret_cast<const void*>(&GcUserNameBody));
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_UserID", reinterpret_cast<const void*>(&GcUserIDBody));
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_Underage", reinterpret_cast<const void*>(&GcUnderageBody));
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_UserImage", reinterpret_cast<const void*>(&GcUserImageBody));
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_LoadFriends", reinterpret_cast<const void*>(&GcLoadFriendsBody));
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_LoadUsers", reinterpret_cast<const void*>(&GcLoadUsersBody));
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_LoadAchievementDescriptions",
                    reinterpret_cast<const void*>(&GcLoadAchievementDescriptionsBody));
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_LoadAchievements",
                    reinterpret_cast<const void*>(&GcLoadAchievementsBody));
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_ReportProgress", reinterpret_cast<const void*>(&GcReportProgressBody));
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_ReportScore", reinterpret_cast<const void*>(&GcReportScoreBody));
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_LoadScores", reinterpret_cast<const void*>(&GcLoadScoresBody));
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_ShowAchievementsUI",
                    reinterpret_cast<const void*>(&GcShowAchievementsUIBody));
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_ShowLeaderboardUI",
                    reinterpret_cast<const void*>(&GcShowLeaderboardUIBody));
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_ShowSpecificLeaderboardUI",
                    reinterpret_cast<const void*>(&GcShowSpecificLeaderboardUIBody));
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_ResetAllAchievements",
                    reinterpret_cast<const void*>(&GcResetAllAchievementsBody));
    AddInternalCall(ORVIX_GC_PLATFORM "Internal_ShowDefaultAchievementBanner",
                    reinterpret_cast<const void*>(&GcShowDefaultAchievementBannerBody));
}

void RegisterGcLeaderboardBindings()
{
    AddInternalCall(ORVIX_GC_LEADERBOARD "Internal_LoadScores",
                    reinterpret_cast<const void*>(&GcLeaderboardLoadScoresBody));
    AddInternalCall(ORVIX_GC_LEADERBOARD "Internal_LoadScoresWithUsers",
                    reinterpret_cast<const void*>(&GcLeaderboardLoadScoresWithUsersBody));
    // Loading and Dispose are bound without the Internal_ prefix that the two load calls carry.
    AddInternalCall(ORVIX_GC_LEADERBOARD "Loading", reinterpret_cast<const void*>(&GcLeaderboardLoadingBody));
    AddInternalCall(ORVIX_GC_LEADERBOARD "Dispose", reinterpret_cast<const void*>(&GcLeaderboardDisposeBody));
}

#undef ORVIX_GC_PLATFORM
#undef ORVIX_GC_LEADERBOARD

// A registration function takes effect through this array, so a new one must be added here as
// well.
const ScriptBindingRegistrationFunction kGameCenterBindings[] = {
    &RegisterGameCenterPlatformBindings,
    &RegisterGcLeaderboardBindings,
};
const ScriptBindingRegistrationList s_GameCenterBindings(kGameCenterBindings);
} // namespace
