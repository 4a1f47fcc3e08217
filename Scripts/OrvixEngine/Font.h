// OrvixEngine.Font: font assets, dynamic fonts made from operating-system
// fonts, glyph queries and the notification that a font's glyph texture was
// rebuilt (the engine calls InvokeTextureRebuilt_Internal by name); and the
// CharacterInfo glyph record with its derived metrics. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct Material;

enum class FontStyle : std::int32_t
{
    Normal = 0,
    Bold = 1,
    Italic = 2,
    BoldAndItalic = 3,
};

// The engine's glyph record as script code sees it (56 bytes). Integer
// metrics truncate toward zero; vert is the glyph rectangle (its height is
// negative: glyphs grow downward from the baseline), uv the texture
// rectangle.
struct CharacterInfo
{
    std::int32_t index;
    Rect uv;
    Rect vert;
    float width;
    std::int32_t size;
    FontStyle style;
    bool flipped;
    std::int32_t ascent;

    std::int32_t get_advance() { return static_cast<std::int32_t>(width); }
    void set_advance(std::int32_t value) { width = static_cast<float>(value); }
    std::int32_t get_glyphWidth() { return static_cast<std::int32_t>(vert.width); }
    void set_glyphWidth(std::int32_t value) { vert.width = static_cast<float>(value); }
    std::int32_t get_glyphHeight() { return static_cast<std::int32_t>(-vert.height); }
    void set_glyphHeight(std::int32_t value);
    std::int32_t get_bearing() { return static_cast<std::int32_t>(vert.x); }
    void set_bearing(std::int32_t value) { vert.x = static_cast<float>(value); }
    std::int32_t get_minY() { return ascent + static_cast<std::int32_t>(vert.y + vert.height); }
    void set_minY(std::int32_t value) { vert.height = static_cast<float>(value) - static_cast<float>(ascent) - vert.y; }
    std::int32_t get_maxY() { return ascent + static_cast<std::int32_t>(vert.y); }
    void set_maxY(std::int32_t value);
    std::int32_t get_minX() { return static_cast<std::int32_t>(vert.x); }
    void set_minX(std::int32_t value);
    std::int32_t get_maxX() { return static_cast<std::int32_t>(vert.x + vert.width); }
    void set_maxX(std::int32_t value) { vert.width = static_cast<float>(value) - vert.x; }

    Vector2 get_uvBottomLeftUnFlipped() { return {uv.x, uv.y}; }
    void set_uvBottomLeftUnFlipped(Vector2 value);
    Vector2 get_uvBottomRightUnFlipped() { return {uv.x + uv.width, uv.y}; }
    void set_uvBottomRightUnFlipped(Vector2 value);
    Vector2 get_uvTopRightUnFlipped() { return {uv.x + uv.width, uv.y + uv.height}; }
    void set_uvTopRightUnFlipped(Vector2 value);
    Vector2 get_uvTopLeftUnFlipped() { return {uv.x, uv.y + uv.height}; }
    void set_uvTopLeftUnFlipped(Vector2 value);
    Vector2 get_uvBottomLeft() { return get_uvBottomLeftUnFlipped(); }
    void set_uvBottomLeft(Vector2 value) { set_uvBottomLeftUnFlipped(value); }
    Vector2 get_uvTopRight() { return get_uvTopRightUnFlipped(); }
    void set_uvTopRight(Vector2 value) { set_uvTopRightUnFlipped(value); }
    // A flipped glyph lies on its side in the texture: its bottom-right and
    // top-left corners trade places.
    Vector2 get_uvBottomRight() { return flipped ? get_uvTopLeftUnFlipped() : get_uvBottomRightUnFlipped(); }
    void set_uvBottomRight(Vector2 value);
    Vector2 get_uvTopLeft() { return flipped ? get_uvBottomRightUnFlipped() : get_uvTopLeftUnFlipped(); }
    void set_uvTopLeft(Vector2 value);
};
static_assert(sizeof(CharacterInfo) == 56, "the glyph record's layout");

