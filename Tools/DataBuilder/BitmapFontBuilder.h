// The game's bitmap fonts from a readable description: every printable ASCII
// character (32-126) of each style's font file rendered by the engine's
// FreeType faces at the font's size into one texture, the character at
// code + the style's offset being that glyph, plus single marker characters
// whose glyphs are symbols of the styles' fonts. The result is a baked
// (non-dynamic) Font with its texture and material. Called by the data
// builder for a scene's "bitmapFonts"; main thread.
//
// Description: {"name": "...", "size": pixels (1-500),
//   "styles": [{"offset": 40000, "file": "DejaVuSans-Bold.ttf"}, ...]
//             (a file of the Debian DejaVu packages, by name; the styles'
//             ranges offset+32 .. offset+126 must not overlap),
//   "markers": {"50000": "U+25CF", ...} (codes 50000-50014, each drawn with
//             the first style whose font has that symbol)}.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

class Shader;
class Texture2D;
namespace Orvix
{
class Material;
}
namespace TextRenderingPrivate
{
class Font;
}

// Where the described font files are looked up (fonts-dejavu-core and
// fonts-dejavu-extra install there); descriptions never give a path.
inline constexpr const char* kBitmapFontFolder = "/usr/share/fonts/truetype/dejavu";
// The marker characters a description may define.
inline constexpr int kFirstBitmapFontMarker = 50000;
inline constexpr int kLastBitmapFontMarker = 50014;

// What one build makes; the objects carry instance IDs and belong to the
// caller (the data builder stores and destroys them).
struct BuiltBitmapFont
{
    Texture2D* texture = nullptr;
    Orvix::Material* material = nullptr;
    TextRenderingPrivate::Font* font = nullptr;
};

// False with the reason in error (naming the font, the file or the marker)
// for a malformed description, a font file that does not exist, a marker
// that is not a code point or that no style's font has; nothing is left
// made then. materialShader may be null (a material without a shader).
bool BuildBitmapFont(const nlohmann::json& description, Shader* materialShader,
                     BuiltBitmapFont& built, std::string& error);
