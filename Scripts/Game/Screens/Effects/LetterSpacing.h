// A mesh effect that widens or narrows the gaps between a UI text's
// characters without changing the font: each character's quad moves
// sideways by `spacing` hundredths of the font size per visible character
// before it in its line, and the line is shifted back by its alignment so
// left-aligned lines keep their first character, right-aligned their last
// and centred their middle. Rich-text tags can be skipped. Called by the UI
// system on every rebuild of the text's mesh; main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/Graphics/MeshEffects.h"

#include <cstdint>

namespace System
{
struct String;
namespace Collections
{
struct IEnumerator;
}
namespace Text::RegularExpressions
{
struct Regex;
}
} // namespace System

namespace Kelvandor
{
struct LetterSpacing : OrvixEngine::UI::BaseMeshEffect
{
    using VertexList = System::Collections::Generic::List<OrvixEngine::UIVertex>;

    // Skip rich-text tags when the text allows rich text.
    bool useRichText;
    // Extra space per character, in hundredths of the font size.
    float spacing;
    // The text whose tags m_TagSpans holds (null: none yet), so rebuilding an
    // unchanged text (a colour tween rebuilds it every frame) runs no matcher.
    System::String* m_TaggedText;
    // Per tag of that text, in order: its start in the whole text, its length.
    ScriptArray<std::int32_t>* m_TagSpans;

    // The tag pattern, compiled once for every instance.
    static inline System::Text::RegularExpressions::Regex* s_TagPattern;

    void Ctor() { BaseMeshEffect::Ctor(); }

    float get_spacing() { return spacing; }
    // An equal value does nothing; a change marks the text for a rebuild. A
    // value that is not finite is refused with a warning.
    void set_spacing(float value);

    void ModifyMesh_Impl(OrvixEngine::UI::VertexHelper* helper);
    // Moves the quads of a triangle stream (six vertices per character, in
    // character order, a quad for each line break and tag character too).
    void ModifyVertices(VertexList* verts);
    // The tag matches of the line (an enumerator of Match) and, as
    // visibleLength, the line's length without them.
    static System::Collections::IEnumerator* GetTagMatches(System::String* line,
                                                           std::int32_t& visibleLength);
    // The tags of every line of the text (m_TagSpans), found again only when
    // the text differs from the last one.
    void FindTags(System::String* text);
};
} // namespace Kelvandor
