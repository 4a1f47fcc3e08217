// The font asset: fields, character lookups, the record caches, after-load
// set-up and fonts made by code. The glyph texture is in FontTexture.cpp,
// the faces in FontFaces.cpp.
#include "Runtime/Text/Font.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/RichText.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <algorithm>

namespace TextRenderingPrivate
{
namespace
{
// Records with an index below this, at the font's own size and normal style, sit in a table read
// directly by index. Other records go to m_SortedCharacters, which is searched by halves.
constexpr std::uint32_t kCharacterTableSize = 256;

// Orders by index, then size, then style. Filing and searching both rely on this one order: (65,
// 0, 1) comes before (65, 20, 0), which comes before (66, 0, 0).
bool CharacterKeyLess(const CharacterInfo& a, std::uint32_t index, int size, int style)
{
    if (a.index != index)
        return a.index < index;
    if (a.size != size)
        return a.size < size;
    return a.style < style;
}
} // namespace

Font::Font(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_CharacterTable(kCharacterTableSize), m_FaceMap(std::make_unique<FontFaceMap>())
{
    // The packer starts with one free corner at the origin, and m_CurrentCorner must point into
    // the set.
    m_Corners.insert(Corner{0, 0});
    m_CurrentCorner = m_Corners.begin();
}

// The face map closes its faces.
Font::~Font() = default;

void Font::Reset()
{
    NamedObject::Reset();
    m_Kerning = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    // Zero is neither dynamic nor case-folding, so a font that has just been reset counts as baked
    // until its mode is set.
    m_ConvertCase = 0;
}

void Font::OnAfterLoad(int mode)
{
    NamedObject::OnAfterLoad(mode);
    // The sign marks a grid font that is not converted yet. The result is positive, so a second
    // after-load does not scale the records again. A stored -8 with a texture 256 wide gives 8 /
    // 256 = 0.03125, and each quad becomes 32 by -32.
    if (m_PixelScale < 0.0f)
    {
        // A grid font: its records are cells of the texture's width.
        Texture* texture = PPtr<Texture>(GetMainTexture()).Get();
        m_PixelScale = texture != nullptr && texture->GetDataWidth() != 0
                           ? -m_PixelScale / static_cast<float>(texture->GetDataWidth())
                           : 1.0f;
        for (CharacterInfo& record : m_CharacterRects)
        {
            record.vert = Rectf(0.0f, 0.0f, 1.0f / m_PixelScale, -1.0f / m_PixelScale);
            record.width = record.width / m_PixelScale;
        }
        m_LineSpacing = m_LineSpacing / m_PixelScale;
    }
    // The caches hold copies of the records, so they are refilled after the rescaling above.
    RebuildCharacterCaches();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ReportLogMessage("Font does not contain font names!", 0, __FILE__, __LINE__, kLogModeError,
                             GetInstanceID());
            m_FontNames.push_back("Arial");
        }
        const bool madeTexture = EnsureGlyphTexture();
        // Comes before the reset because it opens the faces and measures m_Ascent, which
        // RenderGlyph subtracts from each glyph's top.
        LoadFontFromMemory();
        ResetCachedTexture();
        if (madeTexture)
        {
            // Sampled once it has its size.
            Orvix::Material* material = m_DefaultMaterial.Get();
            if (material != nullptr && material->GetTexture(GetPropertyNameID("_MainTex")) == nullptr)
                material->SetTexture(GetPropertyNameID("_MainTex"), m_Texture.Get());
        }
        // Mode 0 both notifies scripts and refreshes the text meshes, mode 1 only notifies, and
        // mode 2 only refreshes.
        if (mode == 0 || (mode & 1) != 0)
            InvokeTextureRebuilt();
    }
    if ((mode & 1) == 0)
        RefreshAllTextMeshes();
}

bool Font::EnsureGlyphTexture()
{
    // False also means that a texture was already there, so the caller leaves the material's own
    // texture alone.
    if (m_Texture.Get() != nullptr || !IsGfxDevicePresent())
        return false;
    Texture2D* texture = NewTexture2DObject(kAfterLoadDefault, kMemBaseObject);
    if (texture == nullptr)
        return false;
    texture->SetName(GetName());
    m_Texture = texture;
    return true;
}

