// Bitmap fonts: the description's checks, glyph rendering through a
// temporary dynamic font per style file (the engine's own FreeType faces),
// shelf packing into one white texture whose alpha is the coverage, and the
// baked font's character records.
#include "Tools/DataBuilder/BitmapFontBuilder.h"

#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using Json = nlohmann::json;
using TextRenderingPrivate::Font;

// With 32 to 126 each style contributes 95 glyphs. The same two bounds drive the range checks in
// BuildBitmapFont, so widening them also moves which style offsets are accepted: today the largest
// is 65409, since 65409 + 126 = 65535.
constexpr int kFirstCharacter = 32;
constexpr int kLastCharacter = 126;
// Empty texels between glyphs and at the edges, so that filtering never
// reaches a neighbour.
constexpr int kGlyphGap = 2;
// A font needing a larger texture is refused: many GLES 2 devices take no
// larger side.
constexpr int kMaxFontTextureSide = 4096;

// An object made here until the caller takes it.
struct MadeObject
{
    // kInstanceIDNone is the state before Make, after a failed Make and after Release, and the
    // destructor then finds nothing to destroy. An ID is kept instead of a pointer, so an object
    // that is already gone is simply not found.
    InstanceID id = kInstanceIDNone;
    MadeObject() = default;
    // Copying is switched off because a copy going out of scope would destroy the object while the
    // first owner still counts on it.
    MadeObject(const MadeObject&) = delete;
    MadeObject& operator=(const MadeObject&) = delete;
    ~MadeObject()
    {
        if (Object* object = FindObjectInInstanceIDMap(id))
            DestroyObjectChecked(object);
    }
    // The cast relies on classID being T's own class. One owner holds one object: a second Make
    // would overwrite the ID and leave the first object with nobody to destroy it.
    template <class T> T* Make(int classID, MemoryLabel label)
    {
        Object* object =
            Object::CreateByClassID(classID, kInstanceIDNone, label, kCreateObjectDefault);
        if (object == nullptr)
            return nullptr;
        id = object->GetInstanceID();
        return static_cast<T*>(object);
    }
    void Release() { id = kInstanceIDNone; }
};

// One style's file opened as a dynamic font, rendering at the size.
struct StyleFace
{
    int offset = 0;
    std::string file;
    // Nothing releases this owner, so the temporary dynamic font is destroyed with its StyleFace
    // on success as well as on failure. What survives is the pixels and metrics that
    // RenderFromStyle copied out.
    MadeObject owner;
    Font* font = nullptr;
    // The face the file itself gave: a glyph found in another (installed)
    // face does not count as the file's.
    FT_FaceRec_* ownFace = nullptr;
};

// One glyph on its way from font file to texture. RenderFromStyle fills the code, size, metrics
// and coverage; PackGlyphs later adds x and y; BuildBitmapFont then reads it twice, once for the
// texels and once for the character record.
struct RenderedGlyph
{
    std::uint32_t code = 0;
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> coverage;
    Rectf vert;
    float advance = 0.0f;
    // The ascent vert.y was measured from (its face's).
    float faceAscent = 0.0f;
    // Place in the texture.
    int x = 0;
    int y = 0;
};

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Reads the style's file, loads it into a temporary dynamic font and remembers which face came
// from that file. style.font is set only at the very end, so a style whose font pointer is set has
// a usable face.
bool OpenStyleFace(StyleFace& style, int size, const std::string& fontName, std::string& error)
{
    const std::string path = std::string(kBitmapFontFolder) + "/" + style.file;
    std::string bytes;
    if (!ReadWholeFile(bytes, path.c_str()))
    {
        error = "bitmap font " + Quoted(fontName) + ": the font file " + Quoted(style.file) +
                " does not exist in " + kBitmapFontFolder +
                " (Debian packages fonts-dejavu-core, fonts-dejavu-extra)";
        return false;
    }
    Font* font = style.owner.Make<Font>(Font::kClassID, kMemFont);
    if (font == nullptr)
    {
        error = "bitmap font " + Quoted(fontName) + ": a font could not be made";
        return false;
    }
    font->Reset();
    // LoadFontFromMemory takes no arguments and works from these fields, so the mode, the size and
    // the bytes have to be in place before it is called, and after Reset.
    font->m_ConvertCase = Font::kDynamicFont;
    font->m_FontSize = size;
    font->m_FontData.assign(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size());
    if (!font->LoadFontFromMemory() || font->GetFontNames().empty())
    {
        error =
            "bitmap font " + Quoted(fontName) + ": " + Quoted(style.file) + " is not a font file";
        return false;
    }
    // The file's face is entered under its family at style 0 (a styled
    // face also under its own style bits, with a copy at 0).
    style.ownFace = font->GetFaceMap().Find(FontFaceKey{font->GetFontNames().front(), 0});
    if (style.ownFace == nullptr)
    {
        error =
            "bitmap font " + Quoted(fontName) + ": " + Quoted(style.file) + " is not a font file";
        return false;
    }
    style.font = font;
    return true;
}

