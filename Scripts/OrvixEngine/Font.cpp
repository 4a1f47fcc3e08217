// OrvixEngine.Font and CharacterInfo: members and registration.
#include "Scripts/OrvixEngine/Font.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::CharacterInfo;
using OrvixEngine::Font;
using OrvixEngine::FontStyle;
using OrvixEngine::Material;
using OrvixEngine::Vector2;
using System::String;
using FontNames = ScriptArray<System::String*>;

namespace
{
// Each binding pairs a C++ signature with the text of a managed one, and the two must be changed
// together. Instance methods take the Font first in C++ but leave it out of the text, while the
// two Internal_Create methods list it in both because they receive the font as an ordinary
// argument.
ScriptBinding<void(Font*, String*)> s_FontCreateFont(
    "OrvixEngine.Font::Internal_CreateFont(OrvixEngine.Font,System.String)");
ScriptBinding<void(Font*, FontNames*, std::int32_t)> s_FontCreateDynamicFont(
    "OrvixEngine.Font::Internal_CreateDynamicFont(OrvixEngine.Font,System.String[],System.Int32)");
ScriptBinding<FontNames*()> s_FontGetOSInstalledFontNames("OrvixEngine.Font::GetOSInstalledFontNames()");
ScriptBinding<Material*(Font*)> s_FontGetMaterial("OrvixEngine.Font::get_material()");
ScriptBinding<void(Font*, Material*)> s_FontSetMaterial("OrvixEngine.Font::set_material(OrvixEngine.Material)");
// Managed bool results are declared as 32-bit integers in these bindings, and the members below
// turn them into bool by comparing with 0.
ScriptBinding<std::int32_t(Font*, char16_t)> s_FontHasCharacter("OrvixEngine.Font::HasCharacter(System.Char)");
ScriptBinding<FontNames*(Font*)> s_FontGetFontNames("OrvixEngine.Font::get_fontNames()");
ScriptBinding<void(Font*, FontNames*)> s_FontSetFontNames("OrvixEngine.Font::set_fontNames(System.String[])");
ScriptBinding<ScriptArray<CharacterInfo>*(Font*)> s_FontGetCharacterInfo("OrvixEngine.Font::get_characterInfo()");
ScriptBinding<void(Font*, ScriptArray<CharacterInfo>*)> s_FontSetCharacterInfo(
    "OrvixEngine.Font::set_characterInfo(OrvixEngine.CharacterInfo[])");
ScriptBinding<void(Font*, String*, std::int32_t, FontStyle)> s_FontRequestCharactersInTexture(
    "OrvixEngine.Font::RequestCharactersInTexture(System.String,System.Int32,OrvixEngine.FontStyle)");
ScriptBinding<std::int32_t(Font*, char16_t, CharacterInfo*, std::int32_t, FontStyle)> s_FontGetCharacterInfoOf(
    "OrvixEngine.Font::GetCharacterInfo(System.Char,OrvixEngine.CharacterInfo&,System.Int32,OrvixEngine.FontStyle)");
ScriptBinding<std::int32_t(Font*)> s_FontGetDynamic("OrvixEngine.Font::get_dynamic()");
ScriptBinding<std::int32_t(Font*)> s_FontGetAscent("OrvixEngine.Font::get_ascent()");
ScriptBinding<std::int32_t(Font*)> s_FontGetLineHeight("OrvixEngine.Font::get_lineHeight()");
ScriptBinding<std::int32_t(Font*)> s_FontGetFontSize("OrvixEngine.Font::get_fontSize()");
} // namespace

// --- CharacterInfo ---------------------------------------------------------------------

void CharacterInfo::set_glyphHeight(std::int32_t value)
{
    // The height is stored negative, so y is the top edge and y + height the bottom one. The
    // bottom edge stays put and the top moves. With y 10 and height -12 the bottom is -2; setting
    // 8 gives height -8 and y 10 + (-12 + 8) = 6, and 6 - 8 is still -2.
    const float oldHeight = vert.height;
    vert.height = -static_cast<float>(value);
    vert.y += oldHeight - vert.height;
}

