// The social-profile service the game's social screens use: log in to and out
// of a social-network provider, the logged-in test, sharing a message with an
// image file, and a page of the provider's leaderboards. The shell configures
// it at launch from the bundle's information property list; the managed
// package (Scripts/SocialProfile) is its only caller.
//
// What works here:
//   [X] login, logout and the logged-in test, against a configured endpoint
//       (the "http" back end): POST <endpoint>/login and /logout
//   [X] sharing a text and a file: POST <endpoint>/share as multipart form
//       data (the field "message", the file part "image", image/jpeg)
//   [X] a page of leaderboards: GET <endpoint>/leaderboards?provider=n
//   [ ] no system share sheet, no account store and no provider SDK on Linux.
//       Without an endpoint (the "unavailable" back end, the default) every
//       request is answered at once with its failure result, and each
//       operation logs once that it is unavailable here; never a made-up
//       success.
//   [ ] no key-value storage of the provider.
//
// What a caller gets instead of a result: the failure completion with the
// reason logged (login: success false; share: sent false; leaderboards: no
// completion at all). Answers above kSocialProfileMaxAnswerBytes, pages above
// kSocialProfileMaxLeaderboards entries and answers of the wrong shape are
// refused the same way, never half-filled.
//
// No token or user identifier is ever logged; the layer keeps no token.
//
// Threads: main thread only. Completions run on the main thread: at once for
// the "unavailable" back end and for requests refused before sending, else
// from the URL loading pass the shell runs once per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The information property list keys the shell reads at launch.
inline constexpr const char kSocialEndpointInfoKey[] = "OrvixSocialEndpoint";
inline constexpr const char kSocialProvidersInfoKey[] = "OrvixSocialProviders";

// Back end names.
inline constexpr const char kSocialBackendUnavailable[] = "unavailable";
inline constexpr const char kSocialBackendHttp[] = "http";

// Limits of the answers the "http" back end accepts.
inline constexpr std::size_t kSocialProfileMaxAnswerBytes = std::size_t{1} << 20;
inline constexpr std::size_t kSocialProfileMaxLeaderboards = 1000;

// The four provider settings: the social provider first, the leaderboard
// provider fourth.
inline constexpr int kSocialProviderSettingCount = 4;

struct SocialProfileConfig
{
    // kSocialBackendUnavailable or kSocialBackendHttp.
    std::string backend = kSocialBackendUnavailable;
    // An absolute http or https address, without a trailing '/'; only the
    // "http" back end uses it.
    std::string endpoint;
    std::int32_t providers[kSocialProviderSettingCount] = {0, 0, 0, 0};
};

// True for "http://host..." or "https://host..." with a host and no blank or
// control character.
bool IsSocialEndpointAddress(const std::string& text);

// A logged-in user as the provider reported it. Holds no token.
struct SocialProfileUser
{
    std::int32_t provider = 0;
    std::string profileId;
    std::string firstName;
    std::string lastName;
    std::string username;
};

struct SocialLeaderboardEntry
{
    std::string id;
    std::string title;
    std::int32_t userRank = 0;
    std::int64_t userScore = 0;
};

// On failure the user holds only the provider.
typedef std::function<void(const SocialProfileUser& user, bool success)> SocialLoginCompletion;
typedef std::function<void(std::int32_t provider)> SocialLogoutCompletion;
typedef std::function<void(std::int32_t provider, bool sent)> SocialShareCompletion;
// Only called for a page that was accepted.
typedef std::function<void(const std::vector<SocialLeaderboardEntry>& page)>
    SocialLeaderboardsCompletion;

// One way of answering the requests; picked by name from the configuration.
class SocialProfileBackend
{
public:
    virtual ~SocialProfileBackend() = default;
    virtual const char* GetName() const = 0;
    virtual void Login(std::int32_t provider, SocialLoginCompletion completion) = 0;
    virtual void Logout(std::int32_t provider, SocialLogoutCompletion completion) = 0;
    virtual void Share(std::int32_t provider, const std::string& message,
                       const std::vector<std::uint8_t>& image, const std::string& fileName,
                       SocialShareCompletion completion) = 0;
    virtual void LoadLeaderboards(std::int32_t provider,
                                  SocialLeaderboardsCompletion completion) = 0;
};

// The configured back end (an unknown name, or "http" without a valid
// endpoint, is reported and gives "unavailable").
std::unique_ptr<SocialProfileBackend> CreateSocialProfileBackend(const SocialProfileConfig& config);

// The service: the back end, the provider settings and which providers are
// logged in (process memory only).
class SocialProfileService
{
public:
    explicit SocialProfileService(const SocialProfileConfig& config);
    ~SocialProfileService();
    SocialProfileService(const SocialProfileService&) = delete;
    SocialProfileService& operator=(const SocialProfileService&) = delete;

    const char* GetBackendName() const;
    const SocialProfileConfig& GetConfig() const { return m_Config; }

    // True between a successful login of the provider and its next logout.
    bool IsLoggedIn(std::int32_t provider) const;
    void Login(std::int32_t provider, SocialLoginCompletion completion);
    // The provider is logged out at once, whatever the service answers.
    void Logout(std::int32_t provider, SocialLogoutCompletion completion);
    // Shares as the social provider (the first setting). The file is read
    // first: a missing or unreadable one is refused (reported, sent false)
    // before any request.
    void Share(const std::string& message, const std::string& filePath,
               SocialShareCompletion completion);
    void LoadLeaderboards(std::int32_t provider, SocialLeaderboardsCompletion completion);

private:
    struct LoginState;

    SocialProfileConfig m_Config;
    std::unique_ptr<SocialProfileBackend> m_Backend;
    // Shared with completions still in flight.
    std::shared_ptr<LoginState> m_LoginState;
};

// The process's service, made from the last configuration on first use.
SocialProfileService& GetSocialProfileService();
// The shell at launch, and tests: the next GetSocialProfileService makes a
// new service from this (requests in flight still complete, into the old
// one's state).
void ConfigureSocialProfile(const SocialProfileConfig& config);
