/*
 * Turns anchors, pivot, anchored position and size delta into a local position and a cached
 * rectangle, and turns outside moves of the local position back into an anchored position. The
 * setters go through SetLayoutValue to UpdateRectAndNotify, which recomputes the rectangle from
 * the parent's and, when it changed, lays out the children before announcing it. UpdateRect marks
 * its own moves with the layout bit, so HandleTransformChanged does not answer them and the two
 * directions cannot feed each other. Announcements run handlers that may destroy objects, which is
 * why instance IDs are taken beforehand and checked afterwards.
 */
#include "Runtime/Core/Scene/Transform/RectTransform.h"

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/ScriptingObjectBridge.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Core/Scene/Internal/SceneTransfer.h"
#include "Runtime/Core/Scene/SceneScriptingBridge.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kSpriteRendererClassID = 212;
// Mask bits that tell a plain move of the local position: position, layout
// move and sibling order.
constexpr int kPlainMoveBits =
    kTransformChangePosition | kTransformChangeLayoutPosition | kTransformChangeSiblingOrder;

// Null until SetSpriteFitInfoResolver installs one; ResetAndNotify then logs once and leaves the
// size alone.
ResolveSpriteFitInfoFunction s_SpriteFitInfoResolver = nullptr;
} // namespace

namespace UI
{
RectTransform::RectTransform(MemoryLabel label, ObjectCreationMode mode) : Transform(label, mode)
{
    m_WantsChangeMessages = 1;
}

void RectTransform::OnAfterLoad(int mode)
{
    // Taken before the base call, whose after-load notification runs handlers; a destroyed object
    // can no longer be asked for its ID.
    const InstanceID selfID = GetInstanceID();
    Transform::OnAfterLoad(mode);
    if (!IsStillRegistered(selfID) || !UpdateRectAndNotify())
        return;
    SendReapplyDrivenProperties(*this);
}

void RectTransform::Reset()
{
    Transform::Reset();
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
}

void RectTransform::ResetAndNotify()
{
    Transform::ResetAndNotify();
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    Orvix::Component* spriteRenderer =
        gameObject->QueryComponentExactClassID(kSpriteRendererClassID);
    if (spriteRenderer == nullptr)
        return;
    if (s_SpriteFitInfoResolver == nullptr)
    {
        ReportLogMessageOnce("RectTransform: sprites are not available; the size is not fitted",
                             kLogModeError, GetInstanceID());
        return;
    }
    SpriteFitInfo info;
    if (!s_SpriteFitInfoResolver(*spriteRenderer, info))
    {
        SetSizeDelta(Vector2f(1.0f, 1.0f));
        return;
    }
    // Pixels divided by pixels per unit give units: 200 x 100 pixels at 100 per unit become a size
    // of 2 x 1. With boundsMin (-1, -0.5) the pivot below becomes (0.5, 0.5).
    const Vector2f size(info.rectWidth / info.pixelsToUnits, info.rectHeight / info.pixelsToUnits);
    const InstanceID selfID = GetInstanceID();
    SetSizeDelta(size);
    if (!IsStillRegistered(selfID))
        return;
    // The pivot is a fraction of the size, so with a zero width or height it is left as it is
    // instead of dividing by zero.
    if (size.x != 0.0f && size.y != 0.0f)
        SetPivot(Vector2f(-info.boundsMin.x / size.x, -info.boundsMin.y / size.y));
}

void RectTransform::OnHandledMessagesChanged(std::uint32_t mask)
{
    // The mask is ignored on purpose: the base version would clear the flag when no component
    // handles the message, but HandleTransformChanged needs it to keep the anchored position in
    // step.
    m_WantsChangeMessages = 1;
}

void RectTransform::Deactivate(int mode)
{
    Transform::Deactivate(mode);
    // False means a handler destroyed this RectTransform, so it must not be handed to the script
    // call below.
    if (mode == 1 && !DeliverMessageToChildren(kMessageOnRectTransformRemoved))
        return;
    SendReapplyDrivenProperties(*this);
}

Rectf RectTransform::GetRect()
{
    // All zeros doubles as the "not computed yet" mark. A rectangle that really is empty with
    // these values is therefore computed again on each call.
    if (m_Rect.x == 0.0f && m_Rect.y == 0.0f && m_Rect.width == 0.0f && m_Rect.height == 0.0f &&
        (UpdateRect() & kRectTransformDestroyed) != 0)
        return Rectf();
    return m_Rect;
}

bool RectTransform::GetParentRect(Rectf& parentRect)
{
    parentRect = Rectf();
    // A missing parent and a plain Transform parent both give a zero rectangle at the origin, so
    // the anchors then have no effect and the size equals the size delta.
    RectTransform* parent = AsRectTransform(GetParent());
    if (parent == nullptr)
        return true;
    const InstanceID selfID = GetInstanceID();
    parentRect = parent->GetRect();
    return IsStillRegistered(selfID);
}

Rectf RectTransform::GetRectInParentSpace()
{
    Rectf parentRect;
    if (!GetParentRect(parentRect))
        return Rectf();
    return ComputeRectInParentSpace(parentRect);
}

Rectf RectTransform::ComputeRectInParentSpace(const Rectf& parentRect) const
{
    // The anchors pick a span of the parent and the size delta is added to it. Parent x -50, width
    // 100, anchors 0 and 1, size delta -20, pivot 0.5, anchored position 0: the span is -50..50,
    // the width 80 and x = -50 + 0 + 10 = -40, which leaves 10 free on both sides.
    const float minX = parentRect.x + parentRect.width * m_AnchorMin.x;
    const float minY = parentRect.y + parentRect.height * m_AnchorMin.y;
    const float maxX = parentRect.x + parentRect.width * m_AnchorMax.x;
    const float maxY = parentRect.y + parentRect.height * m_AnchorMax.y;
    Rectf rect;
    rect.width = maxX - minX + m_SizeDelta.x;
    rect.height = maxY - minY + m_SizeDelta.y;
    rect.x = minX + m_AnchoredPosition.x - m_SizeDelta.x * m_Pivot.x;
    rect.y = minY + m_AnchoredPosition.y - m_SizeDelta.y * m_Pivot.y;
    return rect;
}

Vector3f RectTransform::GetPositionFromAnchors()
{
    Rectf parentRect;
    if (!GetParentRect(parentRect))
        return Vector3f();
    const Rectf rect = ComputeRectInParentSpace(parentRect);
    return Vector3f(rect.x + rect.width * m_Pivot.x, rect.y + rect.height * m_Pivot.y,
                    m_LocalPosition.z);
}

int RectTransform::UpdateRect()
{
    Rectf parentRect;
    if (!GetParentRect(parentRect))
        return kRectTransformDestroyed;
    const Rectf rect = ComputeRectInParentSpace(parentRect);
    const Vector3f position(rect.x + rect.width * m_Pivot.x, rect.y + rect.height * m_Pivot.y,
                            m_LocalPosition.z);
    int result = 0;
    if (!(m_LocalPosition == position))
    {
        // Stored directly rather than through SetLocalPosition, whose plain position mask would
        // make HandleTransformChanged rewrite the anchored position.
        m_LocalPosition = position;
        m_PendingChangeMask |= kTransformChangePosition;
        result |= kRectPositionMoved;
        if (!NotifyTransformChanged(kTransformChangeLayoutPosition | kTransformChangePosition))
            return result | kRectTransformDestroyed;
    }
    // Kept relative to the pivot, so x is -width * pivot: width 100 and pivot 0.5 give -50. Moving
    // the object alone leaves this cache equal, and no dimension change is reported.
    const Rectf cache(rect.x - position.x, rect.y - position.y, rect.width, rect.height);
    if (!(cache == m_Rect))
    {
        m_Rect = cache;
        result |= kRectChanged;
    }
    return result;
}

bool RectTransform::UpdateRectAndNotify()
{
    const int result = UpdateRect();
    if ((result & kRectTransformDestroyed) != 0)
        return false;
    // Child rectangles depend on this one's cached rectangle but not on its position, so a pure
    // move ends here.
    if ((result & kRectChanged) == 0)
        return true;
    const InstanceID selfID = GetInstanceID();
    if (!UpdateChildRects(*this))
        return false;
    DeliverMessage(kMessageOnRectTransformDimensionsChange);
    return IsStillRegistered(selfID);
}

bool RectTransform::UpdateChildRects(RectTransform& parent)
{
    // Handlers run for every child and may destroy the parent or the child:
    // both are looked up again after each step.
    const InstanceID parentID = parent.GetInstanceID();
    // The count is read once; a handler that shrinks the list ends the walk.
    const std::size_t count = parent.m_Children.size();
    for (std::size_t i = 0; i < count && i < parent.m_Children.size(); ++i)
    {
        RectTransform* child = AsRectTransform(parent.m_Children[i]);
        if (child == nullptr)
            continue;
        const int result = child->UpdateRect();
        if (!parent.IsStillRegistered(parentID))
            return false;
        // A destroyed child must not be touched, and an unchanged one cannot alter the layout
        // below it, so its subtree is skipped.
        if ((result & kRectTransformDestroyed) != 0 || (result & kRectChanged) == 0)
            continue;
        const bool childStays = UpdateChildRects(*child);
        if (!parent.IsStillRegistered(parentID))
            return false;
        if (!childStays)
            continue;
        child->DeliverMessage(kMessageOnRectTransformDimensionsChange);
        if (!parent.IsStillRegistered(parentID))
            return false;
    }
    return true;
}

void RectTransform::SetLayoutValue(Vector2f& field, const Vector2f& value)
{
    // Differences within the tolerance are dropped without being stored. This stops rounding noise
    // from starting a new layout pass with its messages.
    if (Vector2ApproximatelyEqual(field, value))
        return;
    field = value;
    UpdateRectAndNotify();
}

void RectTransform::SetAnchorMin(const Vector2f& value)
{
    SetLayoutValue(m_AnchorMin, value);
}

void RectTransform::SetAnchorMax(const Vector2f& value)
{
    SetLayoutValue(m_AnchorMax, value);
}

void RectTransform::SetAnchoredPosition(const Vector2f& value)
{
    SetLayoutValue(m_AnchoredPosition, value);
}

void RectTransform::SetSizeDelta(const Vector2f& value)
{
    SetLayoutValue(m_SizeDelta, value);
}

void RectTransform::SetPivot(const Vector2f& value)
{
    SetLayoutValue(m_Pivot, value);
}

RectTransform::WorldPlacement RectTransform::CaptureWorldPlacement()
{
    const InstanceID selfID = GetInstanceID();
    const Rectf rect = GetRect();
    if (!IsStillRegistered(selfID))
        return WorldPlacement{};
    return WorldPlacement{rect, GetPosition()};
}

bool RectTransform::RestoreWorldPlacement(const WorldPlacement& placement)
{
    // First laid out under the present parent, so that m_Rect holds the size that parent gives
    // before it is corrected.
    if ((UpdateRect() & kRectTransformDestroyed) != 0)
        return false;
    // The size is the anchor span plus the size delta, so adding the missing amount restores it. A
    // captured width of 100 that became 300 under the new parent lowers the size delta by 200.
    m_SizeDelta.x += placement.rect.width - m_Rect.width;
    m_SizeDelta.y += placement.rect.height - m_Rect.height;
    if ((UpdateRect() & kRectTransformDestroyed) != 0)
        return false;
    const Vector3f offset = placement.worldPosition - GetPosition();
    const Transform* space = GetParent() != nullptr ? GetParent() : this;
    const Matrix4x4f worldToLocal = space->GetWorldToLocalMatrix();
    // Only the 3x3 part of the matrix is applied: the offset is a difference of two points, so
    // translation must not enter. Its z part has no anchored counterpart and is dropped.
    m_AnchoredPosition.x += worldToLocal.Get(0, 0) * offset.x + worldToLocal.Get(0, 1) * offset.y +
                            worldToLocal.Get(0, 2) * offset.z;
    m_AnchoredPosition.y += worldToLocal.Get(1, 0) * offset.x + worldToLocal.Get(1, 1) * offset.y +
                            worldToLocal.Get(1, 2) * offset.z;
    return UpdateRectAndNotify();
}

void RectTransform::OnTransformChangedHandler(Object* receiver, int messageIndex, MessageData& data)
{
    static_cast<RectTransform*>(receiver)->HandleTransformChanged(data.GetInt());
}

void RectTransform::HandleTransformChanged(int mask)
{
    if ((mask & kTransformChangeParent) != 0)
    {
        UpdateRectAndNotify();
        return;
    }
    // Needs the position bit set and both the layout and sibling bits clear. UpdateRect announces
    // 0x41, which fails this test and so breaks the cycle.
    if ((mask & kPlainMoveBits) != kTransformChangePosition)
        return;
    Rectf parentRect;
    if (!GetParentRect(parentRect))
        return;
    const Rectf rect = ComputeRectInParentSpace(parentRect);
    // Adds the distance between the actual local position and the one the anchors imply. With an
    // implied x of 10, an anchored x of 10 and a local x of 25, the anchored x becomes 25, and the
    // next layout arrives at 25 again.
    const Vector2f anchored(
        m_LocalPosition.x + m_AnchoredPosition.x - (rect.x + rect.width * m_Pivot.x),
        m_LocalPosition.y + m_AnchoredPosition.y - (rect.y + rect.height * m_Pivot.y));
    SetAnchoredPosition(anchored);
}

template <class TransferFunction> void RectTransform::TransferFields(TransferFunction& transfer)
{
    // The cached rectangle is not transferred; OnAfterLoad derives it from these five values.
    transfer.Transfer(m_AnchorMin, "m_AnchorMin");
    transfer.Transfer(m_AnchorMax, "m_AnchorMax");
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition");
    transfer.Transfer(m_SizeDelta, "m_SizeDelta");
    transfer.Transfer(m_Pivot, "m_Pivot");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(RectTransform, Transform)
} // namespace UI

RectTransform* AsRectTransform(Transform* transform)
{
    if (transform == nullptr || !transform->IsDerivedFrom(RectTransform::kClassID))
        return nullptr;
    return static_cast<RectTransform*>(transform);
}

bool Vector2ApproximatelyEqual(const Vector2f& a, const Vector2f& b)
{
    const auto close = [](float x, float y)
    {
        // The absolute limit applies up to a magnitude of 80, where 1e-6 * 80 reaches 8e-5; above
        // that the limit grows with the values, to 0.001 at 1000. A NaN fails the comparison and
        // so counts as different.
        const float tolerance = std::max(1e-6f * std::max(std::fabs(x), std::fabs(y)), 8e-5f);
        return std::fabs(y - x) < tolerance;
    };
    return close(a.x, b.x) && close(a.y, b.y);
}

void SendReapplyDrivenProperties(RectTransform& rectTransform)
{
    // Without the script manager there is nothing to call, which is normal and not logged; missing
    // bridges after this point are reported once.
    if (GetGlobalManagerFromTable(kManagerMonoManager) == nullptr)
        return;
    IScriptingObjectBridge* objectBridge = GetScriptingObjectBridge();
    ISceneScriptingBridge* sceneBridge = GetSceneScriptingBridge();
    if (objectBridge == nullptr || sceneBridge == nullptr)
    {
        ReportLogMessageOnce("SendReapplyDrivenProperties: the script layer is not available",
                             kLogModeError, 0);
        return;
    }
    ScriptingClassPtr klass =
        objectBridge->LookupScriptingClass("OrvixEngine.dll", "OrvixEngine", "RectTransform");
    if (klass == nullptr)
        return;
    ScriptingMethodPtr method =
        objectBridge->LookupScriptingMethod(klass, "SendReapplyDrivenProperties", 1);
    if (method == nullptr)
        return;
    sceneBridge->InvokeStaticMethodWithObject(
        method, sceneBridge->GetOrCreateManagedWrapper(rectTransform));
}

void SetSpriteFitInfoResolver(ResolveSpriteFitInfoFunction resolver)
{
    // The pointer is replaced without a check, so passing null uninstalls the resolver.
    s_SpriteFitInfoResolver = resolver;
}
