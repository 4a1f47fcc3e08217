// Fixtures of the outline tests: alpha grids drawn as text, icons decoded
// with libpng, and the areas and point tests the checks use.
#pragma once

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Outline/OutlineGenerator.h"

#include <png.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct RgbaImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    int Alpha(int x, int y) const { return pixels[(static_cast<std::size_t>(y) * width + x) * 4 + 3]; }
};

// One string per row: '#' alpha 255, '.' alpha 0, 't' alpha 128 (the
// threshold the text fixtures use). Colour bytes are noise, so only alpha
// can matter.
inline RgbaImage ImageFromText(const std::vector<std::string>& rows)
{
    RgbaImage image;
    image.height = static_cast<int>(rows.size());
    image.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    for (const std::string& row : rows)
    {
        for (char c : row)
        {
            const std::uint8_t alpha = c == '#' ? 255 : (c == 't' ? 128 : 0);
            image.pixels.insert(image.pixels.end(), {0xA5, 0x5A, 0xFF, alpha});
        }
    }
    return image;
}

// A square ring: size x size opaque pixels around a hole x hole hole, on a
// margin of transparent pixels.
inline RgbaImage RingImage(int margin, int size, int hole)
{
    std::vector<std::string> rows;
    const int total = size + 2 * margin;
    const int holeStart = margin + (size - hole) / 2;
    for (int y = 0; y < total; ++y)
    {
        std::string row;
        for (int x = 0; x < total; ++x)
        {
            const bool inSquare = x >= margin && x < margin + size && y >= margin && y < margin + size;
            const bool inHole = x >= holeStart && x < holeStart + hole && y >= holeStart && y < holeStart + hole;
            row += inSquare && !inHole ? '#' : '.';
        }
        rows.push_back(row);
    }
    return ImageFromText(rows);
}

// RGBA pixels of a PNG by libpng's simplified API; empty when unreadable.
inline RgbaImage ReadPngRgba(const std::string& path)
{
    RgbaImage image;
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return image;
    png.format = PNG_FORMAT_RGBA;
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr))
        return RgbaImage();
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    return image;
}

inline bool Generate(OutlineGenerator& generator, const RgbaImage& image, int threshold, unsigned flags,
                     int extrude, int mode, float detail, float offset)
{
    return GenerateOutlines(generator, image.pixels.data(), image.pixels.size(), image.width, image.height,
                            threshold, flags, extrude, mode, detail, offset);
}

// Shoelace area, positive for outer outlines (x right, y down).
inline double SignedArea(const dynamic_array<OutlineVertex>& v)
{
    double twice = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i)
    {
        const OutlineVertex& a = v[i];
        const OutlineVertex& b = v[(i + 1) % v.size()];
        twice += double(a.x) * b.y - double(a.y) * b.x;
    }
    return twice * 0.5;
}

// Even-odd test of (x, y) against the polygon.
inline bool PolygonContains(const dynamic_array<OutlineVertex>& v, double x, double y)
{
    bool inside = false;
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++)
    {
        if ((v[i].y > y) != (v[j].y > y) &&
            x < (double(v[j].x) - v[i].x) * (y - v[i].y) / (double(v[j].y) - v[i].y) + v[i].x)
            inside = !inside;
    }
    return inside;
}

inline std::vector<OutlinePath> AllOutlines(const OutlineGenerator& generator)
{
    std::vector<OutlinePath> outlines;
    for (int i = 0; i < generator.GetOutlineCount(); ++i)
        outlines.push_back(GetOutline(generator, i));
    return outlines;
}

inline std::vector<std::pair<float, float>> Corners(const OutlinePath& path)
{
    std::vector<std::pair<float, float>> corners;
    for (const OutlineVertex& v : path.m_Vertices)
        corners.emplace_back(v.x, v.y);
    return corners;
}

// Collects the engine's console lines (reports included) while it lives.
class OutlineReportCapture
{
public:
    OutlineReportCapture()
    {
        Text().clear();
        SetConsolePrintHook(&Capture);
    }
    ~OutlineReportCapture() { SetConsolePrintHook(nullptr); }
    OutlineReportCapture(const OutlineReportCapture&) = delete;
    OutlineReportCapture& operator=(const OutlineReportCapture&) = delete;

    static std::string& Text()
    {
        static std::string text;
        return text;
    }

private:
    static bool Capture(int, const char* format, va_list args)
    {
        char line[1024];
        std::vsnprintf(line, sizeof(line), format, args);
        Text() += line;
        return false;
    }
};
