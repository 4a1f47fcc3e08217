// The input field's label, window, caret and pointer mapping.
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Controls/InputField.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine.UI/Graphics/VertexHelper.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutElement.h"
#include "Scripts/OrvixEngine.UI/Rebuild/CanvasRebuildRegistry.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/Plane.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/RectTransformUtility.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/TextGenerator.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <algorithm>
#include <cmath>

namespace OrvixEngine::UI
{
namespace
{
// Does not clamp t. With a = -50, b = 50 and t = 0.5 the result is 0.
float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// Drives the blink phase. Its locals sit in a block that closes before the yield, so no local
// value has to survive a suspension; whatever must last is kept on the field.
struct CaretBlinkRoutine : ScriptIterator
{
    InputField* m_Field;

    bool MoveNext_Impl()
    {
        ORVIX_ITERATOR_BEGIN
        m_Field->caretVisible = true;
        // Suspends before the first phase check, so the caret starts out visible.
        ORVIX_YIELD(nullptr);
        // Checked again after each resume. Losing focus ends the loop, and the test for a positive
        // rate also protects the division below.
        while (m_Field->focused && m_Field->m_BlinkRate > 0.0f)
        {
            {
                const float period = 1.0f / m_Field->m_BlinkRate;
                // With a rate of 2 the period is 0.5 s. At 0.6 s after blinkStart the remainder is
                // 0.1, below 0.25, so the caret is on; at 0.8 s it is 0.3 and the caret is off.
                // Unscaled time keeps the blink independent of the time scale.
                const bool on = std::fmod(Time::get_unscaledTime() - m_Field->blinkStart, period) <
                                period * 0.5f;
                // The mesh is rebuilt only when the phase flips, not on each resume.
                if (on != m_Field->caretVisible)
                {
                    m_Field->caretVisible = on;
                    m_Field->RebuildCaret();
                }
            }
            ORVIX_YIELD(nullptr);
        }
        // StartBlinking starts a coroutine only when this is null, so leaving it set would stop
        // blinking for good.
        m_Field->blinkRoutine = nullptr;
        ORVIX_ITERATOR_END
    }
};

// Extends the selection step by step while the pointer is held outside the label, even when no new
// drag events arrive. It stops once dragging or dragOutside turns false.
struct DragScrollIterator : ScriptIterator
{
    InputField* m_Field;
    // The event object of the drag that started the scroll. Its position is read anew in each
    // pass.
    PointerEventInfo* m_Pointer;

