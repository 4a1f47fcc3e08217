// Native bodies of OrvixEngine.GUIStyle, GUIStyleState and RectOffset: Init
// makes the native record a handle wraps, with its defaults; Cleanup (run by
// the handle's finaliser, on the finaliser thread) frees it. The accessors
// are guarded: a null handle, or one whose record is gone, raises
// NullReferenceException "GetRef" and changes nothing. The IntPtr forms take
// the native style itself. Drawing and measuring go to Runtime/IMGUI.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ManagedGUIContent.h"

#include <cstddef>
#include <cstdint>

namespace
{
void RectOffsetInitBody(ScriptingObjectPtr self)
{
    // The type argument must be the one RectOffsetCleanupBody passes, since the record has to be
    // destroyed as the type it was created as.
    CreateWrappedEngineValue<RectOffset>(self);
}

void RectOffsetCleanupBody(ScriptingObjectPtr self)
{
    // The counterpart of RectOffsetInitBody. It runs on the finaliser thread, so nothing that
    // belongs to the main thread should be added here.
    DestroyWrappedEngineValue<RectOffset>(self);
}

// The guard for the RectOffset accessors: they use the returned reference at once, so the raise
// below must not return to them.
RectOffset& OffsetOf(ScriptingObjectPtr self)
{
    // The cast does no run-time check. It is right only because these bodies are bound to methods
    // of RectOffset, whose handles wrap this record type.
    auto* offset = static_cast<RectOffset*>(GetWrappedEngineValue(self));
    if (offset == nullptr)
        RaiseNullException("GetRef");
    // The reference points into the record the handle wraps, so writes through it change the style
    // value itself and not a copy.
    return *offset;
}

// The four edges share one getter and one setter body each, picked by the
// member they touch.
template <std::int32_t RectOffset::*Edge>
std::int32_t RectOffsetGetEdgeBody(ScriptingObjectPtr self)
{
    // Edge is a pointer to member fixed at compile time. With &RectOffset::m_Left this reads
    // m_Left, and each edge becomes a separate function with its own address, which is what the
    // binding table needs.
    return OffsetOf(self).*Edge;
}
template <std::int32_t RectOffset::*Edge>
void RectOffsetSetEdgeBody(ScriptingObjectPtr self, std::int32_t value)
{
    // The value is stored unchanged, so negative offsets are accepted.
    OffsetOf(self).*Edge = value;
}

std::int32_t RectOffsetGetHorizontalBody(ScriptingObjectPtr self)
{
    // Asked of the record on each call instead of being stored, so it follows the edge setters.
    // Only a getter is bound for it.
    return OffsetOf(self).GetHorizontal();
}

std::int32_t RectOffsetGetVerticalBody(ScriptingObjectPtr self)
{
    // As for the horizontal value: derived from the record when asked, and read-only for scripts.
    return OffsetOf(self).GetVertical();
}

Rectf RectOffsetAddBody(ScriptingObjectPtr self, const Rectf* rect)
{
    // The incoming rectangle is const and stays as it was; the adjusted one is returned by value.
    return OffsetOf(self).Add(*rect);
}

Rectf RectOffsetRemoveBody(ScriptingObjectPtr self, const Rectf* rect)
{
    // The companion of RectOffsetAddBody, with the same guard and the same by-value result.
    return OffsetOf(self).Remove(*rect);
}

// GUIStyleState ---------------------------------------------------------------

GUIStyleState& StateOf(ScriptingObjectPtr self)
{
    // Same unchecked cast as in OffsetOf, valid because these bodies are bound to GUIStyleState
    // methods.
    auto* state = static_cast<GUIStyleState*>(GetWrappedEngineValue(self));
    if (state == nullptr)
        RaiseNullException("GetRef");
    // The reference lets the setters below write into the record directly.
    return *state;
}

void GUIStyleStateInitBody(ScriptingObjectPtr self)
{
    // Pairs with GUIStyleStateCleanupBody through the same type argument.
    CreateWrappedEngineValue<GUIStyleState>(self);
}

void GUIStyleStateCleanupBody(ScriptingObjectPtr self)
{
    // A null handle is skipped quietly instead of raising the accessors' exception, because the
    // finaliser has no script caller that could handle one.
    if (self != nullptr)
        DestroyWrappedEngineValue<GUIStyleState>(self);
}

void GUIStyleStateSetBackgroundBody(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // Only the texture's instance ID is stored, not a pointer, so the record has no address that
    // could go stale when the texture is destroyed. GUIStyleStateGetBackgroundBody turns the ID
    // back into an object.
    StateOf(self).m_Background.instanceID = GetInstanceIDFromScriptingWrapper(texture);
}

ScriptingObjectPtr GUIStyleStateGetBackgroundBody(ScriptingObjectPtr self)
{
    // Copied out before the lookup, so the rest of the getter needs only the ID.
    const InstanceID id = StateOf(self).m_Background.instanceID;
    // The ID is resolved at the time of the read through a PPtr, and the object found is then
    // wrapped for the script.
    return GetOrCreateManagedWrapper(PPtr<Texture2D>(id).Get());
}

// The guard runs before the assignment, so the caller's colour is not written when the handle is
// bad.
void GUIStyleStateGetTextColorBody(ScriptingObjectPtr self, ColorRGBAf* color)
{
    *color = StateOf(self).m_TextColor;
}

void GUIStyleStateSetTextColorBody(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    // Copies all components as given, without clamping.
    StateOf(self).m_TextColor = *color;
}

// GUIStyle --------------------------------------------------------------------

GUIStyle& StyleOf(ScriptingObjectPtr self)
{
    // Same unchecked cast as in OffsetOf and StateOf, valid because these bodies are bound to
    // GUIStyle methods.
    auto* style = static_cast<GUIStyle*>(GetWrappedEngineValue(self));
    if (style == nullptr)
        RaiseNullException("GetRef");
    // Refers to the wrapped record itself, which is why StateAt and OffsetAt may hand out pointers
    // into it.
    return *style;
}

// For the bodies that receive a style's address instead of its handle. It makes no null test and
// raises nothing, so the managed side must pass the address of a living style. The const result
// keeps drawing and measuring from changing the style.
const GUIStyle& NativeStyle(void* style)
{
    return *static_cast<const GUIStyle*>(style);
}

void GUIStyleInitBody(ScriptingObjectPtr self)
{
    // Gives the handle a new record with default values; GUIStyleInitCopyBody starts the same way
    // and then overwrites them.
    CreateWrappedEngineValue<GUIStyle>(self);
}

void GUIStyleInitCopyBody(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    // The source is resolved before anything is created. A bad source therefore raises while the
    // new handle still has no native record, and nothing needs to be undone.
    const GUIStyle& source = StyleOf(other);
    // Creation can yield null, in which case the copy is skipped. Otherwise the assignment
    // replaces the defaults with the source's values, and the two styles are separate records from
    // then on.
    if (GUIStyle* copy = CreateWrappedEngineValue<GUIStyle>(self))
        *copy = source;
}

void GUIStyleCleanupBody(ScriptingObjectPtr self)
{
    // Tolerates a null handle for the same reason as GUIStyleStateCleanupBody. The states and
    // offsets are members of the style, so they go with it.
    if (self != nullptr)
        DestroyWrappedEngineValue<GUIStyle>(self);
}

ScriptingStringPtr GUIStyleGetNameBody(ScriptingObjectPtr self)
{
    // Makes a new managed string from the stored name, so the script never sees the native buffer.
    return ScriptingStringNew(StyleOf(self).m_Name.c_str());
}

void GUIStyleSetNameBody(ScriptingObjectPtr self, ICallString name)
{
    // Resolving the handle first means a bad one raises before the text is converted.
    GUIStyle& style = StyleOf(self);
    style.m_Name = name.ToUTF8();
}

// States 0..7 and offsets 0..3 in the record's order; another index raises
// an out-of-range error rather than pointing outside the record.
GUIStyleState* StateAt(GUIStyle& style, std::int32_t index)
{
    // The order is a contract with the managed side, which selects a state by number: 0 is
    // m_Normal, 3 is m_Focused and 5 is m_OnHover. The array is local, but its pointers refer to
    // the caller's style and stay valid after the return.
    GUIStyleState* const states[] = {&style.m_Normal,   &style.m_Hover,    &style.m_Active,
                                     &style.m_Focused,  &style.m_OnNormal, &style.m_OnHover,
                                     &style.m_OnActive, &style.m_OnFocused};
    // The test must come before the array is read. Indices -1 and 8 both raise; the bound has to
    // change together with the list above.
    if (index < 0 || index >= 8)
        RaiseOutOfRangeException("index %d", index);
    // Points at a member of the style, so it stays valid only as long as the style's record does.
    return states[index];
}

RectOffset* OffsetAt(GUIStyle& style, std::int32_t index)
{
    // Also ordered by the numbers the managed side uses: 0 border, 1 margin, 2 padding, 3
    // overflow.
    RectOffset* const offsets[] = {&style.m_Border, &style.m_Margin, &style.m_Padding,
                                   &style.m_Overflow};
    // Same rule as in StateAt with four entries, so 3 is the last index accepted and 4 raises.
    if (index < 0 || index >= 4)
        RaiseOutOfRangeException("index %d", index);
    // Another pointer into the style's own record rather than a separate allocation.
    return offsets[index];
}

void* GUIStyleGetStyleStatePtrBody(ScriptingObjectPtr self, std::int32_t index)
{
    // Two guards apply in turn: StyleOf rejects a bad handle, then StateAt a bad index. The
    // address returned is inside the style, so the style owns it: whoever wraps it must keep the
    // style alive and must not free it.
    return StateAt(StyleOf(self), index);
}

// Copies the whole state into the style's own member, so later edits of the source do not show in
// the style. The source is a native address and must point at a living GUIStyleState.
void GUIStyleAssignStyleStateBody(ScriptingObjectPtr self, std::int32_t index, void* state)
{
    *StateAt(StyleOf(self), index) = *static_cast<const GUIStyleState*>(state);
}

void* GUIStyleGetRectOffsetPtrBody(ScriptingObjectPtr self, std::int32_t index)
{
    // As with GUIStyleGetStyleStatePtrBody, the style keeps ownership and edits through the
    // address change the style directly.
    return OffsetAt(StyleOf(self), index);
}

// Copies the four edges by value into the offset chosen by the index; source and style share
// nothing afterwards.
void GUIStyleAssignRectOffsetBody(ScriptingObjectPtr self, std::int32_t index, void* offset)
{
    *OffsetAt(StyleOf(self), index) = *static_cast<const RectOffset*>(offset);
}

// The plain members share one getter and one setter body each.
template <class T, T GUIStyle::*Member> T GUIStyleGetBody(ScriptingObjectPtr self)
{
    // T has to be the member's exact type, or the template argument does not match. The two
    // template arguments contain a comma, so the binding lines below wrap these names in
    // parentheses; without them the macro would see an extra argument.
    return StyleOf(self).*Member;
}
template <class T, T GUIStyle::*Member> void GUIStyleSetBody(ScriptingObjectPtr self, T value)
{
    // Stored without a range check: numbers such as the alignment or the font style reach the
    // record just as the script passed them.
    StyleOf(self).*Member = value;
}

// Flags have their own pair because the record holds a C++ bool while the managed side exchanges a
// ScriptingBool; the general pair uses a single type for both.
template <bool GUIStyle::*Flag> ScriptingBool GUIStyleGetFlagBody(ScriptingObjectPtr self)
{
    // The member access binds tighter than the conditional, so it is the flag that is tested, and
    // the result is exactly 1 or 0.
    return StyleOf(self).*Flag ? 1 : 0;
}
template <bool GUIStyle::*Flag>
void GUIStyleSetFlagBody(ScriptingObjectPtr self, ScriptingBool value)
{
    // Any non-zero input becomes true, so a value such as 2 does not reach the bool member as a
    // raw byte.
    StyleOf(self).*Flag = value != 0;
}

// Writes the caller's vector only after the handle has passed the guard.
void GUIStyleGetContentOffsetBody(ScriptingObjectPtr self, Vector2f* offset)
{
    *offset = StyleOf(self).m_ContentOffset;
}

void GUIStyleSetContentOffsetBody(ScriptingObjectPtr self, const Vector2f* offset)
{
    // Both components are replaced together.
    StyleOf(self).m_ContentOffset = *offset;
}

void GUIStyleSetClipOffsetBody(ScriptingObjectPtr self, const Vector2f* offset)
{
    // Write-only for scripts: this file binds no getter for the clip offset.
    StyleOf(self).m_ClipOffset = *offset;
}

float GUIStyleGetLineHeightBody(void* style)
{
    // Takes the native address, so the handle guard does not apply; the result depends on the
    // style alone, with no content passed.
    return IMGUI::GetLineHeight(NativeStyle(style));
}

ScriptingObjectPtr GUIStyleGetFontBody(ScriptingObjectPtr self)
{
    // The font is kept as an instance ID, like a state's background.
    const InstanceID id = StyleOf(self).m_Font.instanceID;
    // Resolved on each read through a PPtr and then wrapped, so the style itself holds no pointer
    // to the font.
    return GetOrCreateManagedWrapper(PPtr<TextRenderingPrivate::Font>(id).Get());
}

// The managed draw arguments, field by field.
struct DrawArguments
{
    // The native style's address, as NativeStyle expects it. Its eight bytes put the next field at
    // offset 8.
    void* style;
    // Takes 16 bytes, from offset 8 to 24.
    Rectf position;
    // The four flags are 32-bit integers, not bools, at offsets 24, 28, 32 and 36, which brings
    // the size to 40. Changing one to a bool would move the fields after it.
    std::int32_t isHover;
    std::int32_t isActive;
    std::int32_t on;
    std::int32_t hasKeyboardFocus;
};

// Mirrors a managed struct byte for byte, so fields may be added, removed or reordered only
// together with that struct.
struct DrawWithTextSelectionArguments
{
    void* style;
    Rectf position;
    // The two text positions fill offsets 24 to 32, so the colours start at 32 with no padding
    // between.
    std::int32_t firstPos;
    std::int32_t lastPos;
    // Each colour takes 16 bytes: this one lies at 32 and the selection colour at 48, which puts
    // isHover at 64.
    ColorRGBAf cursorColor;
    ColorRGBAf selectionColor;
    std::int32_t isHover;
    std::int32_t isActive;
    std::int32_t on;
    std::int32_t hasKeyboardFocus;
    // The last field, at offset 80: isHover at 64 is followed by three more four-byte flags at 68,
    // 72 and 76.
    std::int32_t drawSelectionAsComposition;
};

// Stops the build when the layout drifts from the managed one, where a mismatch would otherwise
// only show as wrong values at run time. It also ties the file to 8-byte pointers: with 4-byte
// ones, position would sit at offset 4.
static_assert(offsetof(DrawArguments, position) == 8 && sizeof(DrawArguments) == 40);
// The three offsets cover the places where a change would show: after the positions, after the two
// colours, and at the last flag.
static_assert(offsetof(DrawWithTextSelectionArguments, cursorColor) == 32 &&
              offsetof(DrawWithTextSelectionArguments, isHover) == 64 &&
              offsetof(DrawWithTextSelectionArguments, drawSelectionAsComposition) == 80);

void GUIStyleDrawBody(ScriptingObjectPtr content, const DrawArguments* arguments)
{
    // Each integer is compared with zero to give a bool. The caller supplies the hover, active and
    // focus states itself here, whereas GUIStyleDraw2Body passes a control ID.
    IMGUI::Draw(NativeStyle(arguments->style), arguments->position, GUIContentFromManaged(content),
                arguments->isHover != 0, arguments->isActive != 0, arguments->on != 0,
                arguments->hasKeyboardFocus != 0);
}

void GUIStyleDraw2Body(void* style, const Rectf* position, ScriptingObjectPtr content,
                       std::int32_t controlID, ScriptingBool on)
{
    // Selects the Draw overload that takes a control ID; hover, active and focus are not passed by
    // the script in this form.
    IMGUI::Draw(NativeStyle(style), *position, GUIContentFromManaged(content), controlID, on != 0);
}

float GUIStyleGetCursorFlashOffsetBody()
{
    // The dispatcher may not exist, so it is fetched as a pointer and tested; the offset is then
    // 0.
    const GUIDispatcher* dispatcher = GetGUIDispatcherPtr();
    return dispatcher != nullptr ? dispatcher->GetCursorFlashTime() : 0.0f;
}

void GUIStyleDrawCursorBody(void* style, const Rectf* position, ScriptingObjectPtr content,
                            std::int32_t index, const ColorRGBAf* cursorColor)
{
    // Position and colour are read through their pointers, while the index goes on unchecked as a
    // position in the content's text.
    IMGUI::DrawCursor(NativeStyle(style), *position, GUIContentFromManaged(content), index,
                      *cursorColor);
}

void GUIStyleDrawWithTextSelectionBody(ScriptingObjectPtr content,
                                       const DrawWithTextSelectionArguments* a)
{
    // The call does not follow the struct's order: the flags come first, with
    // drawSelectionAsComposition moved ahead of the two positions, and the colours come last. The
    // bools and the integers convert to each other silently, so a swapped pair would still
    // compile; check the order by hand after any edit.
    IMGUI::DrawWithTextSelection(NativeStyle(a->style), a->position, GUIContentFromManaged(content),
                                 a->isHover != 0, a->isActive != 0, a->on != 0,
                                 a->hasKeyboardFocus != 0, a->drawSelectionAsComposition != 0,
                                 a->firstPos, a->lastPos, a->cursorColor, a->selectionColor);
}

void GUIStyleSetDefaultFontBody(ScriptingObjectPtr font)
{
    // The font is handed over as an instance ID, matching how a style refers to its own font.
    IMGUI::SetDefaultFont(GetInstanceIDFromScriptingWrapper(font));
}

// Goes from a text index to a point, and GUIStyleGetCursorStringIndexBody goes the other way. Both
// need the same style, rectangle and content for their answers to correspond.
void GUIStyleGetCursorPixelPositionBody(void* style, const Rectf* position,
                                        ScriptingObjectPtr content, std::int32_t index,
                                        Vector2f* result)
{
    *result = IMGUI::GetCursorPixelPosition(NativeStyle(style), *position,
                                            GUIContentFromManaged(content), index);
}

std::int32_t GUIStyleGetCursorStringIndexBody(void* style, const Rectf* position,
                                              ScriptingObjectPtr content, const Vector2f* point)
{
    // The point is read through its pointer, and the text index is returned directly rather than
    // through an out parameter.
    return IMGUI::GetCursorStringIndex(NativeStyle(style), *position,
                                       GUIContentFromManaged(content), *point);
}

// No width is given, so this measures the content without a width limit from the caller;
// GUIStyleCalcHeightBody is the form that takes one.
void GUIStyleCalcSizeBody(void* style, ScriptingObjectPtr content, Vector2f* size)
{
    *size = IMGUI::CalcSize(NativeStyle(style), GUIContentFromManaged(content));
}

float GUIStyleCalcHeightBody(void* style, ScriptingObjectPtr content, float width)
{
    // The height is worked out for the width given, so a caller that changes the width has to ask
    // again.
    return IMGUI::CalcHeight(NativeStyle(style), GUIContentFromManaged(content), width);
}

void GUIStyleCalcMinMaxWidthBody(void* style, ScriptingObjectPtr content, float* minWidth,
                                 float* maxWidth)
{
    // Both results are written through the caller's pointers, so neither may be null.
    IMGUI::CalcMinMaxWidth(NativeStyle(style), GUIContentFromManaged(content), *minWidth,
                           *maxWidth);
}

// Builds the registration function and the lookup name from one member, with the class fixed to
// RectOffset. For get_left it defines Register_OrvixEngine_RectOffset_get_left and binds
// OrvixEngine.RectOffset::get_left. The cast drops the signature, so a body whose parameters
// differ from the managed method is not caught by the compiler.
#define ORVIX_RECT_OFFSET_BINDING(member, body)                                                    \
    void Register_OrvixEngine_RectOffset_##member()                                                \
    {                                                                                              \
        AddInternalCall("OrvixEngine.RectOffset::" #member, reinterpret_cast<const void*>(&body)); \
    }
// Each line here only defines a function. It takes effect through its entry in kGUIStyleBindings,
// which also lists the functions the second macro defines for GUIStyleState and GUIStyle.
ORVIX_RECT_OFFSET_BINDING(Init, RectOffsetInitBody)
ORVIX_RECT_OFFSET_BINDING(Cleanup, RectOffsetCleanupBody)
ORVIX_RECT_OFFSET_BINDING(get_left, RectOffsetGetEdgeBody<&RectOffset::m_Left>)
ORVIX_RECT_OFFSET_BINDING(set_left, RectOffsetSetEdgeBody<&RectOffset::m_Left>)
ORVIX_RECT_OFFSET_BINDING(get_right, RectOffsetGetEdgeBody<&RectOffset::m_Right>)
ORVIX_RECT_OFFSET_BINDING(set_right, RectOffsetSetEdgeBody<&RectOffset::m_Right>)
ORVIX_RECT_OFFSET_BINDING(get_top, RectOffsetGetEdgeBody<&RectOffset::m_Top>)
ORVIX_RECT_OFFSET_BINDING(set_top, RectOffsetSetEdgeBody<&RectOffset::m_Top>)
ORVIX_RECT_OFFSET_BINDING(get_bottom, RectOffsetGetEdgeBody<&RectOffset::m_Bottom>)
ORVIX_RECT_OFFSET_BINDING(set_bottom, RectOffsetSetEdgeBody<&RectOffset::m_Bottom>)
ORVIX_RECT_OFFSET_BINDING(get_horizontal, RectOffsetGetHorizontalBody)
ORVIX_RECT_OFFSET_BINDING(get_vertical, RectOffsetGetVerticalBody)
ORVIX_RECT_OFFSET_BINDING(INTERNAL_CALL_Add, RectOffsetAddBody)
ORVIX_RECT_OFFSET_BINDING(INTERNAL_CALL_Remove, RectOffsetRemoveBody)
#undef ORVIX_RECT_OFFSET_BINDING

#define ORVIX_STYLE_BINDING(klass, member, body)                                                   \
    void Register_OrvixEngine_##klass##_##member()                                                 \
    {                                                                                              \
        AddInternalCall("OrvixEngine." #klass "::" #member, reinterpret_cast<const void*>(&body)); \
    }
ORVIX_STYLE_BINDING(GUIStyleState, Init, GUIStyleStateInitBody)
ORVIX_STYLE_BINDING(GUIStyleState, Cleanup, GUIStyleStateCleanupBody)
ORVIX_STYLE_BINDING(GUIStyleState, SetBackgroundInternal, GUIStyleStateSetBackgroundBody)
ORVIX_STYLE_BINDING(GUIStyleState, GetBackgroundInternal, GUIStyleStateGetBackgroundBody)
ORVIX_STYLE_BINDING(GUIStyleState, INTERNAL_get_textColor, GUIStyleStateGetTextColorBody)
ORVIX_STYLE_BINDING(GUIStyleState, INTERNAL_set_textColor, GUIStyleStateSetTextColorBody)
ORVIX_STYLE_BINDING(GUIStyle, Init, GUIStyleInitBody)
ORVIX_STYLE_BINDING(GUIStyle, InitCopy, GUIStyleInitCopyBody)
ORVIX_STYLE_BINDING(GUIStyle, Cleanup, GUIStyleCleanupBody)
ORVIX_STYLE_BINDING(GUIStyle, get_name, GUIStyleGetNameBody)
ORVIX_STYLE_BINDING(GUIStyle, set_name, GUIStyleSetNameBody)
ORVIX_STYLE_BINDING(GUIStyle, GetStyleStatePtr, GUIStyleGetStyleStatePtrBody)
ORVIX_STYLE_BINDING(GUIStyle, AssignStyleState, GUIStyleAssignStyleStateBody)
ORVIX_STYLE_BINDING(GUIStyle, GetRectOffsetPtr, GUIStyleGetRectOffsetPtrBody)
ORVIX_STYLE_BINDING(GUIStyle, AssignRectOffset, GUIStyleAssignRectOffsetBody)
ORVIX_STYLE_BINDING(GUIStyle, get_imagePosition,
                    (GUIStyleGetBody<std::int32_t, &GUIStyle::m_ImagePosition>))
ORVIX_STYLE_BINDING(GUIStyle, set_alignment,
                    (GUIStyleSetBody<std::int32_t, &GUIStyle::m_Alignment>))
ORVIX_STYLE_BINDING(GUIStyle, get_wordWrap, (GUIStyleGetFlagBody<&GUIStyle::m_WordWrap>))
ORVIX_STYLE_BINDING(GUIStyle, set_wordWrap, (GUIStyleSetFlagBody<&GUIStyle::m_WordWrap>))
ORVIX_STYLE_BINDING(GUIStyle, INTERNAL_get_contentOffset, GUIStyleGetContentOffsetBody)
ORVIX_STYLE_BINDING(GUIStyle, INTERNAL_set_contentOffset, GUIStyleSetContentOffsetBody)
ORVIX_STYLE_BINDING(GUIStyle, INTERNAL_set_Internal_clipOffset, GUIStyleSetClipOffsetBody)
ORVIX_STYLE_BINDING(GUIStyle, get_fixedWidth, (GUIStyleGetBody<float, &GUIStyle::m_FixedWidth>))
ORVIX_STYLE_BINDING(GUIStyle, get_fixedHeight, (GUIStyleGetBody<float, &GUIStyle::m_FixedHeight>))
ORVIX_STYLE_BINDING(GUIStyle, get_stretchWidth, (GUIStyleGetFlagBody<&GUIStyle::m_StretchWidth>))
ORVIX_STYLE_BINDING(GUIStyle, set_stretchWidth, (GUIStyleSetFlagBody<&GUIStyle::m_StretchWidth>))
ORVIX_STYLE_BINDING(GUIStyle, get_stretchHeight, (GUIStyleGetFlagBody<&GUIStyle::m_StretchHeight>))
ORVIX_STYLE_BINDING(GUIStyle, set_stretchHeight, (GUIStyleSetFlagBody<&GUIStyle::m_StretchHeight>))
ORVIX_STYLE_BINDING(GUIStyle, Internal_GetLineHeight, GUIStyleGetLineHeightBody)
ORVIX_STYLE_BINDING(GUIStyle, GetFontInternal, GUIStyleGetFontBody)
ORVIX_STYLE_BINDING(GUIStyle, set_fontSize, (GUIStyleSetBody<std::int32_t, &GUIStyle::m_FontSize>))
ORVIX_STYLE_BINDING(GUIStyle, set_fontStyle,
                    (GUIStyleSetBody<std::int32_t, &GUIStyle::m_FontStyle>))
ORVIX_STYLE_BINDING(GUIStyle, Internal_Draw, GUIStyleDrawBody)
ORVIX_STYLE_BINDING(GUIStyle, INTERNAL_CALL_Internal_Draw2, GUIStyleDraw2Body)
ORVIX_STYLE_BINDING(GUIStyle, Internal_GetCursorFlashOffset, GUIStyleGetCursorFlashOffsetBody)
ORVIX_STYLE_BINDING(GUIStyle, INTERNAL_CALL_Internal_DrawCursor, GUIStyleDrawCursorBody)
ORVIX_STYLE_BINDING(GUIStyle, Internal_DrawWithTextSelection, GUIStyleDrawWithTextSelectionBody)
ORVIX_STYLE_BINDING(GUIStyle, SetDefaultFont, GUIStyleSetDefaultFontBody)
ORVIX_STYLE_BINDING(GUIStyle, INTERNAL_CALL_Internal_GetCursorPixelPosition,
                    GUIStyleGetCursorPixelPositionBody)
ORVIX_STYLE_BINDING(GUIStyle, INTERNAL_CALL_Internal_GetCursorStringIndex,
                    GUIStyleGetCursorStringIndexBody)
ORVIX_STYLE_BINDING(GUIStyle, Internal_CalcSize, GUIStyleCalcSizeBody)
ORVIX_STYLE_BINDING(GUIStyle, Internal_CalcHeight, GUIStyleCalcHeightBody)
ORVIX_STYLE_BINDING(GUIStyle, Internal_CalcMinMaxWidth, GUIStyleCalcMinMaxWidthBody)
#undef ORVIX_STYLE_BINDING

const ScriptBindingRegistrationFunction kGUIStyleBindings[] = {
    &Register_OrvixEngine_RectOffset_Init,
    &Register_OrvixEngine_RectOffset_Cleanup,
    &Register_OrvixEngine_RectOffset_get_left,
    &Register_OrvixEngine_RectOffset_set_left,
    &Register_OrvixEngine_RectOffset_get_right,
    &Register_OrvixEngine_RectOffset_set_right,
    &Register_OrvixEngine_RectOffset_get_top,
    &Register_OrvixEngine_RectOffset_set_top,
    &Register_OrvixEngine_RectOffset_get_bottom,
    &Register_OrvixEngine_RectOffset_set_bottom,
    &Register_OrvixEngine_RectOffset_get_horizontal,
    &Register_OrvixEngine_RectOffset_get_vertical,
    &Register_OrvixEngine_RectOffset_INTERNAL_CALL_Add,
    &Register_OrvixEngine_RectOffset_INTERNAL_CALL_Remove,
    &Register_OrvixEngine_GUIStyle_Init,
    &Register_OrvixEngine_GUIStyle_Cleanup,
    &Register_OrvixEngine_GUIStyleState_Init,
    &Register_OrvixEngine_GUIStyleState_Cleanup,
    &Register_OrvixEngine_GUIStyleState_SetBackgroundInternal,
    &Register_OrvixEngine_GUIStyleState_GetBackgroundInternal,
    &Register_OrvixEngine_GUIStyleState_INTERNAL_get_textColor,
    &Register_OrvixEngine_GUIStyleState_INTERNAL_set_textColor,
    &Register_OrvixEngine_GUIStyle_InitCopy,
    &Register_OrvixEngine_GUIStyle_get_name,
    &Register_OrvixEngine_GUIStyle_set_name,
    &Register_OrvixEngine_GUIStyle_GetStyleStatePtr,
    &Register_OrvixEngine_GUIStyle_AssignStyleState,
    &Register_OrvixEngine_GUIStyle_GetRectOffsetPtr,
    &Register_OrvixEngine_GUIStyle_AssignRectOffset,
    &Register_OrvixEngine_GUIStyle_get_imagePosition,
    &Register_OrvixEngine_GUIStyle_set_alignment,
    &Register_OrvixEngine_GUIStyle_get_wordWrap,
    &Register_OrvixEngine_GUIStyle_set_wordWrap,
    &Register_OrvixEngine_GUIStyle_INTERNAL_get_contentOffset,
    &Register_OrvixEngine_GUIStyle_INTERNAL_set_contentOffset,
    &Register_OrvixEngine_GUIStyle_INTERNAL_set_Internal_clipOffset,
    &Register_OrvixEngine_GUIStyle_get_fixedWidth,
    &Register_OrvixEngine_GUIStyle_get_fixedHeight,
    &Register_OrvixEngine_GUIStyle_get_stretchWidth,
    &Register_OrvixEngine_GUIStyle_set_stretchWidth,
    &Register_OrvixEngine_GUIStyle_get_stretchHeight,
    &Register_OrvixEngine_GUIStyle_set_stretchHeight,
    &Register_OrvixEngine_GUIStyle_Internal_GetLineHeight,
    &Register_OrvixEngine_GUIStyle_GetFontInternal,
    &Register_OrvixEngine_GUIStyle_set_fontSize,
    &Register_OrvixEngine_GUIStyle_set_fontStyle,
    &Register_OrvixEngine_GUIStyle_Internal_Draw,
    &Register_OrvixEngine_GUIStyle_INTERNAL_CALL_Internal_Draw2,
    &Register_OrvixEngine_GUIStyle_Internal_GetCursorFlashOffset,
    &Register_OrvixEngine_GUIStyle_INTERNAL_CALL_Internal_DrawCursor,
    &Register_OrvixEngine_GUIStyle_Internal_DrawWithTextSelection,
    &Register_OrvixEngine_GUIStyle_SetDefaultFont,
    &Register_OrvixEngine_GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition,
    &Register_OrvixEngine_GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex,
    &Register_OrvixEngine_GUIStyle_Internal_CalcSize,
    &Register_OrvixEngine_GUIStyle_Internal_CalcHeight,
    &Register_OrvixEngine_GUIStyle_Internal_CalcMinMaxWidth,
};
// One list serves all three classes. Its array contains only function addresses and is complete
// before this object is constructed.
const ScriptBindingRegistrationList s_GUIStyleBindings(kGUIStyleBindings);
} // namespace
