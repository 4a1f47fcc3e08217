// The text layout engine: a pen walks the text, writing one quad per
// character at slot 4 * index, so lines are aligned and shifted in place and
// no vertex ever moves between slots. Word wrap keeps the start of the
// current word and of the space run before it, and breaks there when a glyph
// passes the width.
#include "Runtime/Text/TextMeshGenerationState.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Text/Font.h"
#include "Runtime/UI/UIVertex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using TextRenderingPrivate::Font;

namespace
{
// A request's glyphs are cached while objects may not be destroyed under it.
class ImmediateDestructionBlock
{
public:
    // The earlier value is read before the flag is set, and the destructor puts it back, so a
    // block inside another one does not lift the outer block when it ends.
    ImmediateDestructionBlock() : m_Previous(IsImmediateDestructionDisallowed()) { SetDisallowImmediateDestruction(1); }
    ~ImmediateDestructionBlock() { SetDisallowImmediateDestruction(m_Previous); }
    // A copy would restore the flag a second time, possibly after someone else had changed it.
    ImmediateDestructionBlock(const ImmediateDestructionBlock&) = delete;
    ImmediateDestructionBlock& operator=(const ImmediateDestructionBlock&) = delete;

private:
    int m_Previous;
};

constexpr std::uint16_t kLayoutSpace = 32;
} // namespace

// Only the column of the anchor matters here; unknown values count as left.
int AlignmentOfAnchor(int anchor)
{
    switch (anchor)
    {
        case kUpperCenter:
        case kMiddleCenter:
        case kLowerCenter: return kCenter;
        case kUpperRight:
        case kMiddleRight:
        case kLowerRight: return kRight;
        default: return kLeft;
    }
}

// Halves go up for negative values too: 2.5 becomes 3 and -2.5 becomes -2, so neighbouring glyphs
// round the same way on both sides of 0.
float RoundToPixel(float v)
{
    return std::floor(v + 0.5f);
}

// m_Size is the start size times the best-fit ratio, rounded: 20 at ratio 1.25 is 25, and size 0
// takes the font's own size first. The format stack is built from m_Size, so that member must stay
// declared before it. The text is copied, but output stays the caller's memory and has to outlive
// the state.
TextMeshGenerationState::TextMeshGenerationState(UIVertex* output, int outputSize, const std::uint16_t* text,
                                                 int textLength, Font& font, ColorRGBA32 baseColor, int size,
                                                 const Vector2f& extents, bool richText, int fontStyle,
                                                 float scaleFactor, float lineSpacing, float bestFitRatio,
                                                 int alignment, int tabSize, bool pixelCorrect, bool keepGoingWhenFull)
    : m_Output(output), m_OutputSize(outputSize), m_Font(font), m_BaseColor(baseColor),
      m_Size(static_cast<int>(std::floor(static_cast<float>(size != 0 ? size : font.m_FontSize) * bestFitRatio + 0.5f))),
      m_ScaleFactor(scaleFactor), m_Text(text, text + std::max(textLength, 0)), m_Alignment(alignment),
      m_Width(extents.x), m_Height(extents.y), m_RichText(richText), m_PixelCorrect(pixelCorrect),
      m_FontStyle(fontStyle), m_TabSize(tabSize), m_LineSpacing(lineSpacing), m_BestFitRatio(bestFitRatio),
      m_KeepGoingWhenFull(keepGoingWhenFull), m_FormatStack(baseColor, m_Size, fontStyle), m_Write(output)
{
}

