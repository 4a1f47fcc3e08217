/*
 * Listens to the social-profile package and writes one debug line for each finished login. Awake
 * publishes the instance and Start subscribes the two handlers, after which the package's
 * notifications drive everything. A logout is received but changes nothing, and the remaining
 * engine messages have empty bodies.
 */
#include "Scripts/Game/Race/ProfileEventListener.h"

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/SocialProfile/ProfileService.h"

namespace Kelvandor
{
using SocialProfile::ProfileService;
using System::String;

void ProfileEventListener::Ctor()
{
    note = String::get_Empty();
}

void ProfileEventListener::Awake()
{
    // Each Awake overwrites the static, so the component that woke last is the one others find.
    instance = this;
}

void ProfileEventListener::Start()
{
    using namespace SocialProfile;
    ScriptEventAdd(
        ProfileService::LoginFinished,
        ScriptDelegateNew<LoginFinishedHandler, &ProfileEventListener::OnProfileEvent>(this));
    ScriptEventAdd(
        ProfileService::LogoutFinished,
        ScriptDelegateNew<LogoutFinishedHandler, &ProfileEventListener::OnProviderEvent>(this));
}

void ProfileEventListener::OnProfileEvent(SocialProfile::UserProfile* profile, bool success,
                                          String*)
{
    // A failed login may come without a profile. The line is then still written, with a null name
    // and the success flag; the third argument is ignored.
    String* username = profile != nullptr ? profile->username : nullptr;
    OrvixEngine::Debug::Log(String::Concat(ScreenTexts::ProfileLogTextA, username,
                                           ScreenTexts::ProfileLogTextB, success));
}

void ProfileEventListener::OnProviderEvent(SocialProfile::ProfileProvider) {}

void ProfileEventListener::OnEnable() {}

void ProfileEventListener::OnDisable() {}

void ProfileEventListener::OnApplicationQuit() {}

void ProfileEventListener::OnDestroy() {}

namespace
{
ORVIX_SCRIPT_CLASS(ProfileEventListener, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(note);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, Start, OnProfileEvent, OnProviderEvent, OnEnable, OnDisable,
                  OnApplicationQuit, OnDestroy);
}
} // namespace
} // namespace Kelvandor
