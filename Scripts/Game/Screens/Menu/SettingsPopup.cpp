/*
 * Connects the settings popup's controls to the audio, input, social and link services. Stored
 * values go from the player's record into the switches, and later changes come back through the
 * switch callbacks to the audio and input objects. Sign-in works by request and notification: the
 * button asks the social service, and the look changes when the service's event arrives. Awake and
 * OnDestroy pair the service events, AddListeners and RemoveListeners pair the controls. The
 * dispatcher reaches the popup through the static instance, by way of a row registered at
 * start-up.
 */
#include "Scripts/Game/Screens/Menu/SettingsPopup.h"

#include "Platform/ScriptRuntime/BaseLibrary/Encoding.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceCameraRig.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/Social/SocialServices.h"
#include "Scripts/Game/Screens/ToggleSwitch.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Controls/Scrollbar.h"
#include "Scripts/OrvixEngine.UI/Controls/Toggle.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/WWW.h"
#include "Scripts/SocialProfile/ProfileService.h"

namespace Kelvandor
{
using OrvixEngine::Debug;
using OrvixEngine::Events::ScriptCallback;
using SocialProfile::LoginFinishedHandler;
using SocialProfile::LogoutFinishedHandler;
using SocialProfile::ProfileProvider;
using SocialProfile::ProfileService;
using SocialProfile::UserProfile;
using System::String;

namespace
{
// Fits Show to the dispatcher's signature; every argument but the popup is ignored, and the speed
// is the fixed 1.6.
void ShowSettingsThroughDispatcher(ScreenBase* popup, String*, System::Object*, std::int32_t,
                                   String*, bool)
{
    popup->Show(SettingsPopup::kOpenSpeed);
}

void RegisterSettingsRowAtStartup(void*)
{
    SettingsPopup::RegisterPopupRow();
}

// Registration hangs on this static object and needs no popup instance; the null second argument
// means there is nothing to do at shutdown.
StartupShutdownRegistrar s_SettingsRowRegistrar(&RegisterSettingsRowAtStartup, nullptr);

ProfileProvider GameSocialProvider()
{
    return ScriptNullCheck(ProfileService::Settings())->socialProvider;
}

// Awake and OnDestroy each get a new delegate from here, so the removal has to match by popup and
// method, not by delegate object. Change the target or the method in this one place and both stay
// in step.
LoginFinishedHandler* SignInHandler(SettingsPopup* popup)
{
    return ScriptDelegateNew<LoginFinishedHandler, &SettingsPopup::OnSignInFinished>(popup);
}

LogoutFinishedHandler* SignOutHandler(SettingsPopup* popup)
{
    return ScriptDelegateNew<LogoutFinishedHandler, &SettingsPopup::OnSignOutFinished>(popup);
}

// Adding and removing a switch handler both go through this choice, so the two cannot drift apart.
ScriptCallback<bool>* SwitchHandler(SettingsPopup* popup, bool sound)
{
    return sound ? ScriptDelegateNew<ScriptCallback<bool>, &SettingsPopup::OnSoundToggle>(popup)
                 : ScriptDelegateNew<ScriptCallback<bool>, &SettingsPopup::OnSwipeToggle>(popup);
}

// The actions are static methods, hence the null target; they work without reference to a popup.
template <void (*Action)()> ScriptCallback<>* ButtonAction()
{
    return ScriptDelegateNew<ScriptCallback<>, Action>(nullptr);
}

// The switch shows the value without waiting for its own change callback,
// which an unchanged toggle does not send.
void PutSwitch(OrvixEngine::UI::Toggle* toggle, bool on)
{
    ScriptNullCheck(toggle)->set_isOn(on);
    // The knob is moved in its own step: if the stored value is on and the toggle is already on,
    // no callback comes, yet SwitchOn still puts the knob in place.
    ToggleSwitch* knob = ScriptNullCheck(toggle->GetComponent<ToggleSwitch>());
    if (on)
        knob->SwitchOn();
    else
        knob->SwitchOff();
}

// The catalogue's content version; empty, with an error, before the boot
// has read a catalogue.
String* ContentVersionText()
{
    BootLoader* boot = Live(BootLoader::instance);
    if (boot == nullptr || boot->dataTable3 == nullptr)
    {
        Debug::LogError(ScriptStringNew(ScreenTexts::SettingsNoCatalogueLog));
        return String::get_Empty();
    }
    // A catalogue that has been read but carries no version gives an empty text without an error
    // log.
    String* version = boot->dataTable3->contentVersion;
    return version != nullptr ? version : String::get_Empty();
}
} // namespace

void SettingsPopup::RegisterPopupRow()
{
    PopupRow row;
    row.type = PopupType::Settings;
    // The instance is looked up at each call, so the row can be registered long before a popup
    // wakes; until then the lookup gives null.
    row.instance = []() -> ScreenBase* { return instance; };
    row.show = &ShowSettingsThroughDispatcher;
    PopupDispatcher::RegisterRow(row);
}

void SettingsPopup::Awake()
{
    ScreenBase::Awake();
    instance = this;
    ScriptEventAdd(ProfileService::LoginFinished, SignInHandler(this));
    ScriptEventAdd(ProfileService::LogoutFinished, SignOutHandler(this));
}

void SettingsPopup::OnDestroy()
{
    ScriptEventRemove(ProfileService::LoginFinished, SignInHandler(this));
    ScriptEventRemove(ProfileService::LogoutFinished, SignOutHandler(this));
    // Cleared only if it still points here, so that a popup that woke later and took over the
    // instance stays reachable.
    if (instance == this)
        instance = nullptr;
}

void SettingsPopup::AddListeners_Impl()
{
    ScreenBase::AddListeners_Impl();
    ScriptNullCheck(signInButton)->get_onClick()->AddListener(ButtonAction<&ToggleSignIn>());
    ScriptNullCheck(ScriptNullCheck(soundToggle)->get_valueChanged())
        ->AddListener(SwitchHandler(this, true));
    ScriptNullCheck(ScriptNullCheck(swipeToggle)->get_valueChanged())
        ->AddListener(SwitchHandler(this, false));
    ScriptNullCheck(mailButton)->get_onClick()->AddListener(ButtonAction<&MailSupport>());
    ScriptNullCheck(webButton)->get_onClick()->AddListener(ButtonAction<&OpenWebPage>());
    // The switch callbacks are attached by now, so a stored value that differs from a switch's
    // position also runs that switch's handler. The flag stays false when no player record was
    // found, and the next call tries again.
    if (!settingsApplied)
        ApplyStoredSettings();
}

void SettingsPopup::RemoveListeners_Impl()
{
    ScreenBase::RemoveListeners_Impl();
    // The switches lose just this popup's handler and keep those of others. The buttons below are
    // emptied, so a listener added to them elsewhere would go too.
    ScriptNullCheck(soundToggle)->get_valueChanged()->RemoveListener(SwitchHandler(this, true));
    ScriptNullCheck(swipeToggle)->get_valueChanged()->RemoveListener(SwitchHandler(this, false));
    ScriptNullCheck(signInButton)->get_onClick()->RemoveAllListeners();
    ScriptNullCheck(mailButton)->get_onClick()->RemoveAllListeners();
    ScriptNullCheck(webButton)->get_onClick()->RemoveAllListeners();
}

void SettingsPopup::Show_Impl(float speed)
{
    // Both positions are set before the base show, so the popup does not appear where the last
    // visit left the scroll.
    ScriptNullCheck(scrollbar)->set_value(1.0f);
    ScriptNullCheck(content)->set_anchoredPosition(OrvixEngine::Vector2{0.0f, kShownContentY});
    ScreenBase::Show_Impl(speed);
    SuspendMenuLater(true);
    if (RaceCameraRig* rig = Live(RaceCameraRig::instance))
        rig->HideOverlay(false);
}

void SettingsPopup::Hide_Impl(bool, float speed)
{
    ScriptNullCheck(content)->set_anchoredPosition(OrvixEngine::Vector2{0.0f, 0.0f});
    ScreenBase::Hide_Impl(false, speed);
    RestoreMenu(true);
}

void SettingsPopup::OnSoundToggle(bool on)
{
    // Without a live audio object the switch keeps its new position, but the change reaches
    // nothing and is only logged.
    if (GameAudio* audio = Live(GameAudio::instance))
        audio->SetSoundEnabled(on);
    else
        Debug::LogError(ScriptStringNew(ScreenTexts::SettingsNoGameAudioLog));
}

void SettingsPopup::OnSwipeToggle(bool on)
{
    if (InputController* input = Live(InputEvents::instance))
        input->SetControlScheme(on);
    else
        Debug::LogError(ScriptStringNew(ScreenTexts::SettingsNoLaneInputLog));
}

// Asks the service for the current state instead of trusting the look on screen. The look is left
// alone here; OnSignInFinished and OnSignOutFinished change it when the result arrives.
void SettingsPopup::ToggleSignIn()
{
    const ProfileProvider provider = GameSocialProvider();
    if (SocialServices::IsLoggedIn(provider))
        SocialServices::Logout(provider);
    else
        SocialServices::Login(provider);
}

void SettingsPopup::MailSupport()
{
    // Subject and body are empty, but the link still carries both fields.
    MailTo(ScriptStringNew(ScreenTexts::SupportMailAddress), String::get_Empty(),
           String::get_Empty());
}

void SettingsPopup::OpenWebPage()
{
    OrvixEngine::Application::OpenURL(ScriptStringNew(ScreenTexts::SettingsWebAddress));
}

void SettingsPopup::MailTo(String* address, String* subject, String* body)
{
    // The address goes in as given. Subject and body are escaped, because a raw "&" in either
    // would start a new field of the link.
    OrvixEngine::Application::OpenURL(
        String::Concat(ScreenTexts::MailLinkScheme, address, ScreenTexts::MailSubjectSeparator,
                       EscapeForUrl(subject), ScreenTexts::MailBodySeparator, EscapeForUrl(body)));
}

// Works in two steps: the escaping turns "a b" into "a+b", and the replacement turns that into
// "a%20b". A plus sign in the text itself is percent-encoded by the first step, so the second does
// not take it for a space.
String* SettingsPopup::EscapeForUrl(String* text)
{
    String* escaped = OrvixEngine::WWW::EscapeURL(text, System::Text::Encoding::get_UTF8());
    if (escaped == nullptr)
        return String::get_Empty();
    return escaped->Replace(ScriptStringNew(ScreenTexts::UrlEscapeFrom),
                            ScriptStringNew(ScreenTexts::UrlEscapeTo));
}

// A result without a profile is logged with provider None and leaves the look as it is, and so
// does a result from a provider other than the game's.
void SettingsPopup::OnSignInFinished(UserProfile* profile, bool success, String*)
{
    // The provider is the one value of a profile that names no person.
    const ProfileProvider provider = profile != nullptr ? profile->provider : ProfileProvider::None;
    Debug::Log(String::Concat(ScreenTexts::SettingsSignInLogA, static_cast<std::int32_t>(provider),
                              ScreenTexts::SettingsSignInLogB, success));
    // A failed sign-in keeps the signed-out look.
    if (profile != nullptr && provider == GameSocialProvider())
        ShowSignedIn(success);
}

void SettingsPopup::OnSignOutFinished(ProfileProvider provider)
{
    if (provider == GameSocialProvider())
        ShowSignedIn(false);
}

void SettingsPopup::ShowSignedIn(bool signedIn)
{
    // Both objects follow the one flag in opposite senses, so exactly one look is active after the
    // call.
    ScriptNullCheck(signedOutLook)->SetActive(!signedIn);
    ScriptNullCheck(signedInLook)->SetActive(signedIn);
}

void SettingsPopup::ApplyStoredSettings()
{
    // The label is filled before the player record is looked at, so the version shows even when
    // the switches cannot be set.
    ScriptNullCheck(versionLabel)
        ->set_text(String::Concat(ScreenTexts::VersionPrefix, ContentVersionText()));
    // Without the player's record the switches keep their scene positions
    // and the next open tries again.
    PlayerStore* store = Live(static_cast<PlayerStore*>(PlayerStore::Instance));
    PlayerRecord* record = store != nullptr ? store->data : nullptr;
    if (record == nullptr)
    {
        Debug::LogError(ScriptStringNew(ScreenTexts::SettingsNoPlayerRecordLog));
        return;
    }
    // Both values are copied before a switch is touched, since moving a switch can run its
    // handler, which stores a value again.
    const bool soundOn = record->soundOn;
    // The stored flag has the opposite sense to the switch: true puts the swipe switch off and
    // laneSwipesInMenuOnly on.
    const bool swipeOff = record->controlSetting;
    PutSwitch(soundToggle, soundOn);
    PutSwitch(swipeToggle, !swipeOff);
    // Written directly, because a switch that already stood at the stored value sends no callback
    // and the input object would not hear of it.
    if (InputController* input = Live(InputEvents::instance))
        input->laneSwipesInMenuOnly = swipeOff;
    // Set last, so the early return above leaves it false.
    settingsApplied = true;
}

namespace
{
ORVIX_SCRIPT_CLASS(SettingsPopup, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(content, scrollbar, soundToggle, swipeToggle, signInButton, mailButton, webButton,
                 signedOutLook, signedInLook, versionLabel, settingsApplied);
    ORVIX_METHODS(Awake, OnDestroy, OnSoundToggle, OnSwipeToggle, ToggleSignIn, MailSupport,
                  OpenWebPage, MailTo, EscapeForUrl, OnSignInFinished, OnSignOutFinished,
                  ShowSignedIn, ApplyStoredSettings);
    ORVIX_OVERRIDES(AddListeners, RemoveListeners, Show, Hide);
}
} // namespace
} // namespace Kelvandor
