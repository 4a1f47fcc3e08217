// The text layout: one text, one font, one quad (four vertices) per
// character in the caller's vertex array, triangle lists per material, a
// cursor position and advance per character and a start and height per line.
// Breaks lines at line feeds, tab stops and (with a width) word boundaries,
// aligns them, kerns, and applies rich-text formats and image quads.
// Coordinates are font pixels with y growing downward from the first line's
// top; callers flip or offset the result. Both text generators build one
// state per run on their stack: constructor, Prepare, Run, GetBounds, then
// read. Main thread (the font's glyph cache is not locked).
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Text/RichText.h"
#include "Runtime/UI/UIVertex.h"

#include <cstdint>
#include <vector>

namespace TextRenderingPrivate
{
class Font;
}

enum TextAnchor
{
    kUpperLeft = 0,
    kUpperCenter,
    kUpperRight,
    kMiddleLeft,
    kMiddleCenter,
    kMiddleRight,
    kLowerLeft,
    kLowerCenter,
    kLowerRight,
    // Only as a cache lookup key: matches any anchor.
    kDontCare,
};

enum TextAlignment
{
    kLeft = 0,
    kCenter = 1,
    kRight = 2,
    // Only as a generator request: take the anchor's column.
    kAlignAuto = 3,
};

// The anchor's column: left for 0, 3, 6, centre for 1, 4, 7, right for 2, 5,
// 8; left for anything else.
int AlignmentOfAnchor(int anchor);

// floor(v + 0.5): the pixel rounding of every text layout result.
float RoundToPixel(float v);

// Layout stops here: 4 * 16,383 + 4 vertices would overflow 16-bit indices.
constexpr int kMaxTextCharacters = 16382;
constexpr int kMaxTextMaterials = 8;

struct TextLine
{
    std::int32_t startCharacter = 0;
    float height = 0.0f;
};

class TextMeshGenerationState
{
public:
    // output holds outputSize vertices (4 per character plus 4); only
    // position, colour and first texture coordinate are written. extents is
    // (wrap width, height): a width of 0 or less does not wrap.
    TextMeshGenerationState(UIVertex* output, int outputSize, const std::uint16_t* text, int textLength,
                            TextRenderingPrivate::Font& font, ColorRGBA32 baseColor, int size, const Vector2f& extents,
                            bool richText, int fontStyle, float scaleFactor, float lineSpacing, float bestFitRatio,
                            int alignment, int tabSize, bool pixelCorrect, bool keepGoingWhenFull);

    // Parses, sizes, requests the glyphs and sets the character limit. True
    // when one line of the base height fits the height.
    bool Prepare();
    // Lays out every character up to the limit; true when everything fitted.
    bool Run();
    Rectf GetBounds() const;

    // Outputs. Cursor positions and advances hold limit + 1 entries.
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    const std::vector<float>& GetAdvances() const { return m_Advances; }
    const std::vector<TextLine>& GetLines() const { return m_Lines; }
    int GetMaterialCount() const { return m_MaterialCount; }
    // The triangle list of a material index 0..7. The caller may give list 0
    // its own memory before Run (it grows into the heap when too small).
    dynamic_array<std::uint16_t>& GetIndices(int material) { return m_Indices[material]; }
    const dynamic_array<std::uint16_t>& GetIndices(int material) const { return m_Indices[material]; }
    int GetVertexCount() const { return static_cast<int>(m_Write - m_Output); }
    int GetCharacterLimit() const { return m_CharacterLimit; }
    float GetWidestLine() const { return m_WidestLine; }
    float GetTotalHeight() const { return m_Pen.y; }
    float GetCurrentLineHeight() const { return m_LineHeight; }
    float GetBaseLineHeight() const { return m_BaseLineHeight; }
    int GetEffectiveSize() const { return m_Size; }

private:
    struct KerningPair
    {
        std::uint16_t key; // previous << 8 | next, both low bytes
        float value;
    };

    // Gives the characters after the current one the pen and no advance.
    bool StopEarly(bool result);
    void ApplyFormatChanges();
    void PlaceSpace();
    bool PlaceTab();
    bool PlaceGlyph(std::uint16_t character);
    bool EndLine();
    void ResetLine(int startCharacter);
    // Moves characters [first, last) by (dx, dy); cursors too when asked.
    void ShiftCharacters(int first, int last, float dx, float dy, bool moveCursors);
    void AlignLine(int first, int last, float lineWidth);
    float LineOffsetForHeight(float height) const;
    float LineHeightOfSize(int size) const;
    float MaxRecordedLineHeight(int first, int last) const;
    void WriteCollapsedQuad();
    void AppendQuadTriangles(int material, int firstVertex);
    float Round(float v) const { return m_PixelCorrect ? RoundToPixel(v) : v; }
    bool FindKerning(int previous, std::uint16_t next, float& value) const;

    // Settings.
    UIVertex* m_Output;
    int m_OutputSize;
    TextRenderingPrivate::Font& m_Font;
    ColorRGBA32 m_BaseColor;
    int m_Size;
    float m_ScaleFactor;
    std::vector<std::uint16_t> m_Text;
    int m_Alignment;
    float m_Width;
    float m_Height;
    bool m_RichText;
    bool m_PixelCorrect;
    int m_FontStyle;
    int m_TabSize;
    float m_LineSpacing;
    float m_BestFitRatio;
    bool m_KeepGoingWhenFull;

    // Working state.
    std::vector<TextFormatChange> m_FormatChanges;
    std::size_t m_NextFormatChange = 0;
    dynamic_array<std::uint16_t> m_Indices[kMaxTextMaterials];
    int m_MaterialCount = 1;
    TextFormatStack m_FormatStack;
    Vector3f m_Pen;
    int m_Char = 0;
    int m_CharacterLimit = 0;
    int m_LineStart = 0;
    float m_LineHeight = 0.0f;
    float m_LineWidth = 0.0f;
    int m_WordStart = 0;
    float m_WordStartX = 0.0f;
    float m_SpaceRunStartX = 0.0f;
    float m_WordWidth = 0.0f;
    int m_SpaceCount = 0;
    float m_SpaceRunWidth = 0.0f;
    float m_BaseLineHeight = 0.0f;
    float m_WidestLine = 0.0f;
    int m_PreviousGlyph = -1;
    bool m_Fits = false;
    float m_TabWidth = 0.0f;
    int m_SmallestTagSize = 0;
    bool m_HasTagSize = false;
    std::vector<KerningPair> m_Kerning;
    bool m_HasLineHeightCache = false;
    int m_LineHeightCacheSize = 0;
    float m_LineHeightCache = 0.0f;
    UIVertex* m_Write;

    // Outputs.
    std::vector<Vector2f> m_CursorPositions;
    std::vector<float> m_Advances;
    std::vector<float> m_CharacterLineHeights;
    std::vector<TextLine> m_Lines;
};
