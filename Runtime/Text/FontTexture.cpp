// The dynamic font's glyph texture: one 8-bit alpha texture filled glyph by
// glyph with a cell packer. When a glyph no longer fits, the cache is thrown
// away, the texture may grow, and the glyphs of the current frame plus the
// requested ones are rendered again; the text meshes are then refreshed and
// scripts told once. Main thread.
#include "Runtime/Text/Font.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Text/RichText.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace TextRenderingPrivate
{
namespace
{
// Counts RequestCharacters calls that are currently refreshing the text meshes, over all fonts.
// Scripts are told of a rebuild only once this is back at 0.
int s_TextureRebuildDepth = 0;
std::vector<TextMeshRefreshCallback> s_TextMeshRefreshCallbacks;

// Upper bound for either side of the texture, applied in ResetCachedTexture on top of the device's
// own limit.
constexpr std::uint32_t kMaxFontTextureSize = 4096;

// Without a time manager every stamp and every comparison uses frame 0, so all stamped glyphs then
// count as used this frame.
int CurrentFrameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// The smallest power of two not below n; 0 for 0.
std::uint32_t NextPowerOfTwo(std::uint32_t n)
{
    // Subtracting first keeps exact powers: 64 becomes 63 and returns 64, while 65 becomes 64, is
    // smeared to 127 and returns 128. For 0 the subtraction wraps to all ones and the final
    // addition wraps back to 0.
    n -= 1;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}

// Devices that update textures through their CPU-side image get the glyphs
// written there and the whole texture uploaded once per request.
bool GlyphsGoThroughCPUImage()
{
    return GetDeviceCaps().updatesTexturesThroughCPUImage;
}

// Size 0 stands for the font's own size, the form in which AddCharacterInfo stores it. The
// comparison comes before the cap, so a request at the font's own size becomes 0 even when that
// size is above 500.
int NormalizedRequestSize(int size, int fontSize)
{
    if (size == fontSize)
        size = 0;
    return std::min(size, 500);
}
} // namespace

// The characters a rebuild renders again: the request's own (size and style
// -1: from the format stack) followed by every glyph stamped this frame.
struct Font::RebuildArrays
{
    // Set at the first glyph that does not fit; from then on RequestCharacters reads its text from
    // these arrays instead of the caller's buffer.
    bool built = false;
    std::vector<std::uint16_t> characters;
    std::vector<std::int32_t> sizes;
    std::vector<std::int32_t> styles;
};

// Above 0 while a rebuild's mesh refresh is running, which lets a refresh callback tell that case
// from an ordinary call.
int GetTextureRebuildDepth()
{
    return s_TextureRebuildDepth;
}

// A callback already present is not added again, so it runs once per refresh and one unregister
// call removes it.
void RegisterTextMeshRefreshCallback(TextMeshRefreshCallback callback)
{
    if (std::find(s_TextMeshRefreshCallbacks.begin(), s_TextMeshRefreshCallbacks.end(), callback) ==
        s_TextMeshRefreshCallbacks.end())
        s_TextMeshRefreshCallbacks.push_back(callback);
}

void UnregisterTextMeshRefreshCallback(TextMeshRefreshCallback callback)
{
    s_TextMeshRefreshCallbacks.erase(
        std::remove(s_TextMeshRefreshCallbacks.begin(), s_TextMeshRefreshCallbacks.end(), callback),
        s_TextMeshRefreshCallbacks.end());
}

// Because of the copy, a callback unregistered during the walk is still called in this walk, and
// one registered during it is first called by the next refresh.
void RefreshAllTextMeshes()
{
    // A callback may request characters and so rebuild again: walk a copy.
    const std::vector<TextMeshRefreshCallback> callbacks = s_TextMeshRefreshCallbacks;
    for (TextMeshRefreshCallback callback : callbacks)
        callback();
}

// Meshes are refreshed only after every font has been emptied, because a callback may request
// characters from any of them. The depth counter stays untouched here, so a rebuild started by
// such a callback can still tell scripts itself.
void ResetAllDynamicFonts()
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    ListObjectsOfClass(Font::kClassID, fonts, false);
    for (Object* object : fonts)
        static_cast<Font*>(object)->ResetCachedTexture();
    RefreshAllTextMeshes();
}