// The engine's own form of the record: the flipped flag is 32 bits wide.
struct CharacterInfoNative
{
    std::int32_t index;
    Rect uv;
    Rect vert;
    float width;
    std::int32_t size;
    FontStyle style;
    std::int32_t flipped;
    std::int32_t ascent;
};
static_assert(sizeof(CharacterInfoNative) == 56, "the engine's glyph record");

inline CharacterInfoNative ToNativeCharacterInfo(const CharacterInfo& info)
{
    return {info.index, info.uv, info.vert, info.width, info.size, info.style, info.flipped ? 1 : 0, info.ascent};
}

inline CharacterInfo FromNativeCharacterInfo(const CharacterInfoNative& native)
{
    return {native.index, native.uv,    native.vert, native.width, native.size,
            native.style, native.flipped != 0, native.ascent};
}

struct Font : Object
{
    struct FontTextureRebuildCallback : ScriptDelegate<void()>
    {
    };
    struct TextureRebuiltHandler : ScriptDelegate<void(Font*)>
    {
    };

    // Null by default.
    FontTextureRebuildCallback* m_FontTextureRebuildCallback;
    static inline TextureRebuiltHandler* textureRebuilt = nullptr;

    void Ctor();
    void Ctor(System::String* name);
    // A dynamic font from the operating-system fonts of those names.
    void Ctor(ScriptArray<System::String*>* names, std::int32_t size);
    static Font* CreateDynamicFontFromOSFont(System::String* fontname, std::int32_t size);
    static Font* CreateDynamicFontFromOSFont(ScriptArray<System::String*>* fontnames, std::int32_t size);
    static ScriptArray<System::String*>* GetOSInstalledFontNames();
    static void Internal_CreateFont(Font* self, System::String* name);
    static void Internal_CreateDynamicFont(Font* self, ScriptArray<System::String*>* names, std::int32_t size);

    Material* get_material();
    void set_material(Material* value);
    bool HasCharacter(char16_t c);
    ScriptArray<System::String*>* get_fontNames();
    void set_fontNames(ScriptArray<System::String*>* value);
    ScriptArray<CharacterInfo>* get_characterInfo();
    void set_characterInfo(ScriptArray<CharacterInfo>* value);
    void RequestCharactersInTexture(System::String* characters, std::int32_t size, FontStyle style);
    void RequestCharactersInTexture(System::String* characters, std::int32_t size);
    void RequestCharactersInTexture(System::String* characters);
    // False, with info untouched, when the font lacks the character.
    bool GetCharacterInfo(char16_t ch, CharacterInfo& info, std::int32_t size, FontStyle style);
    bool GetCharacterInfo(char16_t ch, CharacterInfo& info, std::int32_t size);
    bool GetCharacterInfo(char16_t ch, CharacterInfo& info);
    bool get_dynamic();
    std::int32_t get_ascent();
    std::int32_t get_lineHeight();
    std::int32_t get_fontSize();

    static void add_textureRebuilt(TextureRebuiltHandler* value);
    static void remove_textureRebuilt(TextureRebuiltHandler* value);
    void add_m_FontTextureRebuildCallback(FontTextureRebuildCallback* value);
    void remove_m_FontTextureRebuildCallback(FontTextureRebuildCallback* value);
    FontTextureRebuildCallback* get_textureRebuildCallback() { return m_FontTextureRebuildCallback; }
    void set_textureRebuildCallback(FontTextureRebuildCallback* value) { m_FontTextureRebuildCallback = value; }
    // The static event first, then the font's own callback; a null font
    // raises NullReferenceException after the static event ran.
    static void InvokeTextureRebuilt_Internal(Font* font);
    // 4 per character plus 4; a null text raises NullReferenceException.
    static std::int32_t GetMaxVertsForString(System::String* str);
};
} // namespace OrvixEngine
