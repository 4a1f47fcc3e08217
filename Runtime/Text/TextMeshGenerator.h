// The cached text meshes of TextMesh and GUIText: one generator per distinct
// (text, font, settings), laid out once into a hidden Mesh and kept in a
// process-wide cache until it goes unasked for more than five frames. The
// same generators answer the immediate-mode GUI's cursor questions. Callers
// must not keep a generator across frames. Main thread; the cache is not
// locked.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Strings/UTF16String.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>
#include <vector>

class Mesh;
class TextMeshGenerationState;
namespace Orvix
{
class Material;
}
struct UIVertex;

namespace TextRenderingPrivate
{
class Font;

class TextMeshGenerator
{
    // Only Get makes generators.
    struct CreationKey
    {
        explicit CreationKey() = default;
    };

public:
    // Generators that went unasked for more than this many frames go.
    static constexpr int kPurgeAfterFrames = 5;

    explicit TextMeshGenerator(CreationKey) {}
    ~TextMeshGenerator();
    TextMeshGenerator(const TextMeshGenerator&) = delete;
    TextMeshGenerator& operator=(const TextMeshGenerator&) = delete;

    // The cached generator for these settings, built on a miss; never null.
    // A null font means the built-in default font; fonts that are not dynamic
    // ignore size and style (with a warning when they were asked for).
    // Alignment 3 takes the anchor's column; anchor 9 matches any anchor.
    static TextMeshGenerator* Get(const UTF16String& text, Font* font, int anchor, int alignment, bool richText,
                                  bool pixelCorrect, ColorRGBA32 color, int fontSize, float wrapWidth, float tabSize,
                                  float lineSpacing, float bestFitRatio, int fontStyle);
    // Where the generator's text starts inside the rectangle for its anchor.
    static Vector2f GetAnchorOffset(const TextMeshGenerator& generator, const Rectf& rect);
    // The cursor before the character (y down), inside the rectangle.
    static Vector2f GetCursorPosition(const TextMeshGenerator& generator, const Rectf& rect, int index);
    // The character index nearest to the point (y down) inside the rectangle.
    static int GetCursorIndexAtPosition(const TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point);
    // Once a frame: drops the generators not asked for in the last five frames.
    static void PurgeUnused();
    // Drops every generator.
    static void Flush();
    static int GetCacheSize();

    // The laid-out mesh; null when the font could not be resolved.
    Mesh* GetMesh() const;
    InstanceID GetFontInstanceID() const { return m_Font; }
    const Rectf& GetBounds() const { return m_Bounds; }
    int GetAnchor() const { return m_Anchor; }
    int GetAlignment() const { return m_Alignment; }
    int GetFontSize() const { return m_FontSize; }
    int GetFontStyle() const { return m_FontStyle; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }

private:
    bool Matches(const UTF16String& text, InstanceID font, int anchor, int alignment, bool richText,
                 bool pixelCorrect, ColorRGBA32 color, int fontSize, float wrapWidth, float tabSize,
                 float lineSpacing, float bestFitRatio, int fontStyle) const;
    void Generate();
    void BuildMesh(const TextMeshGenerationState& state, const UIVertex* vertices);
    float LineHeightOfFontSize() const;

    InstanceID m_Mesh = kInstanceIDNone;
    InstanceID m_Font = kInstanceIDNone;
    Rectf m_Bounds;
    int m_Anchor = 0;
    bool m_PixelCorrect = false;
    float m_WrapWidth = 0.0f;
    int m_Alignment = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_RichText = false;
    int m_FontSize = 0;
    float m_BestFitRatio = 1.0f;
    int m_FontStyle = 0;
    ColorRGBA32 m_Color;
    std::vector<std::uint16_t> m_Text;
    std::vector<Vector2f> m_CursorPositions;
    int m_LastUsedFrame = 0;
};

// Draws a laid-out text mesh once for every pass of the material, with the
// device's current matrices (GUIText and the immediate-mode GUI).
void DrawTextMeshWithMaterial(Mesh& mesh, Orvix::Material& material);
} // namespace TextRenderingPrivate
