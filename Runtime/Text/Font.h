// Font (class 128): the asset all text is drawn from. A baked font lists
// fixed glyph rectangles of a ready-made texture; a dynamic font
// (m_ConvertCase -2) keeps TrueType/OpenType data or names of installed
// fonts and renders glyphs on demand into its one alpha texture (the glyph
// cache and cell packer: FontTexture.cpp; faces and glyph rendering through
// FreeType: FontFaces.cpp). Lookups are by (character, size, style): size 0
// is the font's own size, style bits 1 bold and 2 italic. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Texture;
class Texture2D;
struct TextFormatChange;
namespace Orvix
{
class Material;
}
class FontFaceMap;
struct FontFaceKey;
struct FT_FaceRec_;

// One glyph.
struct CharacterInfo
{
    // Character code minus the font's start offset; -1 in stored data stands
    // for the record's position in the list.
    std::uint32_t index = 0;
    // Texture rectangle in 0..1; dynamic glyphs have a negative height.
    Rectf uv;
    // Quad relative to the pen (height negative).
    Rectf vert;
    // Advance.
    float width = 0.0f;
    // 0 is the font's own size.
    std::int32_t size = 0;
    std::int32_t style = 0;
    // Frame count at which the glyph was last added or found.
    std::int32_t lastUsedFrame = 0;
    // Stored turned in the texture.
    bool flipped = false;
};

// A rendered glyph: 8-bit coverage rows, valid until the next glyph renders.
struct GlyphBitmap
{
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int rows = 0;
    int pitch = 0;
    Rectf vert;
    float advance = 0.0f;
};

enum FontStyle
{
    kStyleNormal = 0,
    kStyleBold = 1,
    kStyleItalic = 2,
    kStyleBoldAndItalic = 3,
};

namespace TextRenderingPrivate
{
class Font : public NamedObject
{
public:
    static constexpr int kClassID = 128;
    // m_ConvertCase of a dynamic font.
    static constexpr int kDynamicFont = -2;
    // Requested sizes above this are rendered at this.
    static constexpr int kMaxFontSize = 500;

    Font(MemoryLabel label, ObjectCreationMode mode);
    ~Font() override;

    void OnAfterLoad(int mode) override;
    void Reset() override;
    int GetClassID() const override { return kClassID; }
    std::size_t GetMemoryFootprint() const override { return sizeof(Font); }
    // The stored form (FontTransfer.cpp): version 4, with the converting
    // reader's upgrades of versions 1 to 3.
    ORVIX_DECLARE_OBJECT_TRANSFER

    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }

    // Character lookups (character: one UTF-16 code unit).
    int GetCharacterIndex(std::uint16_t character) const;
    // vert, uv and flipped of the cached glyph; zero rectangles and false
    // when it is not cached. Stamps nothing.
    bool GetCharacterRenderInfo(std::uint16_t character, int size, int style, Rectf& vert, Rectf& uv,
                                bool& flipped) const;
    bool HasCharacter(std::uint16_t character);
    // Advance times m_Kerning; 0 when not cached.
    float GetCharacterWidth(std::uint16_t character, int size, int style) const;
    // The index of the first character whose running advance passes width,
    // the character count when all fit, -1 when a character has no advance.
    int GetCharacterIndexAtWidth(const std::uint16_t* text, int count, int size, int style, float width);
    float LineHeightToFontSize(float height) const;
    // Instance ID of the glyph texture, else of the material's "_MainTex", else 0.
    InstanceID GetMainTexture() const;

    // True when the glyph is cached at that size and style; stamps it with
    // the current frame.
    bool IsCharacterInTexture(std::uint16_t character, int size, int style);
    // Renders every missing glyph of the text (tags skipped, their formats
    // applied) into the texture, rebuilding and growing it when it is full.
    // pixelRatio is accepted for the layout's sake and not used. False when
    // the texture could not be reset (missing, or past the size limit).
    bool RequestCharacters(const std::uint16_t* characters, int count, int size, int pixelRatio, int style,
                           const TextFormatChange* changes, int changeCount);

    // Replaces the records and refiles them.
    void SetCharacterRects(const std::vector<CharacterInfo>& records);
    const std::vector<CharacterInfo>& GetCharacterRects() const { return m_CharacterRects; }
    void RebuildCharacterCaches();
    // Dynamic fonts only; equal lists change nothing.
    void SetFontNames(const std::vector<std::string>& names);
    const std::vector<std::string>& GetFontNames() const { return m_FontNames; }

    // The glyph texture (FontTexture.cpp).
    // A dynamic font stored without its glyph texture (data tools have no
    // device to make one) makes it when it loads, and its material samples
    // it; true when it made one.
    bool EnsureGlyphTexture();
    bool ResetCachedTexture();
    void GrowTexture(int largestSize);
    void ResetPacker();
    bool PackerRectFits(int x, int y, int width, int height) const;
    // Finds a place for a rectangle in the current cell, moving on to the next
    // cells; (x, y) in cell coordinates. False when no cell is left.
    bool PlaceRect(int width, int height, int& x, int& y);
    bool AddCharacterToTexture(std::uint16_t character, int size, int style);
    void FileCharacterInfo(const CharacterInfo& record);
    // Tells scripts, through the managed Font class, that the texture was rebuilt.
    void InvokeTextureRebuilt();

