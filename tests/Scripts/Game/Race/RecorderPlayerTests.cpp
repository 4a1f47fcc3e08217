// The beat recorder in the in-process player on the tools data
// (build/GameTools: the game's scenes with the race controller's testMode
// and debug texts on), 320 x 240 at 30 frames a second: the boot hands over
// to the tools menu, the recording race of song 1 shows the recorder panel
// in its colour, Space through the shell's key state pulses the panel's
// icon within 0.1 s, and a tap on the save button through the shell's
// touch path leaves the beat map in the tools data's streaming-assets
// folder; leaving for a race stops the recording, and there the song
// player's progress shows in its debug text without a raised exception.
#include "Scripts/Game/Race/BeatRecorder.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/Tools/RecorderPanel.h"

#include "Classes/Input/SensorInput.h"
#include "Classes/Input/TouchInput.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace RecorderPlayer
{
using namespace Kelvandor;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

void LoopFrames(int count)
{
    for (int i = 0; i < count; ++i)
        KelvandorTests::GameBundleSession::LoopFrame();
}

// The centre of a rect transform on the overlay canvas, whose world units
// are pixels from the bottom left.
std::array<float, 2> ScreenCentre(OrvixEngine::RectTransform* rect)
{
    auto* corners = ScriptArrayNew<OrvixEngine::Vector3>(4);
    rect->GetWorldCorners(corners);
    return {(corners->At(0).x + corners->At(2).x) / 2.0f,
            (corners->At(0).y + corners->At(2).y) / 2.0f};
}

bool NearColour(const std::uint8_t* rgba, OrvixEngine::Color c)
{
    const float wanted[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i)
    {
        if (std::abs(static_cast<int>(rgba[i]) -
                     static_cast<int>(std::lround(wanted[i] * 255.0f))) > 3)
            return false;
    }
    return true;
}

// One finger at screen pixel (x, y from the bottom) in that phase, through
// the shell's touch path and its frame step, which publishes the touches
// to the next frame; the view's y grows downward.
void Touch(float x, float y, int phase)
{
    static int s_View = 0;
    static auto s_Finger = std::make_shared<ShellTouch>();
    s_Finger->view = &s_View;
    s_Finger->viewWidth = s_Finger->mainWidth = static_cast<float>(kWidth);
    s_Finger->viewHeight = s_Finger->mainHeight = static_cast<float>(kHeight);
    s_Finger->previousLocation = s_Finger->location;
    s_Finger->location = Vector2f(x, static_cast<float>(kHeight) - y);
    s_Finger->previousMainLocation = s_Finger->mainLocation;
    s_Finger->mainLocation = s_Finger->location;
    s_Finger->tapCount = 1;
    s_Finger->phase = static_cast<decltype(s_Finger->phase)>(phase);
    ProcessTouchEvent(&s_Finger, 1, &s_Finger, 1);
    PlayerFrameStep();
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Puts a file back as it was once the player is gone (declared before the
// session, so it runs after the session's end).
struct RestoredFile
{
    std::filesystem::path path;
    std::string text;
    bool existed = false;
    bool armed = false;

    void Keep(const std::filesystem::path& file)
    {
        path = file;
        existed = std::filesystem::exists(file);
        text = existed ? ReadText(file) : std::string();
        armed = true;
    }
    ~RestoredFile()
    {
        if (!armed)
            return;
        if (existed)
            std::ofstream(path, std::ios::binary) << text;
        else
            std::filesystem::remove(path);
    }
};

TEST(RecorderPlayer, TheRecordingRaceShowsThePanelPulsesOnSpaceAndTheSaveButtonWritesTheBeatMap)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    RestoredFile shippedBeatMap;
    KelvandorTests::GameBundleSession session("", KelvandorTests::GameToolsBundle());
    GameFlow* flow = session.BootToMenu(kWidth, kHeight, 30);
    ASSERT_NE(nullptr, flow);
    EXPECT_EQ(static_cast<int>(GameStateId::ToolsMenu), RaceContext::stateId.Get())
        << "the tools data starts in the tools menu";
    ASSERT_NE(nullptr, flow->recorder);

    flow->StartCoroutine(flow->LoadSongThenRecordRoutine(1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (RaceContext::stateId != static_cast<int>(GameStateId::Recording) &&
           std::chrono::steady_clock::now() < deadline)
        KelvandorTests::GameBundleSession::LoopFrame();
    ASSERT_EQ(static_cast<int>(GameStateId::Recording), RaceContext::stateId.Get());
    EXPECT_TRUE(flow->recorder->recording);
    // The recording writes over the song's shipped beat map; put back at the end.
    const std::filesystem::path saved =
        std::filesystem::path(KelvandorTests::GameToolsBundle()) / "Data" / "Raw" /
        ("beatmap_1_" + std::to_string(RaceContext::level.Get()) + ".txt");
    shippedBeatMap.Keep(saved);
    // The start scene's splash fades out over the first state.
    LoopFrames(45);

    auto* panel = KelvandorTests::FindBehaviour<RecorderPanel>("RecorderPanel");
    ASSERT_NE(nullptr, panel);
    EXPECT_TRUE(panel->isOpen);
    ASSERT_TRUE(panel->panelRoot->get_activeSelf());
    // A pixel of the panel's free area, right of the icon and above the
    // buttons, has the panel's colour.
    auto* rootRect = panel->panelRoot->GetComponent<OrvixEngine::RectTransform>();
    auto* background = panel->panelRoot->GetComponent<OrvixEngine::UI::Image>();
    ASSERT_NE(nullptr, rootRect);
    ASSERT_NE(nullptr, background);
    auto* corners = ScriptArrayNew<OrvixEngine::Vector3>(4);
    rootRect->GetWorldCorners(corners);
    const int x = static_cast<int>(corners->At(0).x + 0.7f * (corners->At(2).x - corners->At(0).x));
    const int y =
        static_cast<int>(corners->At(0).y + 0.42f * (corners->At(2).y - corners->At(0).y));
    std::uint8_t rgba[4] = {};
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(x, y, 1, 1, rgba));
    EXPECT_TRUE(NearColour(rgba, background->get_color()))
        << x << "," << y << ": " << int(rgba[0]) << " " << int(rgba[1]) << " " << int(rgba[2]);

    // Space in one frame: a kind-0 line and the icon's pulse, above its size
    // within 0.1 s.
    OrvixEngine::Transform* icon = panel->recorderUi->markIcon->get_transform();
    SetKeyState(32, true);
    LoopFrames(1);
    SetKeyState(32, false);
    LoopFrames(2);
    EXPECT_GT(icon->get_localScale().x, 1.0f);
    const std::string lines = ScriptStringToUTF8(flow->recorder->lines->ToString());
    EXPECT_NE(std::string::npos, lines.find("\t\tTAP\t\n")) << lines;

    // A tap on the save button: its stored click calls the recorder's save.
    OrvixEngine::Transform* save = panel->panelRoot->get_transform()->Find(ORVIX_STR("Save"));
    ASSERT_NE(nullptr, save);
    const auto at = ScreenCentre(save->GetComponent<OrvixEngine::RectTransform>());
    std::filesystem::remove(saved);
    Touch(at[0], at[1], kTouchBegan);
    LoopFrames(1);

    Touch(at[0], at[1], kTouchEnded);
    LoopFrames(2);
    EXPECT_TRUE(std::filesystem::exists(saved)) << saved;
    EXPECT_EQ(ScriptStringToUTF8(flow->recorder->lines->ToString()), ReadText(saved));


    // Leaving for a race stops the recording; there the song player writes
    // its progress into the debug text the tools data shows.
    ReportCapture reports;
    ASSERT_TRUE(session.StartRace(flow, 1));
    EXPECT_FALSE(flow->recorder->recording);
    LoopFrames(10);
    auto* progress = KelvandorTests::FindBehaviour<OrvixEngine::UI::Text>("SongProgressText");
    ASSERT_NE(nullptr, progress);
    EXPECT_EQ(0u, ScriptStringToUTF8(progress->get_text()).rfind("Progress: ", 0))
        << ScriptStringToUTF8(progress->get_text());
    std::string raised;
    for (const std::string& message : reports.Messages())
        raised += message.find("Exception") != std::string::npos ? message + "\n" : "";
    EXPECT_EQ("", raised);
    session.Stop();
}
} // namespace RecorderPlayer
