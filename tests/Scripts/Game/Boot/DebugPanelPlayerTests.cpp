// The debug panel in the in-process player on the tools data (build/GameTools:
// the game's scenes with the race controller's testMode and debug texts on),
// 320 x 240 at 30 frames a second: in the tools menu its first panel is drawn
// in its colour with the race tuning table's text the boot read, and its
// buttons' stored click listeners reach the panel's actions; the connection
// verifier's diagnostics are on, on and beside the verifier's object.
#include "Scripts/Game/Boot/DebugPanel.h"

#include "Scripts/Game/Boot/ConnectionVerifier.h"
#include "Scripts/Game/Boot/Diagnostics/DiagnosticsTexts.h"
#include "Scripts/Game/Boot/Diagnostics/VerifierLogPanel.h"
#include "Scripts/Game/Boot/Diagnostics/VerifierStatusProbe.h"
#include "Scripts/Game/Boot/Diagnostics/VerifierTestConsole.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace DebugPanelPlayer
{
using namespace Kelvandor;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The screen rectangle of a rect transform on the overlay canvas, whose world
// units are pixels from the bottom left: x0, y0, x1, y1.
std::vector<float> ScreenRect(OrvixEngine::GameObject* object)
{
    auto* corners = ScriptArrayNew<OrvixEngine::Vector3>(4);
    object->GetComponent<OrvixEngine::RectTransform>()->GetWorldCorners(corners);
    return {corners->At(0).x, corners->At(0).y, corners->At(2).x, corners->At(2).y};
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

OrvixEngine::UI::Button* PanelButton(DebugPanel* panel, const char* name)
{
    OrvixEngine::Transform* found = panel->firstPanel->get_transform()->Find(ScriptStringNew(name));
    return found == nullptr ? nullptr : found->GetComponent<OrvixEngine::UI::Button>();
}

TEST(DebugPanelPlayer, TheToolsMenuShowsTheTuningTextReadAtBootAndTheButtonsReachTheActions)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    KelvandorTests::GameBundleSession session("", KelvandorTests::StoredPlayer::FirstRunDone,
                                              KelvandorTests::GameToolsBundle());
    GameFlow* flow = session.BootToMenu(kWidth, kHeight, 30);
    ASSERT_NE(nullptr, flow);
    EXPECT_EQ(static_cast<int>(GameStateId::ToolsMenu), RaceContext::stateId.Get());
    // The start scene's splash fades out over the first state.
    for (int i = 0; i < 45; ++i)
        KelvandorTests::GameBundleSession::LoopFrame();

    // The verifier's diagnostics: testMode lets them act.
    ConnectionVerifier* verifier = ConnectionVerifier::instance;
    ASSERT_NE(nullptr, verifier);
    auto* logPanel = verifier->GetComponent<VerifierLogPanel>();
    auto* probe = verifier->GetComponent<VerifierStatusProbe>();
    auto* console = OrvixEngine::Object::FindObjectOfType<VerifierTestConsole>();
    ASSERT_NE(nullptr, logPanel);
    ASSERT_NE(nullptr, probe);
    ASSERT_NE(nullptr, console);
    EXPECT_TRUE(logPanel->active);
    EXPECT_TRUE(probe->active);
    EXPECT_TRUE(console->active);
    EXPECT_EQ(verifier, console->verifier) << "its setting names the verifier";
    EXPECT_EQ(0u, ScriptStringToUTF8(logPanel->log).find(Kelvandor::PanelStartMessage));
    EXPECT_EQ(0u, ScriptStringToUTF8(console->log).find(Kelvandor::ConsoleStartMessage));
    // They draw over the menu: the log panel's title rows change when its
    // drawing is switched off, which the debug panel's pixels below need.
    const int titleBottom = kHeight - 30;
    std::vector<std::uint8_t> withPanels(static_cast<std::size_t>(kWidth * 20) * 4);
    std::vector<std::uint8_t> withoutPanels(withPanels.size());
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(0, titleBottom, kWidth, 20, withPanels.data()));
    logPanel->active = false;
    console->active = false;
    for (int i = 0; i < 2; ++i)
        KelvandorTests::GameBundleSession::LoopFrame();
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(0, titleBottom, kWidth, 20, withoutPanels.data()));
    int changed = 0;
    for (std::size_t i = 0; i < withPanels.size(); ++i)
        changed += withPanels[i] != withoutPanels[i] ? 1 : 0;
    EXPECT_GT(changed, 0) << "the titles' pixels";

    DebugPanel* panel = DebugPanel::instance;
    ASSERT_NE(nullptr, panel);
    RaceController* controller = RaceContext::raceController.Get();
    ASSERT_NE(nullptr, controller);
    ASSERT_TRUE(controller->showDebugText);
    ASSERT_TRUE(panel->firstPanel->get_activeSelf()) << "shown by the debug text switch";

    // The tuning table's text as the data bundle holds it.
    std::ifstream table(ORVIX_GAME_TABLES_DIR "/RaceTuning.json", std::ios::binary);
    std::ostringstream tuning;
    tuning << table.rdbuf();
    ASSERT_FALSE(tuning.str().empty());
    EXPECT_EQ(tuning.str(), ScriptStringToUTF8(panel->tuningText->get_text()));

    // A free place of the panel, below the countdown and above the buttons,
    // has the panel's colour; the tuning text's box draws more than that.
    const OrvixEngine::Color colour =
        panel->firstPanel->GetComponent<OrvixEngine::UI::Image>()->get_color();
    const std::vector<float> box = ScreenRect(panel->firstPanel);
    const int x = static_cast<int>(box[0] + 0.16f * (box[2] - box[0]));
    const int y = static_cast<int>(box[1] + 0.76f * (box[3] - box[1]));
    std::uint8_t rgba[4] = {};
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(x, y, 1, 1, rgba));
    EXPECT_TRUE(NearColour(rgba, colour))
        << x << "," << y << ": " << int(rgba[0]) << " " << int(rgba[1]) << " " << int(rgba[2]);
    const std::vector<float> text = ScreenRect(panel->tuningText->get_gameObject());
    const int left = static_cast<int>(std::ceil(text[0]));
    const int bottom = static_cast<int>(std::ceil(text[1]));
    const int width = static_cast<int>(text[2]) - left;
    const int height = static_cast<int>(text[3]) - bottom;
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height) * 4);
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(left, bottom, width, height, pixels.data()));
    int drawn = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        drawn += NearColour(&pixels[i], colour) ? 0 : 1;
    EXPECT_GT(drawn, 20) << "the tuning text's glyphs";

    // The buttons' stored click listeners, as a tap fires them.
    OrvixEngine::UI::Button* flawless = PanelButton(panel, "FlawlessButton");
    OrvixEngine::UI::Button* unlock = PanelButton(panel, "UnlockButton");
    OrvixEngine::UI::Button* close = PanelButton(panel, "CloseButton");
    ASSERT_NE(nullptr, flawless);
    ASSERT_NE(nullptr, unlock);
    ASSERT_NE(nullptr, close);
    flawless->get_onClick()->Invoke();
    EXPECT_TRUE(panel->forceFlawlessRun) << "testMode lets the action act";
    unlock->get_onClick()->Invoke();
    EXPECT_TRUE(PlayerStore::Instance->data->firstUnlockSeen);
    EXPECT_TRUE(PlayerStore::Instance->data->firstUnlockFlagB);
    EXPECT_TRUE(SaveStore::Instance->GetRecord(1, 1)->unlocked);
    close->get_onClick()->Invoke();
    EXPECT_FALSE(panel->firstPanel->get_activeSelf());
    EXPECT_FALSE(controller->showDebugText);

    session.Stop();
}
} // namespace DebugPanelPlayer
