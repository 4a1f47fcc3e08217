// The remote configuration on the verifier's object against a loopback
// server: a marked configuration makes the status Online and stores its
// version, unmarked and malformed texts are mismatches retried after the
// mismatch wait, the update test's order, the status re-broadcast and the
// request-error lines; and the content addresses built from one base.
#include "Scripts/Game/Boot/RemoteConfig.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/Boot/BundleLoaderBase.h"
#include "Scripts/Game/Boot/ConnectionVerifier.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/Boot/ContentUrlSetup.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Boot/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace KelvandorTests;
using Kelvandor::ConnectionStatus;
using Kelvandor::ConnectionVerifier;
using Kelvandor::ContentUrls;
using Kelvandor::ContentUrlSetup;
using Kelvandor::RemoteConfig;
using Kelvandor::VerificationMethod;

// Must equal the path that ContentUrlSetup builds from the server's base for the test's platform;
// otherwise the bodies added under it are never fetched.
constexpr const char* kConfigPath = "/ios/remote-config.json";

class RemoteConfigTest : public ContentTest
{
protected:
    // These statics outlive a test within one process, so each test starts with no verifier, no
    // configuration and no addresses left from the one before.
    void SetUp() override
    {
        ContentTest::SetUp();
        ConnectionVerifier::instance = nullptr;
        RemoteConfig::instance = nullptr;
        RemoteConfig::verifier = nullptr;
        ContentUrls::bundleBaseUrl = nullptr;
        ContentUrls::remoteConfigUrl = nullptr;
    }
    // The static verifier points at a component of this test's scene, so it is dropped before the
    // base fixture takes the rest down.
    void TearDown() override
    {
        RemoteConfig::verifier = nullptr;
        ContentTest::TearDown();
    }

    // The start-up object: the addresses first, then the configuration, then
    // the verifier (the order its scene runs them in), with the shipped
    // method.
    ConnectionVerifier* MakeStartupObject()
    {
        OrvixEngine::GameObject* owner = Keep(Make("Startup"));
        auto* setup = owner->AddComponent<ContentUrlSetup>();
        // A fatal assertion can't be used in a function that returns a value, so a failure comes
        // back as null and the callers assert on it.
        if (setup == nullptr)
            return nullptr;
        setup->serverBaseUrl = ScriptStringNew(m_Server.Url("/").c_str());
        // The base address is assigned only after the component exists, so the addresses are
        // applied by hand here, before the configuration and the verifier are added.
        setup->ApplyUrls();
        owner->AddComponent<RemoteConfig>();
        auto* verifier = owner->AddComponent<ConnectionVerifier>();
        if (verifier != nullptr)
            verifier->method = VerificationMethod::Custom;
        return verifier;
    }

    // Gives -1 for a key that was never stored. The tests use that to show that nothing was
    // written, so a stored version must not be -1 itself.
    int Stored(const char* key)
    {
        auto found = m_Prefs.ints.find(key);
        return found != m_Prefs.ints.end() ? found->second : -1;
    }
};

// Covers the whole good path: the fetch, the marker check, the parse, the stored version and the
// final status.
TEST_F(RemoteConfigTest, AMarkedConfigurationTurnsTheStatusOnlineAndStoresItsVersion)
{
    m_Server.AddBody(kConfigPath, R"({"marker": "kelvandor-remote-config", "version": 7})");
    ConnectionVerifier* verifier = MakeStartupObject();
    ASSERT_NE(nullptr, verifier);
    RunUntil([&] { return verifier->status == ConnectionStatus::Online; });
    // A fatal failure inside a helper such as RunUntil returns only from the helper, so the test
    // has to stop itself here.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(7, Stored(Kelvandor::RemoteVersionKey));
    // This 53 is not from the served body, whose only number is 7: the build's own version is
    // stored beside the remote one.
    EXPECT_EQ(53, Stored(Kelvandor::BuildVersionKey));
    ASSERT_NE(nullptr, RemoteConfig::instance);
    ASSERT_NE(nullptr, RemoteConfig::instance->config);
    EXPECT_EQ(7, RemoteConfig::instance->config->version);
    EXPECT_TRUE(RemoteConfig::IsConnectionVerified());
    // The request carried a random query after the configuration's address.
    ASSERT_EQ(1u, Fetches(kConfigPath));
    // A find result of 0 means the request target begins with this text; the random part after
    // "?r=" is left unchecked.
    EXPECT_EQ(0u, m_Server.Requests()[0].target.find(std::string(kConfigPath) + "?r="));
}

