// The settings popup in the game tests' engine over a real game audio, a
// lane input, the player store on memory preferences and a recording URL
// opener: the stored settings put on the switches once per instance (and
// again by a new instance after a restart), the switches' effects, the mail
// and web links, the escaping, the sign-in looks and the show and hide.
#include "Scripts/Game/Screens/Menu/SettingsPopup.h"

#include "Platform/TweenKit/Tweens.h"
#include "Platform/UIKit/URLOpener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/ToggleSwitch.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Controls/Scrollbar.h"
#include "Scripts/OrvixEngine.UI/Controls/Toggle.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/SocialProfile/ProfileService.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameAudioSupport.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/ManualAudio.h"
#include "tests/Scripts/Game/Support/MemoryPreferences.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace SettingsPopupTests
{
using namespace Kelvandor;
using namespace KelvandorTests;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;
using SocialProfile::ProfileProvider;
using SocialProfile::ProfileService;

// SetURLOpener puts this in the place of the platform's opener for one test, so a click on a link
// ends as an entry in urls and opens nothing outside the process.
class RecordingURLOpener final : public URLOpener
{
public:
    bool Run(const std::vector<std::string>& argumentVector) override
    {
        // The address is the second of exactly two strings. A vector of another length is dropped,
        // which a test then notices as a missing entry when it compares the whole list.
        if (argumentVector.size() == 2)
            urls.push_back(argumentVector[1]);
        // Every call is answered with success, so the popup does not meet a failed open in these
        // tests.
        return true;
    }
    std::vector<std::string> urls;
};

// A null string becomes the word "null", so that a missing text and an empty one compare
// differently: EscapeForUrl(nullptr) must give "" and would fail here if it gave back null.
std::string Utf8(System::String* text)
{
    return text == nullptr ? "null" : ScriptStringToUTF8(text);
}

class SettingsPopupTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the objects, components and script strings made
        // below live in the engine it sets up.
        GameScriptTest::SetUp();
        // The preferences and the opener are members of the fixture handed out by address, so
        // TearDown has to take both back before the fixture is destroyed.
        SetPreferenceStore(&m_Prefs);
        SetURLOpener(&m_Opener);
        m_Sound.Start(kSoundThemeFolder);
        // An ASSERT inside a helper leaves only that helper. This check makes SetUp stop too when
        // the sound could not be started.
        ASSERT_FALSE(HasFatalFailure());
        m_Audio = MakeGameAudio(Keep(Make("Audio", nullptr, false)), m_Sound);

        m_Input = Keep(Make("Input"))->AddComponent<InputController>();
        // Nothing above sets the instance, so adding the component must have done it. The tests
        // read laneSwipesInMenuOnly from m_Input, which proves something only if the game code
        // reaches the same object.
        ASSERT_EQ(m_Input, InputEvents::instance);

        auto* catalogue = ScriptNew<ShopCatalogue>();
        // The version label is built from this text: the first test expects "Version 2.4.1".
        catalogue->contentVersion = ScriptStringNew("2.4.1");
        // The loader's object is made inactive and stays so. The test therefore gives it the
        // catalogue and sets the instance by hand.
        m_Boot = Keep(Make("Boot", nullptr, false))->AddComponent<BootLoader>();
        m_Boot->dataTable3 = catalogue;
        BootLoader::instance = m_Boot;

        m_Players = NewPlayerStore();
        m_Players->data = ScriptNew<PlayerRecord>();

        // The settings are a static shared with other tests of the process, so the old object is
        // kept here and put back in TearDown.
        m_SavedSettings = ProfileService::settings;
        ProfileService::settings = ScriptNew<SocialProfile::ProfileSettings>();
        // This choice makes Network the game's own provider. The sign-in test relies on it when it
        // expects events from Photos to change nothing.
        ProfileService::settings->socialProvider = ProfileProvider::Network;
        Root(ProfileService::settings);
        // The real row: another test of the program may have replaced it.
        SettingsPopup::RegisterPopupRow();
    }

    void TearDown() override
    {
        // The switches' knob slides and the show would reach destroyed
        // objects in the next test.
        if (TweenKit::Tweens::s_Running != nullptr)
        {
            for (TweenKit::Tween* tween : *TweenKit::Tweens::s_Running)
                tween->Kill();
        }
        ProfileService::settings = m_SavedSettings;
        BootLoader::instance = nullptr;
        PlayerStore::Instance = nullptr;
        InputEvents::instance = nullptr;
        GameScriptTest::TearDown();
        SettingsPopup::instance = nullptr;
        GameAudio::instance = nullptr;
        m_Sound.Stop();
        // Both setters are given null before the members they point at are destroyed; otherwise a
        // later test could reach into a fixture that no longer exists.
        SetURLOpener(nullptr);
        SetPreferenceStore(nullptr);
    }

    // Points the static Instance at a new store on an object of its own, and leaves data to the
    // caller: SetUp and the restart in the first test both assign a new record right after the
    // call.
    PlayerStore* NewPlayerStore()
    {
        auto* store = Keep(Make("Players", nullptr, false))->AddComponent<PlayerStore>();
        PlayerStore::Instance = store;
        return store;
    }

    // A switch that starts on, as the scenes have it.
    OrvixEngine::UI::Toggle* NewSwitch(const char* name, GameObject* parent)
    {
        // The object is built inactive and switched on at the end, so its components wake with the
        // on state, the knob and both looks already in place.
        GameObject* object = Child(name, parent, false);
        object->AddComponent<OrvixEngine::UI::Image>();
        auto* toggle = object->AddComponent<OrvixEngine::UI::Toggle>();
        // The field is written directly and not through set_isOn, which is the way the tests make
        // a switch act on the audio and the record.
        toggle->m_IsOn = true;
        auto* knob = object->AddComponent<ToggleSwitch>();
        knob->knob = Child("Knob", object)->get_transform();
        knob->onObject = Child("On", object)->get_transform();
        // The "Off" look starts hidden and the "On" look shown, to agree with a switch that starts
        // on.
        knob->offObject = Child("Off", object, false)->get_transform();
        object->SetActive(true);
        return toggle;
    }

    // The popup as the game's scene has it, woken.
    SettingsPopup* NewPopup()
    {
        // As with the switches, the owner stays inactive until every field is wired. The SetActive
        // at the end then wakes the popup, and the first test expects SettingsPopup::instance to
        // be set by then.
        GameObject* owner = Keep(Make("Settings", nullptr, false));
        owner->AddComponent<RectTransform>();
        auto* popup = owner->AddComponent<SettingsPopup>();
        // The nesting matters to the tests: Content lies in Root, and the list with its switches
        // and buttons in Content. Hiding Root therefore takes the buttons out of the active
        // hierarchy, although each one's own active flag stays on.
        popup->rootObject = Child("Root", owner);
        popup->contentObject = Child("Content", popup->rootObject);
        GameObject* list = Child("List", popup->contentObject);
        // No RectTransform is added to the list here, so this relies on Child having given it one.
        // The owner comes from Make and gets its own explicitly.
        popup->content = list->GetComponent<RectTransform>();
        GameObject* bar = Child("Scrollbar", popup->contentObject);
        bar->AddComponent<OrvixEngine::UI::Image>();
        popup->scrollbar = bar->AddComponent<OrvixEngine::UI::Scrollbar>();
        popup->soundToggle = NewSwitch("Sound", list);
        popup->swipeToggle = NewSwitch("Swipe", list);
        popup->signInButton = NewButton("SignIn", list);
        popup->mailButton = NewButton("Mail", list);
        popup->webButton = NewButton("Web", list);
        popup->signedOutLook = Child("SignedOut", list);
        // The signed-in look starts hidden and the signed-out look shown, the state the sign-in
        // test expects to last until a matching login succeeds.
        popup->signedInLook = Child("SignedIn", list, false);
        popup->versionLabel = Child("Version", list)->AddComponent<OrvixEngine::UI::Text>();
        owner->SetActive(true);
        return popup;
    }

    // Reads the mute flag of the native source behind each script object, in the order of
    // allSources, so the tests see what the engine will play and not just what the script side
    // remembers.
    std::vector<bool> Muted()
    {
        std::vector<bool> muted;
        for (std::int32_t i = 0; i < m_Audio->allSources->Length(); ++i)
        {
            muted.push_back(
                NativeFromScriptingWrapperChecked<::AudioSource>(m_Audio->allSources->At(i))
                    ->GetMute());
        }
        return muted;
    }
    // Takes the length from the sources present, so one comparison with Muted() checks every
    // source without the test knowing how many the game audio made.
    std::vector<bool> AllSources(bool muted) { return std::vector<bool>(Muted().size(), muted); }

    MemoryPreferences m_Prefs;
    RecordingURLOpener m_Opener;
    ManualAudio m_Sound;
    GameAudio* m_Audio = nullptr;
    InputController* m_Input = nullptr;
    BootLoader* m_Boot = nullptr;
    PlayerStore* m_Players = nullptr;
    SocialProfile::ProfileSettings* m_SavedSettings = nullptr;
};