// The character's glyph when the style's own file has it. A blank glyph
// (space) keeps its advance and has no coverage.
bool RenderFromStyle(StyleFace& style, std::uint16_t character, int size, std::uint32_t code,
                     RenderedGlyph& out)
{
    // The font may answer with a fallback face for a character its file lacks. Comparing with
    // ownFace turns that into a refusal, so a glyph cannot silently come from whatever fonts the
    // build machine has installed.
    if (style.font->GetFaceForCharacter(0, character) != style.ownFace)
        return false;
    GlyphBitmap glyph;
    const bool inked = style.font->RenderGlyph(character, size, 0, glyph);
    out = RenderedGlyph();
    out.code = code;
    out.advance = glyph.advance;
    out.faceAscent = style.font->m_Ascent;
    if (!inked)
    {
        // RenderGlyph still fills the metrics of a glyph without pixels.
        return glyph.advance > 0.0f;
    }
    out.width = glyph.width;
    out.rows = glyph.rows;
    out.vert = glyph.vert;
    // Source rows lie pitch bytes apart while coverage is packed without gaps. With a width of 10
    // and a pitch of 16, row 2 is read from byte 32 and stored at byte 20.
    out.coverage.resize(static_cast<std::size_t>(glyph.width) *
                        static_cast<std::size_t>(glyph.rows));
    for (int row = 0; row < glyph.rows; ++row)
        std::copy(glyph.pixels + row * glyph.pitch, glyph.pixels + row * glyph.pitch + glyph.width,
                  out.coverage.begin() + static_cast<std::ptrdiff_t>(row) * glyph.width);
    return true;
}

