// libFuzzer target of the social service's answer readers: any bytes as a
// login answer and as a leaderboard page. A refused answer leaves its
// output untouched; an accepted page stays within the entry limit.
#include "Platform/SocialProfile/Internal/SocialBackends.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    std::string reason;
    SocialProfileUser user;
    user.provider = 3;
    if (!ParseSocialLoginAnswer(body, user, reason) &&
        (!user.profileId.empty() || !user.username.empty() || user.provider != 3))
        std::abort();
    std::vector<SocialLeaderboardEntry> page;
    if (ParseSocialLeaderboardPage(body, page, reason))
    {
        if (page.size() > kSocialProfileMaxLeaderboards)
            std::abort();
    }
    else if (!page.empty())
    {
        std::abort();
    }
    return 0;
}
