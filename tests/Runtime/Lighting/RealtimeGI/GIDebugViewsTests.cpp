// The GI debug overlay's size rule, decode values and wire box, as tables.
#include "Runtime/Lighting/RealtimeGI/MetaPass/GIDebugViews.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

TEST(GIDebugViews, TheTextureSizeFollowsTheScreenShareOrTheTexture)
{
    struct Case
    {
        int tw, th, sw, sh;
        float scale;
        int width, height;
    };
    const Case cases[] = {
        // maxW 507, maxH 379: min(379, 253) = 253 high, 253 / 0.5 = 506 wide.
        {256, 128, 1024, 768, 0.5f, 506, 253},
        // Limited by the height: maxH 379 of a square texture.
        {64, 64, 1024, 768, 0.5f, 379, 379},
        {4, 4, 32, 32, 1.0f, 22, 22},
        // Scale 0 or below: the texture's own size.
        {256, 128, 1024, 768, 0.0f, 256, 128},
        {4, 4, 32, 32, -1.0f, 4, 4},
    };
    for (const Case& c : cases)
    {
        int width = 0, height = 0;
        ComputeGIDebugTextureSize(c.tw, c.th, c.sw, c.sh, c.scale, width, height);
        EXPECT_EQ(width, c.width) << c.tw << "x" << c.th << " scale " << c.scale;
        EXPECT_EQ(height, c.height) << c.tw << "x" << c.th << " scale " << c.scale;
    }
}

TEST(GIDebugViews, DecodeValuesByKindAndColourSpace)
{
    struct Case
    {
        int kind, colorSpace;
        float decode, linear;
    };
    const Case cases[] = {
        {2, 0, 97.0f, 1.0f}, {2, 1, 97.0f, 0.0f}, {3, 0, 5.0f, 1.0f},  {3, 1, 5.0f, 0.0f},
        {5, 0, 5.0f, 0.0f},  {6, 0, -1.0f, 0.0f}, {0, 0, -1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Vector4f decode;
        float linear = -1.0f;
        GetGIDebugDecode(c.kind, c.colorSpace, decode, linear);
        EXPECT_EQ(decode, Vector4f(c.decode, 1.0f, 0.0f, 0.0f)) << c.kind << "/" << c.colorSpace;
        EXPECT_EQ(linear, c.linear) << c.kind << "/" << c.colorSpace;
    }
}

TEST(GIDebugViews, TheBoundsAreTwelveDistinctEdgesOfTheEnlargedBox)
{
    Vector3f points[24];
    GetGIDebugBoundsLines(Vector3f(1, 2, 3), Vector3f(100, 200, 300), points);
    std::set<std::tuple<float, float, float, float, float, float>> edges;
    for (int i = 0; i < 24; i += 2)
    {
        const Vector3f& a = points[i];
        const Vector3f& b = points[i + 1];
        // Each end is a corner of the box enlarged by 1 %.
        for (const Vector3f& p : {a, b})
        {
            EXPECT_FLOAT_EQ(std::fabs(p.x - 1.0f), 101.0f);
            EXPECT_FLOAT_EQ(std::fabs(p.y - 2.0f), 202.0f);
            EXPECT_FLOAT_EQ(std::fabs(p.z - 3.0f), 303.0f);
        }
        // An edge differs in exactly one axis.
        EXPECT_EQ((a.x != b.x) + (a.y != b.y) + (a.z != b.z), 1) << "line " << i / 2;
        edges.insert(std::min(std::make_tuple(a.x, a.y, a.z, b.x, b.y, b.z),
                              std::make_tuple(b.x, b.y, b.z, a.x, a.y, a.z)));
        // Bottom face first, then the top face, then the verticals.
        if (i < 8)
            EXPECT_TRUE(a.y < 2.0f && b.y < 2.0f);
        else if (i < 16)
            EXPECT_TRUE(a.y > 2.0f && b.y > 2.0f);
        else
            EXPECT_NE(a.y, b.y);
    }
    EXPECT_EQ(edges.size(), 12u);
}
