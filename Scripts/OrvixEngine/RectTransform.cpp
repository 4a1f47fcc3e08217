// OrvixEngine.RectTransform: members and registration.
#include "Scripts/OrvixEngine/RectTransform.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::DrivenPropertyTracker;
using OrvixEngine::Rect;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;

namespace
{
// Reads and writes the layout values of a user-interface rectangle through engine bindings and
// builds the larger layout operations on top of them. Two helpers turn the by-address bindings
// into by-value getters and setters. The compound operations read the current values, change one
// corner or axis and write the result back, so the order of reads and writes matters. A static
// delegate carries the reapply notification to its subscribers. The classes are registered with
// the script runtime at the end.
ScriptBinding<void(RectTransform*, Rect*)> s_RectTransformGetRect(
    "OrvixEngine.RectTransform::INTERNAL_get_rect(OrvixEngine.Rect&)");
ScriptBinding<void(RectTransform*, Vector2*)> s_RectTransformGetAnchorMin(
    "OrvixEngine.RectTransform::INTERNAL_get_anchorMin(OrvixEngine.Vector2&)");
ScriptBinding<void(RectTransform*, Vector2*)> s_RectTransformSetAnchorMin(
    "OrvixEngine.RectTransform::INTERNAL_set_anchorMin(OrvixEngine.Vector2&)");
ScriptBinding<void(RectTransform*, Vector2*)> s_RectTransformGetAnchorMax(
    "OrvixEngine.RectTransform::INTERNAL_get_anchorMax(OrvixEngine.Vector2&)");
ScriptBinding<void(RectTransform*, Vector2*)> s_RectTransformSetAnchorMax(
    "OrvixEngine.RectTransform::INTERNAL_set_anchorMax(OrvixEngine.Vector2&)");
ScriptBinding<void(RectTransform*, Vector2*)> s_RectTransformGetAnchoredPosition(
    "OrvixEngine.RectTransform::INTERNAL_get_anchoredPosition(OrvixEngine.Vector2&)");
ScriptBinding<void(RectTransform*, Vector2*)> s_RectTransformSetAnchoredPosition(
    "OrvixEngine.RectTransform::INTERNAL_set_anchoredPosition(OrvixEngine.Vector2&)");
ScriptBinding<void(RectTransform*, Vector2*)> s_RectTransformGetSizeDelta(
    "OrvixEngine.RectTransform::INTERNAL_get_sizeDelta(OrvixEngine.Vector2&)");
ScriptBinding<void(RectTransform*, Vector2*)> s_RectTransformSetSizeDelta(
    "OrvixEngine.RectTransform::INTERNAL_set_sizeDelta(OrvixEngine.Vector2&)");
ScriptBinding<void(RectTransform*, Vector2*)> s_RectTransformGetPivot(
    "OrvixEngine.RectTransform::INTERNAL_get_pivot(OrvixEngine.Vector2&)");
ScriptBinding<void(RectTransform*, Vector2*)> s_RectTransformSetPivot(
    "OrvixEngine.RectTransform::INTERNAL_set_pivot(OrvixEngine.Vector2&)");

// Shared by the Vector2 getters. The local starts at (0, 0) and the binding fills it in through
// its address.
Vector2 ReadLayoutVector(ScriptBinding<void(RectTransform*, Vector2*)>& getter, RectTransform* self)
{
    Vector2 value{};
    getter(self, &value);
    return value;
}

// The binding gets the address of this function's own copy, so nothing it does can reach the
// caller's vector.
void WriteLayoutVector(ScriptBinding<void(RectTransform*, Vector2*)>& setter, RectTransform* self,
                       Vector2 value)
{
    setter(self, &value);
}
} // namespace

// The delegate is static: a subscriber is called for whichever rect transform is sent, not for one
// instance, and stays subscribed until it is removed.
void RectTransform::add_reapplyDrivenProperties(ReapplyDrivenProperties* value)
{
    ScriptEventAdd(reapplyDrivenProperties, value);
}

void RectTransform::remove_reapplyDrivenProperties(ReapplyDrivenProperties* value)
{
    ScriptEventRemove(reapplyDrivenProperties, value);
}

void RectTransform::SendReapplyDrivenProperties(RectTransform* driven)
{
    // The field is copied to a local before the test, so a handler that unsubscribes during the
    // call, and may leave the field null, does not disturb the running invocation.
    if (ReapplyDrivenProperties* handler = reapplyDrivenProperties)
        handler->Invoke(driven);
}

Rect RectTransform::get_rect()
{
    // The rectangle is in this transform's local space, which is why GetWorldCorners still has to
    // transform the corners made from it.
    Rect value{};
    s_RectTransformGetRect(this, &value);
    return value;
}

Vector2 RectTransform::get_anchorMin()
{
    return ReadLayoutVector(s_RectTransformGetAnchorMin, this);
}

void RectTransform::set_anchorMin(Vector2 value)
{
    WriteLayoutVector(s_RectTransformSetAnchorMin, this, value);
}

