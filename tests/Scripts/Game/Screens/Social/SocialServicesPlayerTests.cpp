// The share image inside the whole player, on the social test scene
// (Fixtures/social-scene.json: the social services with the readable
// 512 x 512 picture, the leaderboard listener): Init writes it at the end of
// the frame into the persistent data folder as a quality-80 JPEG, again on a
// second Init; an unreadable picture writes nothing and leaves the old file.
// Each test has a platform root of its own.
#include "Scripts/Game/Screens/Social/SocialServices.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/SocialProfile/SocialProfile.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Textures/ImageCodecs/ImageDecoder.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/SocialProfile/ProfileService.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using Kelvandor::SocialServices;
using SocialProfile::ProfileProvider;
using SocialProfile::ProfileService;

// The last ShareFinished: -1 none yet, 0 not sent, 1 sent.
int g_ShareSent = -1;

// This is a macro because GTEST_SKIP returns from the function it stands in; from a helper
// function it would leave the test running. The player starts once per process, so of several
// tests run in one process only the first to start it does its work.
#define SKIP_IF_STARTED()                                                                          \
    if (InProcessPlayer::StartedBefore())                                                          \
    GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess

// Reads in binary mode so that no byte is changed. A file that cannot be opened gives an empty
// vector, so the callers first check that the file exists or that the result is not empty.
std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
}

// The first value (the DC step) of each quantisation table, by table number.
std::vector<int> FirstQuantisationValues(const std::vector<std::uint8_t>& jpeg)
{
    // Four slots for the table numbers 0 to 3. A table that the file does not define stays at -1
    // and so fails a comparison with a real step.
    std::vector<int> firsts(4, -1);
    // Skips the start-of-image marker, two bytes that have no length field after them.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF)
    {
        const std::uint8_t marker = jpeg[at + 1];
        // The length is stored high byte first and counts its own two bytes but not the marker. A
        // segment with one 8-bit table has length 2 + 1 + 64 = 67; if its marker is at 20, the
        // next one is at 20 + 2 + 67 = 89.
        const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
        if (marker == 0xDA)
            break; // the scan: no table follows
        if (marker == 0xDB)
        {
            std::size_t table = at + 4;
            const std::size_t end = at + 2 + length;
            // One segment may hold several tables back to back, so the loop goes on to the
            // segment's end. The second condition stops it when the length field claims more than
            // the file has.
            while (table < end && table < jpeg.size())
            {
                // One byte holds both: the high four bits are the precision, the low four the
                // table number. 0x01 is table 1 with one-byte values.
                const int precision = jpeg[table] >> 4;
                const int id = jpeg[table] & 0x0F;
                if (id < 4 && table + 1 < jpeg.size())
                    firsts[id] =
                        precision == 0 ? jpeg[table + 1] : (jpeg[table + 1] << 8 | jpeg[table + 2]);
                // Steps over that byte and the table's 64 values, which take 64 bytes at precision
                // 0 and 128 otherwise.
                table += 1 + (precision == 0 ? 64 : 128);
            }
        }
        at += 2 + length;
    }
    return firsts;
}

class SocialPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // This must be an array, not a pointer to a literal, because mkdtemp writes the chosen
        // name over the X characters.
        char pattern[] = "/tmp/orvix-social-root-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        // Set before the player is started, so that the launch already finds this test's folder;
        // the first test checks that the share path lies under it.
        setenv("ORVIX_PLATFORM_ROOT", m_Root.c_str(), 1);
    }
    void TearDown() override
    {
        // The flag is false when a test was skipped, and then there is no game to quit. A running
        // game is quit while its root folder still exists, before the variable and the folder go.
        if (m_Started)
            QuitTheGame();
        unsetenv("ORVIX_PLATFORM_ROOT");
        std::filesystem::remove_all(m_Root);
    }
    static void QuitTheGame()
    {
        // The quit is a request, and the frame after it gives the player the chance to act on it
        // before it is forgotten.
        GetInputManager()->SetShouldQuit(true);
        PlayerRunFrame();
        InProcessPlayer::Forget();
    }
    void StartOnSocialScene()
    {
        // Set before the start and not after it, so that TearDown also quits a game whose start
        // failed part of the way.
        m_Started = true;
        InProcessPlayer::Start(ORVIX_SOCIAL_SCENE_BUNDLE, 32);
        // This leaves only StartOnSocialScene, so each test repeats the check after calling it;
        // otherwise it would go on with a null m_Services.
        ASSERT_FALSE(HasFatalFailure());
        KelvandorTests::StepFrames(2);
        m_Services = SocialServices::instance;
        ASSERT_NE(nullptr, m_Services);
    }
    // Asks the game for the path instead of building it, so the tests look at the very file the
    // services use. Only the first test compares it with a path put together by hand.
    std::string ShareImagePath() const { return ScriptStringToUTF8(SocialServices::SharePath()); }

    // The "http" back end against a loopback server that accepts shares.
    void ConfigureShareServer(LoopbackHttpServer& server)
    {
        ASSERT_TRUE(server.IsListening());
        server.AddRoute("POST", "/share", "{}", 200);
        SocialProfileConfig config;
        config.backend = kSocialBackendHttp;
        config.endpoint = server.Url("");
        // After the launch, which configured the bundle's (absent) endpoint.
        ConfigureSocialProfile(config);
    }

    std::string m_Root;
    bool m_Started = false;
    SocialServices* m_Services = nullptr;
};

TEST_F(SocialPlayerTest, InitWritesTheShareImageAsA512SquareJpegOfQuality80AndASecondInitAgain)
{
    SKIP_IF_STARTED();
    StartOnSocialScene();
    ASSERT_FALSE(HasFatalFailure());
    const std::string path = ShareImagePath();
    EXPECT_EQ(m_Root + "/Documents/" + Kelvandor::ScreenTexts::ShareImageFileName, path);
    // The root is new for this test, so a file found later must have been written by the Init
    // below.
    ASSERT_FALSE(std::filesystem::exists(path));

    m_Services->Init();
    EXPECT_FALSE(std::filesystem::exists(path)) << "not before the end of the frame";
    KelvandorTests::StepFrames(1);
    ASSERT_TRUE(std::filesystem::exists(path));
    const std::vector<std::uint8_t> jpeg = FileBytes(path);
    MemoryByteSource source{jpeg.data(), jpeg.size()};
    JpegDecoder decoder;
    decoder.SetSource(&source, &ReadMemoryByteSource);
    ASSERT_FALSE(decoder.HasError());
    ASSERT_EQ(512, decoder.GetWidth());
    ASSERT_EQ(512, decoder.GetHeight());
    // Three bytes for each pixel and no padding between rows: a row is 512 * 3 = 1536 bytes and
    // the picture 786432.
    std::vector<std::uint8_t> pixels(512 * 512 * 3);
    decoder.Decode(pixels.data(), 512 * 3, 0, kTexFormatRGB24);
    EXPECT_FALSE(decoder.HasError()) << "the whole picture decodes";
    // libjpeg's quality 80 scales the standard tables by 40 %: 16 -> 6, 17 -> 7.
    const std::vector<int> firsts = FirstQuantisationValues(jpeg);
    // The scaling is done in whole numbers, (value * 40 + 50) / 100: 16 gives 690 / 100 = 6 and 17
    // gives 730 / 100 = 7. Another quality would change the pair.
    EXPECT_EQ(6, firsts[0]) << "luminance";
    EXPECT_EQ(7, firsts[1]) << "chrominance";
    // The bytes as the game reads them back.
    ScriptArray<std::uint8_t>* read =
        SocialServices::ReadFile(ScriptStringNew(Kelvandor::ScreenTexts::ShareImageFileName));
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(static_cast<std::int32_t>(jpeg.size()), read->Length());

    // The first file is removed, so equal bytes below can come only from the second Init. Had
    // nothing been written, FileBytes would give an empty vector and the comparison would fail.
    std::filesystem::remove(path);
    m_Services->Init();
    KelvandorTests::StepFrames(1);
    EXPECT_EQ(jpeg, FileBytes(path)) << "written again, the same picture";
}