TEST_F(SettingsPopupTest, TheStoredSettingsGoOnTheSwitchesOnceAndSurviveARestart)
{
    // Stored: sound off, swipes off.
    m_Players->data->soundOn = false;
    // The stored flag is the reverse of the switch: controlSetting true means the swipe switch is
    // off and laneSwipesInMenuOnly is true, and false means the switch is on and the gate open.
    m_Players->data->controlSetting = true;
    SettingsPopup* popup = NewPopup();
    EXPECT_EQ(popup, SettingsPopup::instance);
    popup->Open();
    EXPECT_TRUE(popup->settingsApplied);
    EXPECT_EQ("Version 2.4.1", Utf8(popup->versionLabel->get_text()));
    EXPECT_FALSE(popup->soundToggle->get_isOn());
    EXPECT_FALSE(popup->swipeToggle->get_isOn());
    EXPECT_EQ(AllSources(true), Muted()) << "the stored switch silences the game";
    EXPECT_TRUE(m_Input->laneSwipesInMenuOnly) << "the swipe gate follows the stored setting";
    EXPECT_FALSE(popup->soundToggle->GetComponent<ToggleSwitch>()
                     ->onObject->get_gameObject()
                     ->get_activeSelf());

    // The sound switch unmutes every source and stores soundOn; the swipe
    // switch stores controlSetting and opens the gate.
    popup->soundToggle->set_isOn(true);
    EXPECT_EQ(AllSources(false), Muted());
    EXPECT_TRUE(m_Players->data->soundOn);
    popup->swipeToggle->set_isOn(true);
    EXPECT_FALSE(m_Players->data->controlSetting);
    EXPECT_FALSE(m_Input->laneSwipesInMenuOnly);
    popup->soundToggle->set_isOn(false);
    EXPECT_EQ(AllSources(true), Muted());
    EXPECT_FALSE(m_Players->data->soundOn);

    // A second open leaves the switches where the player put them.
    popup->Close();
    // The record now says on while the switch stands at off. If the second Open applied the stored
    // settings again, the switch would jump to on; settingsApplied has to prevent that.
    m_Players->data->soundOn = true;
    popup->Open();
    EXPECT_FALSE(popup->soundToggle->get_isOn()) << "not applied again";
    EXPECT_TRUE(popup->swipeToggle->get_isOn());
    popup->Close();

    // A restart: a new store reads the saved record, a new popup shows it.
    m_Players = NewPlayerStore();
    // The record is new, so the values checked below can come only from what Load reads out of the
    // preferences.
    m_Players->data = ScriptNew<PlayerRecord>();
    m_Players->Load();
    // The last flip of the switch stored off. The later direct write of soundOn = true changed the
    // old record in memory and did not go through the switch, so it must not come back here.
    EXPECT_FALSE(m_Players->data->soundOn);
    EXPECT_FALSE(m_Players->data->controlSetting);
    // settingsApplied belongs to one popup, so the new instance has to apply the record again
    // although the earlier popup already did.
    SettingsPopup* again = NewPopup();
    again->Open();
    EXPECT_FALSE(again->soundToggle->get_isOn());
    EXPECT_TRUE(again->swipeToggle->get_isOn());
    EXPECT_FALSE(m_Input->laneSwipesInMenuOnly);
}

