// The social-profile package as script code sees it (image
// "SocialProfile.dll", namespace SocialProfile): the entry class
// ProfileService over the native service of Platform/SocialProfile, its
// settings, the records it reports and its six notifications. Main thread:
// every notification is raised on the main thread, at once when the request
// is answered without sending anything, else from the per-frame URL pass.
//
// The notifications are public static delegate fields; handlers are added
// with ScriptEventAdd (combined with the handlers already there). A handler
// that raises is logged and the other notifications go on.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace SocialProfile
{
using System::String;

// The provider numbers of the bundle's "OrvixSocialProviders" setting. Other
// numbers are valid providers too; these name the ones the game uses.
enum class ProfileProvider : std::int32_t
{
    None = 0,
    Network = 1,
    Photos = 2,
    Scores = 3,
};

// A user as the provider reported it; after a failed login only `provider`
// is set. Holds no token.
struct UserProfile : System::Object
{
    ProfileProvider provider;
    String* profileId;
    String* firstName;
    String* lastName;
    String* username;
};

struct Leaderboard : System::Object
{
    String* id;
    String* title;
    std::int32_t userRank;
    std::int64_t userScore;
};

// In the order the service sent them; never null, possibly empty.
struct LeaderboardPage : System::Object
{
    ScriptArray<Leaderboard*>* leaderboards;
};

// The four provider settings, read from the bundle at launch (all None when
// the bundle names none).
struct ProfileSettings : System::Object
{
    ProfileProvider socialProvider;
    ProfileProvider secondProvider;
    ProfileProvider thirdProvider;
    ProfileProvider leaderboardProvider;
};

struct InitializedHandler : ScriptDelegate<void()>
{
};
struct LoginStartedHandler : ScriptDelegate<void(ProfileProvider)>
{
};
// profile, success, the payload given to Login.
struct LoginFinishedHandler : ScriptDelegate<void(UserProfile*, bool, String*)>
{
};
struct LogoutFinishedHandler : ScriptDelegate<void(ProfileProvider)>
{
};
// provider (the social provider), sent.
struct ShareFinishedHandler : ScriptDelegate<void(ProfileProvider, bool)>
{
};
struct LeaderboardsLoadedHandler : ScriptDelegate<void(LeaderboardPage*)>
{
};

struct ProfileService : System::Object
{
    static inline InitializedHandler* Initialized = nullptr;
    static inline LoginStartedHandler* LoginStarted = nullptr;
    static inline LoginFinishedHandler* LoginFinished = nullptr;
    static inline LogoutFinishedHandler* LogoutFinished = nullptr;
    static inline ShareFinishedHandler* ShareFinished = nullptr;
    static inline LeaderboardsLoadedHandler* LeaderboardsLoaded = nullptr;
    // Set by the first Initialize; tests clear it (and `settings`) to start
    // the package again.
    static inline bool initialized = false;
    static inline ProfileSettings* settings = nullptr;

    // Once: reads the settings, logs which back end answers, fires
    // Initialized. A second call does nothing.
    static void Initialize();
    // True between a successful login of the provider and its next logout.
    static bool IsLoggedIn(ProfileProvider provider);
    // Fires LoginStarted, then LoginFinished when the service has answered.
    // reward is passed for the provider's own use; this service grants none.
    static void Login(ProfileProvider provider, String* payload, bool reward);
    // The provider is logged out at once; LogoutFinished when the service has
    // answered (or at once without a service).
    static void Logout(ProfileProvider provider);
    // Sends the message and the file (an image/jpeg) as the social provider;
    // ShareFinished tells whether it was sent.
    static void MultiShare(String* message, String* filePath);
    // Fires LeaderboardsLoaded with the provider's page when the service
    // sends a valid one; otherwise logs why and fires nothing.
    static void ShowLeaderboards(ProfileProvider provider, String* payload, bool reward);
    // The settings (read on first use, then kept).
    static ProfileSettings* Settings();
};
} // namespace SocialProfile