// Moves the top edge and keeps the bottom one. The stored y does not include the ascent, so it is
// taken off first. With ascent 3, y 10 and height -12, setting 15 gives y 12 and height -12 + (10
// - 12) = -14, so the bottom stays at -2.
void CharacterInfo::set_maxY(std::int32_t value)
{
    const float oldY = vert.y;
    vert.y = static_cast<float>(value - ascent);
    vert.height += oldY - vert.y;
}

// Moves the left edge and keeps the right one, so the width changes too. With x 2 and width 8,
// setting 4 gives width 8 + (2 - 4) = 6, and the right edge stays at 10.
void CharacterInfo::set_minX(std::int32_t value)
{
    const float oldX = vert.x;
    vert.x = static_cast<float>(value);
    vert.width += oldX - vert.x;
}

void CharacterInfo::set_uvBottomLeftUnFlipped(Vector2 value)
{
    // The opposite corner is read before x and y change, because the rectangle stores it only as a
    // size relative to them. The size is then worked out again, so that the top right corner stays
    // where it was.
    const Vector2 topRight = get_uvTopRightUnFlipped();
    uv.x = value.x;
    uv.y = value.y;
    uv.width = topRight.x - uv.x;
    uv.height = topRight.y - uv.y;
}

void CharacterInfo::set_uvBottomRightUnFlipped(Vector2 value)
{
    // Only the top edge has to be saved, since x does not move and the new width follows from it
    // directly. With uv at (0.2, 0.3) and size (0.4, 0.5), setting (0.7, 0.4) gives width 0.5, y
    // 0.4 and height 0.8 - 0.4 = 0.4.
    const Vector2 topRight = get_uvTopRightUnFlipped();
    uv.width = value.x - uv.x;
    uv.y = value.y;
    uv.height = topRight.y - uv.y;
}

// The origin is the bottom left corner and stays fixed, so this corner is set through the size
// alone and nothing has to be saved first.
void CharacterInfo::set_uvTopRightUnFlipped(Vector2 value)
{
    uv.width = value.x - uv.x;
    uv.height = value.y - uv.y;
}

void CharacterInfo::set_uvTopLeftUnFlipped(Vector2 value)
{
    // The right edge is saved before x moves and the width is then measured from the new x. The
    // bottom edge stays, so the height comes straight from the stored y.
    const Vector2 topRight = get_uvTopRightUnFlipped();
    uv.x = value.x;
    uv.height = value.y - uv.y;
    uv.width = topRight.x - uv.x;
}

// For a flipped glyph the bottom right and top left corners trade places in the stored rectangle.
// This setter and set_uvTopLeft must keep mirroring each other, or setting both would write one
// stored corner twice and leave the other unset.
void CharacterInfo::set_uvBottomRight(Vector2 value)
{
    if (flipped)
        set_uvTopLeftUnFlipped(value);
    else
        set_uvBottomRightUnFlipped(value);
}

void CharacterInfo::set_uvTopLeft(Vector2 value)
{
    if (flipped)
        set_uvBottomRightUnFlipped(value);
    else
        set_uvTopLeftUnFlipped(value);
}

// --- Font ------------------------------------------------------------------------------

void Font::Ctor()
{
    // A font made without a name takes the same engine path as a named one, with null as the name.
    Internal_CreateFont(this, nullptr);
}

void Font::Ctor(String* name)
{
    Internal_CreateFont(this, name);
}

void Font::Ctor(FontNames* names, std::int32_t size)
{
    Internal_CreateDynamicFont(this, names, size);
}

Font* Font::CreateDynamicFontFromOSFont(String* fontname, std::int32_t size)
{
    // The single name is wrapped in an array of one, so both overloads end in the same
    // constructor. A null name is not caught here and goes on as a null element.
    FontNames* names = ScriptArrayNew<String*>(1);
    names->AtUnchecked(0) = fontname;
    return ScriptNew<Font>(names, size);
}

Font* Font::CreateDynamicFontFromOSFont(FontNames* fontnames, std::int32_t size)
{
    return ScriptNew<Font>(fontnames, size);
}

FontNames* Font::GetOSInstalledFontNames()
{
    return s_FontGetOSInstalledFontNames();
}

void Font::Internal_CreateFont(Font* self, String* name)
{
    s_FontCreateFont(self, name);
}

void Font::Internal_CreateDynamicFont(Font* self, FontNames* names, std::int32_t size)
{
    s_FontCreateDynamicFont(self, names, size);
}

