// The text module's interface as the immediate-mode GUI and the engine's
// clean-up reach it through GetITextRendering (null while no text module is
// initialised): the cached text mesh generators and the font's width query.
// The core never calls text code directly. Main thread.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"

#include <cstdint>

class UTF16String;
namespace TextRenderingPrivate
{
class Font;
class TextMeshGenerator;
} // namespace TextRenderingPrivate

namespace TextRendering
{
class ITextRendering
{
public:
    virtual ~ITextRendering() = default;

    // The cached generator of a text with these settings; a null font means
    // the built-in default font. Valid for the current frame only.
    virtual TextRenderingPrivate::TextMeshGenerator* GetTextMeshGenerator(
        const UTF16String& text, TextRenderingPrivate::Font* font, int anchor, int alignment, bool richText,
        bool pixelCorrect, ColorRGBA32 color, int fontSize, float wrapWidth, float tabSize, float lineSpacing,
        float bestFitRatio, int fontStyle) = 0;
    // The cursor before the character inside the rectangle (y down).
    virtual Vector2f GetCursorPosition(const TextRenderingPrivate::TextMeshGenerator& generator, const Rectf& rect,
                                       int index) = 0;
    // The character index nearest to the point inside the rectangle (y down).
    virtual int GetCursorIndexAtPosition(const TextRenderingPrivate::TextMeshGenerator& generator,
                                         const Rectf& rect, const Vector2f& point) = 0;
    // Empties the text mesh generator cache.
    virtual void FlushTextMeshGenerators() = 0;
    // The index of the first character whose running advance passes width.
    virtual int GetCharacterIndexAtWidth(TextRenderingPrivate::Font& font, const std::uint16_t* text, int count,
                                         int size, int style, float width) = 0;
};
} // namespace TextRendering