// "U+25CF": the code point, else -1.
long ParseCodePoint(const std::string& text)
{
    // Three to eight characters means one to six hexadecimal digits after "U+", so the value stays
    // below 0x1000000 and the sum below cannot overflow. "U+25CF" gives 0x25CF, which is 9679.
    if (text.size() < 3 || text.size() > 8 || (text[0] != 'U' && text[0] != 'u') || text[1] != '+')
        return -1;
    long value = 0;
    for (std::size_t i = 2; i < text.size(); ++i)
    {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return -1;
    return value;
}

// Rows of glyphs, tallest first, in the narrowest power-of-two square-ish
// texture they fit; returns the side lengths, false when nothing fits.
bool PackGlyphs(std::vector<RenderedGlyph>& glyphs, int& width, int& height)
{
    std::vector<RenderedGlyph*> order;
    for (RenderedGlyph& glyph : glyphs)
        order.push_back(&glyph);
    // Pointers are sorted rather than the glyphs, so the character records keep their order. With
    // the tallest first, the first glyph of a shelf sets its height; the stable sort gives equal
    // heights the same layout on each run.
    std::stable_sort(order.begin(), order.end(),
                     [](const RenderedGlyph* a, const RenderedGlyph* b)
                     { return a->rows > b->rows; });
    for (width = 64; width <= kMaxFontTextureSide; width *= 2)
    {
        int x = kGlyphGap, y = kGlyphGap, shelf = 0;
        bool fits = true;
        for (RenderedGlyph* glyph : order)
        {
            if (glyph->width == 0)
                continue;
            if (glyph->width + 2 * kGlyphGap > width)
            {
                fits = false;
                break;
            }
            // In a 64 wide texture, glyphs 20 wide go to x = 2 and x = 24. The next would need 46
            // + 20 + 2 = 68 texels, so it starts a new shelf below the tallest glyph of the
            // current one.
            if (x + glyph->width + kGlyphGap > width)
            {
                x = kGlyphGap;
                y += shelf + kGlyphGap;
                shelf = 0;
            }
            glyph->x = x;
            glyph->y = y;
            x += glyph->width + kGlyphGap;
            shelf = std::max(shelf, glyph->rows);
        }
        // The used height may not exceed the width, so the search moves on to the next power of
        // two instead of growing tall. At width 128, 60 used rows give a height of 64 and 70 give
        // 128.
        const int used = y + shelf + kGlyphGap;
        if (!fits || used > width)
            continue;
        height = 1;
        while (height < used)
            height *= 2;
        return true;
    }
    return false;
}
} // namespace

