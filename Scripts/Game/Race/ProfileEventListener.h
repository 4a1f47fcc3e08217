// The race scene's small logger of the social-profile package: a line with
// the user name and the flag when a login finishes. Main thread only (the
// package raises its notifications there).
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace SocialProfile
{
enum class ProfileProvider : std::int32_t;
struct UserProfile;
} // namespace SocialProfile

namespace Kelvandor
{
struct ProfileEventListener : OrvixEngine::MonoBehaviour
{
    static inline ProfileEventListener* instance;

    // Not used by the operations.
    System::String* note;

    void Ctor();
    void Awake();
    // Adds the two handlers to the package's notifications (combined).
    void Start();
    // The user name (public), never an id: see ProfileLogTextA.
    void OnProfileEvent(SocialProfile::UserProfile* profile, bool success, System::String* payload);
    void OnProviderEvent(SocialProfile::ProfileProvider provider);
    // Engine messages the behaviour answers with nothing.
    void OnEnable();
    void OnDisable();
    void OnApplicationQuit();
    void OnDestroy();
};
} // namespace Kelvandor
