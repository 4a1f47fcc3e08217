// Text generator population: the best-fit search over layout passes, then
// placement for the anchor and pivot and the flip to y-up.
#include "Runtime/Text/TextGenerator.h"

#include "Runtime/Base/Strings/UTF16String.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerationState.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

using TextRenderingPrivate::Font;

namespace
{
// Runs one fresh layout pass per candidate size over a shared vertex array. With best fit on, each
// pass reports whether the text fitted and the range of sizes is narrowed until one is left; a
// further pass then lays out the chosen size. With best fit off the first pass is the final one.
// The final pass leaves y growing downward and lines aligned about x 0, so vertices and cursors
// get one common offset and a negated y before the record is marked valid.
constexpr float kUnlimitedExtent = std::numeric_limits<float>::max();
// Scripts lay text out with four-space tab stops.
constexpr int kPopulateTabSize = 4;

int ScaledFontSize(int value, float scaleFactor)
{
    // Cut down to a whole size, not rounded: 15 at scale 1.5 is 22.5 and becomes 22.
    const float scaled = std::floor(static_cast<float>(value) * scaleFactor);
    return std::min(static_cast<int>(scaled), Font::kMaxFontSize);
}

// The first line's top for the anchor's row, and the row's x for its column,
// before the pivot moves the rectangle.
Vector2f PlacementOffset(int anchor, const Vector2f& extents, const Vector2f& pivot, float freeHeight)
{
    float column = 0.0f;
    float row = 0.0f;
    // Anchors count along rows of three, so 4 is column 1 of row 1. A value outside the range is
    // placed like the upper left.
    if (anchor >= 0 && anchor <= kLowerRight)
    {
        switch (anchor % 3)
        {
            case 1: column = std::floor(0.5f * extents.x + 0.5f); break;
            case 2: column = std::floor(extents.x + 0.5f); break;
            default: break;
        }
        switch (anchor / 3)
        {
            case 1: row = std::floor(0.5f * freeHeight + 0.5f); break;
            case 2: row = std::floor(freeHeight + 0.5f); break;
            default: break;
        }
    }
    // y still grows downward here but the pivot counts from the bottom, hence 1 - pivot.y. Anchor
    // 4 with extents 100 by 40, pivot (0.5, 0.5) and free height 10 gives column 50 and row 5, so
    // the offset is (0, -15).
    return Vector2f(column - pivot.x * extents.x, row - (1.0f - pivot.y) * extents.y);
}
} // namespace

UIVertex DefaultUIVertex()
{
    UIVertex vertex;
    vertex.position = Vector3f(0.0f, 0.0f, 0.0f);
    vertex.normal = Vector3f(0.0f, 0.0f, -1.0f);
    vertex.color = ColorRGBA32(255, 255, 255, 255);
    vertex.uv0[0] = vertex.uv0[1] = 0.0f;
    vertex.uv1[0] = vertex.uv1[1] = 0.0f;
    vertex.tangent = Vector4f(1.0f, 0.0f, 0.0f, -1.0f);
    return vertex;
}