// Must run before Run. It turns tags into scaled format changes, requests the glyphs, derives tab
// width, line height and kerning, and sizes the per-character arrays. It returns false when the
// first line is already higher than the rectangle.
bool TextMeshGenerationState::Prepare()
{
    const int length = static_cast<int>(m_Text.size());
    if (m_RichText)
        ParseRichTextTags(m_Text.data(), length, m_FormatChanges);

    m_MaterialCount = 1;
    for (TextFormatChange& change : m_FormatChanges)
    {
        if ((change.flags & kFormatSize) != 0)
        {
            // A tag's size is in the text's unscaled units, so it needs both factors: 30 at scale
            // 2 and ratio 0.75 becomes 45. Without the ratio, tagged text would keep its size
            // while the best-fit search changes the rest.
            change.size = change.size != 0
                              ? static_cast<int>(static_cast<float>(change.size) * m_ScaleFactor * m_BestFitRatio)
                              : static_cast<int>(static_cast<float>(m_Size) * m_ScaleFactor);
            if (!m_HasTagSize || change.size < m_SmallestTagSize)
                m_SmallestTagSize = change.size;
            m_HasTagSize = true;
        }
        if ((change.flags & (kFormatMaterial | kFormatQuad)) != 0)
        {
            // The unsigned comparison also catches negative values. The index later selects an
            // index list, so one out of range falls back to material 0.
            if (static_cast<std::uint32_t>(change.material) >= static_cast<std::uint32_t>(kMaxTextMaterials))
            {
                char message[64];
                std::snprintf(message, sizeof(message), "Only %d materials are allowed per TextMesh.",
                              kMaxTextMaterials);
                ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeWarning, 0);
                change.material = 0;
            }
            m_MaterialCount = std::max(m_MaterialCount, change.material + 1);
        }
    }

    const int pixelRatio = static_cast<int>(std::floor(m_BestFitRatio + 0.5f));
    {
        ImmediateDestructionBlock block;
        // The space is requested on its own because the tab width below needs its advance even
        // when the text contains none. The second request comes after the loop above, so it sees
        // the tag sizes already scaled.
        const std::uint16_t space = kLayoutSpace;
        m_Font.RequestCharacters(&space, 1, m_Size, pixelRatio, m_FontStyle, nullptr, 0);
        const std::vector<TextFormatChange> changes = m_FormatChanges;
        m_Font.RequestCharacters(m_Text.data(), length, m_Size, pixelRatio, m_FontStyle, changes.data(),
                                 static_cast<int>(changes.size()));
    }

    float spaceAdvance = m_Font.GetCharacterWidth(kLayoutSpace, m_Size, m_FontStyle);
    if (spaceAdvance == 0.0f)
        spaceAdvance = 4.0f;
    // Tab stops lie on whole units: an advance of 4.6 with tab size 4 is 18.4 and becomes 18.
    m_TabWidth = static_cast<float>(static_cast<int>(spaceAdvance * static_cast<float>(m_TabSize)));

    // Lines start at the height of the smallest size in use and grow with what is placed on them.
    // Starting from m_Size would keep a line of small tagged text too high.
    const int smallest = m_HasTagSize ? std::min(m_Size, m_SmallestTagSize) : m_Size;
    m_BaseLineHeight = LineHeightOfSize(smallest);
    m_LineHeight = m_BaseLineHeight;

    // A font's kerning pairs match on their characters' low bytes.
    m_Kerning.clear();
    // Both low bytes form one 16-bit key: 0x41 followed by 0x56 is 0x4156.
    for (const auto& entry : m_Font.m_KerningValues)
        m_Kerning.push_back(
            KerningPair{static_cast<std::uint16_t>((entry.first.first & 0xFF) << 8 | (entry.first.second & 0xFF)),
                        entry.second});
    // FindKerning searches by halves and needs this order. The stable sort keeps pairs with equal
    // keys in the font's order, so the first of them is the one found.
    std::stable_sort(m_Kerning.begin(), m_Kerning.end(),
                     [](const KerningPair& a, const KerningPair& b) { return a.key < b.key; });

    m_Pen = Vector3f(0.0f, 0.0f, 0.0f);

    // One quad is held back for the end of the text: 44 slots allow 10 characters.
    m_CharacterLimit = m_OutputSize >= 4 ? std::min((m_OutputSize - 4) / 4, length) : 0;
    // Indices are 16 bits wide. 16383 characters and the end quad would take 65536 vertices, so
    // the limit is cut from there on.
    if (m_CharacterLimit * 4 + 4 >= 65536)
    {
        ReportLogMessage("String too long for TextMeshGenerator. Cutting off characters.", 0, __FILE__, __LINE__,
                         kLogModeError, 0);
        m_CharacterLimit = kMaxTextCharacters;
    }
    // The extra entry belongs to the end of the text, which Run visits like a character.
    m_CursorPositions.assign(static_cast<std::size_t>(m_CharacterLimit) + 1, Vector2f(0.0f, 0.0f));
    m_Advances.assign(static_cast<std::size_t>(m_CharacterLimit) + 1, 0.0f);
    m_CharacterLineHeights.assign(static_cast<std::size_t>(m_CharacterLimit) + 1, m_BaseLineHeight);
    m_Write = m_Output;

    m_Fits = m_BaseLineHeight <= m_Height;
    return m_Fits;
}