int Font::GetCharacterIndex(std::uint16_t character) const
{
    if (m_ConvertCase == 2 || m_ConvertCase == 1)
    {
        // Case-folding fonts look at the code's low byte as a signed byte, so
        // codes above 127 turn negative and are never found.
        int byte = static_cast<std::int8_t>(character & 0xFF);
        if (m_ConvertCase == 2 && byte >= 'A' && byte <= 'Z')
            byte += 32;
        else if (m_ConvertCase == 1 && byte >= 'a' && byte <= 'z')
            byte -= 32;
        return byte - m_AsciiStartOffset;
    }
    // With a start offset of 32, 'A' (65) gives 33. A code below the offset goes negative and
    // becomes a very large index once the callers cast it to unsigned.
    return static_cast<int>(character) - m_AsciiStartOffset;
}

void Font::NormalizeSizeAndStyle(int& size, int& style) const
{
    // The font's own size is stored as 0, so asking for it by number finds the same glyph. In a
    // 16-pixel font, 16 becomes 0, 20 stays 20 and 700 becomes 500.
    if (size == m_FontSize)
        size = 0;
    if (size > kMaxFontSize)
        size = kMaxFontSize;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ReportLogMessage("Font size and style overrides are only supported for dynamic fonts.", 0, __FILE__,
                         __LINE__, kLogModeError, GetInstanceID());
        size = 0;
        style = 0;
    }
}

const CharacterInfo* Font::FindCharacter(std::uint32_t index, int size, int style) const
{
    if (index < kCharacterTableSize && size == 0 && style == 0)
        return &m_CharacterTable[index];
    auto found = std::lower_bound(m_SortedCharacters.begin(), m_SortedCharacters.end(), index,
                                  [size, style](const CharacterInfo& record, std::uint32_t key)
                                  { return CharacterKeyLess(record, key, size, style); });
    // The search stops at the first record not below the key, which may be a different one, so all
    // three parts are compared.
    if (found == m_SortedCharacters.end() || found->index != index || found->size != size || found->style != style)
        return nullptr;
    return &*found;
}

CharacterInfo* Font::FindCharacter(std::uint32_t index, int size, int style)
{
    // The record returned is the cache's copy; writing to it leaves m_CharacterRects as it was.
    return const_cast<CharacterInfo*>(static_cast<const Font*>(this)->FindCharacter(index, size, style));
}

bool Font::GetCharacterRenderInfo(std::uint16_t character, int size, int style, Rectf& vert, Rectf& uv,
                                  bool& flipped) const
{
    NormalizeSizeAndStyle(size, style);
    const CharacterInfo* record = FindCharacter(static_cast<std::uint32_t>(GetCharacterIndex(character)), size, style);
    if (record == nullptr)
    {
        vert = Rectf();
        uv = Rectf();
        flipped = false;
        return false;
    }
    vert = record->vert;
    uv = record->uv;
    flipped = record->flipped;
    return true;
}

bool Font::HasCharacter(std::uint16_t character)
{
    // For a dynamic font no face is consulted: every code from 32 up counts as present, and
    // control codes do not.
    if (IsDynamic())
        return character >= 32;
    return IsCharacterInTexture(character, 0, 0);
}

float Font::GetCharacterWidth(std::uint16_t character, int size, int style) const
{
    NormalizeSizeAndStyle(size, style);
    const CharacterInfo* record = FindCharacter(static_cast<std::uint32_t>(GetCharacterIndex(character)), size, style);
    // A table slot that was never filled has width 0, so it reads the same as a missing record.
    return record != nullptr ? record->width * m_Kerning : 0.0f;
}

int Font::GetCharacterIndexAtWidth(const std::uint16_t* text, int count, int size, int style, float width)
{
    // The widths are read at the asked size and style, so the glyphs are
    // requested there (a request at the font's own size would leave them
    // uncached for a dynamic font).
    RequestCharacters(text, count, size, 1, style, nullptr, 0);
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float advance = GetCharacterWidth(text[i], size, style);
        if (advance == 0.0f)
            return -1;
        total += advance;
        // The test is strict, so text that exactly fills the width still fits. With three advances
        // of 10 and a width of 25, the sums 10, 20, 30 pass at index 2.
        if (total > width)
            return i;
    }
    return count;
}

float Font::LineHeightToFontSize(float height) const
{
    // m_LineSpacing is the line height at m_FontSize, so this is a plain ratio: size 16 with
    // spacing 18 and a height of 36 gives 32.
    return static_cast<float>(m_FontSize) * height / m_LineSpacing;
}

