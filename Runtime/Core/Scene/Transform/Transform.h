// Transform: the component that places a GameObject relative to its parent
// (local rotation, position and scale) and links the scene hierarchy (parent
// and children in sibling order). World values follow from the local values
// up the parent chain; a change is announced to the Transform's components
// and every descendant with a TransformChangeMask; each Transform caches its
// local-to-world matrix, rebuilt lazily for the invalidated part of a chain.
//
// Transform.cpp holds the record, local values, parenting and repair;
// TransformWorld.cpp world queries, setters, announcement and the matrix
// cache; TransformFind.cpp paths. Main thread; world queries write the cache,
// so one hierarchy must not be queried from several threads at once.
#pragma once

#include "Runtime/Base/Math/Matrix3x3f.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/Transform/TransformTypes.h"
#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>
#include <string>
#include <string_view>

class Transform : public Orvix::Component
{
public:
    static constexpr int kClassID = 4;
    typedef dynamic_array<Transform*> TransformList;

    // How SetParent treats the moved Transform's values.
    enum SetParentOption
    {
        kWorldPositionStays = 1,
        kLocalPositionStays = 2,
    };

    // No parent, no children, matrix invalid, has changed 1, pending change
    // mask 11, scale type 0; the local values come from Reset.
    Transform(MemoryLabel label, ObjectCreationMode mode);
    ~Transform() override;

    // Leaves the parent's children and makes the children roots, so that no
    // Transform keeps a pointer to this one.
    void PrepareForDelete() override;
    // Mode 0 (loaded): invalidates the subtree's caches, recalculates the
    // scale type and announces 0x4B.
    void OnAfterLoad(int mode) override;
    // Non-finite values become 0, then the parent and child links are repaired.
    void CheckConsistency() override;
    // Identity rotation, zero position, unit scale; announces 11 when attached.
    void Reset() override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER
    // 8 when some component of the GameObject handles "OnTransformChanged".
    std::uint32_t GetHandledMessages() override;
    void OnHandledMessagesChanged(std::uint32_t mask) override;