// Does nothing when there is no scripting manager, the script method was not found, or no managed
// wrapper can be had for this font.
void Font::InvokeTextureRebuilt()
{
    ScriptingManager* scripting = GetScriptingManagerPtr();
    if (scripting == nullptr)
        return;
    const ScriptingMethodHandle method = scripting->GetCommonClasses().m_FontInvokeTextureRebuilt;
    if (method.IsNull() || GetOrCreateManagedWrapper(this) == nullptr)
        return;
    CallScriptMethodWithObject(method, this);
}

// More than a query: a hit stamps the glyph as used this frame, which makes a rebuild in the same
// frame render it again.
bool Font::IsCharacterInTexture(std::uint16_t character, int size, int style)
{
    return IsCharacterInTextureAtFrame(character, size, style, CurrentFrameCount());
}

bool Font::IsCharacterInTextureAtFrame(std::uint16_t character, int size, int style, int frame)
{
    NormalizeSizeAndStyle(size, style);
    const std::uint32_t index = static_cast<std::uint32_t>(GetCharacterIndex(character));
    CharacterInfo* record = FindCharacter(index, size, style);
    if (record == nullptr)
        return false;
    // A table entry without an advance is an empty slot.
    if (index < 256 && size == 0 && style == 0 && record->width == 0.0f)
        return false;
    // CollectCharactersUsedThisFrame selects by this stamp.
    record->lastUsedFrame = frame;
    return true;
}

// Must run before ResetCachedTexture, which clears the records read here. A glyph that is both
// requested and stamped is listed twice; the second entry is then found in the texture and costs
// no space.
void Font::CollectCharactersUsedThisFrame(const std::uint16_t* characters, int count, RebuildArrays& arrays) const
{
    const int frame = CurrentFrameCount();
    arrays.built = true;
    // The request's text keeps positions 0 to count - 1, so the start offsets of the format
    // changes stay valid during the rebuild pass.
    arrays.characters.assign(characters, characters + count);
    arrays.sizes.assign(static_cast<std::size_t>(count), -1);
    arrays.styles.assign(static_cast<std::size_t>(count), -1);
    auto add = [&arrays](const CharacterInfo& record)
    {
        arrays.characters.push_back(static_cast<std::uint16_t>(record.index));
        arrays.sizes.push_back(record.size);
        arrays.styles.push_back(record.style);
    };
    // Empty table slots were never stamped, whatever their frame field says.
    for (const CharacterInfo& record : m_CharacterTable)
        if (record.width != 0.0f && record.lastUsedFrame == frame)
            add(record);
    for (const CharacterInfo& record : m_SortedCharacters)
        if (record.lastUsedFrame == frame)
            add(record);
}

