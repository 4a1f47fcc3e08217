// Popup 6, the menu's settings: the sound and swipe switches (put on the
// stored values once per instance, at its first open), the content version,
// the social network's sign-in button with its signed-in and signed-out
// looks, and the support mail and web page links. While it is shown the
// menu behind it is suspended. One scene instance. Main thread only.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct RectTransform;
namespace UI
{
struct Scrollbar;
struct Text;
struct Toggle;
} // namespace UI
} // namespace OrvixEngine

namespace SocialProfile
{
enum class ProfileProvider : std::int32_t;
struct UserProfile;
} // namespace SocialProfile

namespace Kelvandor
{
struct SettingsPopup : ScreenBase
{
    static constexpr float kOpenSpeed = 1.6f;
    static constexpr float kShownContentY = -300.0f;

    static inline SettingsPopup* instance;

    OrvixEngine::RectTransform* content;
    OrvixEngine::UI::Scrollbar* scrollbar;
    // Both carry a ToggleSwitch.
    OrvixEngine::UI::Toggle* soundToggle;
    OrvixEngine::UI::Toggle* swipeToggle;
    OrvixEngine::UI::Button* signInButton;
    OrvixEngine::UI::Button* mailButton;
    OrvixEngine::UI::Button* webButton;
    OrvixEngine::GameObject* signedOutLook;
    OrvixEngine::GameObject* signedInLook;
    OrvixEngine::UI::Text* versionLabel;
    bool settingsApplied;

    // Base wake, the instance, the sign-in and sign-out notifications.
    void Awake();
    // The notifications' handlers go with the popup.
    void OnDestroy();
    // The buttons and switches; the stored settings once per instance.
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    // Scroll and content at the top, base show, the menu suspended.
    void Show_Impl(float speed);
    // Base hide with flag false whatever is asked; the menu restored.
    void Hide_Impl(bool flag, float speed);

    // Setting a switch calls these, so a stored value is stored again.
    void OnSoundToggle(bool on);
    void OnSwipeToggle(bool on);
    static void ToggleSignIn();
    static void MailSupport();
    static void OpenWebPage();
    static void MailTo(System::String* address, System::String* subject, System::String* body);
    // URL escaping in UTF-8 with a space as "%20" (mail programs keep a "+").
    static System::String* EscapeForUrl(System::String* text);
    // Logs the provider and the flag only; the game's provider shows the
    // look of the outcome.
    void OnSignInFinished(SocialProfile::UserProfile* profile, bool success,
                          System::String* payload);
    void OnSignOutFinished(SocialProfile::ProfileProvider provider);
    void ShowSignedIn(bool signedIn);
    void ApplyStoredSettings();

    // The dispatcher's row of type 6, registered at start-up; tests that
    // replaced the row put it back with this.
    static void RegisterPopupRow();
};
} // namespace Kelvandor
