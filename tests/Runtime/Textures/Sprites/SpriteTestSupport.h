// Textures filled for sprite tests, on top of the Texture2D test world.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Textures/Sprites/Sprite.h"
#include "Runtime/Textures/Texture2D/LoadImage.h"
#include "tests/Runtime/Textures/Texture2D/Texture2DTestSupport.h"

#include <fstream>
#include <functional>
#include <iterator>

// A real 64 x 64 icon with transparent surroundings, decoded by the engine's
// PNG loader. False when the icon theme is missing or the file does not load.
inline bool LoadSpriteTestIcon(Texture2D& texture)
{
    std::ifstream file("/usr/share/icons/Adwaita/64x64/places/user-desktop-symbolic.symbolic.png",
                       std::ios::binary);
    if (!file)
        return false;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    return LoadImage(texture, bytes.data(), bytes.size(), false, false);
}

class SpriteTest : public Texture2DTest
{
protected:
    void TearDown() override
    {
        for (Sprite* sprite : m_Sprites)
            DestroyObjectNow(sprite);
        Texture2DTest::TearDown();
    }
    Sprite* MakeSprite()
    {
        Sprite* sprite = NewSpriteObject(kCreateObjectDefault, kMemBaseObject);
        m_Sprites.push_back(sprite);
        return sprite;
    }
    void DestroySprite(Sprite* sprite)
    {
        m_Sprites.erase(std::find(m_Sprites.begin(), m_Sprites.end(), sprite));
        DestroyObjectNow(sprite);
    }
    // RGBA32 texture whose alpha at (x, y) is alpha(x, y); colour white.
    Texture2D* MakeAlphaTexture(int width, int height,
                                const std::function<std::uint8_t(int, int)>& alpha)
    {
        Texture2D* texture = MakeTexture();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0));
        std::uint8_t* data = texture->GetSharedData()->GetData();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                std::uint8_t* pixel = data + (static_cast<std::size_t>(y) * width + x) * 4;
                pixel[0] = pixel[1] = pixel[2] = 255;
                pixel[3] = alpha(x, y);
            }
        return texture;
    }
    Texture2D* MakeOpaque(int width, int height)
    {
        return MakeAlphaTexture(width, height, [](int, int) { return std::uint8_t(255); });
    }

    std::vector<Sprite*> m_Sprites;
};