bool BuildBitmapFont(const Json& description, Shader* materialShader, BuiltBitmapFont& built,
                     std::string& error)
{
    // Cleared before the first check, so on a false return the caller sees null pointers and not
    // the result of an earlier build.
    built = BuiltBitmapFont();
    if (!description.is_object() || !description.contains("name") ||
        !description["name"].is_string() || description["name"].get<std::string>().empty())
    {
        error = "a bitmap font needs a \"name\"";
        return false;
    }
    const std::string name = description["name"].get<std::string>();
    const std::string owner = "bitmap font " + Quoted(name) + ": ";
    for (auto it = description.begin(); it != description.end(); ++it)
    {
        if (it.key() != "name" && it.key() != "size" && it.key() != "styles" &&
            it.key() != "markers")
        {
            error = owner + "unknown field " + Quoted(it.key());
            return false;
        }
    }
    const Json size = description.value("size", Json());
    if (!size.is_number_integer() || size.get<int>() < 1 || size.get<int>() > Font::kMaxFontSize)
    {
        error = owner + "\"size\" must be 1 to 500 pixels";
        return false;
    }
    const int pixels = size.get<int>();
    const Json styles = description.value("styles", Json());
    if (!styles.is_array() || styles.empty())
    {
        error = owner + "\"styles\" must list at least one {\"offset\", \"file\"}";
        return false;
    }

    std::vector<std::unique_ptr<StyleFace>> faces;
    for (const Json& style : styles)
    {
        if (!style.is_object() || !style.contains("offset") ||
            !style["offset"].is_number_integer() || !style.contains("file") ||
            !style["file"].is_string())
        {
            error =
                owner + "each style needs \"offset\" (an integer) and \"file\" (a font file name)";
            return false;
        }
        auto face = std::make_unique<StyleFace>();
        face->offset = style["offset"].get<int>();
        face->file = style["file"].get<std::string>();
        if (face->offset < 0 || face->offset + kLastCharacter > 0xFFFF)
        {
            error = owner + "style offset " + std::to_string(face->offset) +
                    " puts characters past 65535";
            return false;
        }
        if (face->file.empty() || face->file.find('/') != std::string::npos || face->file == "." ||
            face->file == "..")
        {
            error = owner + "the font file " + Quoted(face->file) + " must be a file name in " +
                    kBitmapFontFolder;
            return false;
        }
        // The markers and the shifted ASCII ranges share one code space. Offset 49873 ends at
        // 49999 and is accepted; 49874 ends at 50000 and is refused, because one code would then
        // have two records.
        const int first = face->offset + kFirstCharacter, last = face->offset + kLastCharacter;
        if (last >= kFirstBitmapFontMarker && first <= kLastBitmapFontMarker)
        {
            error = owner + "style offset " + std::to_string(face->offset) +
                    " overlaps the markers 50000-50014";
            return false;
        }
        // Two styles may touch but not share a code. Offsets 0 and 95 give 32 to 126 and 127 to
        // 221, which is accepted; offsets 0 and 94 would both claim 126.
        for (const auto& other : faces)
        {
            if (first <= other->offset + kLastCharacter && other->offset + kFirstCharacter <= last)
            {
                error = owner + "style offsets " + std::to_string(other->offset) + " and " +
                        std::to_string(face->offset) + " overlap";
                return false;
            }
        }
        if (!OpenStyleFace(*face, pixels, name, error))
            return false;
        faces.push_back(std::move(face));
    }

    std::vector<RenderedGlyph> glyphs;
    for (const auto& face : faces)
    {
        for (int c = kFirstCharacter; c <= kLastCharacter; ++c)
        {
            RenderedGlyph glyph;
            if (!RenderFromStyle(*face, static_cast<std::uint16_t>(c), pixels,
                                 static_cast<std::uint32_t>(face->offset + c), glyph))
            {
                error =
                    owner + Quoted(face->file) + " has no glyph for '" + static_cast<char>(c) + "'";
                return false;
            }
            glyphs.push_back(std::move(glyph));
        }
    }
    const Json markers = description.value("markers", Json::object());
    if (!markers.is_object())
    {
        error = owner + "\"markers\" must map marker codes to \"U+XXXX\" symbols";
        return false;
    }
    for (auto it = markers.begin(); it != markers.end(); ++it)
    {
        // JSON keys are texts, so the code is parsed here. At most five digits keeps std::stoi
        // within range, and anything that is not plain digits leaves -1, which the range check
        // below refuses.
        const std::string& key = it.key();
        int code = -1;
        if (!key.empty() && key.size() <= 5 &&
            std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
            code = std::stoi(key);
        if (code < kFirstBitmapFontMarker || code > kLastBitmapFontMarker)
        {
            error = owner + "marker " + Quoted(key) + " is not one of 50000-50014";
            return false;
        }
        const long symbol =
            it.value().is_string() ? ParseCodePoint(it.value().get<std::string>()) : -1;
        if (symbol < 0)
        {
            error = owner + "marker " + key + ": " + it.value().dump() +
                    " is not a code point (\"U+XXXX\")";
            return false;
        }
        if (symbol > 0xFFFF)
        {
            error = owner + "marker " + key + ": " + it.value().get<std::string>() +
                    " lies past the 16-bit characters a font holds";
            return false;
        }
        bool found = false;
        // The order of "styles" decides which font draws a symbol that several have. The glyph is
        // filed under the marker code, not under the symbol's own code point.
        for (const auto& face : faces)
        {
            RenderedGlyph glyph;
            if (RenderFromStyle(*face, static_cast<std::uint16_t>(symbol), pixels,
                                static_cast<std::uint32_t>(code), glyph))
            {
                glyphs.push_back(std::move(glyph));
                found = true;
                break;
            }
        }
        if (!found)
        {
            error = owner + "marker " + key + ": " + it.value().get<std::string>() +
                    " is in none of the styles' fonts";
            return false;
        }
    }

    int width = 0, height = 0;
    if (!PackGlyphs(glyphs, width, height))
    {
        error = owner + "the glyphs do not fit a 4096 x 4096 texture";
        return false;
    }
    // White texels whose alpha is the coverage: the UI's default material
    // multiplies them by the text colour.
    std::vector<ColorRGBA32> texels(static_cast<std::size_t>(width) *
                                        static_cast<std::size_t>(height),
                                    ColorRGBA32(255, 255, 255, 0));
    // Blank glyphs have zero rows and so write nothing here. For the others PackGlyphs has already
    // kept the rectangles apart, so no texel is written by two glyphs.
    for (const RenderedGlyph& glyph : glyphs)
        for (int row = 0; row < glyph.rows; ++row)
            for (int column = 0; column < glyph.width; ++column)
                texels[static_cast<std::size_t>(glyph.y + row) * width + glyph.x + column].a =
                    glyph.coverage[static_cast<std::size_t>(row) * glyph.width + column];

    // One baseline for every style: the tallest ascent.
    float ascent = 0.0f, lineSpacing = 0.0f;
    for (const auto& face : faces)
    {
        ascent = std::max(ascent, face->font->m_Ascent);
        lineSpacing = std::max(lineSpacing, face->font->m_LineSpacing);
    }
    // Records as the dynamic glyph cache writes them: the glyph's top row is
    // the texture row y, the rectangle's height negative.
    std::vector<CharacterInfo> records;
    records.reserve(glyphs.size());
    for (const RenderedGlyph& glyph : glyphs)
    {
        CharacterInfo record;
        record.index = glyph.code;
        record.width = glyph.advance;
        if (glyph.width > 0)
        {
            // For a glyph 10 wide and 16 high at (2, 2) in a 128 x 128 texture this gives x 2/128,
            // y 18/128, width 10/128 and height -16/128: the rectangle starts past the last row
            // and runs back to row 2.
            record.uv = Rectf(static_cast<float>(glyph.x) / static_cast<float>(width),
                              static_cast<float>(glyph.y + glyph.rows) / static_cast<float>(height),
                              static_cast<float>(glyph.width) / static_cast<float>(width),
                              -static_cast<float>(glyph.rows) / static_cast<float>(height));
            // vert.y is the glyph's top over the baseline minus its face's
            // ascent: moved to the shared one.
            record.vert = glyph.vert;
            // With a shared ascent of 20 and a face ascent of 18, a glyph whose top is 15 above
            // the baseline arrives as 15 - 18 = -3 and leaves as -5, which is 15 - 20.
            record.vert.y -= ascent - glyph.faceAscent;
        }
        records.push_back(record);
    }

    MadeObject textureOwner, materialOwner, fontOwner;
    Texture2D* texture = textureOwner.Make<Texture2D>(Texture2D::kClassID, kMemTexture);
    Font* font = fontOwner.Make<Font>(Font::kClassID, kMemFont);
    if (texture == nullptr || font == nullptr ||
        !texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, 1, 0))
    {
        error = owner + "the font texture could not be made";
        return false;
    }
    // The pixels go in before the texture is marked as not readable further down. Keep that order
    // when adding steps that touch the pixels.
    texture->SetAllPixels32(0, texels.data(), static_cast<int>(texels.size()));
    texture->SetName(name.c_str());
    texture->GetSettings().m_FilterMode = 1;
    texture->GetSettings().m_WrapMode = 1;
    texture->SetIsReadable(false);
    Orvix::Material* material = Orvix::Material::CreateMaterial(materialShader, 0);
    if (material == nullptr)
    {
        error = owner + "the font material could not be made";
        return false;
    }
    materialOwner.id = material->GetInstanceID();
    material->SetName(name.c_str());
    // Saved directly: the shader here is a stand-in without properties.
    material->GetSavedProperties().m_TexEnvs[GetPropertyNameID("_MainTex")].m_Texture =
        PPtr<Texture>(texture);

    font->Reset();
    font->SetName(name.c_str());
    font->m_FontSize = pixels;
    font->m_Ascent = ascent;
    font->m_LineSpacing = lineSpacing;
    font->m_Texture = texture;
    font->m_DefaultMaterial = material;
    font->SetCharacterRects(records);

    // Up to this point each early return lets the three owners destroy what was made. From here
    // the objects belong to the caller, so nothing that can fail may follow the releases.
    textureOwner.Release();
    materialOwner.Release();
    fontOwner.Release();
    built.texture = texture;
    built.material = material;
    built.font = font;
    return true;
}
