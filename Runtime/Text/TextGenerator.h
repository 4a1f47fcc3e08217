// The native layout behind every user-interface text: TextGenerator::Populate
// lays a text out inside a rectangle, searches a size that fits when best fit
// is on, places the result for an anchor and a pivot and flips it so that y
// grows upward, into the TextLayoutEngine record the script side copies from.
// Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/UI/UIVertex.h"

#include <cstdint>
#include <string_view>

namespace TextRenderingPrivate
{
class Font;
}

// One character's cursor position (y up) and advance.
struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth = 0.0f;
};
static_assert(sizeof(UICharInfo) == 12, "character records are 12 bytes");

struct UILineInfo
{
    std::int32_t startCharIdx = 0;
    std::int32_t height = 0;
};
static_assert(sizeof(UILineInfo) == 8, "line records are 8 bytes");

// What a population leaves. The arrays are reused: they never shrink their
// capacity, so a text laid out every frame allocates only when it grows.
struct TextLayoutEngine
{
    dynamic_array<UIVertex> vertices{kMemFont};
    dynamic_array<UICharInfo> characters{kMemFont};
    dynamic_array<UILineInfo> lines{kMemFont};
    bool valid = false;
    Vector2f extents;
    std::int32_t vertexCount = 0;
    std::int32_t fontSizeUsedForBestFit = 0;
};

// Every new vertex entry: normal (0, 0, -1), white, tangent (1, 0, 0, -1).
UIVertex DefaultUIVertex();

// The population settings, in the script binding's order.
struct TextPopulationSettings
{
    std::string_view text; // UTF-8
    TextRenderingPrivate::Font* font = nullptr;
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    int fontSize = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int fontStyle = 0;
    bool richText = false;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 0;
    int resizeTextMaxSize = 0;
    // 1 overflows; anything else truncates (vertical) or wraps (horizontal).
    int verticalOverflow = 0;
    int horizontalOverflow = 0;
    bool generateOutOfBounds = false; // fit the extents to the text
    int anchor = 0;
    Vector2f extents;
    Vector2f pivot;
    bool keepGoingWhenFull = false;
};

namespace TextGenerator
{
// Clears valid; a null font stops there, leaving the arrays as they were.
void Populate(TextLayoutEngine& record, const TextPopulationSettings& settings);
} // namespace TextGenerator
