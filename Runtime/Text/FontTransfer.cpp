// The Font stored form (version 4) through every transfer kind, with the
// converting reader's upgrades of older data: version 1 line spacing, the
// grid fonts of version 3 and older, and glyph records of another version.
// After-load (Font.cpp) finishes a grid font's conversion.
#include "Runtime/Text/Font.h"

#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Textures/Texture/Texture.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace
{
// A Rectf node of version 2, as glyph records store their rectangles.
struct StoredFontRect
{
    Rectf& rect;
    static const char* GetTypeString() { return "Rectf"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        SerializeTraits<Rectf>::Transfer(rect, transfer);
    }
};

// One kerning entry: the character pair and its adjustment.
struct StoredKerningPair
{
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

struct StoredKerningEntry
{
    StoredKerningPair first;
    float second = 0.0f;
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

struct StoredKerningMap
{
    std::vector<StoredKerningEntry> entries;
};

// A grid font's per-character advance (data of version 3 and older).
struct StoredCharacterAdvance
{
    std::int32_t first = 0;
    float second = 0.0f;
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// A stored float to the integer field: truncated toward zero; values that
// are no number or beyond the integer range give 0 or the nearest bound.
std::int32_t TruncateStoredFontSize(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483520.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}
} // namespace

template <> struct SerializeTraits<StoredKerningMap>
{
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction> static void Transfer(StoredKerningMap& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data.entries, kMetaFlagNone);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

// Glyph records, version 2: 44 bytes each in a stream. Size, style and the
// last used frame are not stored.
template <> struct SerializeTraits<CharacterInfo>
{
    static const char* GetTypeString() { return "CharacterInfo"; }
    template <class TransferFunction> static void Transfer(CharacterInfo& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.index, "index");
        StoredFontRect uv{data.uv};
        transfer.Transfer(uv, "uv");
        StoredFontRect vert{data.vert};
        transfer.Transfer(vert, "vert");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.flipped, "flipped");
        transfer.Align();
        if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
        {
            // Older records kept the advance in the quad's width.
            if (!transfer.IsCurrentVersion())
                data.width = data.vert.width;
        }
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

namespace TextRenderingPrivate
{
template <class TransferFunction> void Font::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(4);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        // Only the references: the material, then the texture and the
        // fallback fonts as not editable.
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        transfer.Transfer(m_Texture, "m_Texture", kMetaFlagNotEditable);
        transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", kMetaFlagNotEditable);
        return;
    }
    else
    {
        constexpr bool kConverting = std::is_same_v<TransferFunction, ConvertingReader>;
        transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(m_Kerning, "m_Kerning");
        transfer.Transfer(m_LineSpacing, "m_LineSpacing");
        transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
        transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
        // Read before the records: it decides whether they are kept.
        transfer.Transfer(m_ConvertCase, "m_ConvertCase");
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");

        if constexpr (TransferFunction::IsReading())
        {
            if (IsDynamic())
            {
                // A dynamic font's glyphs come back only by rendering them
                // again: stored records are dropped.
                std::vector<CharacterInfo> dropped;
                transfer.Transfer(dropped, "m_CharacterRects");
            }
            else
            {
                transfer.Transfer(m_CharacterRects, "m_CharacterRects");
            }
        }
        else if constexpr (TransferFunction::IsWriting())
        {
            std::vector<CharacterInfo> none;
            transfer.Transfer(IsDynamic() ? none : m_CharacterRects, "m_CharacterRects");
        }
        else
        {
            transfer.Transfer(m_CharacterRects, "m_CharacterRects");
        }

        transfer.Transfer(m_Texture, "m_Texture", kMetaFlagNotEditable);

        StoredKerningMap kerning;
        if constexpr (!TransferFunction::IsReading())
        {
            for (const auto& [pair, value] : m_KerningValues)
                kerning.entries.push_back(StoredKerningEntry{StoredKerningPair{pair.first, pair.second}, value});
        }
        transfer.Transfer(kerning, "m_KerningValues", kMetaFlagNotEditable);
        if constexpr (TransferFunction::IsReading())
        {
            m_KerningValues.clear();
            for (const StoredKerningEntry& entry : kerning.entries)
                m_KerningValues[std::make_pair(entry.first.first, entry.first.second)] = entry.second;
        }
        if constexpr (kConverting)
        {
            // Version 1 counted line spacing one short.
            if (transfer.IsVersion(1))
                m_LineSpacing += 1.0f;
        }

        transfer.Transfer(m_PixelScale, "m_PixelScale", kMetaFlagNotEditable);
        transfer.Align();
        if constexpr (kConverting)
        {
            if (transfer.IsOldVersion(3))
                ReadStoredGridFont(transfer);
        }

        transfer.Transfer(m_FontData, "m_FontData", kMetaFlagNotEditable);
        transfer.Align();
        // Held as an integer, stored as a float.
        float fontSize = static_cast<float>(m_FontSize);
        transfer.Transfer(fontSize, "m_FontSize", kMetaFlagNotEditable);
        if constexpr (TransferFunction::IsReading())
            m_FontSize = TruncateStoredFontSize(fontSize);
        transfer.Transfer(m_Ascent, "m_Ascent", kMetaFlagNotEditable);
        transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", kMetaFlagNotEditable);
        transfer.Transfer(m_FontNames, "m_FontNames", kMetaFlagNotEditable);
        transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", kMetaFlagNotEditable);
        transfer.Align();
        transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
    }
}

// A grid font of old data: cx x cy equal cells over the texture, read top
// row first. m_PixelScale becomes -cx so that after-load, which knows the
// texture's width, finishes the conversion.
void Font::ReadStoredGridFont(ConvertingReader& transfer)
{
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    std::int32_t countX = 0;
    std::int32_t countY = 0;
    transfer.Transfer(countX, "m_FontCountX");
    transfer.Transfer(countY, "m_FontCountY");
    m_PixelScale = -static_cast<float>(countX);
    std::vector<StoredCharacterAdvance> advances;
    transfer.Transfer(advances, "m_PerCharacterKerning");

    const std::int64_t cells = static_cast<std::int64_t>(countX) * countY;
    // More cells than 16-bit rows and columns can number is not a grid.
    if (countX <= 0 || countY <= 0 || cells > 65536)
        return;
    const float cellWidth = 1.0f / static_cast<float>(countX);
    const float cellHeight = 1.0f / static_cast<float>(countY);
    m_CharacterRects.clear();
    m_CharacterRects.reserve(static_cast<std::size_t>(cells));
    for (std::int32_t i = 0; i < cells; ++i)
    {
        const std::uint16_t row = static_cast<std::uint16_t>(i / countX);
        const std::uint16_t column = static_cast<std::uint16_t>(i - row * countX);
        CharacterInfo record;
        record.index = static_cast<std::uint32_t>(i);
        record.uv.x = static_cast<float>(column) * cellWidth;
        const float top = 1.0f - static_cast<float>(row) * cellHeight;
        record.uv.y = top - cellHeight;
        record.uv.width = (cellWidth + record.uv.x) - record.uv.x;
        record.uv.height = top - record.uv.y;
        record.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        record.width = 1.0f;
        for (const StoredCharacterAdvance& advance : advances)
        {
            if (advance.first - m_AsciiStartOffset == i)
                record.width = advance.second;
        }
        m_CharacterRects.push_back(record);
    }
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(Font, NamedObject)
} // namespace TextRenderingPrivate
