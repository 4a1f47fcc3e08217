// The social-profile package as a fresh process has it (not started, no
// handler on any notification, settings unread), for tests that start it.
#pragma once

#include "Scripts/SocialProfile/ProfileService.h"

inline void ResetProfileService()
{
    using SocialProfile::ProfileService;
    ProfileService::Initialized = nullptr;
    ProfileService::LoginStarted = nullptr;
    ProfileService::LoginFinished = nullptr;
    ProfileService::LogoutFinished = nullptr;
    ProfileService::ShareFinished = nullptr;
    ProfileService::LeaderboardsLoaded = nullptr;
    ProfileService::initialized = false;
    ProfileService::settings = nullptr;
}