// Places one character per step. Each branch that goes on writes exactly one quad, drawn or
// collapsed, which keeps character k at slot 4 * k. True means that everything fitted.
bool TextMeshGenerationState::Run()
{
    // An output too small for even the end quad lays out nothing.
    if (m_Output == nullptr || m_OutputSize < 4)
        return false;
    // The loop includes the limit itself: that last step closes the final line. The counter is a
    // member because ApplyFormatChanges moves it past tags.
    for (m_Char = 0; m_Char <= m_CharacterLimit; ++m_Char)
    {
        ApplyFormatChanges();
        // Read only after the format changes, which may have moved m_Char to the first character
        // behind a tag.
        const int i = m_Char;
        m_CursorPositions[i] = Vector2f(m_Pen.x, m_Pen.y);
        if (i >= m_CharacterLimit)
        {
            // The end of the text counts as fitting even when a next line
            // would not.
            if (!EndLine() && !m_KeepGoingWhenFull)
                return StopEarly(m_Fits);
            continue;
        }
        const std::uint16_t c = m_Text[i];
        if (c == '\t')
        {
            if (!PlaceTab())
                return StopEarly(false);
        }
        else if (c == kLayoutSpace)
            PlaceSpace();
        else if (c == '\n')
        {
            if (!EndLine())
            {
                m_Fits = false;
                if (!m_KeepGoingWhenFull)
                    return StopEarly(false);
            }
        }
        else if (!PlaceGlyph(c))
            return StopEarly(false);
    }
    // With m_KeepGoingWhenFull an overfull line clears m_Fits without stopping, so the text is
    // laid out to its end and still reported as not fitting.
    return m_Fits;
}

// Fills the cursor and advance entries behind the stopping point, so both arrays cover the whole
// text even though the vertices end earlier. The result is only passed through.
bool TextMeshGenerationState::StopEarly(bool result)
{
    // Characters the layout never reached sit at the pen with no advance.
    for (int k = m_Char + 1; k <= m_CharacterLimit; ++k)
    {
        m_CursorPositions[k] = Vector2f(m_Pen.x, m_Pen.y);
        m_Advances[k] = 0.0f;
    }
    return result;
}