TEST_F(RemoteConfigTest, UnmarkedAndMalformedTextsAreMismatchesRetriedAfterSevenSeconds)
{
    // The first text parses but lacks the marker. The other two contain the marker, yet one is not
    // JSON and the other is an array, so finding the marker alone is not enough.
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {
        {"MarkerMissing", R"({"version": 9})"},
        {"MarkedButNotJson", R"(kelvandor-remote-config {"version": )"},
        {"MarkedButNotAnObject", R"(["kelvandor-remote-config"])"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each pass builds a new start-up object, so the verifier of the previous pass must not
        // stay registered.
        ConnectionVerifier::instance = nullptr;
        m_Server.AddBody(kConfigPath, c.text);
        // The server's count runs on through the cases, so each pass measures from its own start.
        // If two fetches were made before, the pass waits for the fourth.
        const std::size_t before = Fetches(kConfigPath);
        ReportCapture reports;
        ConnectionVerifier* verifier = MakeStartupObject();
        ASSERT_NE(nullptr, verifier);
        AdvanceUntil([&] { return verifier->status == ConnectionStatus::ContentMismatch; });
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(-1, Stored(Kelvandor::RemoteVersionKey));
        EXPECT_TRUE(verifier->running) << "the loop goes on";
        // Just past the seven-second mismatch wait, so the retry is due.
        Advance(7.2);
        // One fetch brought the mismatch and the second is the retry.
        RunUntil([&] { return Fetches(kConfigPath) == before + 2; });
        ASSERT_FALSE(HasFatalFailure());
        // Removes this pass's start-up object, so that its retry loop adds no fetches to the next
        // case's count.
        UnloadScene();
    }
}

// Both conditions are needed: a build number below the remote one, and the status Online.
TEST_F(RemoteConfigTest, UpdateIsAvailableOnlyBelowTheRemoteVersionAndOnline)
{
    // A -1 leaves the key unset. With both unset there is no update, and equal versions give none
    // either, but an unset build counts as below remote version 1.
    const struct
    {
        int build;
        int remote;
        ConnectionStatus status;
        bool available;
    } cases[] = {
        {-1, -1, ConnectionStatus::Online, false},
        {53, 60, ConnectionStatus::Online, true},
        {53, 60, ConnectionStatus::NoNetwork, false},
        {53, 60, ConnectionStatus::RequestFailed, false},
        {53, 53, ConnectionStatus::Online, false},
        {-1, 1, ConnectionStatus::Online, true},
    };
    OrvixEngine::GameObject* owner = Keep(Make("Startup"));
    auto* verifier = owner->AddComponent<ConnectionVerifier>();
    ASSERT_NE(nullptr, verifier);
    // Disabled so that its own checks don't overwrite the status each case sets by hand.
    verifier->set_enabled(false);
    RemoteConfig::verifier = verifier;
    for (const auto& c : cases)
    {
        // Cleared for each case, so that an unset key is truly absent and not left from the case
        // before.
        m_Prefs.ints.clear();
        if (c.build >= 0)
            m_Prefs.ints[Kelvandor::BuildVersionKey] = c.build;
        if (c.remote >= 0)
            m_Prefs.ints[Kelvandor::RemoteVersionKey] = c.remote;
        verifier->status = c.status;
        EXPECT_EQ(c.available, RemoteConfig::IsUpdateAvailable())
            << c.build << " < " << c.remote << " in status " << static_cast<int>(c.status);
    }
}

TEST_F(RemoteConfigTest, EveryStatusIsBroadcastAndARequestErrorIsLoggedWithItsHint)
{
    ConnectionVerifier* verifier = MakeStartupObject();
    ASSERT_NE(nullptr, verifier);
    verifier->set_enabled(false);
    // Start-up work done in this frame comes before the listener and the report capture exist, so
    // it does not enter the counts below.
    RunTestFrame();
    auto* log = ScriptNew<CallLog>();
    auto* listener = NewRecorder("status", log)->Callback<ConnectionStatus>();
    // The listener is kept in a variable because the same object is needed to remove it; the
    // listener table is static and would hold it beyond this test.
    Kelvandor::EventMessenger<ConnectionStatus>::AddListener(
        Kelvandor::EventNames::ConnectionStatusChanged(), listener);
    ReportCapture reports;
    verifier->SetStatus(ConnectionStatus::Checking);
    // The repeat is deliberate: an unchanged status is broadcast again, so four calls give four
    // records.
    verifier->SetStatus(ConnectionStatus::Checking);
    // The error text is set before the status because SetStatus is what logs it.
    verifier->lastError = ScriptStringNew("SSL peer certificate was not OK");
    verifier->SetStatus(ConnectionStatus::RequestFailed);
    verifier->lastError = ScriptStringNew("Couldn't connect to server");
    verifier->SetStatus(ConnectionStatus::RequestFailed);
    Kelvandor::EventMessenger<ConnectionStatus>::RemoveListener(
        Kelvandor::EventNames::ConnectionStatusChanged(), listener);
    EXPECT_EQ((std::vector<std::string>{"status(Checking)", "status(Checking)",
                                        "status(RequestFailed)", "status(RequestFailed)"}),
              Texts(log));
    EXPECT_EQ(1, reports.CountContaining(std::string(Kelvandor::RequestErrorPrefix) +
                                         "SSL peer certificate was not OK"));
    EXPECT_EQ(1, reports.CountContaining(std::string(Kelvandor::RequestErrorPrefix) +
                                         "Couldn't connect to server"));
    // Both errors are logged, but the hint appears once for the two of them.
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::ErrorHintMessage));
}