Vector2 RectTransform::get_anchorMax()
{
    return ReadLayoutVector(s_RectTransformGetAnchorMax, this);
}

void RectTransform::set_anchorMax(Vector2 value)
{
    WriteLayoutVector(s_RectTransformSetAnchorMax, this, value);
}

// Combines two sources: x and y are relative to the anchors, while z is the plain local z.
Vector3 RectTransform::get_anchoredPosition3D()
{
    const Vector2 position = get_anchoredPosition();
    return {position.x, position.y, get_localPosition().z};
}

void RectTransform::set_anchoredPosition3D(Vector3 value)
{
    set_anchoredPosition({value.x, value.y});
    // Read after the first write: moving the anchored position moved it.
    const Vector3 local = get_localPosition();
    // The x and y just read are written back unchanged, so this step alters z alone. Values read
    // before the anchored write would undo the move.
    set_localPosition({local.x, local.y, value.z});
}

Vector2 RectTransform::get_anchoredPosition()
{
    return ReadLayoutVector(s_RectTransformGetAnchoredPosition, this);
}

void RectTransform::set_anchoredPosition(Vector2 value)
{
    WriteLayoutVector(s_RectTransformSetAnchoredPosition, this, value);
}

Vector2 RectTransform::get_sizeDelta()
{
    return ReadLayoutVector(s_RectTransformGetSizeDelta, this);
}

void RectTransform::set_sizeDelta(Vector2 value)
{
    WriteLayoutVector(s_RectTransformSetSizeDelta, this, value);
}

Vector2 RectTransform::get_pivot()
{
    return ReadLayoutVector(s_RectTransformGetPivot, this);
}

void RectTransform::set_pivot(Vector2 value)
{
    WriteLayoutVector(s_RectTransformSetPivot, this, value);
}

// Finds how far the lower-left corner has to travel, takes that distance off the size, then shifts
// the position so that the upper-right corner stays put.
void RectTransform::set_offsetMin(Vector2 value)
{
    // The getters run in this order on purpose: each is a binding call that
    // may lay the rectangle out.
    const Vector2 anchoredPosition = get_anchoredPosition();
    const Vector2 sizeDelta = get_sizeDelta();
    const Vector2 pivot = get_pivot();
    // The lower-left corner lies at position minus size times pivot. With position 0, size 100 and
    // pivot 0.5 it is at -50, so a value of -30 gives an offset of 20.
    const Vector2 offset = value - (anchoredPosition - Vector2::Scale(sizeDelta, pivot));
    set_sizeDelta(get_sizeDelta() - offset);
    // The pivot moves by the share of the offset that lies on its far side. In the same example
    // size becomes 80 and position 10, which puts the corners at -30 and 50; the upper one was at
    // 50 before.
    set_anchoredPosition(get_anchoredPosition() +
                         Vector2::Scale(offset, Vector2::get_one() - get_pivot()));
}

// The mirror image of set_offsetMin: the size grows by the offset and the position moves by offset
// times pivot. With position 10, size 80 and pivot 0.25 the upper corner is at 70. A value of 90
// gives offset 20, size 100 and position 15, so the upper corner lands on 90 and the lower one
// stays at -10.
void RectTransform::set_offsetMax(Vector2 value)
{
    const Vector2 anchoredPosition = get_anchoredPosition();
    const Vector2 sizeDelta = get_sizeDelta();
    const Vector2 pivot = get_pivot();
    const Vector2 offset =
        value - (anchoredPosition + Vector2::Scale(sizeDelta, Vector2::get_one() - pivot));
    set_sizeDelta(get_sizeDelta() + offset);
    set_anchoredPosition(get_anchoredPosition() + Vector2::Scale(offset, get_pivot()));
}

void RectTransform::GetLocalCorners(ScriptArray<Vector3>* fourCornersArray)
{
    // This test is what makes the unchecked element writes below valid. A longer array is
    // accepted, and its elements from index 4 on are left alone.
    if (fourCornersArray == nullptr || fourCornersArray->Length() < 4)
    {
        Debug::LogError(ORVIX_STR("Calling GetLocalCorners with an array that is null or has less "
                                  "than 4 elements."));
        return;
    }
    const Rect r = get_rect();
    // The order is bottom left, top left, top right, bottom right. A rectangle at (0, 0) of size 4
    // by 2 gives (0, 0), (0, 2), (4, 2), (4, 0), with z 0 throughout.
    fourCornersArray->AtUnchecked(0) = {r.x, r.y, 0.0f};
    fourCornersArray->AtUnchecked(1) = {r.x, r.y + r.height, 0.0f};
    fourCornersArray->AtUnchecked(2) = {r.x + r.width, r.y + r.height, 0.0f};
    fourCornersArray->AtUnchecked(3) = {r.x + r.width, r.y, 0.0f};
}

