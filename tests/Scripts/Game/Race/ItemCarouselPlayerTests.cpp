// The item carousel in the in-process player on the game's own bundle
// (through the boot-to-menu session, 320 x 240, frames of 1/30 s): the main
// menu's row holds the built items, a paint chosen as the colour popup's
// answer goes onto the current item, and an item is drawn with its paint:
// after the shine (1.2 s) the middle of the current item, where the racer
// stands, and of its neighbour beside it on screen have the paint texture's
// colour, and a second paint replaces it; the showcase then draws the
// current item with its paint through the item camera.
#include "Scripts/Game/Boot/ContentKeys.h"
#include "Scripts/Game/Boot/BundleManager.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceContext.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/SceneCamera.h"
#include "tests/Scripts/Game/Support/ScreenPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace ItemCarouselPlayer
{
using namespace Kelvandor;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

using Pixel = std::array<int, 3>;

Pixel ReadPixel(int x, int y)
{
    std::uint8_t rgba[4] = {};
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(x, y, 1, 1, rgba));
    return {rgba[0], rgba[1], rgba[2]};
}

std::string Text(const Pixel& p)
{
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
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

// Paint n as the boot loaded it from the texture bundle.
OrvixEngine::Texture2D* PaintTexture(int n)
{
    System::String* name = System::String::Concat(ContentKeys::TextureBundleKey.Get(), n + 1);
    auto* texture = BundleManager::GetAsset<OrvixEngine::Texture2D>(
        ItemCarousel::ItemBundleName(ContentKeys::TextureBundleKey), name);
    EXPECT_NE(nullptr, texture) << "paint " << n << " is loaded by the boot";
    return texture;
}

// The middle texel of paint n, as the shader samples a face's middle.
Pixel PaintMiddle(int n)
{
    OrvixEngine::Texture2D* texture = PaintTexture(n);
    if (texture == nullptr)
        return {-100, -100, -100};
    const OrvixEngine::Color c = texture->GetPixel(texture->get_width() / 2, texture->get_height() / 2);
    auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {byte(c.r), byte(c.g), byte(c.b)};
}

void LoopFrames(int count)
{
    for (int i = 0; i < count; ++i)
        KelvandorTests::GameBundleSession::LoopFrame();
}

TEST(ItemCarouselPlayer, TheMenusItemsAreDrawnWithTheChosenPaint)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    KelvandorTests::GameBundleSession session("");
    GameFlow* flow = session.BootToMenu(kWidth, kHeight, 30);
    ASSERT_NE(nullptr, flow);
    ReportCapture reports;
    ItemCarousel* carousel = ItemCarousel::instance;
    ASSERT_NE(nullptr, carousel);
    // The menu's row: every item of the list built from its loaded prefab.
    LoopFrames(30);
    ASSERT_GE(carousel->items->get_Count(), 2);
    EXPECT_EQ(carousel->itemCount, carousel->items->get_Count());
    OrvixEngine::GameObject* item = carousel->items->get_Item(carousel->currentIndex);
    ASSERT_NE(nullptr, ItemCarousel::FindMaterial(item, ItemCarousel::HighlightMaterialName()))
        << "the current item is the built prefab, not a stand-in";

    // The current item is the racer's model, where the racer stands; its
    // neighbour, pushed back beside it, is in view too.
    const int neighbourIndex =
        carousel->currentIndex + 1 < carousel->items->get_Count() ? carousel->currentIndex + 1
                                                                   : carousel->currentIndex - 1;
    OrvixEngine::GameObject* neighbour = carousel->items->get_Item(neighbourIndex);
    Camera* camera = KelvandorTests::SceneCamera();
    ASSERT_NE(nullptr, camera);
    // Where the camera draws an item's middle now (the menu's camera may
    // still move).
    const auto readMiddleOf = [&](OrvixEngine::GameObject* shownItem, std::string& at) -> Pixel
    {
        const OrvixEngine::Vector3 middle = shownItem->get_transform()->get_position();
        Vector3f screen;
        EXPECT_TRUE(camera->WorldToScreenPoint(Vector3f(middle.x, middle.y, middle.z), screen));
        const int x = static_cast<int>(std::lround(screen.x));
        const int y = static_cast<int>(std::lround(screen.y));
        at = std::to_string(x) + "," + std::to_string(y);
        const bool inView = screen.z > 0.0f && x >= 0 && y >= 0 && x < kWidth && y < kHeight;
        EXPECT_TRUE(inView) << at;
        return inView ? ReadPixel(x, y) : Pixel{-100, -100, -100};
    };
    const auto readMiddle = [&](std::string& at) { return readMiddleOf(neighbour, at); };
    // Where the camera draws the middle of the current item's nearest face.
    const auto readFaceOfCurrent = [&](std::string& at) -> Pixel
    {
        Vector3f nearest;
        const bool found = KelvandorTests::NearestFaceMiddle(*camera, item->get_transform(),
                                                             KelvandorTests::kItemBodyHalfSize, nearest);
        const int x = static_cast<int>(std::lround(nearest.x));
        const int y = static_cast<int>(std::lround(nearest.y));
        at = std::to_string(x) + "," + std::to_string(y);
        const bool inView = found && x >= 0 && y >= 0 && x < kWidth && y < kHeight;
        EXPECT_TRUE(inView) << at;
        return inView ? ReadPixel(x, y) : Pixel{-100, -100, -100};
    };

    // Two paints whose middles are one colour: the chosen one on the current
    // item as the colour popup's answer puts it, the same shine on the
    // neighbour, which shows it; the paint goes in at 0.6 s, the shine ends
    // at 1.2 s.
    OrvixEngine::Material* currentPaint = ItemCarousel::FindMaterial(item, ItemCarousel::HighlightMaterialName());
    for (const int paint : {1, 2})
    {
        const Pixel expected = PaintMiddle(paint);
        std::string at;
        EXPECT_FALSE(Near(readMiddle(at), expected, 12)) << "paint " << paint << " not yet on at " << at;
        EventMessenger<std::int32_t>::Broadcast(EventNames::ColourSelected(), paint);
        LoopFrames(40);
        EXPECT_EQ(paint, carousel->variantIndex);
        OrvixEngine::Texture* chosen = PaintTexture(paint);
        EXPECT_EQ(chosen, currentPaint->GetTexture(ItemCarousel::SwapTextureProperty()))
            << "paint " << paint << " on the current item";
        const Pixel current = readFaceOfCurrent(at);
        EXPECT_TRUE(Near(current, expected, 12))
            << "paint " << paint << " on the current item: " << Text(current) << " for " << Text(expected)
            << " at " << at;
        // A second shine would clear a running one: the neighbour's after it.
        carousel->ApplyVariant(neighbour, paint, false, 1, 1.0f);
        LoopFrames(40);
        EXPECT_EQ(chosen, ItemCarousel::FindMaterial(neighbour, ItemCarousel::HighlightMaterialName())
                              ->GetTexture(ItemCarousel::SwapTextureProperty()));
        const Pixel shown = readMiddle(at);
        EXPECT_TRUE(Near(shown, expected, 12))
            << "paint " << paint << ": " << Text(shown) << " for " << Text(expected) << " at " << at;
    }
    // The showcase draws the current item itself through the item camera,
    // in front of everything, with the last chosen paint.
    EventMessenger<>::Broadcast(EventNames::ItemShowcaseOpen());
    LoopFrames(2);
    OrvixEngine::Camera* itemCamera = carousel->itemCamera;
    ASSERT_NE(nullptr, itemCamera);
    const OrvixEngine::Vector3 shownAt = itemCamera->WorldToScreenPoint(item->get_transform()->get_position());
    const int sx = static_cast<int>(std::lround(shownAt.x));
    const int sy = static_cast<int>(std::lround(shownAt.y));
    ASSERT_TRUE(shownAt.z > 0.0f && sx >= 0 && sy >= 0 && sx < kWidth && sy < kHeight) << sx << "," << sy;
    // A small item far from its camera: its paint within a few pixels of
    // where the camera projects its middle.
    const auto paintedNear = [&]
    {
        int painted = 0;
        for (int dy = -12; dy <= 12; ++dy)
        {
            for (int dx = -12; dx <= 12; ++dx)
            {
                const int px = std::clamp(sx + dx, 0, kWidth - 1);
                const int py = std::clamp(sy + dy, 0, kHeight - 1);
                painted += Near(ReadPixel(px, py), PaintMiddle(2), 12) ? 1 : 0;
            }
        }
        return painted;
    };
    EXPECT_GE(paintedNear(), 6) << "the current item's paint near " << sx << "," << sy;
    EventMessenger<>::Broadcast(EventNames::ItemShowcaseClose());
    LoopFrames(30);
    EXPECT_FALSE(itemCamera->get_gameObject()->get_activeSelf()) << "the showcase ends 0.8 s later";
    EXPECT_EQ(0, paintedNear()) << "and the item is hidden again";

    std::string raised;
    for (const std::string& message : reports.Messages())
        raised += message.find("Exception") != std::string::npos ? message + "\n" : "";
    EXPECT_EQ("", raised);

    session.Stop();
}
} // namespace ItemCarouselPlayer
