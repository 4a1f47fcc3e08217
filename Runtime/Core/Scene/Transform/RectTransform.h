// RectTransform: the Transform of user-interface objects. Besides the
// Transform's values it places a rectangle relative to its parent
// RectTransform's rectangle through two anchors (fractions of the parent
// rectangle), a pivot (fraction of its own rectangle), an anchored position
// (offset of the pivot from the anchor reference point) and a size delta
// (size minus the anchors' distance). The local position is kept consistent
// in both directions: changing the layout values moves the local position,
// and moving the local position rewrites the anchored position. A change of
// the rectangle's size is told to the GameObject with
// "OnRectTransformDimensionsChange", children first. Main thread.
#pragma once

#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Core/Scene/Transform/Transform.h"

namespace UI
{
class RectTransform : public Transform
{
public:
    static constexpr int kClassID = 224;

    // What UpdateRect did.
    enum UpdateRectResult
    {
        kRectPositionMoved = 1,
        kRectChanged = 2,
        // A handler of the announcement destroyed this RectTransform: nothing
        // of it may be touched.
        kRectTransformDestroyed = 4,
    };

    // The rectangle and world position recorded before a re-parent.
    struct WorldPlacement
    {
        Rectf rect;
        Vector3f worldPosition;
    };

    RectTransform(MemoryLabel label, ObjectCreationMode mode);

    // The Transform's, then UpdateRectAndNotify and SendReapplyDrivenProperties.
    void OnAfterLoad(int mode) override;
    // The Transform's reset, then the layout defaults (the rectangle is not
    // recomputed).
    void Reset() override;
    // Fits the size (and pivot) to the sprite of a SpriteRenderer on the
    // GameObject.
    void ResetAndNotify() override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER
    // A RectTransform always receives "OnTransformChanged".
    void OnHandledMessagesChanged(std::uint32_t mask) override;
    // Mode 1 (being destroyed): "OnRectTransformRemoved" to the subtree; then
    // SendReapplyDrivenProperties for every mode.
    void Deactivate(int mode) override;

    // The rectangle in its own local space, relative to the pivot; computed
    // first when it is still all zeros (announced, so handlers run: all zeros
    // when they destroyed this RectTransform). Computing the parent's first
    // may run handlers too: the two below give zeros when this RectTransform
    // is gone afterwards.
    Rectf GetRect();
    Rectf GetRectInParentSpace();
    // The local position the anchors imply (z is kept).
    Vector3f GetPositionFromAnchors();
    // Moves the local position to the anchors' (announced 0x41) and refreshes
    // the cached rectangle; a mask of UpdateRectResult bits.
    int UpdateRect();
    // False when a handler destroyed this RectTransform.
    bool UpdateRectAndNotify();
    // False when a handler destroyed the parent.
    static bool UpdateChildRects(RectTransform& parent);

    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    // Each stores the value and runs UpdateRectAndNotify, unless the value
    // approximately equals the stored one (Vector2ApproximatelyEqual).
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);

    // Both lay the rectangle out, which runs handlers: the caller looks this
    // RectTransform up again after capturing; restoring is false when it is
    // gone.
    WorldPlacement CaptureWorldPlacement();
    bool RestoreWorldPlacement(const WorldPlacement& placement);

    // Driven-value bookkeeping is empty in this program: the setters do
    // nothing and no object drives a value.
    void SetDrivingObject(Object* object) {}
    void SetDrivenProperties(int mask) {}
    Object* GetDrivingObject() const { return nullptr; }

    // Native handler of "OnTransformChanged" (int mask): a new parent lays
    // the rectangle out again; a plain move of the local position (mask bits
    // 0xC1 equal to 1) rewrites the anchored position.
    static void OnTransformChangedHandler(Object* receiver, int messageIndex, MessageData& data);
    void HandleTransformChanged(int mask);

private:
    void SetLayoutValue(Vector2f& field, const Vector2f& value);
    // The parent RectTransform's rectangle (zeros without one); false when
    // laying the parent out first destroyed this RectTransform.
    bool GetParentRect(Rectf& parentRect);
    Rectf ComputeRectInParentSpace(const Rectf& parentRect) const;

    Rectf m_Rect;
    Vector2f m_AnchorMin{0.5f, 0.5f};
    Vector2f m_AnchorMax{0.5f, 0.5f};
    Vector2f m_AnchoredPosition{0.0f, 0.0f};
    Vector2f m_SizeDelta{100.0f, 100.0f};
    Vector2f m_Pivot{0.5f, 0.5f};
};
} // namespace UI

using UI::RectTransform;

// The Transform as a RectTransform when its class derives from RectTransform.
RectTransform* AsRectTransform(Transform* transform);

// True when for both components |b - a| < max(1e-6 * max(|a|, |b|), 8e-5).
bool Vector2ApproximatelyEqual(const Vector2f& a, const Vector2f& b);

// When the script manager (global manager slot 5) exists: calls the static
// script method RectTransform.SendReapplyDrivenProperties with the
// RectTransform's managed wrapper.
void SendReapplyDrivenProperties(RectTransform& rectTransform);

// What a RectTransform fits itself to: the sprite referenced by a
// SpriteRenderer, its rectangle in pixels, pixels per unit and the lower
// corner of its bounds in units.
struct SpriteFitInfo
{
    float rectWidth = 0.0f;
    float rectHeight = 0.0f;
    float pixelsToUnits = 1.0f;
    Vector2f boundsMin;
};
// Installed by the sprite module: resolves the SpriteRenderer's sprite
// (loaded objects first, then by instance ID); false when it has none.
typedef bool (*ResolveSpriteFitInfoFunction)(Orvix::Component& spriteRenderer, SpriteFitInfo& info);
void SetSpriteFitInfoResolver(ResolveSpriteFitInfoFunction resolver);