void RectTransform::GetWorldCorners(ScriptArray<Vector3>* fourCornersArray)
{
    // Tested here as well as in GetLocalCorners, so that the message names this method and the
    // loop below never touches a null or short array.
    if (fourCornersArray == nullptr || fourCornersArray->Length() < 4)
    {
        Debug::LogError(ORVIX_STR("Calling GetWorldCorners with an array that is null or has less "
                                  "than 4 elements."));
        return;
    }
    // The caller's array doubles as scratch space: it receives the local corners first, and each
    // is then replaced in place by its world position.
    GetLocalCorners(fourCornersArray);
    for (std::int32_t i = 0; i < 4; ++i)
        fourCornersArray->AtUnchecked(i) = TransformPoint(fourCornersArray->AtUnchecked(i));
}

void RectTransform::SetInsetAndSizeFromParentEdge(std::int32_t edge, float inset, float size)
{
    // Top and bottom work on y, and any other edge value works on x.
    const std::int32_t axis = (edge == 2 || edge == 3) ? 1 : 0;
    // The right and top edges are measured from the parent's far side.
    const bool far = edge == 1 || edge == 2;
    const float anchor = far ? 1.0f : 0.0f;

    // Each vector is read whole, changed on one axis and written back, which preserves the layout
    // on the other axis.
    Vector2 anchorMin = get_anchorMin();
    anchorMin.set_Item(axis, anchor);
    set_anchorMin(anchorMin);
    Vector2 anchorMax = get_anchorMax();
    anchorMax.set_Item(axis, anchor);
    set_anchorMax(anchorMax);

    Vector2 sizeDelta = get_sizeDelta();
    // Both anchors now coincide on this axis, so the parent's size adds nothing and sizeDelta is
    // the full size.
    sizeDelta.set_Item(axis, size);
    set_sizeDelta(sizeDelta);

    Vector2 anchoredPosition = get_anchoredPosition();
    const float pivot = get_pivot().get_Item(axis);
    // Places the pivot so that the chosen edge sits inset units inside the parent. With size 100,
    // pivot 0.5 and inset 10, the left edge gives 50 + 10 = 60, and the right edge gives -10 - 50
    // = -60, measured back from the far side.
    anchoredPosition.set_Item(axis, far ? -inset - (1.0f - pivot) * size : pivot * size + inset);
    set_anchoredPosition(anchoredPosition);
}

void RectTransform::SetSizeWithCurrentAnchors(std::int32_t axis, float size)
{
    Vector2 sizeDelta = get_sizeDelta();
    // An axis other than 0 or 1 raises at this point, before anything has been written.
    const float parentSize = GetParentSize().get_Item(axis);
    const float anchorSpan = get_anchorMax().get_Item(axis) - get_anchorMin().get_Item(axis);
    // The anchors already supply their span's share of the parent, and sizeDelta makes up the
    // rest. For a parent of 800 with anchors at 0.25 and 0.75, a size of 500 needs 500 - 400 =
    // 100. Without a parent rectangle sizeDelta is simply the size.
    sizeDelta.set_Item(axis, size - parentSize * anchorSpan);
    set_sizeDelta(sizeDelta);
}

Vector2 RectTransform::GetParentSize()
{
    // Only the immediate parent counts. If it is a plain Transform the cast gives null and the
    // result is zero, even when a RectTransform sits higher up.
    auto* parent = ScriptAs<RectTransform>(get_parentInternal());
    if (!Object::op_Implicit(parent))
        return Vector2::get_zero();
    return ScriptNullCheck(parent)->get_rect().get_size();
}

namespace
{
constexpr const char* kRectTransformImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::DrivenTransformProperties, kRectTransformImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(None);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::DrivenPropertyTracker, kRectTransformImage, "OrvixEngine")
{
    builder.Field("m_Unused", &DrivenPropertyTracker::m_Unused, kScriptFieldPrivate);
    ORVIX_METHODS(Add, Clear);
}

// The nested type is registered under its script name, with a slash between the outer and inner
// class.
ORVIX_SCRIPT_CLASS_NAMED(RectTransform::ReapplyDrivenProperties, kRectTransformImage, "OrvixEngine",
                         "RectTransform/ReapplyDrivenProperties")
{
}

ORVIX_SCRIPT_CLASS(OrvixEngine::RectTransform, kRectTransformImage, "OrvixEngine")
{
    // The script-side parent has to match the C++ base, whose local position and point transforms
    // the members above use.
    builder.Parent<OrvixEngine::Transform>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_STATIC_FIELDS(reapplyDrivenProperties);
    ORVIX_METHODS(add_reapplyDrivenProperties, remove_reapplyDrivenProperties,
                  SendReapplyDrivenProperties, get_rect, get_anchorMin, set_anchorMin,
                  get_anchorMax, set_anchorMax, get_anchoredPosition3D, set_anchoredPosition3D,
                  get_anchoredPosition, set_anchoredPosition, get_sizeDelta, set_sizeDelta,
                  get_pivot, set_pivot, set_offsetMin, set_offsetMax, GetLocalCorners,
                  GetWorldCorners, SetInsetAndSizeFromParentEdge, SetSizeWithCurrentAnchors,
                  GetParentSize);
}
} // namespace
