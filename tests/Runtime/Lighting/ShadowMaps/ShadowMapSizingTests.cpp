/*
 * Checks the arithmetic that decides how large a shadow map is and where its cascades end, with
 * plain numbers and no graphics device. A map's size is first chosen from the light type, the view
 * and the device limits; the budget then halves it until it fits. The functions write into
 * variables passed by reference, and the tests reuse these between calls, so the order of the
 * calls within a test matters.
 */
#include "Runtime/Lighting/ShadowMaps/ShadowMapSizing.h"

#include <gtest/gtest.h>

TEST(ShadowMapSizing, SizeTable)
{
    struct Case
    {
        const char* name;
        int lightType;
        float width, height, rectWidth, rectHeight;
        int shift, vram, maxRT, maxCube;
        int expected;
    };
    // Neighbouring rows mostly change one input. Dropping from 512 to 256 MB takes the first
    // directional map from 4096 to 2048, and a device limit of 1024 takes it to 1024. Directional
    // rows leave the rectangle at 0 and still get a full size, so it plays no part for them. The
    // spot minimum of 16 is applied last, as it exceeds a limit of 8.
    const Case cases[] = {
        {"directional 1024x768, 512 MB", kShadowLightDirectional, 1024, 768, 0, 0, 0, 512, 4096, 2048, 4096},
        {"directional, small memory caps at 2048", kShadowLightDirectional, 1024, 768, 0, 0, 0, 256, 4096, 2048, 2048},
        {"directional, device limit", kShadowLightDirectional, 1024, 768, 0, 0, 0, 512, 1024, 2048, 1024},
        {"directional 320 wide at shift 3", kShadowLightDirectional, 320, 200, 0, 0, 3, 512, 4096, 2048, 256},
        {"directional raised to 32", kShadowLightDirectional, 4, 4, 0, 0, 3, 512, 4096, 2048, 32},
        {"spot 0.01 of 1000 at shift 2", kShadowLightSpot, 1000, 1000, 0.01f, 0.01f, 2, 512, 4096, 2048, 16},
        {"spot full view", kShadowLightSpot, 1000, 500, 1, 1, 0, 512, 4096, 2048, 2048},
        {"spot lower bound beats the device limit", kShadowLightSpot, 10, 10, 0.1f, 0.1f, 0, 512, 8, 8, 16},
        {"point uses the cube limit", kShadowLightPoint, 1000, 1000, 1, 1, 0, 512, 4096, 256, 256},
        {"point, small memory", kShadowLightPoint, 1000, 1000, 1, 1, 0, 256, 4096, 2048, 512},
        {"other types", 3, 1000, 1000, 1, 1, 0, 512, 4096, 2048, 128},
    };
    for (const Case& c : cases)
    {
        ShadowMapSizeParams p;
        p.lightType = c.lightType;
        p.cameraPixelWidth = c.width;
        p.cameraPixelHeight = c.height;
        p.rectWidth = c.rectWidth;
        p.rectHeight = c.rectHeight;
        p.resolutionShift = c.shift;
        p.videoMemoryMB = c.vram;
        p.maxRenderTextureSize = c.maxRT;
        p.maxCubeMapSize = c.maxCube;
        EXPECT_EQ(CalculateShadowMapSize(p), c.expected) << c.name;
    }
}

TEST(ShadowMapSizing, Splits)
{
    ShadowSplitParams p;
    p.cameraNear = 1.0f;
    p.shadowDistance = 101.0f;
    p.desktopGL = true;
    p.qualityCascades = 2;
    p.cascade2Split = 0.25f;
    ShadowSplits s;
    CalculateShadowSplits(p, s);
    EXPECT_EQ(s.cascadeCount, 2);
    // Splits are fractions of the span from near to shadow distance: 1 + 0.25 x 100 = 26. Entries
    // past the last cascade each grow by 1%, from 101 to 102.01 and then 103.0301.
    const float distances[5] = {1.0f, 26.0f, 101.0f, 101.0f * 1.01f, 101.0f * 1.01f * 1.01f};
    const float ratios[5] = {0.0f, 0.25f, 1.0f, 1.01f, 1.01f * 1.01f};
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_FLOAT_EQ(s.distances[k], distances[k]) << k;
        EXPECT_FLOAT_EQ(s.ratios[k], ratios[k]) << k;
    }

    p.qualityCascades = 4;
    p.cascade4Split = Vector3f(0.1f, 0.2f, 0.5f);
    CalculateShadowSplits(p, s);
    EXPECT_EQ(s.cascadeCount, 4);
    // The third split ends at 1 + 0.5 x 100 = 51. The fourth cascade takes the rest, up to the
    // full distance of 101.
    EXPECT_FLOAT_EQ(s.distances[3], 51.0f);
    EXPECT_FLOAT_EQ(s.distances[4], 101.0f);

    // One cascade: orthographic cameras, devices below desktop level, and
    // spot or point lights.
    ShadowSplitParams one = p;
    one.orthographicCamera = true;
    CalculateShadowSplits(one, s);
    EXPECT_EQ(s.cascadeCount, 1);
    EXPECT_FLOAT_EQ(s.distances[1], 101.0f);
    EXPECT_FLOAT_EQ(s.ratios[1], 1.0f);
    // Starts again from the four-cascade settings, so that one condition at a time forces the
    // single cascade.
    one = p;
    one.desktopGL = false;
    CalculateShadowSplits(one, s);
    EXPECT_EQ(s.cascadeCount, 1);
    one = p;
    one.lightType = kShadowLightSpot;
    CalculateShadowSplits(one, s);
    EXPECT_EQ(s.cascadeCount, 1);
    EXPECT_FLOAT_EQ(s.distances[2], 101.0f * 1.01f);
}

TEST(ShadowMapSizing, MemoryBudget)
{
    // Returns bytes at two per pixel. The sides are widened to 64 bits before they are multiplied,
    // so large maps do not overflow an int.
    auto depth16 = [](int w, int h) { return std::uint64_t(w) * std::uint64_t(h) * 2u; };
    // 512 MB with 100 MB in use: (524288 - 102400) x 0.3 KB.
    EXPECT_DOUBLE_EQ(CalculateShadowMapBudgetKB(512, 100ull * 1024 * 1024), (524288.0 - 102400.0) * 0.3);
    // Fractions of a megabyte count in kilobytes.
    EXPECT_DOUBLE_EQ(CalculateShadowMapBudgetKB(1.5f, 0), 1536.0 * 0.3);

    int w = 4096, h = 4096;
    FitShadowMapToBudget(w, h, CalculateShadowMapBudgetKB(512, 0), depth16);
    EXPECT_EQ(w, 4096); // 32 MB fits in 153 MB
    FitShadowMapToBudget(w, h, 10000.0, depth16); // 10 MB: 2048 x 2048 is 8 MB
    EXPECT_EQ(w, 2048);
    EXPECT_EQ(h, 2048);

    // A negative budget halves until a side below 10 was halved: 4 remains.
    w = 4096;
    h = 2048;
    // The budget is (1024 - 10240) x 0.3 = -2764.8 KB, which no size can meet, so the side limit
    // has to end the loop. Nine halvings take 4096 x 2048 to 8 x 4: at 16 x 8 the height is
    // already below 10, and the halving done there is the last.
    FitShadowMapToBudget(w, h, CalculateShadowMapBudgetKB(1, 10ull * 1024 * 1024), depth16);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(w, 8);
}
