// The outline pipeline on real RGBA icons (drawn by others, from the icon
// theme's package): integer vertices, cost-driven outlines with an offset
// that cover every traced opaque pixel, holes wound the other way, and
// tessellations whose area matches the outlines'.
#include "tests/Runtime/Core/Outline/OutlineTestSupport.h"

#include "Runtime/Base/Math/Vector2f.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Colour icons with one region, one with a hole, and glyphs with many
// regions and holes (islands in holes among them).
const char* const kIconPaths[] = {
    "/usr/share/icons/Adwaita/256x256/places/user-trash.png",
    "/usr/share/icons/Adwaita/256x256/mimetypes/x-package-repository.png",
    "/usr/share/icons/Adwaita/512x512/devices/media-optical.png",
    "/usr/share/icons/Adwaita/96x96/categories/applications-multimedia-symbolic.symbolic.png",
    "/usr/share/icons/Adwaita/96x96/legacy/accessories-calculator-symbolic.symbolic.png",
    "/usr/share/icons/Adwaita/96x96/status/night-light-symbolic.symbolic.png",
};

// Opaque pixels in 8-connected groups of at least 4: a region of that size
// traces an area of at least 4, so it always gets an outline.
std::vector<bool> TracedPixels(const RgbaImage& image)
{
    const int w = image.width;
    const int h = image.height;
    std::vector<int> group(static_cast<std::size_t>(w) * h, -1);
    std::vector<int> sizes;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start)
    {
        if (group[start] >= 0 || image.Alpha(start % w, start / w) == 0)
            continue;
        const int id = static_cast<int>(sizes.size());
        sizes.push_back(0);
        group[start] = id;
        stack.push_back(start);
        while (!stack.empty())
        {
            const int at = stack.back();
            stack.pop_back();
            ++sizes[id];
            for (int dy = -1; dy <= 1; ++dy)
            {
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int x = at % w + dx;
                    const int y = at / w + dy;
                    if (x < 0 || y < 0 || x >= w || y >= h || group[y * w + x] >= 0 || image.Alpha(x, y) == 0)
                        continue;
                    group[y * w + x] = id;
                    stack.push_back(y * w + x);
                }
            }
        }
    }
    std::vector<bool> traced(group.size(), false);
    for (std::size_t i = 0; i < group.size(); ++i)
        traced[i] = group[i] >= 0 && sizes[group[i]] >= 4;
    return traced;
}

TEST(OutlineIcons, CostDrivenOutlinesCoverEveryTracedPixelCentre)
{
    for (const char* iconPath : kIconPaths)
    {
        const RgbaImage image = ReadPngRgba(iconPath);
        ASSERT_GT(image.width, 0) << iconPath;
        const std::vector<bool> traced = TracedPixels(image);
        for (float detail : {-1.0f, 0.0f, 0.5f, 1.0f})
        {
            SCOPED_TRACE(std::string(iconPath) + " detail " + std::to_string(detail));
            OutlineGenerator generator;
            ASSERT_TRUE(Generate(generator, image, 0, kOutlineKeepHoles, 0, kOutlineModeCostDriven, detail, 1.0f));
            const std::vector<OutlinePath> outlines = AllOutlines(generator);
            ASSERT_FALSE(outlines.empty());
            for (const OutlinePath& path : outlines)
            {
                ASSERT_TRUE(path.m_Kind == kOutlineOuter || path.m_Kind == kOutlineHole);
                for (const OutlineVertex& v : path.m_Vertices)
                    ASSERT_TRUE(v.x == std::floor(v.x) && v.y == std::floor(v.y)) << v.x << "," << v.y;
            }
            int uncovered = 0;
            for (int y = 0; y < image.height; ++y)
            {
                for (int x = 0; x < image.width; ++x)
                {
                    if (!traced[static_cast<std::size_t>(y) * image.width + x])
                        continue;
                    // Inside an outer outline and outside the holes; an
                    // island in a hole is inside its own outer outline too.
                    int winding = 0;
                    for (const OutlinePath& path : outlines)
                    {
                        if (PolygonContains(path.m_Vertices, x + 0.5, y + 0.5))
                            winding += path.m_Kind == kOutlineOuter ? 1 : -1;
                    }
                    if (winding < 1 && ++uncovered <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " not covered";
                }
            }
            EXPECT_EQ(uncovered, 0);
        }
    }
}

TEST(OutlineIcons, AllCornersTessellateToTheOutlinesNetArea)
{
    // Offset 0 and detail 0 with farthest points keep every corner, so no
    // two outlines overlap and the non-zero rule covers their net area.
    for (const char* iconPath : kIconPaths)
    {
        SCOPED_TRACE(iconPath);
        const RgbaImage image = ReadPngRgba(iconPath);
        ASSERT_GT(image.width, 0);
        OutlineGenerator generator;
        ASSERT_TRUE(Generate(generator, image, 0, kOutlineKeepHoles, 0, kOutlineModeFarthestPoint, 0.0f, 0.0f));
        double netArea = 0.0;
        for (const OutlinePath& path : AllOutlines(generator))
        {
            const double area = SignedArea(path.m_Vertices);
            // Holes are '-' and wind the other way.
            EXPECT_EQ(path.m_Kind, area > 0.0 ? kOutlineOuter : kOutlineHole) << area;
            netArea += area;
            for (const OutlineVertex& v : path.m_Vertices)
                ASSERT_TRUE(v.x == std::floor(v.x) && v.y == std::floor(v.y));
        }
        dynamic_array<Vector2f> vertices;
        dynamic_array<std::int32_t> indices;
        ASSERT_TRUE(TessellateOutlines(generator, vertices, indices));
        double triangleArea = 0.0;
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
        {
            const Vector2f a = vertices[indices[t]];
            const Vector2f b = vertices[indices[t + 1]];
            const Vector2f c = vertices[indices[t + 2]];
            triangleArea += std::fabs(double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x)) * 0.5;
        }
        EXPECT_GT(netArea, 500.0);
        EXPECT_NEAR(triangleArea, netArea, 0.01 * netArea);
    }
}
} // namespace
