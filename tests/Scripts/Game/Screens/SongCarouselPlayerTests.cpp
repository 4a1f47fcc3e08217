// The song carousel of the game's own bundle (build/Game) in the in-process
// player, 320 x 240, frames of 1/30 s: in the mode-1 menu (state 11) the
// strip's centre item draws the focused song's cover, which the prefab pool
// put on the item at boot, and after a step to the next track that track's
// cover; the details then name that track.
#include "Scripts/Game/Screens/SongCarouselScreen.h"
#include "Scripts/Game/Screens/TrackDetailPanel.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Boot/SongTable.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/ScreenPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace SongCarouselPlayer
{
using namespace Kelvandor;
using KelvandorTests::GameBundleSession;
using KelvandorTests::Pixel;
using KelvandorTests::PixelDistance;
using KelvandorTests::ReadPixel;
using KelvandorTests::ToPixel;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

void Frames(int count)
{
    for (int i = 0; i < count; ++i)
    {
        PlayerFrameStep();
        GameBundleSession::LoopFrame();
    }
}

// A song's cover as the importer wrote it, readable.
OrvixEngine::Texture2D* LoadCover(int songId)
{
    const std::string path =
        std::string(ORVIX_GAME_IMPORT_DIR) + "/Cover" + std::to_string(songId) + ".png";
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    auto* data = ScriptArrayNew<std::uint8_t>(static_cast<std::int32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), data->Data());
    auto* texture = ScriptNew<OrvixEngine::Texture2D>(2, 2);
    EXPECT_TRUE(texture->LoadImage(data)) << path;
    return texture;
}

// Points of the item in its own 0-1 square, clear of the covers' white middle
// and of the lock mark at the top right.
const float kSamples[][2] = {{0.12f, 0.12f}, {0.3f, 0.12f}, {0.7f, 0.12f}, {0.88f, 0.12f},
                             {0.12f, 0.3f},  {0.88f, 0.3f}, {0.12f, 0.7f}, {0.12f, 0.88f},
                             {0.3f, 0.88f},  {0.5f, 0.2f},  {0.2f, 0.5f}};

// How far the drawn item is from a cover at the sample points, each texel
// laid over the backdrop with the item's alpha.
int DistanceToCover(OrvixEngine::RectTransform* item, float alpha, OrvixEngine::Color backdrop,
                    OrvixEngine::Texture2D* cover)
{
    auto* corners = ScriptArrayNew<OrvixEngine::Vector3>(4);
    item->GetWorldCorners(corners);
    const OrvixEngine::Vector3 low = corners->At(0);
    const OrvixEngine::Vector3 high = corners->At(2);
    int total = 0;
    for (const auto& uv : kSamples)
    {
        const int x = static_cast<int>(low.x + (high.x - low.x) * uv[0]);
        const int y = static_cast<int>(low.y + (high.y - low.y) * uv[1]);
        const OrvixEngine::Color texel = cover->GetPixelBilinear(uv[0], uv[1]);
        const OrvixEngine::Color laid{texel.r * alpha + backdrop.r * (1.0f - alpha),
                                      texel.g * alpha + backdrop.g * (1.0f - alpha),
                                      texel.b * alpha + backdrop.b * (1.0f - alpha), 1.0f};
        total += PixelDistance(ReadPixel(x, y), ToPixel(laid));
    }
    return total;
}

class SongCarouselPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (InProcessPlayer::StartedBefore())
            GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
        m_Session = std::make_unique<GameBundleSession>("");
        m_Flow = m_Session->BootToMenu(kWidth, kHeight, 30);
        ASSERT_NE(nullptr, m_Flow);
        Frames(30);
    }
    void TearDown() override
    {
        if (m_Session != nullptr)
            m_Session->Stop();
    }

    std::unique_ptr<GameBundleSession> m_Session;
    GameFlow* m_Flow = nullptr;
};

TEST_F(SongCarouselPlayerTest, TheStripsCentreItemDrawsTheFocusedSongsCoverBeforeAndAfterAStep)
{
    SongCarouselScreen* screen = SongCarouselScreen::instance;
    ASSERT_NE(nullptr, screen);
    BootLoader* loader = BootLoader::instance;
    ASSERT_NE(nullptr, loader);
    const int songs = loader->dataTable0->songs->get_Count();
    ASSERT_GE(songs, 2);

    m_Flow->SwitchToState(11);
    // The carousel's show at 1.6 (its backdrop in 0.3 s, its content at
    // 0.35 s) and the details' title fade.
    Frames(30);
    ASSERT_EQ(11, RaceContext::stateId.Get());
    ASSERT_TRUE(screen->isOpen);
    ASSERT_EQ(songs, screen->items->get_Count()) << "one pooled item per song";
    const int first = screen->currentIndex;
    ASSERT_LT(first + 1, songs);

    const OrvixEngine::Color backdrop = screen->backdrop->get_color();
    auto centreDistances = [&](int index, int& own, int& other)
    {
        OrvixEngine::GameObject* item = screen->items->get_Item(index);
        auto* image = item->GetComponent<OrvixEngine::UI::Image>();
        ASSERT_NE(nullptr, image->get_overrideSprite()) << "the cover sprite of song " << index + 1;
        auto* rect = item->GetComponent<OrvixEngine::RectTransform>();
        const float alpha = image->get_color().a;
        own = DistanceToCover(rect, alpha, backdrop, LoadCover(index + 1));
        other = DistanceToCover(rect, alpha, backdrop, LoadCover(index == first ? first + 2 : first + 1));
    };
    int own = 0;
    int other = 0;
    centreDistances(first, own, other);
    EXPECT_LT(own * 2, other) << "song " << first + 1 << "'s cover: " << own << " against " << other;
    EXPECT_LT(own, 11 * 90) << "about the cover's colours at every sample";

    // The lane input's left notice steps the strip; 0.5 s later it is settled.
    ASSERT_NE(nullptr, InputEvents::onBeforeLaneLeft);
    InputEvents::onBeforeLaneLeft->Invoke();
    EXPECT_EQ(first + 1, screen->currentIndex);
    Frames(20);
    centreDistances(first + 1, own, other);
    EXPECT_LT(own * 2, other) << "song " << first + 2 << "'s cover: " << own << " against " << other;

    auto* details = ScriptAs<TrackDetailPanel>(screen->detailPanel);
    ASSERT_NE(nullptr, details);
    TrackItem* track = loader->dataTable3->tracks->get_Item(first + 1);
    const std::string title =
        ScriptStringToUTF8(GlyphOffsetEncoder::EncodeRange30000(track->title->ToLowerInvariant()));
    EXPECT_EQ(0u, ScriptStringToUTF8(details->trackTitleText->get_text()).find(title));
}
} // namespace SongCarouselPlayer