// The body is the one that leads to Online in the first test, so the empty expected text is the
// only cause of the mismatch.
TEST_F(RemoteConfigTest, AnEmptyExpectedTextParsesNothing)
{
    m_Server.AddBody(kConfigPath, R"({"marker": "kelvandor-remote-config", "version": 7})");
    ReportCapture reports;
    ConnectionVerifier* verifier = MakeStartupObject();
    ASSERT_NE(nullptr, verifier);
    // Set before any frame is run by this test, so that the first check already uses it.
    verifier->expectedText = System::String::get_Empty();
    AdvanceUntil([&] { return verifier->status == ConnectionStatus::ContentMismatch; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::MissingExpectedTextMessage));
    // Version 7 is in the served body but is not stored, which shows that the text was never
    // parsed.
    EXPECT_EQ(-1, Stored(Kelvandor::RemoteVersionKey));
}

// Slashes and backslashes are trimmed from the end of the first part and the start of the second.
// A slash at the end of the second part stays.
TEST(ContentAddresses, JoinPathPutsOneSeparatorBetweenTheTrimmedParts)
{
    const struct
    {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        {"http://host/base/", "\\ios", "http://host/base/ios"},
        {"http://host/base//\\", "/\\/ios/", "http://host/base/ios/"},
        {"http://host/base", "ios", "http://host/base/ios"},
        {"", "ios", "ios"},
        {"http://host/base/", "", "http://host/base/"},
        {"/", "/", "/"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.joined, ScriptStringToUTF8(ContentUrlSetup::JoinPath(ScriptStringNew(c.a),
                                                                         ScriptStringNew(c.b))))
            << c.a << " + " << c.b;
    }
}

// Here the addresses come from Awake itself, not from a direct ApplyUrls call as in the start-up
// object.
TEST_F(RemoteConfigTest, TheAddressesComeFromTheBasePlatformFolderAndRelease)
{
    const struct
    {
        int platform;
        std::string base;
        std::string bundles;
        std::string config;
    } cases[] = {
        {8, m_Server.Url("/"), m_Server.Url("/ios/v1.52.0/"),
         m_Server.Url("/ios/remote-config.json")},
        {2, "http://content.test\\", "http://content.test/desktop/v1.52.0/",
         "http://content.test/desktop/remote-config.json"},
        // No base: the platform folder alone.
        {8, "", "ios/v1.52.0/", "ios/remote-config.json"},
        // A platform without a folder: the base alone.
        {4, "http://content.test", "http://content.test/v1.52.0/",
         "http://content.test/remote-config.json"},
    };
    for (const auto& c : cases)
    {
        // The platform is set before the object wakes, since the folder is chosen while the
        // addresses are built.
        SetPlatform(c.platform);
        OrvixEngine::GameObject* owner = Keep(Make("Setup"));
        // Inactive while the component is added, so that Awake waits until the base address is in
        // place.
        owner->set_active(false);
        auto* setup = owner->AddComponent<ContentUrlSetup>();
        ASSERT_NE(nullptr, setup);
        setup->serverBaseUrl = ScriptStringNew(c.base.c_str());
        // Awake applies them.
        owner->set_active(true);
        EXPECT_EQ(c.bundles, ScriptStringToUTF8(ContentUrls::bundleBaseUrl)) << c.base;
        EXPECT_EQ(c.config, ScriptStringToUTF8(ContentUrls::remoteConfigUrl)) << c.base;
    }
}

// Several codes share one folder, and a code without a folder, such as 4 or -1, gives null.
TEST(BundleLoaderBase, PlatformFoldersByEngineCode)
{
    const struct
    {
        int platform;
        const char* folder;
    } cases[] = {
        {0, Kelvandor::PlatformFolderA},
        {8, Kelvandor::PlatformFolderA},
        {1, Kelvandor::PlatformFolderB},
        {2, Kelvandor::PlatformFolderC},
        {7, Kelvandor::PlatformFolderC},
        {11, Kelvandor::PlatformFolderC},
        {3, Kelvandor::PlatformFolderD},
        {5, Kelvandor::PlatformFolderD},
        {4, nullptr},
        {6, nullptr},
        {9, nullptr},
        {10, nullptr},
        {13, nullptr},
        {-1, nullptr},
    };
    for (const auto& c : cases)
    {
        System::String* folder = Kelvandor::BundleLoaderBase::GetPlatformFolderName(c.platform);
        // Null is compared as a pointer, because "no folder" is a different answer from a folder
        // with an empty name.
        if (c.folder == nullptr)
            EXPECT_EQ(nullptr, folder) << c.platform;
        else
            EXPECT_EQ(c.folder, ScriptStringToUTF8(folder)) << c.platform;
    }
}
} // namespace