// Consumes all changes that start at or before the current character. Skipping one tag can land on
// the next: with "<b><i>" the first moves m_Char from 0 to 3, where the second starts, and the
// loop goes on to 6. Afterwards m_Char is a visible character or the limit.
void TextMeshGenerationState::ApplyFormatChanges()
{
    while (m_NextFormatChange < m_FormatChanges.size() && m_FormatChanges[m_NextFormatChange].start <= m_Char)
    {
        const TextFormatChange& change = m_FormatChanges[m_NextFormatChange];
        const int tagStart = m_Char;
        m_Char += change.length;
        // Only a text cut at the character limit gets here, with a tag running across the cut. Its
        // characters get positions but no quads, and m_Char goes to the limit so that Run closes
        // the line next.
        if (m_Char > m_CharacterLimit)
        {
            for (int k = tagStart; k < m_CharacterLimit; ++k)
            {
                m_CursorPositions[k] = Vector2f(m_Pen.x, m_Pen.y);
                m_Advances[k] = 0.0f;
            }
            m_Char = m_CharacterLimit;
            m_CharacterLineHeights[m_Char] = m_LineHeight;
            return;
        }
        // Tag characters stay in the text, so each needs its own collapsed quad; otherwise later
        // characters would lose their slot.
        for (int k = tagStart; k < m_Char; ++k)
        {
            WriteCollapsedQuad();
            m_CharacterLineHeights[k] = m_LineHeight;
            m_CursorPositions[k] = Vector2f(m_Pen.x, m_Pen.y);
            m_Advances[k] = 0.0f;
        }
        m_FormatStack.Apply(change);
        // Opening quads only: the closing record has length 0 and just drops the format. A length
        // above 0 also guarantees that the slot reused below was written by this tag.
        if ((change.flags & (kFormatClosing | kFormatQuad)) == kFormatQuad && m_Char > tagStart)
        {
            const TextFormatState& top = m_FormatStack.Top();
            const int topSize = top.size != 0 ? top.size : m_Font.m_FontSize;
            const float ascent = m_Font.m_Ascent;
            // The image is as high as the ascent at the current size, and its width follows the
            // ratio of the quad's own width and height. Ascent 12, font size 16 and size 32 give
            // 24; width 1 over height 0.5 makes it 48 wide.
            const float q = m_Font.m_FontSize != 0
                                ? ascent * (static_cast<float>(topSize) / static_cast<float>(m_Font.m_FontSize))
                                : ascent;
            const float w = change.quadHeight != 0.0f ? q * (change.quadWidth / change.quadHeight) : 0.0f;
            const float top0 = m_Pen.y + ascent - q;
            const float bottom = m_Pen.y + ascent;
            // The image takes the slot of the tag's last character, which was collapsed a moment
            // ago, so no extra slot is used.
            UIVertex* quad = m_Write - 4;
            const float x0 = m_Pen.x;
            const float positions[4][2] = {{x0, top0}, {x0 + w, top0}, {x0 + w, bottom}, {x0, bottom}};
            const float uvs[4][2] = {{change.quadX, change.quadY + change.quadHeight},
                                     {change.quadX + change.quadWidth, change.quadY + change.quadHeight},
                                     {change.quadX + change.quadWidth, change.quadY},
                                     {change.quadX, change.quadY}};
            for (int v = 0; v < 4; ++v)
            {
                quad[v].position = Vector3f(positions[v][0], positions[v][1], m_Pen.z);
                quad[v].uv0[0] = uvs[v][0];
                quad[v].uv0[1] = uvs[v][1];
                quad[v].color = top.colour;
            }
            const float advance = Round(w);
            m_Pen.x += advance;
            m_LineWidth = m_Pen.x;
            m_LineHeight = std::max(m_LineHeight, w);
            AppendQuadTriangles(top.material, 4 * (m_Char - 1));
        }
        ++m_NextFormatChange;
    }
    // The size changes only at tags: keep the last size's height.
    const int size = m_FormatStack.Top().size;
    // The separate flag is needed because 0 is a valid size and could not mark an empty cache.
    if (!m_HasLineHeightCache || size != m_LineHeightCacheSize)
    {
        m_HasLineHeightCache = true;
        m_LineHeightCacheSize = size;
        m_LineHeightCache = LineHeightOfSize(size);
    }
    // Kept per character so that a line break can work out the heights of both halves after the
    // fact.
    m_CharacterLineHeights[m_Char] = m_LineHeightCache;
}

// A space never breaks a line itself, so spaces may run past the width. It marks the next
// character as the start of a word, which is where PlaceGlyph breaks when a later glyph does not
// fit.
void TextMeshGenerationState::PlaceSpace()
{
    WriteCollapsedQuad();
    const TextFormatState& top = m_FormatStack.Top();
    const float advance = m_Font.GetCharacterWidth(kLayoutSpace, top.size, top.style);
    m_Advances[m_Char] = advance;
    // A width of 0 means that a new run begins. Its start must be stored before the advance is
    // added, because a wrapped line is aligned by the width up to this point.
    if (m_SpaceRunWidth == 0.0f)
        m_SpaceRunStartX = m_Pen.x;
    m_SpaceRunWidth += advance;
    ++m_SpaceCount;
    m_LineWidth += advance;
    m_WordStart = m_Char + 1;
    m_WordStartX = m_Pen.x + advance;
    m_WordWidth = 0.0f;
    m_Pen.x += advance;
}