// Makes sure every character of the text has a glyph at the size and style in force at its
// position. Each pass walks the whole text; a glyph that finds no room empties the texture and
// starts a new pass. False means the texture could not be prepared or would have to exceed the
// size limit. The unnamed parameter is ignored.
bool Font::RequestCharacters(const std::uint16_t* characters, int count, int size, int, int style,
                             const TextFormatChange* changes, int changeCount)
{
    if (!IsDynamic())
        return true;
    if (characters == nullptr)
        count = 0;
    if (changes == nullptr)
        changeCount = 0;
    if (m_Texture.Get() == nullptr && !ResetCachedTexture())
        return false;
    // Kept across passes for GrowTexture's cell size. Sizes are normalized first, so glyphs at the
    // font's own size count as 0 here.
    int largestSize = 0;
    bool changed = false;
    RebuildArrays rebuild;
    // One frame for the whole request: the stamps are read per character.
    const int frame = CurrentFrameCount();
    // The loop ends because only the first failure may keep the texture size; each later one
    // doubles a side until ResetCachedTexture refuses.
    for (;;)
    {
        // Built anew for each pass, since the format changes are applied again from the start of
        // the text.
        TextFormatStack formats(ColorRGBA32(255, 255, 255, 255), size, style);
        const std::uint16_t* text = rebuild.built ? rebuild.characters.data() : characters;
        const int total = rebuild.built ? static_cast<int>(rebuild.characters.size()) : count;
        int nextChange = 0;
        bool restart = false;
        for (int e = 0; e < total; ++e)
        {
            // Changes must be sorted by start. With a change at 3 of length 3, e jumps from 3 to
            // 6, and another change starting at 6 is applied in the same loop before any character
            // is read.
            while (nextChange < changeCount && e >= changes[nextChange].start)
            {
                formats.Apply(changes[nextChange]);
                // The tag's own characters are skipped.
                e += changes[nextChange].length;
                ++nextChange;
            }
            // A tag that ends the text moves e up to total, where text[e] would read past the end.
            if (e >= total)
                break;
            int glyphSize = formats.Top().size;
            int glyphStyle = formats.Top().style;
            // Glyphs carried over from this frame bring their own size and style; the format stack
            // applies only to the request's own characters.
            if (rebuild.built && rebuild.sizes[e] != -1)
            {
                glyphSize = rebuild.sizes[e];
                glyphStyle = rebuild.styles[e];
            }
            glyphSize = NormalizedRequestSize(glyphSize, m_FontSize);
            largestSize = std::max(largestSize, glyphSize);
            const std::uint16_t character = text[e];
            // Control characters such as line breaks take no texture space. A glyph already
            // present is stamped by this check, so it survives a rebuild later in the same
            // request.
            if (character < 32 || IsCharacterInTextureAtFrame(character, glyphSize, glyphStyle, frame))
                continue;
            if (AddCharacterToTexture(character, glyphSize, glyphStyle))
            {
                changed = true;
                continue;
            }
            // Full: start again in an emptied texture, larger when most of
            // what is cached is needed again.
            if (!rebuild.built)
            {
                CollectCharactersUsedThisFrame(characters, count, rebuild);
                // With 100 glyphs cached, 81 needed ones grow the texture, while 80 are retried at
                // the same size, since dropping the unused glyphs may free enough room. Repeated
                // characters in the request count each time.
                if (static_cast<float>(rebuild.characters.size()) > 0.8f * static_cast<float>(m_CharacterRects.size()))
                    GrowTexture(largestSize);
            }
            else
            {
                // Even the emptied texture was too small for the needed glyphs, so only a larger
                // one can help.
                GrowTexture(largestSize);
            }
            if (!ResetCachedTexture())
                return false;
            // The reset also dropped the glyphs placed earlier in this pass, so the walk has to
            // begin again at the first character.
            restart = true;
            break;
        }
        if (!restart)
            break;
    }
    // On these devices UploadGlyph only wrote to the CPU image; one upload here covers all glyphs
    // of the request.
    if (changed && GlyphsGoThroughCPUImage())
    {
        if (Texture2D* texture = dynamic_cast<Texture2D*>(m_Texture.Get()))
            texture->RebuildMipsAndUpload();
    }
    // Glyphs have moved, so texture coordinates taken before the rebuild are stale. A callback may
    // rebuild again, going from depth 1 to 2 and back to 1 without telling scripts; only the
    // outermost rebuild returns to 0 and does so.
    if (rebuild.built)
    {
        ++s_TextureRebuildDepth;
        RefreshAllTextMeshes();
        --s_TextureRebuildDepth;
        if (s_TextureRebuildDepth == 0)
            InvokeTextureRebuilt();
    }
    return true;
}

// Coordinates are relative to the current cell. Rectangles that merely share an edge do not
// overlap: one at x 1 with width 10 leaves x 11 free.
bool Font::PackerRectFits(int x, int y, int width, int height) const
{
    const int cell = static_cast<int>(m_GlyphCellSize);
    if (x < 0 || y < 0 || x + width > cell || y + height > cell)
        return false;
    for (const PackedRect& r : m_PlacedRects)
    {
        if (x < r.x + r.width && y < r.y + r.height && r.x < x + width && r.y < y + height)
            return false;
    }
    return true;
}