InstanceID Font::GetMainTexture() const
{
    if (Texture* texture = m_Texture.Get())
        return texture->GetInstanceID();
    if (Orvix::Material* material = m_DefaultMaterial.Get())
    {
        Texture* texture = material->GetTexture(GetPropertyNameID("_MainTex"));
        return texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
    }
    return kInstanceIDNone;
}

void Font::RebuildCharacterCaches()
{
    m_CharacterTable.assign(kCharacterTableSize, CharacterInfo());
    m_SortedCharacters.clear();
    for (std::size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& record = m_CharacterRects[i];
        // The position replaces -1 in the stored record itself, so later rebuilds see an ordinary
        // index.
        if (record.index == static_cast<std::uint32_t>(-1))
            record.index = static_cast<std::uint32_t>(i);
        FileCharacterInfo(record);
    }
}

void Font::FileCharacterInfo(const CharacterInfo& record)
{
    if (record.index < kCharacterTableSize && record.size == 0 && record.style == 0)
    {
        // A repeated key overwrites the slot here, while in the sorted list below the first record
        // is kept.
        m_CharacterTable[record.index] = record;
        return;
    }
    auto at = std::lower_bound(m_SortedCharacters.begin(), m_SortedCharacters.end(), record,
                               [](const CharacterInfo& a, const CharacterInfo& b)
                               { return CharacterKeyLess(a, b.index, b.size, b.style); });
    if (at != m_SortedCharacters.end() && at->index == record.index && at->size == record.size &&
        at->style == record.style)
        return;
    // Inserting at the found place keeps the list sorted. It can also move the elements, so
    // pointers from FindCharacter do not survive it.
    m_SortedCharacters.insert(at, record);
}

void Font::SetCharacterRects(const std::vector<CharacterInfo>& records)
{
    m_CharacterRects = records;
    RebuildCharacterCaches();
}

void Font::SetFontNames(const std::vector<std::string>& names)
{
    if (!IsDynamic())
    {
        ReportLogMessage("Font.names can only be set for dynamic fonts.", 0, __FILE__, __LINE__, kLogModeError,
                         GetInstanceID());
        return;
    }
    if (names == m_FontNames)
        return;
    // Faces opened under the old names stay in the face map.
    m_FontNames = names;
    // The cached glyphs were drawn from faces chosen by the old names.
    ResetCachedTexture();
}

Font* CreateDynamicFont(const std::vector<std::string>& names, int size)
{
    Font* font = NewObjectOfClass<Font>(kMemBaseObject, kCreateObjectDefault);
    if (font == nullptr)
        return nullptr;
    font->AllocateInstanceID();
    font->Reset();
    // The font still counts as baked here, so this step makes no texture and opens no face.
    font->OnAfterLoad(kAfterLoadDefault);
    Texture2D* texture = NewTexture2DObject(kAfterLoadDefault, kMemBaseObject);
    Orvix::Material* material = Orvix::Material::NewMaterial(kAfterLoadDefault, kMemBaseObject);
    if (!names.empty())
    {
        font->SetName(names.front().c_str());
        if (texture != nullptr)
            texture->SetName(names.front().c_str());
        if (material != nullptr)
            material->SetName(names.front().c_str());
    }
    font->m_ConvertCase = Font::kDynamicFont;
    // The texture is not linked yet, so this reset fails quietly.
    font->SetFontNames(names);
    font->m_Texture = texture;
    font->m_DefaultMaterial = material;
    // Set before LoadFontFromMemory, which measures ascent and line spacing at this size.
    font->m_FontSize = std::min(size, Font::kMaxFontSize);
    // There is no font data in a font made this way, so the call serves to measure the metrics
    // from a face found by name.
    font->LoadFontFromMemory();
    font->ResetCachedTexture();
    if (material != nullptr)
    {
        Shader* shader = dynamic_cast<Shader*>(GetBuiltinResources().GetResource(Shader::kClassID, "Font.shader"));
        if (shader != nullptr)
            material->SetShader(shader);
        // Done after the reset, so the material receives a texture that has its size.
        material->SetTexture(GetPropertyNameID("_MainTex"), texture);
    }
    return font;
}
} // namespace TextRenderingPrivate
