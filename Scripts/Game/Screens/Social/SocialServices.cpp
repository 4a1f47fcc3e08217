/*
 * Fronts the game's social features: platform sign-in and scores, package login and sharing, and
 * files in the persistent data folder. Init starts the timed work as coroutines, a delayed sign-in
 * and a one-time save of the share image at the end of a frame. A successful sign-in sets
 * gameCenterAuthenticated, which ReportScore requires before it passes a score to
 * LeaderboardListener. Share hands on the same path that SaveShareImage writes to, so the save
 * should have run first.
 */
#include "Scripts/Game/Screens/Social/SocialServices.h"

#include "Platform/ScriptRuntime/BaseLibrary/File.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/Game/Boot/RemoteConfig.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/Social/LeaderboardListener.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/SocialPlatforms/SocialService.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"
#include "Scripts/SocialProfile/ProfileService.h"

namespace Kelvandor
{
using OrvixEngine::Debug;
using OrvixEngine::SocialPlatforms::SocialResultCallback;
using OrvixEngine::SocialPlatforms::SocialService;
using SocialProfile::ProfileProvider;
using SocialProfile::ProfileService;
using System::String;

bool AuthenticateRoutineIterator::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(SocialServices::kAuthenticateDelaySeconds));
    // Reached on the resume after the delay. The outcome arrives through the callback, so the
    // routine ends without waiting for it.
    ScriptNullCheck(SocialService::get_LocalUser())
        ->Authenticate(
            ScriptDelegateNew<SocialResultCallback, &SocialServices::OnAuthenticated>(owner));
    ORVIX_ITERATOR_END
}

bool SaveShareImageRoutineIterator::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForEndOfFrame>());
    ScriptNullCheck(owner)->SaveShareImage();
    ORVIX_ITERATOR_END
}

void SocialServices::Awake()
{
    instance = this;
}

void SocialServices::Init()
{
    // Without a verified connection no sign-in is started from here, so gameCenterAuthenticated
    // isn't set and ReportScore drops its scores. The image is saved either way, as that needs
    // only the local disk.
    if (RemoteConfig::IsConnectionVerified())
        StartCoroutine(AuthenticateRoutine());
    StartCoroutine(SaveShareImageRoutine());
}

System::Collections::IEnumerator* SocialServices::AuthenticateRoutine()
{
    auto* routine = ScriptNew<AuthenticateRoutineIterator>();
    // Creating the iterator runs none of its body. The owner must be set before the first step,
    // because MoveNext_Impl uses it after the wait.
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

void SocialServices::OnAuthenticated(bool success)
{
    if (success)
    {
        Debug::Log(ScriptStringNew(ScreenTexts::GameCenterSignedInLog));
        // Set on success only; a failed attempt logs and leaves the flag as it was.
        gameCenterAuthenticated = true;
    }
    else
    {
        Debug::Log(ScriptStringNew(ScreenTexts::GameCenterSignInFailedLog));
    }
}

System::Collections::IEnumerator* SocialServices::SaveShareImageRoutine()
{
    auto* routine = ScriptNew<SaveShareImageRoutineIterator>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

void SocialServices::SaveShareImage()
{
    // The bytes are encoded whole before the file is touched: a texture that
    // cannot be encoded leaves the last image in place.
    ScriptArray<std::uint8_t>* bytes = nullptr;
    // Only the encoding is guarded. An exception from WriteFile below isn't caught here and passes
    // on to the caller.
    try
    {
        bytes = ScriptNullCheck(shareImage)->EncodeToJPG(kShareImageQuality);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        Debug::LogError(String::Concat(ScreenTexts::ShareImageFailedLog,
                                       wrapper.GetException()->get_Message()));
        return;
    }
    // Encoding can also give null without raising; this ends the same way, with an error logged
    // and the old file untouched.
    if (bytes == nullptr)
    {
        Debug::LogError(
            String::Concat(ScreenTexts::ShareImageFailedLog, "the texture cannot be encoded"));
        return;
    }
    WriteFile(ScriptStringNew(ScreenTexts::ShareImageFileName), bytes);
}

String* SocialServices::PersistentFilePath(String* fileName)
{
    String* folder = OrvixEngine::Application::get_persistentDataPath();
    // Without a folder the name alone would land at the file system's root.
    if (String::IsNullOrEmpty(folder))
        ScriptRaise<System::IO::DirectoryNotFoundException>(ScreenTexts::NoPersistentFolderText);
    String* separator = ScriptStringNew(ScreenTexts::PathSeparator);
    // Avoids a doubled separator. With "/" as separator, "/data/" and "a.jpg" join directly, while
    // "/data" gets one inserted; both give "/data/a.jpg".
    if (folder->EndsWith(separator))
        return String::Concat(folder, fileName);
    return String::Concat(folder, separator, fileName);
}

String* SocialServices::SharePath()
{
    return PersistentFilePath(ScriptStringNew(ScreenTexts::ShareImageFileName));
}

void SocialServices::WriteFile(String* fileName, ScriptArray<std::uint8_t>* bytes)
{
    // The path is resolved first, so a missing folder raises before any file is opened. An
    // existing file of that name is replaced whole, not appended to.
    System::IO::File::WriteAllBytes(PersistentFilePath(fileName), bytes);
}

ScriptArray<std::uint8_t>* SocialServices::ReadFile(String* fileName)
{
    // Resolves names just as WriteFile does, so a file is read back under the name it was written
    // with.
    return System::IO::File::ReadAllBytes(PersistentFilePath(fileName));
}

bool SocialServices::IsLoggedIn(ProfileProvider provider)
{
    return ProfileService::IsLoggedIn(provider);
}

void SocialServices::Login(ProfileProvider provider)
{
    ProfileService::Login(provider, nullptr, false);
}

void SocialServices::Logout(ProfileProvider provider)
{
    ProfileService::Logout(provider);
}

void SocialServices::Share()
{
    // SharePath raises when there is no persistent folder, and then nothing is shared.
    ProfileService::MultiShare(ScriptStringNew(ScreenTexts::ShareMessage), SharePath());
}

void SocialServices::CaptureScreenshot()
{
    OrvixEngine::Application::CaptureScreenshot(ScriptStringNew(ScreenTexts::ScreenshotFileName));
}

void SocialServices::ShowLeaderboards()
{
    // Opens the platform's own interface, whereas LeaderboardListener::ShowLeaderboards goes
    // through the package.
    SocialService::ShowPlatformUI();
}

void SocialServices::ReportScore(std::int32_t score)
{
    // Scores from before the sign-in are dropped, not queued: a 120 reported too early isn't sent
    // once OnAuthenticated succeeds.
    if (!gameCenterAuthenticated)
        return;
    // Relies on LeaderboardListener::Awake having set instance.
    ScriptNullCheck(LeaderboardListener::instance)->ReportScore(score);
}

namespace
{
ORVIX_SCRIPT_CLASS(AuthenticateRoutineIterator, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    // Maps the iterator's MoveNext to MoveNext_Impl, so each step of the coroutine lands in the
    // body above.
    builder.Override<&AuthenticateRoutineIterator::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(SaveShareImageRoutineIterator, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&SaveShareImageRoutineIterator::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(SocialServices, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(shareImage, gameCenterAuthenticated);
    ORVIX_METHODS(Awake, Init, AuthenticateRoutine, OnAuthenticated, SaveShareImageRoutine,
                  SaveShareImage, WriteFile, ReadFile, PersistentFilePath, SharePath, IsLoggedIn,
                  Login, Logout, Share, CaptureScreenshot, ShowLeaderboards, ReportScore);
}
} // namespace
} // namespace Kelvandor
