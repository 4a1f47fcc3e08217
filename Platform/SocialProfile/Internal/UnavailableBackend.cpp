// The back end without a service: every request is answered at once with its
// failure, and each operation says once that it is unavailable here.
#include "Platform/SocialProfile/Internal/SocialBackends.h"

#include "Runtime/Base/Log/LogAssert.h"

namespace
{
// Each operation logs through TellOnce with its own flag and, except for the leaderboards, runs
// the completion before returning, so callers must expect their callback inside the request call.
// The flags are the only state; no request is stored or retried.
class UnavailableSocialBackend final : public SocialProfileBackend
{
public:
    const char* GetName() const override { return kSocialBackendUnavailable; }

    void Login(std::int32_t provider, SocialLoginCompletion completion) override
    {
        TellOnce(m_ToldLogin, "Social profile: login is unavailable here: no social service is "
                              "configured (\"OrvixSocialEndpoint\")");
        // The name and id fields stay empty; only the provider tells the caller which login
        // failed.
        SocialProfileUser user;
        user.provider = provider;
        if (completion)
            completion(user, false);
    }

    void Logout(std::int32_t provider, SocialLogoutCompletion completion) override
    {
        TellOnce(m_ToldLogout, "Social profile: logout is unavailable here: no social service is "
                               "configured (\"OrvixSocialEndpoint\")");
        // Logout has no failure form, so the caller sees the same callback as after a real logout.
        if (completion)
            completion(provider);
    }

    void Share(std::int32_t provider, const std::string&, const std::vector<std::uint8_t>&,
               const std::string&, SocialShareCompletion completion) override
    {
        TellOnce(m_ToldShare, "Social profile: this system has no share sheet and no social "
                              "service is configured (\"OrvixSocialEndpoint\"): nothing was shared");
        if (completion)
            completion(provider, false);
    }

    // The completion is dropped unnamed because it may only be called with an accepted page; a
    // caller waiting for it hears nothing.
    void LoadLeaderboards(std::int32_t, SocialLeaderboardsCompletion) override
    {
        TellOnce(m_ToldLeaderboards, "Social profile: no leaderboard view exists here and no social "
                                     "service is configured (\"OrvixSocialEndpoint\")");
    }

private:
    // Takes the flag by reference, so silencing one operation leaves the others' warnings intact.
    static void TellOnce(bool& told, const char* message)
    {
        if (told)
            return;
        told = true;
        ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeWarning, 0);
    }

    // The flags belong to the instance, so a newly created back end warns again.
    bool m_ToldLogin = false;
    bool m_ToldLogout = false;
    bool m_ToldShare = false;
    bool m_ToldLeaderboards = false;
};
} // namespace

std::unique_ptr<SocialProfileBackend> CreateUnavailableSocialBackend()
{
    return std::make_unique<UnavailableSocialBackend>();
}
