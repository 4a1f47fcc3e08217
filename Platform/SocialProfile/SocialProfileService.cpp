// The social-profile service: picks the back end by name, keeps which
// providers are logged in, reads a shared file before it is sent. Main
// thread.
#include "Platform/SocialProfile/SocialProfile.h"

#include "Platform/SocialProfile/Internal/SocialBackends.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace
{
// The file and line logged are those of this helper, so the message text alone has to identify the
// failing case.
void Report(const std::string& message, int mode)
{
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, mode, 0);
}

// The whole file; false with the system's reason.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        // errno is read before any other library call can overwrite it.
        reason = std::strerror(errno);
        return false;
    }
    bytes.clear();
    std::uint8_t buffer[65536];
    for (;;)
    {
        // A short count ends the loop, whether from the end of the file or an error. A file of
        // 150000 bytes arrives as 65536, 65536 and 18928; one of exactly 65536 needs a second read
        // that returns 0.
        const std::size_t count = std::fread(buffer, 1, sizeof(buffer), file);
        bytes.insert(bytes.end(), buffer, buffer + count);
        if (count < sizeof(buffer))
            break;
    }
    // The error flag has to be taken before fclose, which ends the stream. After a failure, bytes
    // still holds the part read so far.
    const bool failed = std::ferror(file) != 0;
    if (failed)
        reason = "it could not be read";
    std::fclose(file);
    return !failed;
}

// "shots/a.png" gives "a.png", a path without a slash comes back whole, and one ending in a slash
// gives an empty name.
std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

SocialProfileConfig& CurrentConfig()
{
    static SocialProfileConfig s_Config;
    return s_Config;
}

// Empty until the first GetSocialProfileService, and again after each ConfigureSocialProfile.
std::unique_ptr<SocialProfileService>& CurrentService()
{
    static std::unique_ptr<SocialProfileService> s_Service;
    return s_Service;
}
} // namespace

bool IsSocialEndpointAddress(const std::string& text)
{
    std::size_t hostStart;
    if (text.rfind("http://", 0) == 0)
        hostStart = 7;
    else if (text.rfind("https://", 0) == 0)
        hostStart = 8;
    else
        return false;
    if (hostStart >= text.size() || text[hostStart] == '/' || text[hostStart] == ':')
        return false;
    for (const char c : text)
    {
        // Where char is signed, bytes from 0x80 up are negative and would count as control
        // characters without this cast.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

std::unique_ptr<SocialProfileBackend> CreateSocialProfileBackend(const SocialProfileConfig& config)
{
    if (config.backend == kSocialBackendHttp)
    {
        std::string endpoint = config.endpoint;
        while (!endpoint.empty() && endpoint.back() == '/')
            endpoint.pop_back();
        if (IsSocialEndpointAddress(endpoint))
            return CreateHttpSocialBackend(endpoint);
        Report("Social profile: the \"http\" back end needs an absolute http(s) endpoint; using "
               "\"unavailable\"",
               kLogModeError);
    }
    else if (config.backend != kSocialBackendUnavailable)
        Report("Social profile: no back end is named \"" + config.backend + "\"; using \"unavailable\"",
               kLogModeError);
    return CreateUnavailableSocialBackend();
}

// Shared with pending login callbacks, so one that arrives after the service is destroyed still
// has a valid set to write to.
struct SocialProfileService::LoginState
{
    std::set<std::int32_t> loggedIn;
};

SocialProfileService::SocialProfileService(const SocialProfileConfig& config)
    : m_Config(config), m_Backend(CreateSocialProfileBackend(config)),
      m_LoginState(std::make_shared<LoginState>())
{
}

SocialProfileService::~SocialProfileService() = default;

const char* SocialProfileService::GetBackendName() const
{
    return m_Backend->GetName();
}

bool SocialProfileService::IsLoggedIn(std::int32_t provider) const
{
    return m_LoginState->loggedIn.count(provider) != 0;
}

void SocialProfileService::Login(std::int32_t provider, SocialLoginCompletion completion)
{
    // The callback captures the shared state and not the service. It records the provider named in
    // the returned user before calling the completion, so IsLoggedIn already answers true inside
    // it. A failed login removes nothing.
    m_Backend->Login(provider, [state = m_LoginState, completion = std::move(completion)](
                                   const SocialProfileUser& user, bool success) {
        if (success)
            state->loggedIn.insert(user.provider);
        if (completion)
            completion(user, success);
    });
}

void SocialProfileService::Logout(std::int32_t provider, SocialLogoutCompletion completion)
{
    // The provider counts as logged out at once, whatever the back end later reports.
    m_LoginState->loggedIn.erase(provider);
    m_Backend->Logout(provider, std::move(completion));
}

void SocialProfileService::Share(const std::string& message, const std::string& filePath,
                                 SocialShareCompletion completion)
{
    const std::int32_t provider = m_Config.providers[0];
    std::vector<std::uint8_t> image;
    std::string reason;
    // An empty path skips the read, so the reason stays empty and the message ends without one. A
    // refused share calls its completion before Share returns.
    if (filePath.empty() || !ReadWholeFile(filePath, image, reason))
    {
        // The path is the game's own file; naming it tells which one is missing.
        Report("Social profile: share refused: the image file \"" + filePath + "\" cannot be read" +
                   (reason.empty() ? "" : ": " + reason),
               kLogModeError);
        if (completion)
            completion(provider, false);
        return;
    }
    m_Backend->Share(provider, message, image, BaseName(filePath), std::move(completion));
}

void SocialProfileService::LoadLeaderboards(std::int32_t provider,
                                            SocialLeaderboardsCompletion completion)
{
    m_Backend->LoadLeaderboards(provider, std::move(completion));
}

// The service is built on first use. The reference holds only until the next
// ConfigureSocialProfile, so callers should fetch it again and not store it.
SocialProfileService& GetSocialProfileService()
{
    std::unique_ptr<SocialProfileService>& service = CurrentService();
    if (service == nullptr)
        service = std::make_unique<SocialProfileService>(CurrentConfig());
    return *service;
}

void ConfigureSocialProfile(const SocialProfileConfig& config)
{
    // The next request builds a new service from this configuration. The old login set is not
    // carried over, so every provider starts logged out.
    CurrentConfig() = config;
    CurrentService().reset();
}
