// The text rendering module: publishes ITextRendering and hooks the text mesh
// generator cache and the dynamic fonts into the frame (purge after
// rendering), scene loading (flush) and the graphics device's events (fonts
// reset, cache flushed). RegisterTextRenderingModule puts its creation and
// destruction into the module callback lists. Main thread.
#pragma once

#include "Runtime/Core/Callbacks/ITextRendering.h"

class TextRenderingModule : public TextRendering::ITextRendering
{
public:
    TextRenderingPrivate::TextMeshGenerator* GetTextMeshGenerator(const UTF16String& text,
                                                                  TextRenderingPrivate::Font* font, int anchor,
                                                                  int alignment, bool richText, bool pixelCorrect,
                                                                  ColorRGBA32 color, int fontSize, float wrapWidth,
                                                                  float tabSize, float lineSpacing,
                                                                  float bestFitRatio, int fontStyle) override;
    Vector2f GetCursorPosition(const TextRenderingPrivate::TextMeshGenerator& generator, const Rectf& rect,
                               int index) override;
    int GetCursorIndexAtPosition(const TextRenderingPrivate::TextMeshGenerator& generator, const Rectf& rect,
                                 const Vector2f& point) override;
    void FlushTextMeshGenerators() override;
    int GetCharacterIndexAtWidth(TextRenderingPrivate::Font& font, const std::uint16_t* text, int count, int size,
                                 int style, float width) override;

    // Allocates the module, publishes it and sets the hooks; nothing when it
    // exists. The hooks stay registered after Destroy.
    static void Create();
    // Unpublishes and frees the module, then flushes the cache.
    static void Destroy();
};

// Creation into the initialise list, an empty entry into the second list,
// destruction into the clean-up list.
void RegisterTextRenderingModule();
