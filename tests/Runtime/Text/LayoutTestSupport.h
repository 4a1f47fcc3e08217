// A baked font with fixed advances for layout goldens (so FreeType's version
// cannot move them): space 4, "a" to "e" 6 to 10, "i" 5, "A" and "V" 8 with
// a kerning pair of -2, quads 16 pixels tall, line spacing 20 at size 16.
#pragma once

#include "Runtime/Text/TextMeshGenerationState.h"
#include "Runtime/UI/UIVertex.h"
#include "tests/Runtime/Text/FontTestSupport.h"

#include <vector>

// Lays text out against a font built by hand and hands the results back by value for comparison
// with fixed numbers. MakeLayoutFont fills the font's metrics, glyph records and kerning; Lay then
// runs a generation state over it, calling Prepare before Run, and copies the results into a
// Layout because the state ends with the call. The vertices are the exception: they stay in a
// fixture member that the next Lay overwrites.
class LayoutTest : public FontTest
{
protected:
    static constexpr float kLineHeight = 20.0f;

    Font* MakeLayoutFont()
    {
        Font* font = NewObjectOfClass<Font>(kMemBaseObject, kCreateObjectDefault);
        font->AllocateInstanceID();
        font->Reset();
        font->m_FontSize = 16;
        font->m_LineSpacing = kLineHeight;
        font->m_Ascent = 12.0f;
        const struct
        {
            char character;
            float advance;
        } glyphs[] = {{' ', 4}, {'a', 6}, {'b', 7}, {'c', 8}, {'d', 9}, {'e', 10}, {'i', 5}, {'A', 8}, {'V', 8}};
        std::vector<CharacterInfo> records;
        int cell = 0;
        for (const auto& glyph : glyphs)
        {
            CharacterInfo record;
            // Going through unsigned char keeps a character above 127 from sign-extending into a
            // wrong index.
            record.index = static_cast<unsigned char>(glyph.character);
            record.width = glyph.advance;
            record.vert = Rectf(0.0f, 0.0f, glyph.advance, -16.0f);
            // Each glyph takes the next sixteenth of the texture width, so no two share a
            // rectangle: "b" is cell 1 and starts at 0.0625.
            record.uv = Rectf(0.0625f * static_cast<float>(cell++), 0.5f, 0.0625f, 0.25f);
            records.push_back(record);
        }
        font->SetCharacterRects(records);
        // The key is ordered: "A" then "V" finds it, "V" then "A" does not.
        font->m_KerningValues[{'A', 'V'}] = -2.0f;
        return font;
    }

    // Lays the text out with a fresh state; the vertices live in the fixture.
    struct Layout
    {
        bool prepared = false;
        bool fitted = false;
        int vertexCount = 0;
        int limit = 0;
        int materialCount = 0;
        Rectf bounds;
        std::vector<Vector2f> cursors;
        std::vector<float> advances;
        std::vector<TextLine> lines;
        std::vector<std::uint16_t> indices[kMaxTextMaterials];
    };
    struct LayoutOptions
    {
        float width = 0.0f;
        float height = 1000.0f;
        int alignment = kLeft;
        int tabSize = 4;
        bool richText = false;
        bool pixelCorrect = false;
        bool keepGoing = false;
        int outputSize = -1; // -1: four per character plus four
    };
    Layout Lay(Font& font, const std::u16string& text, const LayoutOptions& options)
    {
        // "abc" gets 4 * 3 + 4 = 16 vertices by default. An explicit 0 counts as a real size and
        // gives an empty buffer.
        const int outputSize =
            options.outputSize >= 0 ? options.outputSize : 4 * static_cast<int>(text.size()) + 4;
        // This must come before the state is built, since the state takes the buffer's address and
        // assign may move it.
        vertices.assign(static_cast<std::size_t>(outputSize), UIVertex{});
        TextMeshGenerationState state(vertices.data(), outputSize, Units(text), static_cast<int>(text.size()), font,
                                      ColorRGBA32(255, 255, 255, 255), 0, Vector2f(options.width, options.height),
                                      options.richText, 0, 1.0f, 1.0f, 1.0f, options.alignment, options.tabSize,
                                      options.pixelCorrect, options.keepGoing);
        Layout out;
        out.prepared = state.Prepare();
        // Run is called whatever Prepare returned, so a test can check both results separately.
        out.fitted = state.Run();
        out.vertexCount = state.GetVertexCount();
        out.limit = state.GetCharacterLimit();
        out.materialCount = state.GetMaterialCount();
        out.bounds = state.GetBounds();
        out.cursors = state.GetCursorPositions();
        out.advances = state.GetAdvances();
        out.lines = state.GetLines();
        for (int m = 0; m < kMaxTextMaterials; ++m)
            out.indices[m].assign(state.GetIndices(m).begin(), state.GetIndices(m).end());
        return out;
    }

    std::vector<UIVertex> vertices;
};
