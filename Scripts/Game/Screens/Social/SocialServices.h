// The game's outward social actions on one scene behaviour: the Game Center
// sign-in a moment after the boot, the share image written at start-up, the
// share of that image, the social network's login and logout, the platform's
// leaderboard view and the race score's report. The boot calls Init once its
// content is in; screens call the static operations from their buttons.
// Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct Texture2D;
}

namespace SocialProfile
{
enum class ProfileProvider : std::int32_t;
}

namespace Kelvandor
{
struct SocialServices;

// Waits two seconds of game time, then asks the platform to sign the local
// user in.
struct AuthenticateRoutineIterator : ScriptIterator
{
    SocialServices* owner;

    bool MoveNext_Impl();
};

// Waits for the end of the frame, then writes the share image.
struct SaveShareImageRoutineIterator : ScriptIterator
{
    SocialServices* owner;

    bool MoveNext_Impl();
};

struct SocialServices : OrvixEngine::MonoBehaviour
{
    static inline SocialServices* instance;

    // Game time between Init and the sign-in request.
    static constexpr float kAuthenticateDelaySeconds = 2.0f;
    static constexpr std::int32_t kShareImageQuality = 80;

    // Must be readable: its pixels are encoded.
    OrvixEngine::Texture2D* shareImage;
    bool gameCenterAuthenticated;

    void Awake();
    // Online (the connection verified): the sign-in two seconds later. Always:
    // the share image at the end of this frame.
    void Init();
    System::Collections::IEnumerator* AuthenticateRoutine();
    void OnAuthenticated(bool success);
    System::Collections::IEnumerator* SaveShareImageRoutine();
    // Encodes and writes the share image; an encoding that raises is logged
    // and writes nothing, so an older image stays.
    void SaveShareImage();

    // Files of the persistent data folder: created or replaced; read whole
    // (a missing file raises FileNotFoundException naming it). Without a
    // persistent data folder both raise DirectoryNotFoundException.
    static void WriteFile(System::String* fileName, ScriptArray<std::uint8_t>* bytes);
    static ScriptArray<std::uint8_t>* ReadFile(System::String* fileName);
    // The persistent data folder joined with a file name.
    static System::String* PersistentFilePath(System::String* fileName);
    // The file a share sends: the one the share-image routine writes.
    static System::String* SharePath();

    static bool IsLoggedIn(SocialProfile::ProfileProvider provider);
    static void Login(SocialProfile::ProfileProvider provider);
    static void Logout(SocialProfile::ProfileProvider provider);
    // The share message and the share image to the social-profile package;
    // the outcome comes only as its notification.
    static void Share();
    static void CaptureScreenshot();
    // The platform's own leaderboard screen.
    static void ShowLeaderboards();
    // Forwarded to the leaderboard listener once signed in; dropped before.
    void ReportScore(std::int32_t score);
};
} // namespace Kelvandor