namespace TextGenerator
{
void Populate(TextLayoutEngine& record, const TextPopulationSettings& settings)
{
    record.valid = false;
    if (settings.font == nullptr)
        return;
    Font& font = *settings.font;

    const int alignment = AlignmentOfAnchor(settings.anchor);
    const float scale = settings.scaleFactor;
    // The small addition keeps rounding from rejecting a text that fills the rectangle exactly. It
    // also keeps a zero width above 0, and the layout wraps only for widths above 0.
    const float fullWidth = settings.extents.x * scale + 0.0001f;
    const float fullHeight = settings.extents.y * scale + 0.0001f;
    const Vector2f layoutExtents(settings.horizontalOverflow == 1 ? kUnlimitedExtent : fullWidth,
                                 settings.verticalOverflow == 1 ? kUnlimitedExtent : fullHeight);

    const int size = ScaledFontSize(settings.fontSize, scale);
    const int minSize = ScaledFontSize(settings.resizeTextMinSize, scale);
    const int maxSize = ScaledFontSize(std::max(settings.resizeTextMinSize, settings.resizeTextMaxSize), scale);
    const int startSize = settings.resizeTextForBestFit ? std::max(minSize, std::min(maxSize, size)) : size;

    const std::string utf8(settings.text);
    // UTF-8 never has fewer bytes than UTF-16 has units, so this holds a quad for each unit plus
    // the end quad.
    const int vertexSlots = 4 * static_cast<int>(utf8.size()) + 4;
    record.vertices.resize(static_cast<std::size_t>(vertexSlots), DefaultUIVertex());
    const UTF16String text(utf8.c_str());
    const ColorRGBA32 color = ConvertColorToRGBA32(settings.color);

    float ratio = 1.0f;
    int candidate = startSize;
    int lower = minSize;
    int upper = maxSize;
    int best = startSize;
    bool done = false;
    for (;;)
    {
        // The candidate enters only through the ratio: the state always starts
        // from the start size.
        TextMeshGenerationState state(record.vertices.data(), static_cast<int>(record.vertices.size()),
                                      text.GetText(), text.GetLength(), font, color, startSize, layoutExtents,
                                      settings.richText, settings.fontStyle, scale, settings.lineSpacing, ratio,
                                      alignment, kPopulateTabSize, true, settings.keepGoingWhenFull);
        // Prepare fails when not even one line fits the height; Run is then skipped and no quad is
        // written.
        bool fitted = state.Prepare();
        if (fitted)
            fitted = state.Run();

        if (settings.resizeTextForBestFit && !done)
        {
            if (fitted)
            {
                best = candidate;
                lower = candidate;
            }
            else
                upper = candidate - 1;
            if (upper < lower)
                lower = upper = minSize;
            done = upper == lower;
            // Rounding the middle up makes every new candidate larger than lower, so the range
            // keeps shrinking. With sizes 10 to 40, start 20 and 25 the largest that fits, the
            // passes try 20, 30, 25, 27 and 26, then lay out 25.
            candidate = done ? best : lower + (upper - lower + 1) / 2;
            ratio = startSize != 0 ? static_cast<float>(candidate) / static_cast<float>(startSize) : 0.0f;
            record.vertices.resize(static_cast<std::size_t>(vertexSlots), DefaultUIVertex());
            continue;
        }

        record.fontSizeUsedForBestFit = candidate;
        int anchor = settings.anchor;
        // A line higher than the rectangle is placed from the top: the remainder keeps the column
        // and drops the row, so 7 becomes 1.
        if (state.GetCurrentLineHeight() > layoutExtents.y && anchor >= kMiddleLeft && anchor <= kLowerRight)
            anchor %= 3;
        const Rectf bounds = state.GetBounds();
        const bool fitToText = settings.generateOutOfBounds;
        record.extents = Vector2f(settings.horizontalOverflow == 1 && fitToText ? bounds.width : fullWidth,
                                  settings.verticalOverflow == 1 && fitToText ? bounds.height : fullHeight);
        const Vector2f offset =
            PlacementOffset(anchor, record.extents, settings.pivot, record.extents.y - bounds.height);

        for (UIVertex& vertex : record.vertices)
        {
            vertex.position.x += offset.x;
            // The offset is in downward y, so it must be added before the sign changes.
            vertex.position.y = -(vertex.position.y + offset.y);
        }
        const std::vector<TextLine>& lines = state.GetLines();
        record.lines.resize(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            record.lines[i] = UILineInfo{lines[i].startCharacter, static_cast<std::int32_t>(lines[i].height)};
        const std::vector<Vector2f>& cursors = state.GetCursorPositions();
        const std::vector<float>& advances = state.GetAdvances();
        // There is one entry more than laid-out characters: the last is the cursor at the end of
        // the text.
        record.characters.resize(cursors.size());
        for (std::size_t i = 0; i < cursors.size(); ++i)
        {
            record.characters[i].cursorPos = Vector2f(cursors[i].x + offset.x, -(cursors[i].y + offset.y));
            record.characters[i].charWidth = advances[i];
        }
        record.vertexCount = state.GetVertexCount();
        // Trimmed only now, because each pass needs the full array to write into.
        record.vertices.resize(static_cast<std::size_t>(record.vertexCount));
        record.valid = true;
        return;
    }
}
} // namespace TextGenerator
