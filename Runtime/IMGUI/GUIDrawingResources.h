// What the immediate-mode GUI draws with: the 16 x 16 clip texture the GUI
// shaders cut against, the three GUI materials (blit, clip, clip text), the
// built-in font and the default skin. Each is made or looked up on first use
// and lives until the process ends; a font or skin that was unloaded is
// looked up again. Main thread.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Vector2f.h"

class Object;
class Texture2D;
namespace Orvix
{
class Material;
}
namespace TextRenderingPrivate
{
class Font;
class TextMeshGenerator;
} // namespace TextRenderingPrivate

// The clip texture "OrvixGUIClip", set as the global "_GUIClipTexture".
Texture2D* GetGUIClipTexture();
// Null while the shader cannot be had. Each makes sure the clip texture
// exists.
Orvix::Material* GetBlitMaterial();
Orvix::Material* GetClipMaterial();
Orvix::Material* GetClipTextMaterial();
// The built-in font "Arial.ttf"; null (after "Couldn't load default font or
// font material!") when it cannot be had.
TextRenderingPrivate::Font* GetBuiltinFont();
// The built-in skin object; null while the resources have none.
Object* GetDefaultSkin();

// Draws a laid-out text at position (GUI pixels) with the clip-text
// material: colour "_Color", glyphs "_MainTex" of the font. The device's
// view and world matrices are restored afterwards.
void DrawGUIText(const TextRenderingPrivate::TextMeshGenerator& generator,
                 TextRenderingPrivate::Font& font, const Vector2f& position,
                 const ColorRGBAf& color);