    // Local values. The setters compare exactly and announce a change.
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    void SetLocalPosition(const Vector3f& position);
    // Stored as given (no normalisation).
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalRotationNormalized(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalEulerAngles(const Vector3f& degrees);
    Vector3f GetLocalEulerAngles() const;
    void SetLocalPositionRotationScale(const Vector3f& position, const Quaternionf& rotation,
                                       const Vector3f& scale);
    // Copies the local values and scale type, without announcement.
    void CopyLocalValues(const Transform& other);

    // Deferred setters: store without announcing (changes below 1e-5 are
    // ignored) and collect the change bits for FlushPendingChanges. The
    // cached matrix follows only after the flush.
    void SetLocalPositionDeferred(const Vector3f& position);
    void SetLocalRotationDeferred(const Quaternionf& rotation);
    void SetLocalScaleDeferred(const Vector3f& scale);
    // The same without the comparison: store and collect the bit (the scale
    // type follows). For writers that set every value each frame.
    void StoreLocalPositionDeferred(const Vector3f& position);
    void StoreLocalRotationDeferred(const Quaternionf& rotation);
    void StoreLocalScaleDeferred(const Vector3f& scale);
    // False when a handler destroyed this Transform.
    bool FlushPendingChanges();
    int GetPendingChangeMask() const { return m_PendingChangeMask; }

    // Hierarchy.
    Transform* GetParent() const { return m_Father; }
    int GetChildrenCount() const { return static_cast<int>(m_Children.size()); }
    Transform& GetChild(int index) const { return *m_Children[index]; }
    const TransformList& GetChildren() const { return m_Children; }
    // The loader's and the repair code's access to the links.
    TransformList& GetChildrenInternal() { return m_Children; }
    void SetParentInternal(Transform* parent) { m_Father = parent; }
    // False (hierarchy unchanged) when a GameObject involved is being
    // destroyed, a parent is being activated (reported), or the new parent is
    // this Transform or below it. The messages it sends run handlers that may
    // destroy any Transform involved; the re-parent then stops quietly, and
    // returns false when this Transform is gone.
    bool SetParent(Transform* newParent, SetParentOption option = kWorldPositionStays);
    // Leaves the parent's children; the parent pointer stays for the caller,
    // which destroys the Transform next (it is cleared when a handler
    // destroyed the parent). False when a handler destroyed this Transform.
    bool RemoveFromParent(bool notify);
    // Moves within the parent's children; an index out of range (negative
    // included) moves the Transform to the last place.
    void SetSiblingIndex(int index, bool notify);
    // True when other is this Transform or one of its ancestors.
    bool IsChildOf(const Transform& other) const;
    int CountAncestors() const;
    // The hierarchy depth: 0 at a root (the ancestors counted).
    int GetDepth() const { return CountAncestors(); }
    // Finds by a relative path ("a/b", "..", "../x", "/absolute"); null when
    // nothing matches.
    Transform* FindRelativeTransform(std::string_view path, bool activeOnly) const;
    // The form the animation binding calls: FindRelativeTransform from root.
    static Transform* FindRelativeTransformWithPath(const Transform& root, std::string_view path, bool activeOnly)
    {
        return root.FindRelativeTransform(path, activeOnly);
    }
    // To this GameObject, then depth first to every descendant's. False when
    // a handler destroyed this Transform (the walk stops there).
    bool DeliverMessageToChildren(const EngineMessageInfo& message, MessageData& data);
    bool DeliverMessageToChildren(const EngineMessageInfo& message);
    // The entry of the child in the children array, or end.
    Transform** FindChildEntry(const Transform* child);
    // Removes the first entry equal to the child, without announcement.
    void RemoveChildEntry(const Transform* child);
    // Matrix invalid and has changed set, for this Transform and every descendant.
    void InvalidateHierarchyCaches();

    // Change announcement. Handlers run on the way, and may destroy anything:
    // false when this Transform is gone afterwards (nothing of it may be
    // touched then).
    bool NotifyTransformChanged(int mask);
    bool GetHasChanged() const { return m_HasChanged != 0; }
    void SetHasChanged(bool changed) { m_HasChanged = changed ? 1 : 0; }
    bool WantsChangeMessages() const { return m_WantsChangeMessages != 0; }

    // World queries (TransformWorld.cpp); none allocates.
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    Vector3f TransformPoint(const Vector3f& localPoint) const;
    Vector3f InverseTransformPoint(const Vector3f& worldPoint) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    Matrix3x3f GetWorldRotationAndScale() const;
    Matrix3x3f GetWorldScale() const;
    Vector3f GetWorldScaleLossy() const;
    // Through the cache; also gives the matrix type bits.
    Matrix4x4f GetLocalToWorldMatrix() const;
    int GetLocalToWorldMatrixAndType(Matrix4x4f& matrix) const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    // True while the cached matrix is current.
    bool IsMatrixCacheValid() const { return m_MatrixValid != 0; }

    // World setters.
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetRotationNormalized(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotationWithoutNotification(const Vector3f& position,
                                                   const Quaternionf& rotation);
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetRotationWithoutNotification(const Quaternionf& rotation);
    void MoveLocalPointTo(const Vector3f& worldTarget, const Vector3f& localPoint);
    void RotateAroundWorldAxis(const Vector3f& axis, float angleRadians);
    // After a re-parent: the local scale that keeps the recorded world
    // rotation-and-scale. No announcement.
    void RestoreWorldScale(const Matrix3x3f& worldRotationAndScale);
    void RecalculateScaleType();
    int GetScaleType() const { return m_ScaleType; }

    // The local matrix (scale left out for scale type 0); returns the type bits.
    int ComputeLocalMatrix(Matrix4x4f& matrix) const;

protected:
    friend void MergeTransformInto(Transform& source, Transform& target, bool copyValues);

    // What a re-parent to newParent would do now (steps before any message).
    enum ParentChange
    {
        kParentChangeRefused,
        kParentUnchanged,
        kParentChangeAllowed,
    };
    ParentChange CheckParentChange(const Transform* newParent, bool reportActivating) const;
    // Whether this Transform is still the object registered under its ID,
    // captured before handlers ran.
    bool IsStillRegistered(InstanceID selfID) const;

    // Links as read may disagree with the other side until the consistency
    // check repairs them (a child naming a parent that does not list it, a
    // parent listing a child that names another). Such Transforms are listed
    // from their read to their check or after-load step, and a Transform
    // that goes away also drops the links they hold to it, so none is left
    // pointing at freed memory whatever order a half-loaded scene is
    // destroyed in. Any reading thread lists; the main thread unlists.
    void ListUncheckedLinks();
    void UnlistUncheckedLinks();
    void ReleaseUncheckedLinksTo();

    // A loaded parent chain that loops back on itself is cut where it closes
    // (reported): that Transform becomes a root.
    void CutParentLoop();

    // Matrix cache helpers (TransformWorld.cpp). The iterative walk stores
    // only this Transform's matrix and returns the uncombined type bits.
    int ComputeWorldMatrixIterative() const;
    // Recomputes the mirror bit over this Transform and its ancestors when
    // it is set; drops the uniform bit when the non-uniform bit is set.
    int CombineMatrixTypeBits(int bits) const;

    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale{1.0f, 1.0f, 1.0f};
    std::uint8_t m_WantsChangeMessages = 0;
    mutable Matrix4x4f m_CachedWorldMatrix;
    mutable std::uint8_t m_CachedMatrixType = 0;
    mutable std::uint8_t m_MatrixValid = 0;
    std::uint8_t m_HasChanged = 1;
    std::uint8_t m_PendingChangeMask = kTransformChangePositionRotationScale;
    std::uint8_t m_ScaleType = kTransformScaleUnit;
    // Listed with the Transforms whose links are unchecked (guarded by the
    // list's lock).
    std::uint8_t m_HasUncheckedLinks = 0;
    TransformList m_Children;
    Transform* m_Father = nullptr;
};

// One Transform replaces another on the same GameObject: the target takes
// over the source's wants-change-messages byte, its place in the parent's
// children (when the target has no parent yet) and its children; with
// copyValues also its local values (a RectTransform target takes x and y as
// its anchored position first), marked as pending changes.
void MergeTransformInto(Transform& source, Transform& target, bool copyValues);
// Keeps exactly one Transform (or RectTransform) on the GameObject, at index
// 0 of its list: further ones are merged into the kept one and destroyed
// (when a plain Transform is being added by AddComponent it replaces a
// RectTransform; in a repair a RectTransform wins); a GameObject without one
// gets a new Transform with a report. A persistent GameObject in a repair is
// left as it is. True when more than one Transform was found.
bool EnsureSingleTransform(Orvix::GameObject& gameObject, bool plainTransformAdded,
                           bool fromAddComponent);

// The Quaternionf normalisation of the Transform operations: a quaternion
// shorter than 1e-5 becomes the identity.
Quaternionf NormalizeSafeTransformRotation(const Quaternionf& q);

// The names from just below the ancestor down to the Transform joined by "/";
// empty when the Transform is the ancestor. Stops at a root.
std::string BuildRelativePath(const Transform& transform, const Transform* ancestor);
// Searches from the active GameObjects (tagged list, then untagged, each
// oldest first); a leading "/" only matches roots.
Transform* FindActiveTransformByPath(std::string_view path);
