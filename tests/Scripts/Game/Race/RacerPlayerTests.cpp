// The racer in the in-process player on the game's own bundle (through the
// boot-to-race session): a race started through the game flow at 30 frames
// a second draws the racer's model, the item chosen in the menu, in its
// paint where the camera projects the body; key A takes it to the left lane
// and W lifts it in a jump that lands again.
#include "Scripts/Game/Boot/DebugPanel.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"

#include "Classes/Input/SensorInput.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/SceneCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace RacerPlayer
{
using namespace Kelvandor;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Half the height of an item's body (4 units at the carousel's scale 0.3).
constexpr float kModelHalfHeight = 0.6f;

using Pixel = std::array<int, 3>;

Pixel ReadPixel(int x, int y)
{
    std::uint8_t rgba[4] = {};
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(x, y, 1, 1, rgba));
    return {rgba[0], rgba[1], rgba[2]};
}

// The colours the item's paint shader gives its body, its glow rim left
// out: the base colour where the paint is clear and, at a face's middle,
// the paint's middle texel over the base colour by its alpha; both times
// the shine.
std::array<Pixel, 2> ItemColours(OrvixEngine::GameObject* item)
{
    OrvixEngine::Material* paint = ItemCarousel::FindMaterial(item, ItemCarousel::HighlightMaterialName());
    if (paint == nullptr)
        return {Pixel{-100, -100, -100}, Pixel{-100, -100, -100}};
    const OrvixEngine::Color base = paint->get_color();
    OrvixEngine::Color middle{0.0f, 0.0f, 0.0f, 0.0f};
    if (auto* texture = ScriptAs<OrvixEngine::Texture2D>(paint->GetTexture(ItemCarousel::SwapTextureProperty())))
        middle = texture->GetPixel(texture->get_width() / 2, texture->get_height() / 2);
    const float shine = paint->GetFloat(ItemCarousel::ShineProperty());
    auto byte = [&](float b, float m, float alpha)
    { return static_cast<int>(std::clamp((b + (m - b) * alpha) * shine, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {Pixel{byte(base.r, 0.0f, 0.0f), byte(base.g, 0.0f, 0.0f), byte(base.b, 0.0f, 0.0f)},
            Pixel{byte(base.r, middle.r, middle.a), byte(base.g, middle.g, middle.a),
                  byte(base.b, middle.b, middle.a)}};
}

bool Near(const Pixel& a, const Pixel& b, int tolerance)
{
    for (int c = 0; c < 3; ++c)
    {
        if (std::abs(a[c] - b[c]) > tolerance)
            return false;
    }
    return true;
}

std::string Text(const Pixel& p)
{
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
}

Camera* OnlyCamera()
{
    return KelvandorTests::SceneCamera();
}

// Where the camera draws a world point, in pixels from the bottom left.
struct Projected
{
    int x = -1;
    int y = -1;
    bool onScreen = false;
};

Projected Project(Camera* camera, OrvixEngine::Vector3 at)
{
    Vector3f screen;
    Projected p;
    if (!camera->WorldToScreenPoint(Vector3f(at.x, at.y, at.z), screen) || screen.z <= 0.0f)
        return p;
    p.x = static_cast<int>(std::lround(screen.x));
    p.y = static_cast<int>(std::lround(screen.y));
    p.onScreen = p.x >= 0 && p.y >= 0 && p.x < kWidth && p.y < kHeight;
    return p;
}

void LoopFrames(int count)
{
    for (int i = 0; i < count; ++i)
        KelvandorTests::GameBundleSession::LoopFrame();
}

// A key held for one frame.
void PressKey(const char* key)
{
    SetKeyState(KeyCodeFromName(key), true);
    KelvandorTests::GameBundleSession::LoopFrame();
    SetKeyState(KeyCodeFromName(key), false);
}

TEST(RacerPlayer, TheChosenItemIsDrawnInItsPaintMovesALaneOnAAndJumpsOnW)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    KelvandorTests::GameBundleSession session(std::string(::testing::TempDir()) + "racer-player-" +
                                              std::to_string(getpid()) + ".raw");
    GameFlow* flow = session.BootToMenu(kWidth, kHeight, 30);
    ASSERT_NE(nullptr, flow);
    // The shipped data keeps the debug panel hidden.
    ASSERT_NE(nullptr, DebugPanel::instance);
    EXPECT_FALSE(DebugPanel::instance->firstPanel->get_activeSelf());
    EXPECT_FALSE(DebugPanel::instance->secondPanel->get_activeSelf());
    // The boost box is stored off: on only in a boost.
    ASSERT_NE(nullptr, RacerController::instance);
    ASSERT_NE(nullptr, RacerController::instance->boostHitBox);
    EXPECT_FALSE(RacerController::instance->boostHitBox->get_enabled());
    ASSERT_TRUE(session.StartRace(flow, 1));
    // What the race reports from here on, to find a raised exception in it.
    ReportCapture reports;
    // The race holds its energy: no end while the racer is looked at.
    ASSERT_NE(nullptr, RaceContext::raceController.Get());
    RaceContext::raceController->noDrain = true;
    RaceContext::energy = 1.0f;

    RacerController* racer = RacerController::instance;
    ASSERT_NE(nullptr, racer);
    Camera* camera = OnlyCamera();
    ASSERT_NE(nullptr, camera);
    OrvixEngine::Transform* body = racer->Body();
    // The intro's slide in is over after a second.
    LoopFrames(30);
    // The menu kept only the chosen item in the carousel: the racer's model.
    ItemCarousel* carousel = ItemCarousel::instance;
    ASSERT_NE(nullptr, carousel);
    ASSERT_EQ(1, carousel->items->get_Count());
    OrvixEngine::Transform* model = carousel->items->get_Item(0)->get_transform();
    const std::array<Pixel, 2> itemColours = ItemColours(model->get_gameObject());
    const auto isItemColour = [&](const Pixel& p)
    { return Near(p, itemColours[0], 30) || Near(p, itemColours[1], 30); };
    const std::string itemColour = Text(itemColours[0]) + " or " + Text(itemColours[1]);
    // The camera looks down on the racer from behind: the middle of the
    // model's top, above its trail, is where the paint's middle shows.
    const auto topMiddle = [&]
    {
        OrvixEngine::Vector3 at = model->get_position();
        at.y += kModelHalfHeight;
        return at;
    };

    const OrvixEngine::Vector3 centre = topMiddle();
    const Projected atCentre = Project(camera, centre);
    ASSERT_TRUE(atCentre.onScreen) << atCentre.x << "," << atCentre.y;
    const Pixel first = ReadPixel(atCentre.x, atCentre.y);
    EXPECT_TRUE(isItemColour(first)) << Text(first) << " for " << itemColour;

    // A: one lane to the left, the move done within half a second.
    PressKey("a");
    LoopFrames(14);
    EXPECT_EQ(0, racer->lane);
    const Projected atLeft = Project(camera, body->get_position());
    ASSERT_TRUE(atLeft.onScreen);
    const Projected leftTop = Project(camera, topMiddle());
    ASSERT_TRUE(leftTop.onScreen);
    EXPECT_LT(leftTop.x, atCentre.x - 10);
    const Pixel left = ReadPixel(leftTop.x, leftTop.y);
    const Pixel oldPlace = ReadPixel(atCentre.x, atCentre.y);
    EXPECT_TRUE(isItemColour(left)) << Text(left) << " for " << itemColour;
    EXPECT_FALSE(isItemColour(oldPlace)) << Text(oldPlace);

    // W: the body rises at least 10 pixels by 0.45 s and is back by 1.3 s.
    const int groundY = atLeft.y;
    PressKey("w");
    LoopFrames(13);
    const Projected high = Project(camera, body->get_position());
    EXPECT_GE(high.y - groundY, 10) << "at 0.45 s";
    LoopFrames(25);
    const Projected landed = Project(camera, body->get_position());
    EXPECT_LE(std::abs(landed.y - groundY), 2) << "at 1.3 s";
    std::string raised;
    for (const std::string& message : reports.Messages())
        raised += message.find("Exception") != std::string::npos ? message + "\n" : "";
    EXPECT_EQ("", raised);

    session.Stop();
}
} // namespace RacerPlayer