// Moves the pen to the next tab stop, or ends the line when that stop lies beyond the width. The
// tab then stays on the old line and the new one starts with the next character. False stops the
// layout because the height is used up.
bool TextMeshGenerationState::PlaceTab()
{
    const int i = m_Char;
    if (m_SpaceRunWidth == 0.0f)
        m_SpaceRunStartX = m_Pen.x;
    m_SpaceCount = 0;
    m_SpaceRunWidth = 0.0f;
    m_Advances[i] = 0.0f;
    // A tab width of 0 (tab size 0) has no stops: the pen stays.
    const float stop =
        m_TabWidth > 0.0f ? m_TabWidth * (std::floor(m_Pen.x / m_TabWidth) + 1.0f) : m_Pen.x;
    // A width of 0 or less turns wrapping off, here as in PlaceGlyph.
    if (m_Width > 0.0f && stop > m_Width)
    {
        WriteCollapsedQuad();
        AlignLine(m_LineStart, i + 1, m_LineWidth);
        const float offset = LineOffsetForHeight(m_LineHeight);
        if (offset != 0.0f)
            ShiftCharacters(m_LineStart, i + 1, 0.0f, offset, true);
        m_Lines.push_back(TextLine{m_LineStart, m_LineHeight});
        m_WidestLine = std::max(m_WidestLine, m_LineWidth);
        m_Pen.y += m_LineHeight;
        // The next line has not been measured yet, so the tab's own recorded height stands in for
        // it.
        if (m_Pen.y + m_CharacterLineHeights[i] > m_Height)
        {
            m_Fits = false;
            if (!m_KeepGoingWhenFull)
                return false;
        }
        ResetLine(i + 1);
        return true;
    }
    m_Pen.x = stop;
    m_LineWidth = stop;
    WriteCollapsedQuad();
    // Like a space, a tab is a break point: the next word starts behind it.
    m_WordStart = i + 1;
    m_WordStartX = m_Pen.x;
    m_WordWidth = 0.0f;
    return true;
}