void Font::ResetPacker()
{
    m_Corners.clear();
    m_PlacedRects.clear();
    // Clearing the set invalidated the old iterator, so it has to be set again before PlaceRect
    // uses it.
    m_CurrentCorner = m_Corners.insert(Corner{0, 0}).first;
}

// Tries the free corners from the current one to the end, then all of them from the beginning,
// then moves on to the next cell. The result is relative to cell m_CellIndex. Cells left behind
// are not revisited until ResetCachedTexture.
bool Font::PlaceRect(int width, int height, int& x, int& y)
{
    for (;;)
    {
        const bool fromFirst = m_CurrentCorner == m_Corners.begin();
        for (auto corner = m_CurrentCorner; corner != m_Corners.end(); ++corner)
        {
            if (!PackerRectFits(corner->x, corner->y, width, height))
                continue;
            x = corner->x;
            y = corner->y;
            // Slide left, then down; never into column or row 0, so a glyph
            // keeps a free texel to its left and below.
            while (x > 1 && PackerRectFits(x - 1, y, width, height))
                --x;
            while (y > 1 && PackerRectFits(x, y - 1, width, height))
                --y;
            m_PlacedRects.push_back(PackedRect{x, y, width, height});
            // The search resumes after the corner just used. A 10 by 12 rectangle placed at (0, 0)
            // leaves the new corners (10, 0) and (0, 12).
            m_CurrentCorner = m_Corners.erase(corner);
            m_Corners.insert(Corner{x + width, y});
            m_Corners.insert(Corner{x, y + height});
            return true;
        }
        // The scan began in the middle, so the corners before that point are still untried.
        if (!fromFirst)
        {
            m_CurrentCorner = m_Corners.begin();
            continue;
        }
        const std::uint32_t next = m_CellIndex + 1;
        // A 512 by 256 texture with cells of 128 has 4 * 2 = 8 cells, with indices 0 to 7.
        const std::uint32_t cells = (m_TexWidth / m_GlyphCellSize) * (m_TexHeight / m_GlyphCellSize);
        if (next >= cells)
            return false;
        m_CellIndex = next;
        ResetPacker();
    }
}

// Expects tightly packed rows of one byte per texel. On the CPU image path nothing reaches the
// device until the caller uploads the texture. ResetCachedTexture also uses this to clear the
// whole texture.
void Font::UploadGlyph(Texture2D& texture, const std::uint8_t* pixels, int x, int y, int width, int height)
{
    if (GlyphsGoThroughCPUImage())
    {
        ImageReference image;
        if (!texture.GetPixelsFromShared(image, 0, 0))
        {
            ReportLogMessage("The dynamic font's texture keeps no image to write glyphs into.", 0,
                             __FILE__, __LINE__, kLogModeError, GetInstanceID());
            return;
        }
        BlitImageAt(image, x, y,
                    ImageReference(width, height, width, kTexFormatAlpha8,
                                   const_cast<std::uint8_t*>(pixels)));
        return;
    }
    // Without a device the pixels are dropped, but AddCharacterToTexture still records the glyph,
    // so its metrics remain available.
    if (!IsGfxDevicePresent())
        return;
    const int colorSpace = GetActiveColorSpace() == 1 ? texture.GetStoredColorSpace() : 0;
    GetGfxDevice().UploadTextureSubData2D(texture.GetTextureID(), pixels,
                                          static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0, x, y,
                                          width, height, kTexFormatAlpha8, colorSpace);
}