TEST_F(SettingsPopupTest, WithoutAPlayerRecordTheSwitchesStayAndTheNextOpenTriesAgain)
{
    // Only the static pointer is cleared. m_Players still holds the store, so the second half of
    // the test can put the same one back.
    PlayerStore::Instance = nullptr;
    SettingsPopup* popup = NewPopup();
    {
        ReportCapture capture;
        popup->Open();
        // One message of whatever kind: the open without a record is reported once and causes no
        // further report. The capture ends with this block, so the second Open is not counted.
        EXPECT_EQ(1u, capture.Messages().size());
    }
    EXPECT_FALSE(popup->settingsApplied);
    // On is how NewSwitch built it, so nothing has touched the switch yet.
    EXPECT_TRUE(popup->soundToggle->get_isOn());
    popup->Close();
    PlayerStore::Instance = m_Players;
    // The stored value differs from the switch's present state; with soundOn true, a second Open
    // that applied nothing would look the same as one that did.
    m_Players->data->soundOn = false;
    popup->Open();
    EXPECT_TRUE(popup->settingsApplied);
    EXPECT_FALSE(popup->soundToggle->get_isOn());
}

TEST_F(SettingsPopupTest, TheLinksOpenTheirExactAddressesWithTheTextsEscaped)
{
    SettingsPopup* popup = NewPopup();
    popup->Open();
    // Shown: the buttons are on screen.
    popup->Show(SettingsPopup::kOpenSpeed);
    RunSeconds(0.5);
    // A click on a button that is not on screen opens nothing, as the end of this test shows.
    // Without this check, a show that had not finished would look like a fault in the links.
    ASSERT_TRUE(popup->mailButton->get_gameObject()->get_activeInHierarchy());
    popup->mailButton->FireClick();
    popup->webButton->FireClick();
    SettingsPopup::MailTo(ORVIX_STR("help@kelvandor.invalid"), ORVIX_STR("a b&c"),
                          ORVIX_STR("x=1"));
    // The button's mail has no subject and no body, yet both keys stay in the address. In the
    // third address the space becomes %20, the ampersand %26 and the equals sign %3d, with a
    // lower-case hex digit that this comparison fixes.
    EXPECT_EQ(
        (std::vector<std::string>{
            "mailto:support@kelvandor.invalid?subject=&body=", "https://www.kelvandor.invalid/",
            "mailto:help@kelvandor.invalid?subject=a%20b%26c&body=x%3d1"}),
        m_Opener.urls);

    struct Case
    {
        const char* text;
        const char* escaped;
    };
    // Each space is escaped by itself, so two spaces give "%20%20", and a space does not become a
    // plus sign. Letters pass through unchanged.
    const Case cases[] = {{"a b&c", "a%20b%26c"}, {"", ""}, {"plain", "plain"}, {"  ", "%20%20"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.escaped, Utf8(SettingsPopup::EscapeForUrl(ScriptStringNew(c.text)))) << c.text;
    // Null counts as an empty text. Were null returned, Utf8 would answer "null" and this would
    // fail.
    EXPECT_EQ("", Utf8(SettingsPopup::EscapeForUrl(nullptr)));

    // Closed: the buttons open nothing.
    popup->Close();
    popup->mailButton->FireClick();
    // Still the three from above: the mail button, the web button and the direct MailTo call.
    EXPECT_EQ(3u, m_Opener.urls.size());
}

TEST_F(SettingsPopupTest, OnlyTheGamesProviderChangesTheLookAndAFailedSignInKeepsItSignedOut)
{
    SettingsPopup* popup = NewPopup();
    auto* profile = ScriptNew<SocialProfile::UserProfile>();
    profile->firstName = ScriptStringNew("Robin");
    profile->profileId = ScriptStringNew("id-4711");
    // These read each look's own flag, so the answers do not depend on whether the popup around
    // them is shown.
    auto signedIn = [&] { return popup->signedInLook->get_activeSelf(); };
    auto signedOut = [&] { return popup->signedOutLook->get_activeSelf(); };

    // The capture starts before the click, because the click's own failed login is the first of
    // the four log lines checked at the end.
    ReportCapture capture;
    // The sign-in button asks the service, which answers at once here with
    // a failure: the look stays signed out.
    popup->Open();
    popup->Show(SettingsPopup::kOpenSpeed);
    RunSeconds(0.5);
    ASSERT_TRUE(popup->signInButton->get_gameObject()->get_activeInHierarchy());
    popup->signInButton->FireClick();
    EXPECT_FALSE(signedIn());
    EXPECT_TRUE(signedOut());

    profile->provider = ProfileProvider::Photos;
    // The notification is raised directly, as the service would raise it. A successful login must
    // still be ignored here, since the profile's provider is not the one in
    // ProfileService::settings.
    ProfileService::LoginFinished->Invoke(profile, true, nullptr);
    EXPECT_FALSE(signedIn()) << "another provider";
    EXPECT_TRUE(signedOut());
    profile->provider = ProfileProvider::Network;
    ProfileService::LoginFinished->Invoke(profile, false, nullptr);
    EXPECT_FALSE(signedIn()) << "a failed sign-in is not shown as signed in";
    EXPECT_TRUE(signedOut());
    ProfileService::LoginFinished->Invoke(profile, true, nullptr);
    EXPECT_TRUE(signedIn());
    EXPECT_FALSE(signedOut());
    ProfileService::LogoutFinished->Invoke(ProfileProvider::Photos);
    EXPECT_TRUE(signedIn()) << "another provider";
    ProfileService::LogoutFinished->Invoke(ProfileProvider::Network);
    EXPECT_FALSE(signedIn());
    EXPECT_TRUE(signedOut());

    // The log names the provider and the outcome, never the person.
    std::vector<std::string> lines;
    for (const std::string& message : capture.Messages())
    {
        // Picks out the login lines for the count below, while the two checks for the name and the
        // id look at every message captured.
        if (message.find(ScreenTexts::SettingsSignInLogA) != std::string::npos)
            lines.push_back(message);
        EXPECT_EQ(std::string::npos, message.find("Robin")) << message;
        EXPECT_EQ(std::string::npos, message.find("4711")) << message;
    }
    // In order: the click's failure, the Photos success, the Network failure and the Network
    // success. The two logouts add no line of this kind. Index 2 is thus the failed Network login,
    // which is logged as provider 1.
    ASSERT_EQ(4u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("provider 1, success False")) << lines[0];
    EXPECT_NE(std::string::npos, lines[2].find("provider 1, success False")) << lines[2];

    // A destroyed popup's handlers are gone with it.
    OrvixEngine::Object::DestroyImmediate(popup->get_gameObject());
    // An event whose last handler was removed is null, so null passes as well. If other handlers
    // remain, raising it must not run into the destroyed popup.
    if (ProfileService::LoginFinished != nullptr)
    {
        EXPECT_NO_THROW(ProfileService::LoginFinished->Invoke(profile, true, nullptr));
    }
}

TEST_F(SettingsPopupTest, TheDispatchersShowScrollsToTheTopAndTheHideResetsTheContent)
{
    SettingsPopup* popup = NewPopup();
    // Moves the bar away from the top first, so that the value of 1 after the show can only be the
    // show's work.
    popup->scrollbar->set_value(0.25f);
    ReportCapture capture;
    // Goes through the dispatcher's table, where SetUp registered the real row for this type, and
    // must give back the popup made above.
    EXPECT_EQ(popup, PopupDispatcher::Show(PopupType::Settings));
    EXPECT_FLOAT_EQ(1.0f, popup->scrollbar->get_value());
    // Read before any game time has run: the show sets the scroll value and the content's starting
    // place at once, and the frames that follow play the rest.
    EXPECT_FLOAT_EQ(-300.0f, popup->content->get_anchoredPosition().y);
    RunSeconds(0.5);
    EXPECT_TRUE(popup->contentObject->get_activeInHierarchy());
    popup->Hide(true, 2.0f);
    // The hide puts the content back to zero at once as well, while the root goes inactive only in
    // the frames that run next.
    EXPECT_FLOAT_EQ(0.0f, popup->content->get_anchoredPosition().y);
    RunSeconds(0.5);
    EXPECT_FALSE(popup->rootObject->get_activeSelf()) << "rewound";
}
} // namespace SettingsPopupTests
