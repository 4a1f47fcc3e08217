// OrvixEngine.SocialPlatforms: how scripts reach the social platform: the
// interface a platform implements, the active platform (the Game Center
// platform, made on first use and kept for the program's life) and the
// static entry SocialService. Main thread.
#pragma once

#include "Scripts/OrvixEngine/SocialPlatforms/SocialData.h"

#include <cstdint>

namespace OrvixEngine::SocialPlatforms
{
// The operations the social API calls, in this slot order.
struct ISocialBackend : System::Object
{
    ORVIX_INTERFACE_METHOD(get_localUser, SocialLocalUser*())
    ORVIX_INTERFACE_METHOD(ReportScore, void(std::int64_t, System::String*, SocialResultCallback*))
    // The platform's own screen.
    ORVIX_INTERFACE_METHOD(ShowPlatformUI, void())
    ORVIX_INTERFACE_METHOD(Authenticate, void(SocialLocalUser*, SocialResultCallback*))
};

struct ActiveSocialPlatform : System::Object
{
    static inline ISocialBackend* s_Instance = nullptr;

    // Made on first use.
    static ISocialBackend* get_Instance();
};

// Each member fetches the active platform first; the forwarding ones raise
// NullReferenceException when there is none.
struct SocialService : System::Object
{
    static ISocialBackend* get_Active();
    static SocialLocalUser* get_LocalUser();
    static void ReportScore(std::int64_t score, System::String* board, SocialResultCallback* callback);
    static void ShowPlatformUI();
};
} // namespace OrvixEngine::SocialPlatforms