// Returns false only when the packer has no room, and then nothing is recorded. The font's default
// style affects the rendering alone; the record keeps the requested style, under which later
// lookups search.
bool Font::AddCharacterToTexture(std::uint16_t character, int size, int style)
{
    GlyphBitmap glyph;
    RenderGlyph(character, size, style | static_cast<int>(m_DefaultStyle), glyph);
    int w = glyph.width;
    int h = glyph.rows;
    const std::uint8_t* pixels = glyph.pixels;
    bool flipped = false;
    // Declared out here because pixels may point into it until UploadGlyph has run.
    std::vector<std::uint8_t> stored;
    if (pixels != nullptr && w > h)
    {
        // Wide glyphs are stored turned: pixel (x, y) goes to column h-1-y,
        // row w-1-x of an h-wide, w-high rectangle.
        stored.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        // In a bitmap 3 wide and 2 high, pixel (0, 0) goes to column 1, row 2, index 5, and pixel
        // (2, 1) goes to index 0. Any row padding of the source is dropped on the way.
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
                stored[static_cast<std::size_t>((w - 1 - column) * h + (h - 1 - row))] =
                    pixels[row * glyph.pitch + column];
        std::swap(w, h);
        pixels = stored.data();
        flipped = true;
    }
    else if (pixels != nullptr && w < glyph.pitch)
    {
        // UploadGlyph takes the width as the row stride, so padded rows are closed up: with w 5
        // and pitch 8, row 2 moves from offset 16 to offset 10.
        stored.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (int row = 0; row < h; ++row)
            std::copy(pixels + row * glyph.pitch, pixels + row * glyph.pitch + w, stored.begin() + row * w);
        pixels = stored.data();
    }
    else if (pixels == nullptr)
    {
        // A glyph without a bitmap is still placed and recorded, because its advance is needed.
        w = 0;
        h = 0;
    }

    const int pad = m_CharacterPadding;
    Rectf vert = glyph.vert;
    vert.x -= static_cast<float>(pad);
    // The y is the top edge and the height runs downwards as a negative number. With pad 1, y 8
    // and height -10 become 9 and -12, moving both edges outwards by one.
    vert.y += static_cast<float>(pad);
    vert.width += static_cast<float>(2 * pad);
    vert.height -= static_cast<float>(2 * pad);

    int x = 0, y = 0;
    // Spacing is reserved but left out of the texture coordinates, while padding is part of both.
    // A 10 by 12 glyph with spacing 1 and pad 1 reserves 13 by 15 and shows 12 by 14.
    if (!PlaceRect(w + m_CharacterSpacing + 2 * pad, h + m_CharacterSpacing + 2 * pad, x, y))
        return false;
    // Cells are numbered row by row. With width 512 and cell size 128, cell 5 gives offset 640, so
    // its origin is at x 640 % 512 = 128 and y 128 * 1 = 128.
    const std::uint32_t cellOffset = m_GlyphCellSize * m_CellIndex;
    const int texelX = x + static_cast<int>(cellOffset % m_TexWidth);
    const int texelY = y + static_cast<int>(m_GlyphCellSize * (cellOffset / m_TexWidth));

    const float textureWidth = static_cast<float>(m_TexWidth);
    const float textureHeight = static_cast<float>(m_TexHeight);
    // Starts at the far edge with a negative height, matching vert. For a turned glyph w and h are
    // already swapped, so this is the area as stored, and the flipped flag tells users of the
    // record to turn it back.
    const Rectf uv(static_cast<float>(texelX) / textureWidth, static_cast<float>(texelY + h + 2 * pad) / textureHeight,
                   static_cast<float>(w + 2 * pad) / textureWidth, -static_cast<float>(h + 2 * pad) / textureHeight);

    if (pixels != nullptr)
    {
        // Only the glyph's own texels are written; the padding around it keeps the zeros from the
        // last reset.
        if (Texture2D* texture = dynamic_cast<Texture2D*>(m_Texture.Get()))
            UploadGlyph(*texture, pixels, texelX + pad, texelY + pad, w, h);
    }
    AddCharacterInfo(character, uv, vert, size, flipped, style, glyph.advance);
    return true;
}

// The record joins the full list, whose length drives the growth decision, and is then filed for
// lookup. It is stamped with the current frame, so a rebuild later in the frame keeps the glyph.
void Font::AddCharacterInfo(std::uint16_t character, const Rectf& uv, const Rectf& vert, int size, bool flipped,
                            int style, float advance)
{
    CharacterInfo record;
    record.index = static_cast<std::uint32_t>(static_cast<int>(character) - m_AsciiStartOffset);
    record.uv = uv;
    record.vert = vert;
    record.width = advance;
    record.size = size == m_FontSize ? 0 : size;
    record.style = style;
    record.lastUsedFrame = CurrentFrameCount();
    record.flipped = flipped;
    m_CharacterRects.push_back(record);
    FileCharacterInfo(record);
}