    bool MoveNext_Impl()
    {
        ORVIX_ITERATOR_BEGIN
        while (m_Field->dragging && m_Field->dragOutside)
        {
            {
                Text* label = m_Field->m_TextComponent;
                Vector2 local{};
                RectTransformUtility::ScreenPointToLocalPointInRectangle(
                    label->get_rectTransform(), m_Pointer->get_position(),
                    m_Pointer->get_pressCamera(), local);
                Rect r = label->get_rectTransform()->get_rect();
                // Multi-line fields scroll only vertically and single-line fields only
                // horizontally. The first argument of the Move calls is shift, which keeps the
                // anchor in place so that the selection grows.
                if (m_Field->get_isMultiLine())
                {
                    // Local y grows upwards, so a pointer above yMax moves the selection towards
                    // earlier lines.
                    if (local.y > r.get_yMax())
                        m_Field->MoveUp(true, true);
                    else if (local.y < r.get_yMin())
                        m_Field->MoveDown(true, true);
                }
                else if (local.x < r.get_xMin())
                    m_Field->MoveLeft(true, false);
                else if (local.x > r.get_xMax())
                    m_Field->MoveRight(true, false);
                // Scrolls the window after the moved selectIndex, which brings the next line or
                // character into view.
                m_Field->RefreshLabel();
            }
            // The delay sets the scroll speed: at most about 10 lines per second in a multi-line
            // field, or 20 characters per second in a single line.
            ORVIX_YIELD(ScriptNew<WaitForSeconds>(m_Field->get_isMultiLine() ? 0.1f : 0.05f));
        }
        // Lets OnDragged start a new scroll the next time the pointer leaves the label.
        m_Field->dragScrollRoutine = nullptr;
        ORVIX_ITERATOR_END
    }
};
} // namespace

TextGenerator* InputField::get_inputGenerator()
{
    if (inputGenerator == nullptr)
        inputGenerator = ScriptNew<TextGenerator>();
    return inputGenerator;
}

// Brings the label in line with the field's state: merge the composition, mask a password, toggle
// the placeholder, lay out the whole string, move the window, then assign the visible part. Does
// nothing without a label or a font, or when called from within itself.
void InputField::RefreshLabel()
{
    if (!Object::op_Implicit(m_TextComponent) ||
        !Object::op_Implicit(m_TextComponent->get_font()) || refreshingLabel)
        return;
    refreshingLabel = true;
    System::String* full = get_text();
    System::String* composition = Input::get_compositionString();
    if (!System::String::IsNullOrEmpty(composition))
    {
        // With text "abcd", caretIndex 2 and composition "xy", the merged string is "abxycd". The
        // clamp keeps both Substring calls in range if the index lies beyond the text. m_Text
        // itself does not change.
        const std::int32_t at = std::clamp(caretIndex, 0, m_Text->get_Length());
        full = System::String::Concat(m_Text->Substring(0, at), composition, m_Text->Substring(at));
    }
    System::String* shown = full;
    // One mask character per character of full keeps the lengths equal, so the caret and window
    // indices fit the masked string too.
    if (m_InputType == InputEntryMode::Password && full != nullptr)
        shown = System::String::get_Empty()->PadRight(full->get_Length(), m_AsteriskChar);
    const bool isEmpty = System::String::IsNullOrEmpty(full);
    // The test uses the merged string, so the placeholder goes away as soon as a composition
    // begins, before anything is stored.
    if (Object::op_Implicit(m_Placeholder))
        m_Placeholder->set_enabled(isEmpty);
    // Without focus any earlier scroll position is dropped and the window starts again at the
    // beginning of the text.
    if (!focused)
    {
        windowStart = 0;
        windowEnd = m_Text->get_Length();
    }
    if (!isEmpty)
    {
        TextGenerationSettings settings = m_TextComponent->BuildGenerationSettings(
            m_TextComponent->get_rectTransform()->get_rect().get_size());
        // Scrolling needs the widths and lines of text that does not fit the rect, so the layout
        // must not stop at its edge.
        settings.generateOutOfBounds = true;
        // Has to come before the window is moved, since ScrollWindowToCaret reads the characters
        // and lines produced here.
        get_inputGenerator()->Populate(shown, settings);
        ScrollWindowToCaret(EffectiveSelect());
        // Keeps the cut inside the string. With a shown length of 5, windowStart 2 and windowEnd
        // 9, end becomes 5 and Substring takes 3 characters from index 2.
        const std::int32_t end = std::min(windowEnd, shown->get_Length());
        shown = shown->Substring(std::min(windowStart, end), std::max(end - windowStart, 0));
        // Restarts the blink on each refresh, so the caret stays lit while the user types or moves
        // it.
        ShowCaret();
    }
    m_TextComponent->set_text(shown);
    // Follows the text assignment because the caret mesh is measured from the label's own layout
    // of the new window.
    MarkCaretDirty();
    refreshingLabel = false;
}

// Moves the window so that p, an index into the laid-out string, falls within it, then fills the
// room left over. The window stays where it is as far as p allows, so small caret moves do not
// shift the text. A single line is measured by character widths, several lines by line heights.
void InputField::ScrollWindowToCaret(std::int32_t p)
{
    TextGenerator* gen = get_inputGenerator();
    auto* characters = gen->get_characters();
    auto* lines = gen->get_lines();
    const std::int32_t visible = gen->get_characterCountVisible();
    Rect extents = gen->get_rectExtents();
    if (!get_isMultiLine())
    {
        const float ex = extents.get_width();
        // The text may have become shorter since the last call.
        if (windowEnd > visible)
            windowEnd = visible;
        float width = 0.0f;
        // Past the right end the window is made to end at p. The second condition covers a
        // scrolled window with the caret at its end: the start is worked out again, so room freed
        // by deleting there is filled with earlier characters.
        if (p > windowEnd || (p == windowEnd && windowStart > 0))
        {
            windowEnd = p;
            windowStart = 0;
            // Walks back from p until the width is used up. With characters 10 wide, room for 35
            // and p = 8, indices 7, 6 and 5 take 30 and index 4 would make 40, so windowStart
            // becomes 5.
            for (std::int32_t i = p - 1; i >= 0; --i)
            {
                // An index without layout data counts as zero width instead of being read out of
                // range.
                const float advance =
                    i < characters->get_Count() ? characters->get_Item(i).charWidth : 0.0f;
                if (width + advance > ex)
                {
                    windowStart = i + 1;
                    break;
                }
                width += advance;
            }
        }
        else
        {
            // Moving left of the window makes p its first character; otherwise the start is kept.
            // The end is then measured again from the start by the loop below.
            if (p < windowStart)
                windowStart = p;
            windowEnd = windowStart;
        }
        // Adds following characters while they fit. The width already used by the backward walk is
        // carried over, and the character that would overflow is left out because the break comes
        // before the increment.
        while (windowEnd < visible)
        {
            width += characters->get_Item(windowEnd).charWidth;
            if (width > ex)
                break;
            ++windowEnd;
        }
        return;
    }
    // From here h is the height still free, in the generator's units, and each line taken into the
    // window is subtracted from it.
    std::int32_t h = static_cast<std::int32_t>(extents.get_height());
    const std::int32_t lineCount = lines->get_Count();
    const std::int32_t line = LineOfIndex(p, gen);
    if (p >= windowEnd)
    {
        windowEnd = LineEndIndex(line, gen);
        for (std::int32_t i = line; i >= 0 && i < lineCount; --i)
        {
            h -= lines->get_Item(i).height;
            if (h < 0)
                break;
            windowStart = LineStartIndex(i, gen);
        }
        return;
    }
    // Moving above the window makes the caret's line the first one.
    if (p < windowStart)
        windowStart = LineStartIndex(line, gen);
    std::int32_t startLine = LineOfIndex(windowStart, gen);
    std::int32_t endLine = startLine;
    windowEnd = LineEndIndex(endLine, gen);
    // The first line is always part of the window, so its height is taken off before the others
    // are tried.
    if (endLine < lineCount)
        h -= lines->get_Item(endLine).height;
    while (true)
    {
        if (endLine < lineCount - 1)
        {
            const std::int32_t next = lines->get_Item(endLine + 1).height;
            if (h < next)
                break;
            ++endLine;
            windowEnd = LineEndIndex(endLine, gen);
            h -= next;
        }
        else if (startLine > 0)
        {
            const std::int32_t previous = lines->get_Item(startLine - 1).height;
            if (h < previous)
                break;
            --startLine;
            windowStart = LineStartIndex(startLine, gen);
            h -= previous;
        }
        else
            break;
    }
}

// Only queues the work; the mesh is built when the registry calls Rebuild.
void InputField::MarkCaretDirty()
{
    CanvasRebuildRegistry::RegisterForGraphicRebuild(ScriptCast<IRebuildElement>(this));
}

// Makes the caret visible and moves the start of the blink cycle to now, so a full on phase
// follows.
void InputField::ShowCaret()
{
    if (!focused)
        return;
    caretVisible = true;
    blinkStart = Time::get_unscaledTime();
    StartBlinking();
}

// Starts a coroutine only if none is running; a running one picks up a changed rate by itself.
// With a rate of zero or less no coroutine is needed and the caret is simply left on.
void InputField::StartBlinking()
{
    if (!focused)
        return;
    if (m_BlinkRate > 0.0f)
    {
        if (blinkRoutine == nullptr)
            blinkRoutine = StartCoroutine(BlinkRoutine());
    }
    else
        caretVisible = true;
}

System::Collections::IEnumerator* InputField::BlinkRoutine()
{
    auto* routine = ScriptNew<CaretBlinkRoutine>();
    routine->m_Field = this;
    return ScriptCast<System::Collections::IEnumerator>(routine);
}

// The caret is measured from the label's generator, so the earlier stages are ignored.
void InputField::Rebuild(RebuildStage stage)
{
    if (stage == RebuildStage::RenderLate)
        RebuildCaret();
}

// Reached from Rebuild and directly from the blink coroutine. The caret object and its mesh are
// created on first need and then reused; each call refills the mesh from the current state.
void InputField::RebuildCaret()
{
    if (!get_UsesOwnCaret())
        return;
    // The label has to exist first, since the caret object is placed beside it.
    if (!Object::op_Implicit(caretRenderer) && Object::op_Implicit(m_TextComponent))
    {
        auto* caret = ScriptNew<GameObject>(
            System::String::Concat(get_gameObject()->get_name(), " Input Caret"));
        // Keeps this generated helper object from being saved with the scene.
        caret->set_hideFlags(HideFlags::DontSave);
        caretRect =
            ScriptCast<RectTransform>(caret->AddComponent(ScriptTypeObjectOf<RectTransform>()));
        // Sharing the label's parent lets SyncCaretTransform copy local values as they are. Being
        // first among the siblings puts the caret behind the label, so a selection does not cover
        // the glyphs.
        caretRect->SetParent(m_TextComponent->get_transform()->get_parent());
        caretRect->SetAsFirstSibling();
        caret->set_layer(get_gameObject()->get_layer());
        caretRenderer =
            ScriptCast<CanvasRenderer>(caret->AddComponent(ScriptTypeObjectOf<CanvasRenderer>()));
        // With a plain white texture the vertex colours alone decide how the caret and the
        // selection look.
        caretRenderer->SetMaterial(Graphic::get_defaultUIMaterial(), Texture2D::get_whiteTexture());
        auto* element =
            ScriptCast<LayoutElement>(caret->AddComponent(ScriptTypeObjectOf<LayoutElement>()));
        // Otherwise a layout group on the shared parent would reserve space for the caret object.
        element->set_excludeFromLayout(true);
        SyncCaretTransform();
    }
    if (!Object::op_Implicit(caretRenderer))
        return;
    if (!Object::op_Implicit(caretMesh))
        caretMesh = ScriptNew<Mesh>();
    BuildCaretMesh(caretMesh);
    caretRenderer->SetMesh(caretMesh);
}

// Copies the label's placement to the caret object, so that positions computed in the label's rect
// can be used unchanged as mesh vertices.
void InputField::SyncCaretTransform()
{
    if (!Object::op_Implicit(m_TextComponent) || !Object::op_Implicit(caretRect))
        return;
    RectTransform* from = m_TextComponent->get_rectTransform();
    // All eight values are compared first, so an unchanged label causes no transform writes.
    const bool same =
        Vector3::Equality(from->get_localPosition(), caretRect->get_localPosition()) &&
        !Quaternion::NotEquals(from->get_localRotation(), caretRect->get_localRotation()) &&
        Vector3::Equality(from->get_localScale(), caretRect->get_localScale()) &&
        Vector2::Equality(from->get_anchorMin(), caretRect->get_anchorMin()) &&
        Vector2::Equality(from->get_anchorMax(), caretRect->get_anchorMax()) &&
        Vector2::Equality(from->get_anchoredPosition(), caretRect->get_anchoredPosition()) &&
        Vector2::Equality(from->get_sizeDelta(), caretRect->get_sizeDelta()) &&
        Vector2::Equality(from->get_pivot(), caretRect->get_pivot());
    if (same)
        return;
    caretRect->set_localPosition(from->get_localPosition());
    caretRect->set_localRotation(from->get_localRotation());
    caretRect->set_localScale(from->get_localScale());
    caretRect->set_anchorMin(from->get_anchorMin());
    caretRect->set_anchorMax(from->get_anchorMax());
    caretRect->set_anchoredPosition(from->get_anchoredPosition());
    caretRect->set_sizeDelta(from->get_sizeDelta());
    caretRect->set_pivot(from->get_pivot());
}

Vector2 InputField::CaretPixelOffset()
{
    Rect r = m_TextComponent->get_rectTransform()->get_rect();
    const Vector2 pivot = Text::AnchorToPivot(m_TextComponent->get_alignment());
    const Vector2 ref{Lerp(r.get_xMin(), r.get_xMax(), pivot.x),
                      Lerp(r.get_yMin(), r.get_yMax(), pivot.y)};
    const Vector2 adjusted = m_TextComponent->PixelAdjustPoint(ref);
    Vector2 offset{adjusted.x - ref.x + r.get_width() * pivot.x,
                   adjusted.y - ref.y + r.get_height() * pivot.y};
    // Removes the nearest whole number: 50.7 becomes 50.7 - 51 = -0.3.
    offset.x -= std::floor(0.5f + offset.x);
    offset.y -= std::floor(0.5f + offset.y);
    return offset;
}

// Fills the mesh with the caret bar or the selection, depending on whether the two ends coincide.
void InputField::BuildCaretMesh(Mesh* mesh)
{
    auto* helper = ScriptNew<VertexHelper>();
    // Disposes the helper on both return paths, after the mesh has been filled.
    struct Release
    {
        VertexHelper* helper;
        ~Release() { helper->Dispose(); }
    } release{helper};
    if (!focused || !Object::op_Implicit(m_TextComponent))
    {
        // Filling from an empty helper clears the previous caret or selection when focus is lost.
        helper->FillMesh(mesh);
        return;
    }
    const Vector2 offset = CaretPixelOffset();
    if (EffectiveCaret() == EffectiveSelect())
        AddCaretQuad(helper, offset);
    else
        AddSelectionQuads(helper, offset);
    helper->FillMesh(mesh);
}

void InputField::AddCaretQuad(VertexHelper* helper, Vector2 offset)
{
    // In the off phase no quad is added, so the mesh ends up empty and the caret disappears.
    if (!caretVisible)
        return;
    if (caretVertices == nullptr)
    {
        caretVertices = ScriptArrayNew<UIVertex>(4);
        for (std::int32_t i = 0; i < 4; ++i)
        {
            UIVertex vertex = UIVertex::simpleVert;
            vertex.color = Color32::FromColor(m_TextComponent->get_color());
            vertex.uv0 = Vector2{0.0f, 0.0f};
            caretVertices->At(i) = vertex;
        }
    }
    // The generator measures in pixels; dividing by this converts to the units of the label's
    // rect.
    const float ppu = m_TextComponent->get_pixelsPerUnit();
    TextGenerator* gen = m_TextComponent->get_meshGenerator();
    float height = static_cast<float>(m_TextComponent->get_fontSize());
    if (m_TextComponent->get_bestFit())
        height = static_cast<float>(gen->get_fontSizeUsedForBestFit()) / ppu;
    // Converts to an index within the window, as the label's generator knows only that part. Index
    // 12 with windowStart 9 gives 3.
    const std::int32_t a = std::max(0, EffectiveCaret() - windowStart);
    Rect r = m_TextComponent->get_rectTransform()->get_rect();
    auto* characters = gen->get_characters();
    float x = 0.0f;
    // Without layout data for the index, x keeps its starting value of zero.
    if ((a <= gen->get_characterCountVisible() || a == 0) && a < characters->get_Count())
        x = characters->get_Item(a).cursorPos.x;
    // Holds the caret at the right edge when the text runs past it.
    x = std::min(x / ppu, r.get_xMax());
    auto* lines = gen->get_lines();
    const std::int32_t line = LineOfIndex(a, gen);
    float above = 0.0f;
    // Adds up the lines above the caret. Two lines of 20 pixels at 2 pixels per unit put the top
    // of the caret 20 units below yMax.
    for (std::int32_t i = 0; i < line && i < lines->get_Count(); ++i)
        above += static_cast<float>(lines->get_Item(i).height);
    const float top = r.get_yMax() - above / ppu;
    // A bar one unit wide, listed from the bottom left corner round to the top left.
    const Vector2 corners[4] = {
        {x, top - height}, {x + 1.0f, top - height}, {x + 1.0f, top}, {x, top}};
    const bool shifted = offset.x != 0.0f || offset.y != 0.0f;
    for (std::int32_t i = 0; i < 4; ++i)
    {
        Vector2 position = corners[i];
        if (shifted)
        {
            position.x += offset.x;
            position.y += offset.y;
        }
        caretVertices->At(i).position = Vector3{position.x, position.y, 0.0f};
    }
    helper->AddQuad(caretVertices);
    Input::set_compositionCursorPos(Vector2{x, static_cast<float>(Screen::get_height()) - top});
}

// Draws one quad per line touched by the selection. Works with window indices, and either end may
// come first. With caret 7, select 3 and windowStart 2 the ends are 5 and 1, so start is 1 and
// last is 4.
void InputField::AddSelectionQuads(VertexHelper* helper, Vector2 offset)
{
    const std::int32_t s = std::max(0, EffectiveCaret() - windowStart);
    const std::int32_t e = std::max(0, EffectiveSelect() - windowStart);
    std::int32_t start = std::min(s, e);
    // Inclusive: the index of the last selected character, not the position after it.
    const std::int32_t last = std::max(s, e) - 1;
    TextGenerator* gen = m_TextComponent->get_meshGenerator();
    const float ppu = m_TextComponent->get_pixelsPerUnit();
    std::int32_t line = LineOfIndex(start, gen);
    float height = static_cast<float>(m_TextComponent->get_fontSize());
    if (m_TextComponent->get_bestFit())
        height = static_cast<float>(gen->get_fontSizeUsedForBestFit()) / ppu;
    TextGenerator* whole = get_inputGenerator();
    if (whole->get_lineCount() > 0)
        height = static_cast<float>(whole->get_lines()->get_Item(0).height);
    if (m_TextComponent->get_bestFit())
        height = static_cast<float>(whole->get_fontSizeUsedForBestFit());
    std::int32_t lineEnd = LineEndIndex(line, gen);
    UIVertex vertex = UIVertex::simpleVert;
    vertex.uv0 = Vector2{0.0f, 0.0f};
    vertex.color = Color32::FromColor(m_SelectionColor);
    Rect r = m_TextComponent->get_rectTransform()->get_rect();
    auto* characters = gen->get_characters();
    auto* lines = gen->get_lines();
    // Limits the loop to characters laid out in the label, so a selection reaching beyond the
    // window is drawn only up to its end.
    const std::int32_t visible =
        std::min(gen->get_characterCountVisible(), characters->get_Count());
    for (std::int32_t c = start; c <= last && c < visible; ++c)
    {
        // A quad is closed only at the end of a line or of the selection. With start 1, last 6 and
        // a line ending at 4, index 3 closes a quad over 1 to 3 and index 6 closes one over 4 to
        // 6.
        if (c + 1 != lineEnd && c != last)
            continue;
        const float x0 = characters->get_Item(start).cursorPos.x / ppu;
        float above = 0.0f;
        for (std::int32_t i = 0; i < line && i < lines->get_Count(); ++i)
            above += static_cast<float>(lines->get_Item(i).height);
        const float top = r.get_yMax() - above / ppu;
        // The right edge is the far side of the last character, hence its width on top of its
        // position.
        float x1 = (characters->get_Item(c).cursorPos.x + characters->get_Item(c).charWidth) / ppu;
        const float bottom = top - height / ppu;
        // If the last character lies outside the rect, the highlight runs to the right edge
        // instead.
        if (x1 > r.get_xMax() || x1 < r.get_xMin())
            x1 = r.get_xMax();
        // The quads share one helper, so the triangle indices must start from the vertices already
        // added: the third quad starts at 8.
        const std::int32_t base = helper->get_vertexCount();
        const Vector2 corners[4] = {{x0, bottom}, {x1, bottom}, {x1, top}, {x0, top}};
        for (const Vector2& corner : corners)
        {
            vertex.position = Vector3{corner.x + offset.x, corner.y + offset.y, 0.0f};
            helper->AddVertex(vertex);
        }
        helper->AddTriangle(base, base + 1, base + 2);
        helper->AddTriangle(base + 2, base + 3, base);
        // The next quad begins on the following line, right after the character just covered.
        start = c + 1;
        ++line;
        lineEnd = LineEndIndex(line, gen);
    }
}

// Maps a screen position to the label's local space, which IndexAtPoint expects. Without a canvas
// the point is returned unchanged; a canvas that is not an overlay and has no camera yields the
// origin.
Vector2 InputField::ScreenToTextLocal(Vector2 screenPoint)
{
    OrvixEngine::Canvas* canvas = m_TextComponent->get_canvas();
    if (!Object::op_Implicit(canvas))
        return screenPoint;
    Transform* transform = m_TextComponent->get_transform();
    // In overlay mode screen pixels are also world positions, so the inverse transform is enough.
    if (canvas->get_renderMode() == RenderMode::ScreenSpaceOverlay)
    {
        const Vector3 local =
            transform->InverseTransformPoint(Vector3{screenPoint.x, screenPoint.y, 0.0f});
        return Vector2{local.x, local.y};
    }
    Camera* camera = canvas->get_worldCamera();
    if (!Object::op_Implicit(camera))
        return Vector2{0.0f, 0.0f};
    Ray ray = camera->ScreenPointToRay(Vector3{screenPoint.x, screenPoint.y, 0.0f});
    Plane plane;
    // The plane the label lies in. The point where the ray through the pointer meets it is the
    // position under the pointer, even on a rotated canvas.
    plane.Ctor(transform->get_forward(), transform->get_position());
    float enter = 0.0f;
    plane.Raycast(ray, enter);
    const Vector3 local = transform->InverseTransformPoint(ray.GetPoint(enter));
    return Vector2{local.x, local.y};
}

// Returns -1 above the text and the line count below it, which IndexAtPoint turns into the first
// and last positions. A single-line field answers 0 for any height.
std::int32_t InputField::LineAtY(Vector2 point, TextGenerator* generator)
{
    if (!get_isMultiLine())
        return 0;
    float top = m_TextComponent->get_rectTransform()->get_rect().get_yMax();
    if (point.y > top)
        return -1;
    const float ppu = m_TextComponent->get_pixelsPerUnit();
    auto* lines = generator->get_lines();
    for (std::int32_t i = 0; i < lines->get_Count(); ++i)
    {
        const float lh = static_cast<float>(lines->get_Item(i).height) / ppu;
        if (point.y <= top && point.y > top - lh)
            return i;
        top -= lh;
    }
    return lines->get_Count();
}

// Finds the caret position in the window nearest to a point in the label's local space. An empty
// layout gives 0.
std::int32_t InputField::IndexAtPoint(Vector2 point)
{
    TextGenerator* gen = m_TextComponent->get_meshGenerator();
    if (gen->get_lineCount() == 0)
        return 0;
    const std::int32_t line = LineAtY(point, gen);
    if (line < 0)
        return 0;
    if (line >= gen->get_lineCount())
        return gen->get_characterCountVisible();
    const float ppu = m_TextComponent->get_pixelsPerUnit();
    auto* characters = gen->get_characters();
    const std::int32_t end = LineEndIndex(line, gen);
    const std::int32_t visible =
        std::min(gen->get_characterCountVisible(), characters->get_Count());
    for (std::int32_t i = gen->get_lines()->get_Item(line).startCharIdx; i < end && i < visible;
         ++i)
    {
        const UICharInfo info = characters->get_Item(i);
        const float cx = info.cursorPos.x / ppu;
        // Compares the distances to the character's left and right edges. For a left edge at 10
        // and a width of 8, x = 13 gives 3 < 5 and selects this index, while x = 15 gives 5 < 3
        // and goes on to the next character.
        if (point.x - cx < cx + info.charWidth / ppu - point.x)
            return i;
    }
    // The point lies right of the last character's middle, so the caret goes to the end of the
    // line.
    return end;
}

bool InputField::SelectionInWindow()
{
    const std::int32_t caret = EffectiveCaret();
    const std::int32_t select = EffectiveSelect();
    // windowEnd itself is accepted because an index may stand right after the last displayed
    // character.
    return caret >= windowStart && caret <= windowEnd && select >= windowStart &&
           select <= windowEnd;
}

// The common gate of the press and drag handlers. It also null-checks the event once the field is
// known to be active and interactable, before the handlers read from it.
bool InputField::CanDrag(PointerEventInfo* eventInfo)
{
    return IsActiveComponent() && IsInteractable() &&
           ScriptNullCheck(eventInfo)->get_button() == PointerButton::Left &&
           Object::op_Implicit(m_TextComponent) && !(keyboard != nullptr);
}

// Selects the field and, if it already had focus, puts the caret under the pointer.
void InputField::OnPointerPressed_Impl(PointerEventInfo* eventInfo)
{
    if (!CanDrag(eventInfo))
        return;
    EventSystem* current = EventSystem::get_current();
    if (Object::op_Implicit(current))
        current->SetSelectedObject(get_gameObject(), eventInfo);
    // Read before the base class handles the press. A press that finds the field unfocused leaves
    // the caret where it was.
    const bool wasFocused = focused;
    Selectable::OnPointerPressed_Impl(eventInfo);
    if (PlatformHasKeyboard())
    {
        if (!(keyboard != nullptr) || !keyboard->get_active())
        {
            // With an on-screen keyboard the press goes through selection again and returns here,
            // without moving the caret or consuming the event.
            OnSelected(eventInfo);
            return;
        }
    }
    else if (wasFocused)
    {
        // Setting both ends to the same index drops any selection and leaves the new anchor for a
        // following drag.
        caretIndex = selectIndex =
            ClampIndex(IndexAtPoint(ScreenToTextLocal(eventInfo->get_position())) + windowStart);
    }
    RefreshLabel();
    eventInfo->Consume();
}

void InputField::OnDragStarted(PointerEventInfo* eventInfo)
{
    if (CanDrag(eventInfo))
        dragging = true;
}

void InputField::OnDragEnded(PointerEventInfo* eventInfo)
{
    if (CanDrag(eventInfo))
        dragging = false;
}

// Moves only selectIndex, so the selection stretches from the anchor left by the press to the
// pointer.
void InputField::OnDragged(PointerEventInfo* eventInfo)
{
    if (!CanDrag(eventInfo))
        return;
    RectTransform* rect = m_TextComponent->get_rectTransform();
    Vector2 local{};
    RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, eventInfo->get_position(),
                                                             eventInfo->get_pressCamera(), local);
    selectIndex = ClampIndex(IndexAtPoint(local) + windowStart);
    // The text is unchanged, so only the highlight is redrawn; scrolling is left to the coroutine.
    MarkCaretDirty();
    // Coming back inside the label makes this false, which ends a running scroll at its next
    // check.
    dragOutside = !RectTransformUtility::RectangleContainsScreenPoint(
        rect, eventInfo->get_position(), eventInfo->get_pressCamera());
    if (dragOutside && dragScrollRoutine == nullptr)
        dragScrollRoutine = StartCoroutine(DragScrollRoutine(eventInfo));
    eventInfo->Consume();
}

// Only prepares the iterator; its body runs once StartCoroutine steps it.
System::Collections::IEnumerator* InputField::DragScrollRoutine(PointerEventInfo* eventInfo)
{
    auto* routine = ScriptNew<DragScrollIterator>();
    routine->m_Field = this;
    routine->m_Pointer = eventInfo;
    return ScriptCast<System::Collections::IEnumerator>(routine);
}
} // namespace OrvixEngine::UI

namespace
{
using namespace OrvixEngine::UI;

// Describes the blink iterator to the script runtime: its base class, its one field and the
// MoveNext override.
ORVIX_SCRIPT_CLASS(CaretBlinkRoutine, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<ScriptIterator>();
    ORVIX_PRIVATE_FIELDS(m_Field);
    ORVIX_OVERRIDES(MoveNext);
}

// The same description for the drag scroll iterator, which has the pointer event as a second
// field.
ORVIX_SCRIPT_CLASS(DragScrollIterator, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<ScriptIterator>();
    ORVIX_PRIVATE_FIELDS(m_Field, m_Pointer);
    ORVIX_OVERRIDES(MoveNext);
}
} // namespace