// Writes the glyph's quad at the pen first and tests the width afterwards. If it does not fit, the
// current word, this glyph included, is shifted to the next line in place. False is returned only
// when that next line would not fit the height and the layout has to stop; the glyph is then
// dropped again.
bool TextMeshGenerationState::PlaceGlyph(std::uint16_t character)
{
    const int i = m_Char;
    const TextFormatState& top = m_FormatStack.Top();
    Rectf vert, uv;
    bool flipped = false;
    m_Font.GetCharacterRenderInfo(character, top.size, top.style, vert, uv, flipped);
    float advance = m_Font.GetCharacterWidth(character, top.size, top.style);
    if (m_PixelCorrect)
    {
        // Position and size are rounded separately, so a glyph has the same size in pixels
        // wherever it stands.
        advance = RoundToPixel(advance);
        vert = Rectf(RoundToPixel(vert.x), RoundToPixel(vert.y), RoundToPixel(vert.width), RoundToPixel(vert.height));
    }
    m_Advances[i] = advance;

    float kerning = 0.0f;
    if (m_PreviousGlyph >= 0 && FindKerning(m_PreviousGlyph, character, kerning))
    {
        // Kerning values belong to the font's own size: -2 at font size 16 becomes -4 at size 32.
        if (m_Size != 0 && m_Font.m_FontSize != 0)
            kerning = kerning * static_cast<float>(m_Size) / static_cast<float>(m_Font.m_FontSize);
        kerning = Round(kerning);
        m_Pen.x += kerning;
        m_LineWidth += kerning;
        m_WordWidth += kerning;
    }

    UIVertex* quad = m_Write;
    // The glyph rectangle has y upward and the layout has it downward, so y and height are
    // subtracted. At pen y 20, a y of -3 and a height of -10 give edges at 23 and 33.
    const float left = m_Pen.x + vert.x, right = left + vert.width;
    const float upper = m_Pen.y - vert.y, lower = upper - vert.height;
    quad[0].position = Vector3f(left, upper, m_Pen.z);
    quad[1].position = Vector3f(right, upper, m_Pen.z);
    quad[2].position = Vector3f(right, lower, m_Pen.z);
    quad[3].position = Vector3f(left, lower, m_Pen.z);
    float uvs[4][2] = {{uv.x, uv.y + uv.height},
                       {uv.x + uv.width, uv.y + uv.height},
                       {uv.x + uv.width, uv.y},
                       {uv.x, uv.y}};
    // A flipped glyph lies turned in the texture. Exchanging corners 0 and 2 while 1 and 3 stay
    // mirrors the coordinates across the diagonal.
    if (flipped)
    {
        std::swap(uvs[0][0], uvs[2][0]);
        std::swap(uvs[0][1], uvs[2][1]);
    }
    for (int v = 0; v < 4; ++v)
    {
        quad[v].uv0[0] = uvs[v][0];
        quad[v].uv0[1] = uvs[v][1];
        quad[v].color = top.colour;
    }
    m_Write += 4;
    m_LineHeight = std::max(m_LineHeight, m_CharacterLineHeights[i]);

    if (m_Width > 0.0f && m_Pen.x + advance > m_Width)
    {
        // No break point on this line: the word breaks before this glyph.
        if (m_WordStart == m_LineStart)
        {
            m_WordStart = i;
            m_WordStartX = m_Pen.x;
            m_SpaceRunStartX = m_Pen.x;
            m_WordWidth = 0.0f;
        }
        // With nothing in front of the break the range would be empty and its height 0, so the
        // first character's height is used.
        float closingHeight = m_WordStart > m_LineStart ? MaxRecordedLineHeight(m_LineStart, m_WordStart)
                                                        : m_CharacterLineHeights[m_LineStart];
        // The characters moving down decide the new line's height, but it never falls below the
        // base height.
        const float nextHeight = std::max(m_BaseLineHeight, MaxRecordedLineHeight(m_WordStart, i + 1));
        m_LineHeight = nextHeight;
        bool truncate = false;
        // Both lines have to fit, the one being closed and the one being opened: pen y 20 with
        // heights 16 and 16 needs 52, too much for a height of 50.
        if (m_Pen.y + closingHeight + nextHeight > m_Height)
        {
            m_Fits = false;
            if (!m_KeepGoingWhenFull)
            {
                // A truncated line keeps the started word as well, so the heights up to this glyph
                // count, not just those up to the word.
                if (i > m_LineStart)
                    closingHeight = std::max(closingHeight, MaxRecordedLineHeight(m_LineStart, i));
                truncate = true;
            }
        }
        const int closingEnd = truncate ? i : m_WordStart;
        const float offset = LineOffsetForHeight(closingHeight);
        if (offset != 0.0f)
            ShiftCharacters(m_LineStart, closingEnd, 0.0f, offset, true);
        m_Lines.push_back(TextLine{m_LineStart, closingHeight});
        if (truncate)
        {
            // Takes back this glyph's quad. The line is then aligned without the spaces at its
            // end, in both range and width.
            m_Write -= 4;
            AlignLine(m_LineStart, std::max(m_LineStart, i - m_SpaceCount), m_Pen.x - m_SpaceRunWidth);
            m_WidestLine = std::max(m_WidestLine, m_Pen.x);
            m_Pen.y += closingHeight;
            return false;
        }
        // The width ends where the spaces before the word begin, so they do not pull the line
        // aside. If they start at 30 and the word at 35, a centred line is aligned by 30.
        AlignLine(m_LineStart, m_WordStart, m_SpaceRunStartX);
        m_WidestLine = std::max(m_WidestLine, m_WordStartX);
        m_Pen.y += closingHeight;
        // The word was not part of the alignment above, so its x still counts from the old line's
        // start. Subtracting the word's start brings it to 0: with the word at 60, a pen at 95
        // goes to 35.
        ShiftCharacters(m_WordStart, i + 1, -m_WordStartX, closingHeight, true);
        m_Pen.x -= m_WordStartX;
        m_LineWidth = m_WordWidth;
        // Word and line now start together, so if the same word passes the width again it is
        // broken before the glyph that does so.
        m_LineStart = m_WordStart;
        m_WordStartX = 0.0f;
    }

    // The triangles go in only once the quad is kept: a truncated line drops
    // its last quad, and its indices would point past the vertices.
    AppendQuadTriangles(top.material, 4 * i);
    m_Pen.x += advance;
    m_WordWidth += advance;
    m_LineWidth += advance;
    m_SpaceRunWidth = 0.0f;
    m_SpaceCount = 0;
    m_PreviousGlyph = character;
    return true;
}