// Forgets all glyphs, brings the texture to m_TexWidth by m_TexHeight, clears it and restarts the
// packer. Fonts that are not dynamic succeed untouched. On failure the glyph records are already
// gone.
bool Font::ResetCachedTexture()
{
    if (!IsDynamic())
        return true;
    m_CharacterRects.clear();
    RebuildCharacterCaches();
    // A negative device limit counts as 0. A device allowing 16384 is held to 4096, one allowing
    // 2048 keeps 2048.
    const std::uint32_t limit =
        std::min(static_cast<std::uint32_t>(std::max(GetDeviceCaps().maxTextureSize, 0)), kMaxFontTextureSize);
    if (m_TexWidth > limit || m_TexHeight > limit)
    {
        char message[512];
        std::snprintf(message, sizeof(message),
                      "Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a single "
                      "texture (max size %i). Try using less text or a smaller font size.",
                      GetName(), static_cast<int>(limit));
        ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        // Brought back to the limit so that the next request starts from a permitted size instead
        // of failing here again.
        m_TexWidth = limit;
        m_TexHeight = limit;
        return false;
    }
    Texture2D* texture = dynamic_cast<Texture2D*>(m_Texture.Get());
    if (texture == nullptr)
        return false;
    // A device that updates sub-rectangles itself needs no CPU copy; the
    // other kind writes glyphs into the texture's image, which must stay.
    const bool cpuImage = GlyphsGoThroughCPUImage();
    texture->SetIsReadable(cpuImage);
    const bool metal = IsGfxDevicePresent() && GetGfxDevice().GetRenderer() == kGfxRendererMetal;
    ImageReference image;
    const bool lostImage = cpuImage && !texture->GetPixelsFromShared(image, 0, 0);
    // An existing texture of the right size is reused, except on Metal or when the CPU image that
    // glyphs are written into is missing.
    if (static_cast<std::uint32_t>(texture->GetDataWidth()) != m_TexWidth ||
        static_cast<std::uint32_t>(texture->GetDataHeight()) != m_TexHeight ||
        !texture->IsUploaded() || metal || lostImage)
    {
        if (!texture->InitTexture(static_cast<int>(m_TexWidth), static_cast<int>(m_TexHeight), kTexFormatAlpha8, 0, 1,
                                  -1, 0))
            return false;
        texture->RebuildMipsAndUpload();
    }
    // Remains of old glyphs would otherwise show in the padding of new ones.
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(m_TexWidth) * m_TexHeight, 0);
    UploadGlyph(*texture, zeros.data(), 0, 0, static_cast<int>(m_TexWidth), static_cast<int>(m_TexHeight));
    if (cpuImage)
        texture->RebuildMipsAndUpload();
    ResetPacker();
    m_CellIndex = 0;
    // Font size 20 gives 160, rounded up to 256; a texture 128 wide limits that to 128. The
    // previous cell size is a lower bound, which preserves what GrowTexture chose for large
    // glyphs.
    m_GlyphCellSize =
        std::min(m_TexWidth, std::max(m_GlyphCellSize, NextPowerOfTwo(8u * static_cast<std::uint32_t>(m_FontSize))));
    return true;
}

// Changes only the numbers; ResetCachedTexture must follow to check the limit and resize the
// texture. The smaller side doubles, and the height when both are equal: 256 by 256, then 256 by
// 512, then 512 by 512.
void Font::GrowTexture(int largestSize)
{
    if (m_TexWidth < m_TexHeight)
        m_TexWidth *= 2;
    else
        m_TexHeight *= 2;
    // A largest size of 100 asks for 400, rounded up to 512, within the texture width. A largest
    // size of 0 yields 0 and leaves the cell size to its previous value.
    m_GlyphCellSize = std::min(m_TexWidth, std::max(m_GlyphCellSize,
                                                    NextPowerOfTwo(4u * static_cast<std::uint32_t>(largestSize))));
}
} // namespace TextRenderingPrivate