Material* Font::get_material()
{
    return s_FontGetMaterial(this);
}

void Font::set_material(Material* value)
{
    s_FontSetMaterial(this, value);
}

bool Font::HasCharacter(char16_t c)
{
    return s_FontHasCharacter(this, c) != 0;
}

FontNames* Font::get_fontNames()
{
    return s_FontGetFontNames(this);
}

void Font::set_fontNames(FontNames* value)
{
    s_FontSetFontNames(this, value);
}

ScriptArray<CharacterInfo>* Font::get_characterInfo()
{
    return s_FontGetCharacterInfo(this);
}

void Font::set_characterInfo(ScriptArray<CharacterInfo>* value)
{
    s_FontSetCharacterInfo(this, value);
}

void Font::RequestCharactersInTexture(String* characters, std::int32_t size, FontStyle style)
{
    s_FontRequestCharactersInTexture(this, characters, size, style);
}

void Font::RequestCharactersInTexture(String* characters, std::int32_t size)
{
    // The shorter overloads fill in the missing arguments and call the full one, which alone
    // reaches the engine. This one supplies the normal style, and the next also passes 0 as the
    // size.
    RequestCharactersInTexture(characters, size, FontStyle::Normal);
}

void Font::RequestCharactersInTexture(String* characters)
{
    RequestCharactersInTexture(characters, 0, FontStyle::Normal);
}

// The engine writes its answer straight into the caller's info, and the result says whether the
// call succeeded. A caller should test the result before using info.
bool Font::GetCharacterInfo(char16_t ch, CharacterInfo& info, std::int32_t size, FontStyle style)
{
    return s_FontGetCharacterInfoOf(this, ch, &info, size, style) != 0;
}

bool Font::GetCharacterInfo(char16_t ch, CharacterInfo& info, std::int32_t size)
{
    return GetCharacterInfo(ch, info, size, FontStyle::Normal);
}

bool Font::GetCharacterInfo(char16_t ch, CharacterInfo& info)
{
    return GetCharacterInfo(ch, info, 0, FontStyle::Normal);
}

bool Font::get_dynamic()
{
    return s_FontGetDynamic(this) != 0;
}

std::int32_t Font::get_ascent()
{
    return s_FontGetAscent(this);
}

std::int32_t Font::get_lineHeight()
{
    return s_FontGetLineHeight(this);
}

std::int32_t Font::get_fontSize()
{
    return s_FontGetFontSize(this);
}

// This event is static and shared between fonts, so a handler must look at the font it is given to
// know which one was rebuilt. The static field also keeps a handler reachable until it is removed.
void Font::add_textureRebuilt(TextureRebuiltHandler* value)
{
    ScriptEventAdd(textureRebuilt, value);
}

void Font::remove_textureRebuilt(TextureRebuiltHandler* value)
{
    ScriptEventRemove(textureRebuilt, value);
}

// Unlike textureRebuilt, this callback belongs to one font and is invoked without arguments.
void Font::add_m_FontTextureRebuildCallback(FontTextureRebuildCallback* value)
{
    ScriptEventAdd(m_FontTextureRebuildCallback, value);
}

void Font::remove_m_FontTextureRebuildCallback(FontTextureRebuildCallback* value)
{
    ScriptEventRemove(m_FontTextureRebuildCallback, value);
}

// Calls the shared handlers first and then the font's own callback. An exception from a shared
// handler leaves before the font's callback runs. The callback field is read only after the
// handlers return, so one they add to this font is called in the same pass. A null font is passed
// to the shared handlers and raises only afterwards, at the null check.
void Font::InvokeTextureRebuilt_Internal(Font* font)
{
    if (TextureRebuiltHandler* handler = textureRebuilt)
        handler->Invoke(font);
    if (FontTextureRebuildCallback* callback = ScriptNullCheck(font)->m_FontTextureRebuildCallback)
        callback->Invoke();
}

// Counts four vertices for each UTF-16 unit and four more for the whole string: "abc" gives 3 * 4
// + 4 = 16 and an empty string gives 4. A null string raises.
std::int32_t Font::GetMaxVertsForString(String* str)
{
    return ScriptNullCheck(str)->get_Length() * 4 + 4;
}