TEST_F(SocialPlayerTest, AnUnreadablePictureIsLoggedAndLeavesTheOlderShareImage)
{
    SKIP_IF_STARTED();
    StartOnSocialScene();
    ASSERT_FALSE(HasFatalFailure());
    const std::string path = ShareImagePath();
    m_Services->Init();
    KelvandorTests::StepFrames(1);
    const std::vector<std::uint8_t> older = FileBytes(path);
    // Without this the last comparison would prove nothing: a missing file reads as empty, before
    // as well as after.
    ASSERT_FALSE(older.empty());

    auto* unreadable = ScriptNew<OrvixEngine::Texture2D>(8, 8);
    // The second argument gives up the readable copy of the pixels, which leaves nothing to encode
    // as a JPEG.
    unreadable->Apply(false, true);
    m_Services->shareImage = unreadable;
    // Starts after the first Init, so the one failure counted below belongs to the unreadable
    // picture.
    ReportCapture reports;
    m_Services->Init();
    KelvandorTests::StepFrames(1);
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::ScreenTexts::ShareImageFailedLog));
    EXPECT_EQ(older, FileBytes(path));

    // A missing file read back raises the runtime's file-not-found exception
    // naming it.
    std::string message;
    try
    {
        SocialServices::ReadFile(ScriptStringNew("NoSuchShare.jpg"));
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // The message stays empty if nothing is raised or if the exception is of another type, so
        // the check below fails in both cases.
        if (ScriptCatch<System::IO::FileNotFoundException>(wrapper) != nullptr)
            message = ScriptStringToUTF8(wrapper.GetException()->get_Message());
    }
    EXPECT_NE(std::string::npos, message.find("NoSuchShare.jpg")) << message;
}
// The file the share sends is the one the start-up wrote: the server gets
// the share message and exactly the bytes on disk.
TEST_F(SocialPlayerTest, ShareSendsTheShareMessageAndTheVeryBytesOfTheShareImage)
{
    SKIP_IF_STARTED();
    LoopbackHttpServer server;
    StartOnSocialScene();
    ASSERT_FALSE(HasFatalFailure());
    ConfigureShareServer(server);
    ASSERT_FALSE(HasFatalFailure());
    // The share needs the file, and Init writes it only at the end of the frame, so the frame has
    // to run before Share is called.
    m_Services->Init();
    KelvandorTests::StepFrames(1);
    const std::vector<std::uint8_t> onDisk = FileBytes(ShareImagePath());
    ASSERT_FALSE(onDisk.empty());

    // The handler captures nothing and reports through this global, which is therefore set back to
    // "none yet" before the share starts.
    g_ShareSent = -1;
    ScriptEventAdd(ProfileService::ShareFinished,
                   ScriptLambda<SocialProfile::ShareFinishedHandler>(
                       [](ProfileProvider, bool sent) { g_ShareSent = sent ? 1 : 0; }));
    SocialServices::Share();
    // Real time and not game time, since the answer comes over a socket. The limit only ends a
    // share that gets no answer; otherwise the loop stops as soon as the handler has run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_ShareSent < 0 && std::chrono::steady_clock::now() < deadline)
    {
        // Both are needed in each round: the pass moves the connection along, and the frame lets
        // the game run.
        RunURLLoadingPass(10);
        PlayerRunFrame();
    }
    // A failure shows which case it was: -1 means that no answer came in time, 0 that the share
    // was reported as not sent.
    EXPECT_EQ(1, g_ShareSent);
    const std::vector<LoopbackRequest> shares = server.RequestsTo("/share");
    ASSERT_EQ(1u, shares.size());
    const std::string& body = shares[0].body;
    EXPECT_NE(std::string::npos, body.find(Kelvandor::ScreenTexts::ShareMessage))
        << "the share message";
    // Made from a range, so the length is kept and zero bytes inside the JPEG do not cut the
    // search short.
    const std::string image(onDisk.begin(), onDisk.end());
    EXPECT_NE(std::string::npos, body.find(image)) << "the share image's bytes, whole";
    // The event is static, so the test's handler is taken off before the next user of the service
    // could call it.
    ProfileService::ShareFinished = nullptr;
}
} // namespace