    // Faces (FontFaces.cpp). The face of a key comes from this font's map,
    // its fallback fonts' maps, then the installed fonts.
    bool LoadFontFromMemory();
    bool ComputeMetrics(const std::vector<std::string>& names);
    FT_FaceRec_* GetFaceForCharacter(int style, std::uint32_t character);
    FT_FaceRec_* GetFaceWithCharacter(const FontFaceKey& key, std::uint32_t character);
    FT_FaceRec_* GetFace(const FontFaceKey& key);
    // Renders one glyph (style already holds m_DefaultStyle); false with all
    // outputs zero when no face has it.
    bool RenderGlyph(std::uint16_t character, int size, int style, GlyphBitmap& glyph);
    FontFaceMap& GetFaceMap() { return *m_FaceMap; }

    // Fields, as the stored form and the script bindings read them.
    float m_LineSpacing = 0.1f;
    std::int32_t m_FontSize = 0;
    PPtr<Orvix::Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    std::map<std::pair<std::uint16_t, std::uint16_t>, float> m_KerningValues;
    float m_Kerning = 1.0f;
    std::int32_t m_CharacterSpacing = 1;
    std::int32_t m_CharacterPadding = 0;
    std::int32_t m_AsciiStartOffset = 0;
    std::int32_t m_ConvertCase = 0;
    float m_PixelScale = 0.1f;
    dynamic_array<std::uint8_t> m_FontData{kMemFont};
    std::vector<PPtr<Font>> m_FallbackFonts;
    std::uint32_t m_DefaultStyle = 0;
    float m_Ascent = 0.0f;
    std::int32_t m_FontRenderingMode = 0;

    // The packer's state, read by tests and benchmarks.
    struct PackedRect
    {
        int x, y, width, height;
    };
    std::uint32_t GetTextureWidth() const { return m_TexWidth; }
    std::uint32_t GetTextureHeight() const { return m_TexHeight; }
    void SetTextureSize(std::uint32_t width, std::uint32_t height)
    {
        m_TexWidth = width;
        m_TexHeight = height;
    }
    std::uint32_t GetGlyphCellSize() const { return m_GlyphCellSize; }
    std::uint32_t GetCellIndex() const { return m_CellIndex; }

private:
    struct Corner
    {
        int x, y;
    };
    // x + y ascending, ties by x.
    struct CornerLess
    {
        bool operator()(const Corner& a, const Corner& b) const
        {
            const int sumA = a.x + a.y, sumB = b.x + b.y;
            return sumA != sumB ? sumA < sumB : a.x < b.x;
        }
    };
    typedef std::set<Corner, CornerLess> CornerSet;

    // size 0 for the font's own size, capped at 500; for baked fonts the
    // overrides error, then 0 and 0.
    void NormalizeSizeAndStyle(int& size, int& style) const;
    bool IsCharacterInTextureAtFrame(std::uint16_t character, int size, int style, int frame);
    const CharacterInfo* FindCharacter(std::uint32_t index, int size, int style) const;
    CharacterInfo* FindCharacter(std::uint32_t index, int size, int style);
    void AddCharacterInfo(std::uint16_t character, const Rectf& uv, const Rectf& vert, int size, bool flipped,
                          int style, float advance);
    // Texture positions of the glyphs stamped this frame, after the requested ones.
    struct RebuildArrays;
    void CollectCharactersUsedThisFrame(const std::uint16_t* characters, int count, RebuildArrays& arrays) const;
    void UploadGlyph(Texture2D& texture, const std::uint8_t* pixels, int x, int y, int width, int height);
    // Old data's grid font fields, read after m_PixelScale (FontTransfer.cpp).
    void ReadStoredGridFont(ConvertingReader& transfer);

    std::vector<CharacterInfo> m_CharacterRects;
    std::vector<CharacterInfo> m_SortedCharacters;
    std::vector<CharacterInfo> m_CharacterTable;
    std::vector<std::string> m_FontNames;

    std::uint32_t m_TexWidth = 256;
    std::uint32_t m_TexHeight = 256;
    std::uint32_t m_GlyphCellSize = 1;
    std::uint32_t m_CellIndex = 0;
    std::vector<PackedRect> m_PlacedRects;
    CornerSet m_Corners;
    CornerSet::iterator m_CurrentCorner;

    std::unique_ptr<FontFaceMap> m_FaceMap;

    friend Font* CreateDynamicFont(const std::vector<std::string>& names, int size);
};

// A dynamic font made by code, with its own texture and material (shader
// "Font.shader"), named after the first name.
Font* CreateDynamicFont(const std::vector<std::string>& names, int size);
// The built-in default font "Arial.ttf", looked up once and remembered;
// null when the built-in resources do not have it.
Font* GetDefaultFont();
// Every live font's texture reset, then RefreshAllTextMeshes. Sends no
// managed notification.
void ResetAllDynamicFonts();
// Runs the text mesh refresh callbacks: the text mesh generator cache flush
// and the text meshes' re-apply register themselves there.
void RefreshAllTextMeshes();
typedef void (*TextMeshRefreshCallback)();
void RegisterTextMeshRefreshCallback(TextMeshRefreshCallback callback);
void UnregisterTextMeshRefreshCallback(TextMeshRefreshCallback callback);
// Nesting of rebuild notifications: only the outermost request tells scripts.
int GetTextureRebuildDepth();

// The class's start-up and clean-up: the FreeType library and the installed
// font tables (FontFaces.cpp).
void FontClassInitialize();
void FontClassCleanup();
} // namespace TextRenderingPrivate