// Closes a line at a line break or at the end of the text. The pen moves down even when the result
// is false, so the bounds include the closed line. False means that a further line would pass the
// height.
bool TextMeshGenerationState::EndLine()
{
    const int i = m_Char;
    // Written first, so that the alignment and shift below find a quad for this character too.
    WriteCollapsedQuad();
    m_Advances[i] = 0.0f;
    AlignLine(m_LineStart, i + 1, m_LineWidth);
    const float offset = LineOffsetForHeight(m_LineHeight);
    if (offset != 0.0f)
        ShiftCharacters(m_LineStart, i + 1, 0.0f, offset, false);
    m_Lines.push_back(TextLine{m_LineStart, m_LineHeight});
    m_WidestLine = std::max(m_WidestLine, m_LineWidth);
    m_Pen.y += m_LineHeight;
    bool fitted = true;
    if (m_Pen.y + m_CharacterLineHeights[i] > m_Height)
    {
        fitted = false;
        if (!m_KeepGoingWhenFull)
            return false;
    }
    ResetLine(i + 1);
    return fitted;
}

// The height falls back to the base height here, so callers must have stored the line and moved
// m_Pen.y down beforehand.
void TextMeshGenerationState::ResetLine(int startCharacter)
{
    m_Pen.x = 0.0f;
    m_LineWidth = 0.0f;
    m_SpaceRunWidth = 0.0f;
    m_SpaceRunStartX = 0.0f;
    m_SpaceCount = 0;
    m_LineHeight = m_BaseLineHeight;
    m_LineStart = startCharacter;
    m_WordStart = startCharacter;
    m_WordStartX = 0.0f;
    m_WordWidth = 0.0f;
}

// Moves the characters from first up to, but not including, last. Since slots are fixed, aligning,
// lowering and wrapping all come down to this one addition.
void TextMeshGenerationState::ShiftCharacters(int first, int last, float dx, float dy, bool moveCursors)
{
    // Only written slots move: a truncated quad is not there any more.
    const int writtenCharacters = GetVertexCount() / 4;
    for (int k = first; k < last; ++k)
    {
        if (k < writtenCharacters)
        {
            for (int v = 0; v < 4; ++v)
            {
                m_Output[4 * k + v].position.x += dx;
                m_Output[4 * k + v].position.y += dy;
            }
        }
        if (moveCursors)
        {
            m_CursorPositions[k].x += dx;
            m_CursorPositions[k].y += dy;
        }
    }
}

// Lines are laid out from x 0 and then shifted once: a width of 80 moves a centred line by -40 and
// a right-aligned one by -80. x 0 thus becomes the line's middle or right edge, which the caller
// puts in place.
void TextMeshGenerationState::AlignLine(int first, int last, float lineWidth)
{
    float dx = 0.0f;
    if (m_Alignment == kCenter)
        dx = Round(-0.5f * lineWidth);
    else if (m_Alignment == kRight)
        dx = -lineWidth;
    if (dx != 0.0f)
        ShiftCharacters(first, last, dx, 0.0f, true);
}

