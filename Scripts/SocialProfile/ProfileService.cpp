// ProfileService: the script side of the social-profile service. Turns the
// native results into the package's records and raises the notifications;
// the native service answers on the main thread, so the handlers run there.
#include "Scripts/SocialProfile/ProfileService.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/SocialProfile/SocialProfile.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <string>
#include <utility>
#include <vector>

namespace SocialProfile
{
namespace
{
// Connects script calls to the native social service. A request turns its script strings into
// UTF-8 and passes a callback down; the callback builds script records from the answer and hands
// them to Raise, which invokes the matching static handler field. That field is read when the
// answer arrives, so handlers added after the request are still called. The handler fields, the
// initialized flag and the cached settings are static and shared by all callers.
void Log(const std::string& message, int mode = kLogModeLog)
{
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, mode, 0);
}

// Null and the empty string both become "", so a caller that must tell them apart has to remember
// which it had, as Login does.
std::string ToUTF8(String* text)
{
    return text != nullptr ? ScriptStringToUTF8(text) : std::string();
}

String* FromUTF8(const std::string& text)
{
    return ScriptStringNewUTF8(text.data(), text.size());
}

// The invocation boundary of native results: a raising handler is logged,
// not let through into the URL loading pass.
template <class D, class... A> void Raise(D* handlers, const char* name, A... args)
{
    // A notification that nobody has subscribed to is a null delegate, which is normal and skipped
    // silently.
    if (handlers == nullptr)
        return;
    try
    {
        handlers->Invoke(args...);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        Log(std::string("Social profile: a ") + name + " handler raised " + wrapper.what(),
            kLogModeError);
    }
}

// The provider is set even when filled is false, so a LoginFinished handler can tell which login
// failed; the four strings are then left unset.
UserProfile* NewProfile(const SocialProfileUser& user, bool filled)
{
    auto* profile = ScriptNew<UserProfile>();
    // A plain cast without a range check: a number with no named enumerator, such as 7, passes
    // through unchanged.
    profile->provider = static_cast<ProfileProvider>(user.provider);
    if (filled)
    {
        profile->profileId = FromUTF8(user.profileId);
        profile->firstName = FromUTF8(user.firstName);
        profile->lastName = FromUTF8(user.lastName);
        profile->username = FromUTF8(user.username);
    }
    return profile;
}

LeaderboardPage* NewPage(const std::vector<SocialLeaderboardEntry>& entries)
{
    auto* page = ScriptNew<LeaderboardPage>();
    // Created even for zero entries, so handlers get an empty array instead of null.
    page->leaderboards = ScriptArrayNew<Leaderboard*>(static_cast<std::int64_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        auto* board = ScriptNew<Leaderboard>();
        board->id = FromUTF8(entries[i].id);
        board->title = FromUTF8(entries[i].title);
        board->userRank = entries[i].userRank;
        board->userScore = entries[i].userScore;
        // The index stays below entries.size(), which is also the array's length, so the unchecked
        // access is in range.
        page->leaderboards->AtUnchecked(static_cast<std::int32_t>(i)) = board;
    }
    return page;
}
} // namespace

void ProfileService::Initialize()
{
    if (initialized)
        return;
    // Set before any handler runs, so an Initialize call from inside an Initialized handler
    // returns at once.
    initialized = true;
    // Settings() may have been called before Initialize and cached an object; clearing it makes
    // the next line read the configuration afresh.
    settings = nullptr;
    Settings();
    SocialProfileService& service = GetSocialProfileService();
    // Building a std::string makes this a comparison of text, not of addresses.
    if (std::string(service.GetBackendName()) == kSocialBackendUnavailable)
        Log("Social profile: no social service is configured here (\"OrvixSocialEndpoint\"): "
            "login, share and leaderboards are unavailable");
    else
        Log(std::string("Social profile: started with the \"") + service.GetBackendName() +
            "\" back end");
    // Raised last, when the settings can already be read, and also when no service is configured.
    Raise(Initialized, "Initialized");
}

bool ProfileService::IsLoggedIn(ProfileProvider provider)
{
    return GetSocialProfileService().IsLoggedIn(static_cast<std::int32_t>(provider));
}

void ProfileService::Login(ProfileProvider provider, String* payload, bool)
{
    // Raised before the request goes out, because the service may answer within the Login call and
    // LoginFinished would then come first.
    Raise(LoginStarted, "LoginStarted", provider);
    // The payload comes back with the result; kept as text, not as a
    // reference the native heap would hide from the collector.
    const bool hasPayload = payload != nullptr;
    GetSocialProfileService().Login(
        static_cast<std::int32_t>(provider),
        [hasPayload, text = ToUTF8(payload)](const SocialProfileUser& user, bool success) {
            // A null payload comes back as null and an empty one as an empty string: both are held
            // as "" in text, and hasPayload decides between them.
            Raise(LoginFinished, "LoginFinished", NewProfile(user, success), success,
                  hasPayload ? FromUTF8(text) : static_cast<String*>(nullptr));
        });
}

