/*
 * Routes the static script entry points to one shared platform object. Each call asks
 * get_Instance, which creates the Game Center platform the first time and keeps it in s_Instance,
 * so later calls reach the same object and its state. Apart from that creation nothing is decided
 * here: arguments and callbacks are forwarded unchanged.
 */
#include "Scripts/OrvixEngine/SocialPlatforms/SocialService.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"

namespace OrvixEngine::SocialPlatforms
{
ISocialBackend* ActiveSocialPlatform::get_Instance()
{
    // This device's only platform.
    if (s_Instance == nullptr)
        s_Instance = ScriptAs<ISocialBackend>(ScriptNew<GameCenter::GameCenterPlatform>());
    return s_Instance;
}

ISocialBackend* SocialService::get_Active()
{
    // Returns the pointer as it is, without the null check the forwarding members make.
    return ActiveSocialPlatform::get_Instance();
}

SocialLocalUser* SocialService::get_LocalUser()
{
    return ScriptNullCheck(ActiveSocialPlatform::get_Instance())->get_localUser();
}

void SocialService::ReportScore(std::int64_t score, System::String* board, SocialResultCallback* callback)
{
    ScriptNullCheck(ActiveSocialPlatform::get_Instance())->ReportScore(score, board, callback);
}

void SocialService::ShowPlatformUI()
{
    ScriptNullCheck(ActiveSocialPlatform::get_Instance())->ShowPlatformUI();
}

namespace
{
constexpr const char* kSocialServiceImage = "OrvixEngine.dll";
constexpr const char* kSocialServiceNamespace = "OrvixEngine.SocialPlatforms";

ORVIX_SCRIPT_CLASS(ISocialBackend, kSocialServiceImage, kSocialServiceNamespace)
{
    // Same order as the interface declares them, from get_localUser in the first slot to
    // Authenticate in the fourth.
    ORVIX_INTERFACE_METHODS(get_localUser, ReportScore, ShowPlatformUI, Authenticate);
}
ORVIX_SCRIPT_CLASS(ActiveSocialPlatform, kSocialServiceImage, kSocialServiceNamespace)
{
    // Abstract together with sealed is how .NET metadata marks a static class: it can be neither
    // created nor derived from.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_FIELDS(s_Instance);
    ORVIX_METHODS(get_Instance);
}
ORVIX_SCRIPT_CLASS(SocialService, kSocialServiceImage, kSocialServiceNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_METHODS(get_Active, get_LocalUser, ReportScore, ShowPlatformUI);
}
} // namespace
} // namespace OrvixEngine::SocialPlatforms
