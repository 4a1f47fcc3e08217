// FreeType's rendering of a text as the reference for the player's text
// pixels: the ink box of the glyphs at a pixel size.
#pragma once

#include "Runtime/Base/Math/Rectf.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

// FreeType's own ink box of the text at the pixel size: pen at (0, baseline
// 0), advances summed, coverage above what Dark sees as ink over white.
inline Rectf FreeTypeInk(const char* path, int pixels, const char* text)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return Rectf();
    Rectf box;
    if (FT_New_Face(library, path, 0, &face) == 0 &&
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels)) == 0)
    {
        int left = 100000, right = -100000, top = 100000, bottom = -100000;
        float pen = 0.0f;
        for (const char* c = text; *c != 0; ++c)
        {
            if (FT_Load_Char(face, FT_ULong(*c), FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot g = face->glyph;
            for (unsigned row = 0; row < g->bitmap.rows; ++row)
                for (unsigned col = 0; col < g->bitmap.width; ++col)
                    if (g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col] > 40)
                    {
                        const int x = int(std::lround(pen)) + g->bitmap_left + int(col);
                        const int y = -g->bitmap_top + int(row);
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            pen += float(g->advance.x) / 64.0f;
        }
        box = Rectf(float(left), float(top), float(right - left + 1), float(bottom - top + 1));
    }
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return box;
}