// How far a line's characters move down to share a baseline when the line is higher than usual.
float TextMeshGenerationState::LineOffsetForHeight(float height) const
{
    if (!m_Font.IsDynamic())
        return height - m_BaseLineHeight;
    if (m_Font.m_LineSpacing == 0.0f)
        return 0.0f;
    // Dividing by m_LineSpacing takes out the factor LineHeightOfSize put in, leaving the height
    // relative to the font's own. With ascent 12, font spacing 20 and factor 1, a height of 40
    // gives 12 * (2 - 1) = 12.
    const float ratio = m_LineSpacing == 0.0f ? 0.0f : height / m_LineSpacing;
    return Round(m_Font.m_Ascent * (ratio / m_Font.m_LineSpacing - 1.0f));
}

// Scales the font's line spacing to the size: size 32 with spacing 20 at font size 16 is 40, and a
// factor of 1.5 makes it 60. Size 0 takes the font's spacing unscaled.
float TextMeshGenerationState::LineHeightOfSize(int size) const
{
    float height = m_Font.m_LineSpacing;
    if (size != 0 && m_Font.m_FontSize != 0)
        height = static_cast<float>(std::min(size, Font::kMaxFontSize)) * m_Font.m_LineSpacing /
                 static_cast<float>(m_Font.m_FontSize);
    return Round(height * m_LineSpacing);
}

// An empty range gives 0, so callers guard against it or combine it with another height.
float TextMeshGenerationState::MaxRecordedLineHeight(int first, int last) const
{
    float height = 0.0f;
    for (int k = first; k < last; ++k)
        height = std::max(height, m_CharacterLineHeights[k]);
    return height;
}

// All four corners sit on the pen and no triangles are added, so nothing is drawn but the
// character keeps its slot.
void TextMeshGenerationState::WriteCollapsedQuad()
{
    for (int v = 0; v < 4; ++v)
        m_Write[v].position = m_Pen;
    m_Write += 4;
}

// Each material has its own index list over the shared vertices. A quad at vertex 8 adds 9, 10, 8
// and 10, 11, 8.
void TextMeshGenerationState::AppendQuadTriangles(int material, int firstVertex)
{
    if (material < 0 || material >= kMaxTextMaterials)
        material = 0;
    dynamic_array<std::uint16_t>& indices = m_Indices[material];
    const std::size_t at = indices.size();
    // Quads arrive one at a time, so the capacity is at least doubled to avoid a new allocation
    // for each.
    if (at + 6 > indices.capacity())
        indices.reserve(std::max<std::size_t>(2 * indices.capacity(), at + 6));
    indices.resize(at + 6);
    const std::uint16_t b = static_cast<std::uint16_t>(firstVertex);
    std::uint16_t* triangle = indices.data() + at;
    triangle[0] = static_cast<std::uint16_t>(b + 1);
    triangle[1] = static_cast<std::uint16_t>(b + 2);
    triangle[2] = b;
    triangle[3] = static_cast<std::uint16_t>(b + 2);
    triangle[4] = static_cast<std::uint16_t>(b + 3);
    triangle[5] = b;
}

bool TextMeshGenerationState::FindKerning(int previous, std::uint16_t next, float& value) const
{
    if (m_Kerning.empty())
        return false;
    // Must be built exactly as the keys in Prepare, or no pair would be found. value stays
    // untouched when there is no match.
    const std::uint16_t key = static_cast<std::uint16_t>((previous & 0xFF) << 8 | (next & 0xFF));
    auto found = std::lower_bound(m_Kerning.begin(), m_Kerning.end(), key,
                                  [](const KerningPair& pair, std::uint16_t k) { return pair.key < k; });
    if (found == m_Kerning.end() || found->key != key)
        return false;
    value = found->value;
    return true;
}

// The height is the sum of the lines closed so far. The x origin mirrors AlignLine: half the width
// to the left of 0 for centred text, the full width for right-aligned text.
Rectf TextMeshGenerationState::GetBounds() const
{
    const float width = Round(m_WidestLine);
    switch (m_Alignment)
    {
        case kLeft: return Rectf(0.0f, 0.0f, width, m_Pen.y);
        case kCenter: return Rectf(-Round(0.5f * m_WidestLine), 0.0f, width, m_Pen.y);
        case kRight: return Rectf(-width, 0.0f, width, m_Pen.y);
        default: return Rectf(0.0f, 0.0f, 0.0f, m_Pen.y);
    }
}