namespace
{
constexpr const char* kFontImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::FontStyle, kFontImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(Normal, Bold, Italic, BoldAndItalic);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::CharacterInfo, kFontImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_FIELDS(index, uv, vert, width, size, style, flipped, ascent);
    ORVIX_METHODS(get_advance, set_advance, get_glyphWidth, set_glyphWidth, get_glyphHeight, set_glyphHeight,
                  get_bearing, set_bearing, get_minY, set_minY, get_maxY, set_maxY, get_minX, set_minX, get_maxX,
                  set_maxX, get_uvBottomLeftUnFlipped, set_uvBottomLeftUnFlipped, get_uvBottomRightUnFlipped,
                  set_uvBottomRightUnFlipped, get_uvTopRightUnFlipped, set_uvTopRightUnFlipped,
                  get_uvTopLeftUnFlipped, set_uvTopLeftUnFlipped, get_uvBottomLeft, set_uvBottomLeft,
                  get_uvBottomRight, set_uvBottomRight, get_uvTopRight, set_uvTopRight, get_uvTopLeft,
                  set_uvTopLeft);
}

// The two delegate types are nested in Font, which their registered names spell with a slash. They
// add no members of their own, so the bodies are empty.
ORVIX_SCRIPT_CLASS_NAMED(Font::FontTextureRebuildCallback, kFontImage, "OrvixEngine",
                         "Font/FontTextureRebuildCallback")
{
}

ORVIX_SCRIPT_CLASS_NAMED(Font::TextureRebuiltHandler, kFontImage, "OrvixEngine", "Font/TextureRebuiltHandler")
{
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Font, kFontImage, "OrvixEngine")
{
    using F = OrvixEngine::Font;
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // Registered as static to match how it is used: one handler list for the class, whereas the
    // callback on the next line is stored in each font.
    ORVIX_STATIC_FIELDS(textureRebuilt);
    ORVIX_PRIVATE_FIELDS(m_FontTextureRebuildCallback);
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(String*);
    ORVIX_CONSTRUCTOR(FontNames*, std::int32_t);
    builder.Method<static_cast<F* (*)(String*, std::int32_t)>(&F::CreateDynamicFontFromOSFont)>(
        "CreateDynamicFontFromOSFont");
    builder.Method<static_cast<F* (*)(FontNames*, std::int32_t)>(&F::CreateDynamicFontFromOSFont)>(
        "CreateDynamicFontFromOSFont");
    ORVIX_BINDING_METHODS(GetOSInstalledFontNames, Internal_CreateFont, Internal_CreateDynamicFont, get_material,
                          set_material, HasCharacter, get_fontNames, set_fontNames, get_characterInfo,
                          set_characterInfo);
    // The overloads need a cast to pick an address, so they cannot go in the name lists. Only the
    // overload with all its arguments is registered as a binding method, since its body is the
    // engine call; the shorter ones are ordinary methods that forward to it.
    BindingMethod<static_cast<void (F::*)(String*, std::int32_t, FontStyle)>(&F::RequestCharactersInTexture)>(
        builder, "RequestCharactersInTexture");
    builder.Method<static_cast<void (F::*)(String*, std::int32_t)>(&F::RequestCharactersInTexture)>(
        "RequestCharactersInTexture");
    builder.Method<static_cast<void (F::*)(String*)>(&F::RequestCharactersInTexture)>("RequestCharactersInTexture");
    BindingMethod<static_cast<bool (F::*)(char16_t, CharacterInfo&, std::int32_t, FontStyle)>(&F::GetCharacterInfo)>(
        builder, "GetCharacterInfo");
    builder.Method<static_cast<bool (F::*)(char16_t, CharacterInfo&, std::int32_t)>(&F::GetCharacterInfo)>(
        "GetCharacterInfo");
    builder.Method<static_cast<bool (F::*)(char16_t, CharacterInfo&)>(&F::GetCharacterInfo)>("GetCharacterInfo");
    ORVIX_BINDING_METHODS(get_dynamic, get_ascent, get_lineHeight, get_fontSize);
    ORVIX_METHODS(add_textureRebuilt, remove_textureRebuilt, add_m_FontTextureRebuildCallback,
                  remove_m_FontTextureRebuildCallback, get_textureRebuildCallback, set_textureRebuildCallback,
                  InvokeTextureRebuilt_Internal, GetMaxVertsForString);
}
} // namespace
