/*
 * Spreads a text's characters by moving the finished mesh, not by laying the text out again.
 * ModifyMesh_Impl takes the triangle stream out of the helper, ModifyVertices shifts it in place,
 * and the stream is put back. For rich text, FindTags first fills the cached tag spans, which the
 * walk over the characters uses to step past markup. Character, quad and span positions advance
 * together, so a change to how one is counted has to be matched in the others.
 */
#include "Scripts/Game/Screens/Effects/LetterSpacing.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/Regex.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Collections/SharedListScope.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Debug.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Kelvandor
{
using OrvixEngine::Object;
using OrvixEngine::UIVertex;
using System::String;
using System::Text::RegularExpressions::Match;
using System::Text::RegularExpressions::Regex;

void LetterSpacing::set_spacing(float value)
{
    // NaN equals nothing, itself included, so the equality test below would let it through and
    // every shifted position would become NaN. The warning prints the spacing that stays in force.
    if (!std::isfinite(value))
    {
        OrvixEngine::Debug::LogWarning(
            String::Concat(ScriptStringNew(ScreenTexts::LetterSpacingNotFiniteLog), spacing));
        return;
    }
    if (spacing == value)
        return;
    spacing = value;
    MarkGraphicVerticesDirty();
}

void LetterSpacing::ModifyMesh_Impl(OrvixEngine::UI::VertexHelper* helper)
{
    if (!IsActiveComponent())
        return;
    OrvixEngine::UI::SharedListScope<UIVertex> verts;
    ScriptNullCheck(helper)->GetTriangleStream(verts.list);
    ModifyVertices(verts.list);
    // The helper is emptied first so that the shifted stream replaces the old geometry instead of
    // joining it.
    helper->Clear();
    helper->SetTriangleStream(verts.list);
}

System::Collections::IEnumerator* LetterSpacing::GetTagMatches(String* line,
                                                               std::int32_t& visibleLength)
{
    if (s_TagPattern == nullptr)
        s_TagPattern = ScriptNew<Regex>(ScriptStringNew(ScreenTexts::LetterSpacingTagPattern));
    System::Text::RegularExpressions::MatchCollection* matches =
        s_TagPattern->Matches(ScriptNullCheck(line));
    std::int32_t tagLength = 0;
    // Summing the matches walks them once; the caller gets a fresh enumerator that starts at the
    // first match. A 9-character line with tags of 3 and 4 characters has a visibleLength of 2.
    for (Match* match : *matches)
        tagLength += match->get_Length();
    visibleLength = line->GetLength() - tagLength;
    return matches->GetEnumerator();
}

namespace
{
// 0 for the left alignments, 0.5 for the centred, 1 for the right ones.
float LetterSpacingAlignFactor(OrvixEngine::TextAnchor alignment)
{
    switch (alignment)
    {
    case OrvixEngine::TextAnchor::UpperCenter:
    case OrvixEngine::TextAnchor::MiddleCenter:
    case OrvixEngine::TextAnchor::LowerCenter:
        return 0.5f;
    case OrvixEngine::TextAnchor::UpperRight:
    case OrvixEngine::TextAnchor::MiddleRight:
    case OrvixEngine::TextAnchor::LowerRight:
        return 1.0f;
    // The left alignments and any unlisted value end here and keep the line's start in place.
    default:
        return 0.0f;
    }
}

Match* NextTagMatch(System::Collections::IEnumerator* tags)
{
    // A missing enumerator and an exhausted one both give null, so the caller's loop needs a
    // single end test.
    if (tags == nullptr || !tags->MoveNext())
        return nullptr;
    return ScriptCast<Match>(tags->get_Current());
}
} // namespace

void LetterSpacing::FindTags(String* text)
{
    // The spans are tested as well as the text, so the first call always searches. A text without
    // tags stores an empty array, not null, and is therefore not searched again.
    if (m_TagSpans != nullptr && String::Equals(m_TaggedText, text))
        return;
    const char16_t* chars = text->GetChars();
    const std::int32_t length = text->GetLength();
    std::vector<std::int32_t> spans;
    // The bound includes length so that an empty text or one ending in a line break still gets its
    // last, empty line; start then becomes length + 1 and the loop ends.
    for (std::int32_t start = 0; start <= length;)
    {
        const char16_t* lineEnd = std::find(chars + start, chars + length, u'\n');
        const auto end = static_cast<std::int32_t>(lineEnd - chars);
        // Every tag starts with '<', so a line without one has no match and
        // skips the matcher: most lines of a spaced title carry no markup.
        if (std::find(chars + start, lineEnd, u'<') != lineEnd)
        {
            std::int32_t visibleLength = 0;
            System::Collections::IEnumerator* tags =
                GetTagMatches(text->Substring(start, end - start), visibleLength);
            for (Match* tag = NextTagMatch(tags); tag != nullptr; tag = NextTagMatch(tags))
            {
                // Matches count from the line's start, spans from the text's. In "ab\n<b>c</b>"
                // the second line starts at 3, so a match at 4 of length 4 is stored as 7, 4.
                spans.push_back(start + tag->get_Index());
                spans.push_back(tag->get_Length());
            }
        }
        start = end + 1;
    }
    auto* found = ScriptArrayNew<std::int32_t>(static_cast<std::int64_t>(spans.size()));
    std::copy(spans.begin(), spans.end(), found->Data());
    // Both cache fields are written only after the whole search, so a search that throws leaves
    // the earlier text and its spans paired.
    m_TagSpans = found;
    m_TaggedText = text;
}

void LetterSpacing::ModifyVertices(VertexList* verts)
{
    // Tested here too because this method is also registered for calls that do not come through
    // ModifyMesh_Impl.
    if (!IsActiveComponent())
        return;
    auto* text = GetComponent<OrvixEngine::UI::Text>();
    if (!Object::op_Implicit(text))
    {
        OrvixEngine::Debug::LogWarning(ScriptStringNew(ScreenTexts::LetterSpacingNoTextLog));
        return;
    }
    String* whole = ScriptNullCheck(text->get_text());
    // With a spacing of 10 and a font size of 40, neighbouring characters move 4 units further
    // apart.
    const float letterOffset = spacing * static_cast<float>(text->get_fontSize()) / 100.0f;
    const bool richText = useRichText && text->get_richText();
    const float alignFactor = LetterSpacingAlignFactor(text->get_alignment());

    const std::int32_t vertexCount = ScriptNullCheck(verts)->get_Count();
    // Moved in place: the walk only shifts positions, it never resizes the list.
    UIVertex* vertices = verts->m_Items->Data();
    const char16_t* chars = whole->GetChars();
    const std::int32_t wholeLength = whole->GetLength();
    if (richText)
        FindTags(whole);
    // Without rich text there are no spans, so tag characters count and move like any others.
    const std::int32_t* spans = richText ? m_TagSpans->Data() : nullptr;
    const std::int32_t spanCount = richText ? m_TagSpans->Length() / 2 : 0;
    std::int32_t span = 0;
    std::int32_t glyph = 0;
    // The lines between the '\n's (as splitting would give them), read in
    // place; a line's tags are the spans that start inside it.
    for (std::int32_t start = 0;;)
    {
        const char16_t* lineEnd = std::find(chars + start, chars + wholeLength, u'\n');
        const std::int32_t end = static_cast<std::int32_t>(lineEnd - chars);
        const std::int32_t lineLength = end - start;
        std::int32_t visibleLength = lineLength;
        std::int32_t lineSpans = span;
        // lineSpans ends one past the line's last tag. Tags were searched line by line, so none
        // crosses a line break and its full length can be taken off here.
        for (; lineSpans < spanCount && spans[lineSpans * 2] < end; ++lineSpans)
            visibleLength -= spans[lineSpans * 2 + 1];
        // n characters have n - 1 gaps. Five centred characters at 4 units give 0.5 * 4 * 4 = 8,
        // so they shift by -8, -4, 0, 4 and 8; right-aligned ones shift by -16 up to 0.
        const float lineOffset =
            alignFactor * letterOffset * static_cast<float>(visibleLength - 1);
        for (std::int32_t c = 0, visible = 0; c < lineLength; ++c, ++visible)
        {
            if (span < lineSpans && spans[span * 2] == start + c)
            {
                // A tag's characters have quads too; they are skipped unmoved.
                glyph += spans[span * 2 + 1];
                // The loop's own increments complete the skip: a 3-character tag at c = 0 leaves c
                // at 2, then 3, while visible drops to -1 and returns to 0, so the tag adds no
                // gap.
                c += spans[span * 2 + 1] - 1;
                visible -= 1;
                ++span;
                continue;
            }
            // The mesh may hold fewer quads than the text has characters. Glyph 2 needs 18
            // vertices; with only 12 the walk ends, and the quads already shifted stay so.
            if (vertexCount < glyph * 6 + 6)
                return;
            const float shift = letterOffset * static_cast<float>(visible) - lineOffset;
            for (std::int32_t v = glyph * 6; v < glyph * 6 + 6; ++v)
                vertices[v].position.x += shift;
            ++glyph;
        }
        span = lineSpans;
        // The line break's own quad.
        ++glyph;
        // Tested after the line is handled, so a text ending in a line break still passes through
        // its empty last line before stopping.
        if (end == wholeLength)
            return;
        start = end + 1;
    }
}

namespace
{
System::Object* LetterSpacingMenuPath()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Effects/Letter Spacing"),
                                                          15);
}

ORVIX_SCRIPT_CLASS(LetterSpacing, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::UI::BaseMeshEffect>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&LetterSpacingMenuPath);
    ORVIX_FIELDS(useRichText);
    builder.Field("spacing", &LetterSpacing::spacing, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_TaggedText", &LetterSpacing::m_TaggedText, kScriptFieldPrivate);
    builder.Field("m_TagSpans", &LetterSpacing::m_TagSpans, kScriptFieldPrivate);
    ORVIX_STATIC_FIELDS(s_TagPattern);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_spacing, set_spacing, ModifyVertices, GetTagMatches, FindTags);
    builder.Override<&LetterSpacing::ModifyMesh_Impl>("ModifyMesh");
}
} // namespace
} // namespace Kelvandor