void ProfileService::Logout(ProfileProvider provider)
{
    // The callback captures nothing; the provider it reports is the one the service passes back.
    GetSocialProfileService().Logout(static_cast<std::int32_t>(provider), [](std::int32_t which) {
        Raise(LogoutFinished, "LogoutFinished", static_cast<ProfileProvider>(which));
    });
}

void ProfileService::MultiShare(String* message, String* filePath)
{
    // No provider is passed in, so the one reported to ShareFinished is the service's choice. A
    // null message or path goes down as an empty string.
    GetSocialProfileService().Share(ToUTF8(message), ToUTF8(filePath),
                                    [](std::int32_t provider, bool sent) {
                                        Raise(ShareFinished, "ShareFinished",
                                              static_cast<ProfileProvider>(provider), sent);
                                    });
}

// The payload and the flag are unnamed because neither is used; only the provider reaches the
// service.
void ProfileService::ShowLeaderboards(ProfileProvider provider, String*, bool)
{
    GetSocialProfileService().LoadLeaderboards(
        static_cast<std::int32_t>(provider), [](const std::vector<SocialLeaderboardEntry>& entries) {
            Raise(LeaderboardsLoaded, "LeaderboardsLoaded", NewPage(entries));
        });
}

ProfileSettings* ProfileService::Settings()
{
    if (settings == nullptr)
    {
        const SocialProfileConfig& config = GetSocialProfileService().GetConfig();
        auto* read = ScriptNew<ProfileSettings>();
        // The configuration lists the providers by position, so the order of these four reads
        // gives each number its role: entry 0 is the social provider and entry 3 the leaderboard
        // one.
        read->socialProvider = static_cast<ProfileProvider>(config.providers[0]);
        read->secondProvider = static_cast<ProfileProvider>(config.providers[1]);
        read->thirdProvider = static_cast<ProfileProvider>(config.providers[2]);
        read->leaderboardProvider = static_cast<ProfileProvider>(config.providers[3]);
        // Stored only once it is filled, so the cache does not hold a half-read object.
        settings = read;
    }
    return settings;
}

namespace
{
constexpr const char* kImage = "SocialProfile.dll";
constexpr const char* kNamespace = "SocialProfile";

ORVIX_SCRIPT_CLASS(ProfileProvider, kImage, kNamespace)
{
    ORVIX_ENUM_VALUES(None, Network, Photos, Scores);
}
ORVIX_SCRIPT_CLASS(UserProfile, kImage, kNamespace)
{
    ORVIX_FIELDS(provider, profileId, firstName, lastName, username);
}
ORVIX_SCRIPT_CLASS(Leaderboard, kImage, kNamespace)
{
    ORVIX_FIELDS(id, title, userRank, userScore);
}
ORVIX_SCRIPT_CLASS(LeaderboardPage, kImage, kNamespace)
{
    ORVIX_FIELDS(leaderboards);
}
ORVIX_SCRIPT_CLASS(ProfileSettings, kImage, kNamespace)
{
    ORVIX_FIELDS(socialProvider, secondProvider, thirdProvider, leaderboardProvider);
}
// The handler types add no members to their delegate base, so their registrations have empty
// bodies.
ORVIX_SCRIPT_CLASS(InitializedHandler, kImage, kNamespace) {}
ORVIX_SCRIPT_CLASS(LoginStartedHandler, kImage, kNamespace) {}
ORVIX_SCRIPT_CLASS(LoginFinishedHandler, kImage, kNamespace) {}
ORVIX_SCRIPT_CLASS(LogoutFinishedHandler, kImage, kNamespace) {}
ORVIX_SCRIPT_CLASS(ShareFinishedHandler, kImage, kNamespace) {}
ORVIX_SCRIPT_CLASS(LeaderboardsLoadedHandler, kImage, kNamespace) {}
ORVIX_SCRIPT_CLASS(ProfileService, kImage, kNamespace)
{
    ORVIX_STATIC_FIELDS(Initialized, LoginStarted, LoginFinished, LogoutFinished, ShareFinished,
                        LeaderboardsLoaded, initialized, settings);
    ORVIX_METHODS(Initialize, IsLoggedIn, Login, Logout, MultiShare, ShowLeaderboards, Settings);
}
} // namespace
} // namespace SocialProfile
