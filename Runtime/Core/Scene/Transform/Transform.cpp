/*
 * Holds an object's local position, rotation and scale and its place in the parent and child
 * links. The plain setters store a value and notify at once, while the deferred ones collect bits
 * in m_PendingChangeMask until FlushPendingChanges reports them together. SetParent and
 * RemoveFromParent change the links between messages whose handlers may destroy or move objects,
 * so survival is checked by instance ID after those steps. Links read from data are unproven until
 * CheckConsistency or OnAfterLoad has run; until then the Transform stays on a locked global list,
 * through which a dying Transform removes pointers to itself.
 */
#include "Runtime/Core/Scene/Transform/Transform.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Rotations/Rotation.h"
#include "Runtime/Base/Memory/StlAllocator.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Core/Scene/Internal/SceneTransfer.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Core/Transfer/TransferMath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <unordered_set>
#include <vector>

namespace
{
// The GameObject handled-message bit a Transform reports when some component
// handles "OnTransformChanged".
constexpr std::uint32_t kHandlesTransformChanged = 8;

constexpr float kDegreesToRadians = 0.017453294f;
constexpr float kRadiansToDegrees = 57.295776f;

// Squared distance under which a deferred change is ignored (1e-5 squared).
constexpr float kDeferredEpsilonSquared = 1e-10f;

float FiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// A null Transform, which stands for "no parent", and one without a GameObject both count as not
// activating, so CheckParentChange can pass either parent unchecked.
bool IsGameObjectActivating(const Transform* transform)
{
    if (transform == nullptr)
        return false;
    const Orvix::GameObject* gameObject = transform->GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActivating();
}

bool IsGameObjectBeingDestroyed(const Transform* transform)
{
    if (transform == nullptr)
        return false;
    const Orvix::GameObject* gameObject = transform->GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsBeingDestroyed();
}

// Delivered only while the ID still names the Transform: handlers that ran
// before may have destroyed it.
void DeliverToGameObjectOf(Transform* transform, InstanceID transformID,
                           const EngineMessageInfo& message)
{
    if (transform != nullptr && IsObjectStillRegistered(transformID, transform))
        transform->DeliverMessage(message);
}

InstanceID InstanceIDOf(const Transform* transform)
{
    return transform != nullptr ? transform->GetInstanceID() : kInstanceIDNone;
}

// The Transforms whose links are not yet checked (Transform::ListUncheckedLinks).
struct UncheckedLinkList
{
    // Guards the set, the writes to count and each Transform's m_HasUncheckedLinks flag, which
    // mirrors its membership in the set.
    Mutex mutex;
    std::unordered_set<Transform*, std::hash<Transform*>, std::equal_to<Transform*>,
                       StlAllocator<Transform*, kMemBaseObject>>
        transforms;
    // Read without the lock: a Transform goes away without taking it while
    // the list is empty.
    std::atomic<std::size_t> count{0};
};

UncheckedLinkList& GetUncheckedLinkList()
{
    static UncheckedLinkList s_List;
    return s_List;
}
} // namespace

// A length below 1e-5 gives the identity, because dividing by it would yield huge or non-finite
// values. (0, 0, 0, 2) becomes (0, 0, 0, 1), and so does the zero quaternion.
Quaternionf NormalizeSafeTransformRotation(const Quaternionf& q)
{
    const float length = Magnitude(q);
    if (length < 1e-5f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return q / length;
}

Transform::Transform(MemoryLabel label, ObjectCreationMode mode)
    : Orvix::Component(label, mode), m_Children(label)
{
}

Transform::~Transform()
{
    // Freed without unregistering (a read that was never integrated).
    UnlistUncheckedLinks();
}

void Transform::PrepareForDelete()
{
    Orvix::Component::PrepareForDelete();
    // Unchecked links elsewhere may name this Transform; those are dropped
    // first, and this one's own links name only live Transforms then.
    UnlistUncheckedLinks();
    // Has to come before the loops below: a listed Transform may name this one without being named
    // back, so walking this one's own links would not find it.
    ReleaseUncheckedLinksTo();
    if (m_Father != nullptr)
    {
        m_Father->RemoveChildEntry(this);
        m_Father = nullptr;
    }
    // The children become roots without any message. The comparison spares a child that lists
    // another parent, since its own parent link is the one that counts.
    for (Transform* child : m_Children)
    {
        if (child != nullptr && child->m_Father == this)
            child->m_Father = nullptr;
    }
    m_Children.clear();
}

void Transform::ListUncheckedLinks()
{
    UncheckedLinkList& list = GetUncheckedLinkList();
    AutoLock lock(list.mutex);
    // Tested under the lock, so listing twice has no effect and the flag, the set and the count
    // change together.
    if (m_HasUncheckedLinks != 0)
        return;
    list.transforms.insert(this);
    list.count.store(list.transforms.size(), std::memory_order_relaxed);
    m_HasUncheckedLinks = 1;
}

void Transform::UnlistUncheckedLinks()
{
    UncheckedLinkList& list = GetUncheckedLinkList();
    // Lets a Transform skip the mutex while nothing is listed. Membership itself is decided by the
    // flag, read under the lock.
    if (list.count.load(std::memory_order_relaxed) == 0)
        return;
    AutoLock lock(list.mutex);
    if (m_HasUncheckedLinks == 0)
        return;
    list.transforms.erase(this);
    list.count.store(list.transforms.size(), std::memory_order_relaxed);
    m_HasUncheckedLinks = 0;
}

void Transform::ReleaseUncheckedLinksTo()
{
    UncheckedLinkList& list = GetUncheckedLinkList();
    if (list.count.load(std::memory_order_relaxed) == 0)
        return;
    AutoLock lock(list.mutex);
    for (Transform* other : list.transforms)
    {
        if (other->m_Father == this)
            other->m_Father = nullptr;
        TransformList& children = other->m_Children;
        // Removes each occurrence, since data that has not been checked may list the same child
        // more than once.
        children.erase(std::remove(children.begin(), children.end(), this), children.end());
    }
}

void Transform::OnAfterLoad(int mode)
{
    Orvix::Component::OnAfterLoad(mode);
    // Ends the unchecked state in each mode, while the caches and the notification below belong to
    // the default mode only.
    UnlistUncheckedLinks();
    if (mode != kAfterLoadDefault)
        return;
    InvalidateHierarchyCaches();
    RecalculateScaleType();
    // Stays last: its handlers may destroy this Transform, and nothing is touched after it.
    NotifyTransformChanged(kTransformChangeAfterLoad);
}

void Transform::Reset()
{
    Orvix::Component::Reset();
    m_LocalRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    RecalculateScaleType();
    // Set here directly because the notification below is sent only when there is a GameObject.
    m_MatrixValid = 0;
    m_HasChanged = 1;
    if (GetGameObjectPtr() != nullptr)
        NotifyTransformChanged(kTransformChangePositionRotationScale);
}

void Transform::CheckConsistency()
{
    Orvix::Component::CheckConsistency();

    // Cleared before normalizing: one NaN would make the length NaN, which passes the "< 1e-5"
    // test as false and spreads to all four components. (NaN, 0, 0, 2) becomes (0, 0, 0, 2) and
    // then the identity.
    m_LocalRotation = Quaternionf(FiniteOrZero(m_LocalRotation.x), FiniteOrZero(m_LocalRotation.y),
                                  FiniteOrZero(m_LocalRotation.z), FiniteOrZero(m_LocalRotation.w));
    m_LocalPosition = Vector3f(FiniteOrZero(m_LocalPosition.x), FiniteOrZero(m_LocalPosition.y),
                               FiniteOrZero(m_LocalPosition.z));
    m_LocalScale = Vector3f(FiniteOrZero(m_LocalScale.x), FiniteOrZero(m_LocalScale.y),
                            FiniteOrZero(m_LocalScale.z));
    m_LocalRotation = NormalizeSafeTransformRotation(m_LocalRotation);

    // Comes before the parent is used: upward walks such as IsChildOf and CountAncestors end only
    // at a null parent and would circle in a loop. It may also turn this Transform into a root,
    // hence the null test that follows.
    CutParentLoop();
    // The parent link wins over the parent's list: a Transform missing from the list is appended
    // as the last sibling.
    if (m_Father != nullptr && m_Father->FindChildEntry(this) == m_Father->m_Children.end())
        m_Father->m_Children.push_back(this);

    // No increment after an erase, since the next entry has moved into slot i.
    for (std::size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            ReportLogMessage("CheckConsistency: Transform child can't be loaded", 0, "", __LINE__,
                             kLogModeError, GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        // Only the entry here is dropped; the child keeps the parent it names itself.
        if (child->m_Father != this)
        {
            m_Children.erase(m_Children.begin() + i);
            ReportLogMessage("CheckConsistency: Transform child has another parent", 0, "",
                             __LINE__, kLogModeError, child->GetInstanceID());
            continue;
        }
        bool removed = false;
        // Keeps the first occurrence and so the child's sibling position. [A, B, A, A] becomes [A,
        // B] with a single report for A.
        for (std::size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
            else
            {
                ++j;
            }
        }
        if (removed)
            ReportLogMessage("CheckConsistency: Transform child is linked multiple times to "
                             "parent; removed extraneous links from parent",
                             0, "", __LINE__, kLogModeError, child->GetInstanceID());
        ++i;
    }
    // Null, foreign and repeated children are gone and the parent lists this Transform, so the
    // links no longer need the global list.
    UnlistUncheckedLinks();
}

void Transform::CutParentLoop()
{
    // Two walkers up the parent chain, one twice as fast: they meet only
    // when the chain loops. No allocation, linear in the chain's length.
    Transform* slow = this;
    Transform* fast = this;
    bool loops = false;
    // Looks two links ahead, because the fast walker takes both at once; a chain that ends at a
    // root stops here.
    while (fast->m_Father != nullptr && fast->m_Father->m_Father != nullptr)
    {
        slow = slow->m_Father;
        fast = fast->m_Father->m_Father;
        if (slow == fast)
        {
            loops = true;
            break;
        }
    }
    if (!loops)
        return;
    // The first Transform of the walk that is reached twice...
    slow = this;
    while (slow != fast)
    {
        slow = slow->m_Father;
        fast = fast->m_Father;
    }
    // ...and the one whose parent link leads back to it closes the loop.
    Transform* closing = slow;
    while (closing->m_Father != slow)
        closing = closing->m_Father;
    ReportLogMessage("CheckConsistency: Transform parent chain forms a loop; the Transform closing "
                     "it becomes a root",
                     0, "", __LINE__, kLogModeError, closing->GetInstanceID());
    // The entry is removed first, as the parent is reachable only through the link cleared next.
    closing->m_Father->RemoveChildEntry(closing);
    closing->m_Father = nullptr;
}

std::uint32_t Transform::GetHandledMessages()
{
    // Answers for the whole GameObject rather than for this component. OnHandledMessagesChanged
    // later receives the bit and turns it into m_WantsChangeMessages, so both must use the same
    // constant.
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->WillHandleMessage(kMessageOnTransformChanged)
               ? kHandlesTransformChanged
               : 0;
}

void Transform::OnHandledMessagesChanged(std::uint32_t mask)
{
    m_WantsChangeMessages = (mask & kHandlesTransformChanged) != 0 ? 1 : 0;
}

// [SECTION] Local values

void Transform::SetLocalPosition(const Vector3f& position)
{
    if (position == m_LocalPosition)
        return;
    m_LocalPosition = position;
    NotifyTransformChanged(kTransformChangePosition);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (rotation == m_LocalRotation)
        return;
    m_LocalRotation = rotation;
    NotifyTransformChanged(kTransformChangeRotation);
}

void Transform::SetLocalRotationNormalized(const Quaternionf& rotation)
{
    SetLocalRotation(NormalizeSafeTransformRotation(rotation));
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    if (scale == m_LocalScale)
        return;
    m_LocalScale = scale;
    // Runs before the notification, so handlers already see a scale type that fits the new scale.
    RecalculateScaleType();
    NotifyTransformChanged(kTransformChangePositionRotationScale);
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    const Vector3f radians = degrees * kDegreesToRadians;
    SetLocalRotationNormalized(QuaternionFromEuler(radians));
}

Vector3f Transform::GetLocalEulerAngles() const
{
    // Normalizes a copy, because SetLocalRotation stores quaternions of any length; the stored
    // value stays as it is.
    return EulerFromQuaternion(NormalizeSafeTransformRotation(m_LocalRotation)) * kRadiansToDegrees;
}

void Transform::SetLocalPositionRotationScale(const Vector3f& position, const Quaternionf& rotation,
                                              const Vector3f& scale)
{
    // Normalized before the comparison, so a longer or shorter form of the stored rotation can be
    // recognized as no change.
    const Quaternionf normalized = NormalizeSafeTransformRotation(rotation);
    if (normalized == m_LocalRotation && position == m_LocalPosition && scale == m_LocalScale)
        return;
    m_LocalRotation = normalized;
    m_LocalPosition = position;
    // An unchanged scale gets the narrower mask, so receivers are not told of a scale change that
    // did not happen.
    if (scale == m_LocalScale)
    {
        RecalculateScaleType();
        NotifyTransformChanged(kTransformChangePositionRotation);
        return;
    }
    m_LocalScale = scale;
    RecalculateScaleType();
    NotifyTransformChanged(kTransformChangePositionRotationScale);
}

// Copies the derived scale type along with the scale instead of computing it again. It sends no
// message, sets no pending bit and leaves m_MatrixValid alone, so announcing the new values is up
// to the caller.
void Transform::CopyLocalValues(const Transform& other)
{
    m_LocalRotation = other.m_LocalRotation;
    m_LocalPosition = other.m_LocalPosition;
    m_LocalScale = other.m_LocalScale;
    m_ScaleType = other.m_ScaleType;
}

void Transform::SetLocalPositionDeferred(const Vector3f& position)
{
    // Compares with the stored value, not with the last requested one. A step of 0.000005 is
    // dropped (squared 2.5e-11), but a slow drift is stored once its total passes 0.00001.
    if (SqrMagnitude(position - m_LocalPosition) <= kDeferredEpsilonSquared)
        return;
    m_LocalPosition = position;
    // The bits add up over several deferred calls; nothing is announced before
    // FlushPendingChanges.
    m_PendingChangeMask |= kTransformChangePosition;
}

void Transform::SetLocalRotationDeferred(const Quaternionf& rotation)
{
    // q and -q are the same rotation.
    const Quaternionf difference = m_LocalRotation - rotation;
    // A sign flip leaves a large difference but a sum near zero, so both are tested. Stored (0, 0,
    // 0, 1) against (0, 0, 0, -1) gives a squared difference of 4 and a sum of 0, and is ignored.
    const Quaternionf sum = m_LocalRotation + rotation;
    if (Dot(difference, difference) <= kDeferredEpsilonSquared ||
        Dot(sum, sum) <= kDeferredEpsilonSquared)
        return;
    m_LocalRotation = rotation;
    m_PendingChangeMask |= kTransformChangeRotation;
}

void Transform::SetLocalScaleDeferred(const Vector3f& scale)
{
    if (SqrMagnitude(scale - m_LocalScale) <= kDeferredEpsilonSquared)
        return;
    m_LocalScale = scale;
    RecalculateScaleType();
    m_PendingChangeMask |= kTransformChangeScale;
}

// Unlike SetLocalPositionDeferred this has no threshold: each call stores the value and marks it
// as changed, even if it is the same. The rotation and scale versions below behave alike.
void Transform::StoreLocalPositionDeferred(const Vector3f& position)
{
    m_LocalPosition = position;
    m_PendingChangeMask |= kTransformChangePosition;
}

void Transform::StoreLocalRotationDeferred(const Quaternionf& rotation)
{
    m_LocalRotation = rotation;
    m_PendingChangeMask |= kTransformChangeRotation;
}

void Transform::StoreLocalScaleDeferred(const Vector3f& scale)
{
    m_LocalScale = scale;
    // The scale type is derived from the scale and must match it at once, not only when the change
    // is flushed.
    RecalculateScaleType();
    m_PendingChangeMask |= kTransformChangeScale;
}

bool Transform::FlushPendingChanges()
{
    // Pending bits go out in one notification and the children are not visited from here; only a
    // Transform without pending bits searches its children for some.
    if (m_PendingChangeMask != 0)
        return NotifyTransformChanged(m_PendingChangeMask);
    const InstanceID selfID = GetInstanceID();
    for (std::size_t i = 0; i < m_Children.size(); ++i)
    {
        if (Transform* child = m_Children[i])
        {
            // The child's own result can be ignored: the child is not used again, and only this
            // Transform's survival decides whether the loop may go on. The list size is read again
            // on each pass because handlers may change it.
            child->FlushPendingChanges();
            if (!IsStillRegistered(selfID))
                return false;
        }
    }
    return true;
}

// [SECTION] Hierarchy

Transform::ParentChange Transform::CheckParentChange(const Transform* newParent,
                                                     bool reportActivating) const
{
    // Tested first, so asking for the present parent is never refused, not even while the object
    // is being destroyed.
    if (newParent == m_Father)
        return kParentUnchanged;
    if (IsGameObjectBeingDestroyed(this) || IsGameObjectBeingDestroyed(newParent))
        return kParentChangeRefused;
    if (IsGameObjectActivating(m_Father) || IsGameObjectActivating(newParent))
    {
        if (reportActivating)
            ReportLogMessage(
                "Cannot change GameObject hierarchy while activating or deactivating the parent.",
                0, "", __LINE__, kLogModeError, GetInstanceID());
        return kParentChangeRefused;
    }
    // IsChildOf counts the Transform itself, so this refuses both itself and its descendants as
    // parents; either would close a loop.
    if (newParent != nullptr && newParent->IsChildOf(*this))
        return kParentChangeRefused;
    return kParentChangeAllowed;
}

bool Transform::IsStillRegistered(InstanceID selfID) const
{
    return IsObjectStillRegistered(selfID, this);
}

// Works in a fixed order: check, warn the subtree, capture world values, check again, change both
// sides of the link, restore, then announce. Returns true when the parent was already the
// requested one, and false when the change is refused or an object involved was destroyed on the
// way. With kWorldPositionStays the local values are rewritten to hold the world placement;
// otherwise they are kept and the object moves with its new parent.
bool Transform::SetParent(Transform* newParent, SetParentOption option)
{
    ParentChange change = CheckParentChange(newParent, true);
    if (change != kParentChangeAllowed)
        return change == kParentUnchanged;

    // Handlers of the messages below may destroy or move this Transform and
    // either parent: each is looked up again after them, and the checks are
    // repeated before the links change.
    const InstanceID selfID = GetInstanceID();
    const InstanceID newParentID = InstanceIDOf(newParent);
    const auto stillThere = [&]
    {
        return IsStillRegistered(selfID) &&
               (newParent == nullptr || IsObjectStillRegistered(newParentID, newParent));
    };
    if (!DeliverMessageToChildren(kMessageOnBeforeTransformParentChanged) || !stillThere())
        return false;

    const bool worldStays = option == kWorldPositionStays;
    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    if (worldStays)
    {
        // Read after the handlers have run and before the links change; later the same calls would
        // answer relative to the new parent.
        GetPositionAndRotation(worldPosition, worldRotation);
        worldRotationAndScale = GetWorldRotationAndScale();
    }
    // Capturing may lay the rectangle out first, which is announced.
    const bool isRectTransform = GetClassID() == RectTransform::kClassID;
    RectTransform::WorldPlacement placement;
    if (isRectTransform)
    {
        placement = static_cast<RectTransform*>(this)->CaptureWorldPlacement();
        if (!stillThere())
            return false;
    }
    // The handlers above may have moved either Transform or begun to destroy one, which would make
    // the first answer stale. This time an activating parent is refused without a second log
    // entry.
    change = CheckParentChange(newParent, false);
    if (change != kParentChangeAllowed)
        return change == kParentUnchanged;

    // Read only now, because a handler may have given this Transform another parent since the
    // start.
    Transform* oldParent = m_Father;
    const InstanceID oldParentID = InstanceIDOf(oldParent);
    // No handler runs between these three steps, so no message sees a child listed by one parent
    // while naming another. The Transform becomes the new parent's last child.
    if (oldParent != nullptr)
        oldParent->RemoveChildEntry(this);
    if (newParent != nullptr)
        newParent->m_Children.push_back(this);
    m_Father = newParent;

    // With the local values kept, the world position, rotation and scale may all change along with
    // the parent. When the world values stay, the mask is cut down to the parent bit.
    int mask = kTransformChangeParent | kTransformChangePositionRotationScale;
    if (worldStays)
    {
        // Stored silently, so the single notification below announces the move once the scale has
        // been restored as well.
        SetPositionAndRotationWithoutNotification(worldPosition, worldRotation);
        RestoreWorldScale(worldRotationAndScale);
        if (isRectTransform && !static_cast<RectTransform*>(this)->RestoreWorldPlacement(placement))
            return false;
        mask = kTransformChangeParent;
    }
    if (!NotifyTransformChanged(mask))
        return false;

    // Both parents lost or gained a child. A null parent is skipped, and so is one that a handler
    // has destroyed meanwhile, which the ID reveals.
    DeliverToGameObjectOf(oldParent, oldParentID, kMessageOnTransformChildrenChanged);
    DeliverToGameObjectOf(newParent, newParentID, kMessageOnTransformChildrenChanged);
    if (!IsStillRegistered(selfID))
        return false;
    InvalidateHierarchyCaches();
    return true;
}

// Takes this Transform out of the parent's list but leaves m_Father set, except when that parent
// was destroyed by a handler. The caller therefore has to clear or replace m_Father. False means
// this Transform itself is gone.
bool Transform::RemoveFromParent(bool notify)
{
    if (m_Father == nullptr)
        return true;
    const bool announce = notify && GetGameObjectPtr() != nullptr;
    const InstanceID selfID = GetInstanceID();
    if (announce && !DeliverMessageToChildren(kMessageOnBeforeTransformParentChanged))
        return false;
    // A handler may have moved this Transform already.
    Transform* parent = m_Father;
    if (parent == nullptr)
        return true;
    const InstanceID parentID = parent->GetInstanceID();
    parent->RemoveChildEntry(this);
    if (announce)
    {
        if (!NotifyTransformChanged(kTransformChangeParent))
            return false;
        DeliverToGameObjectOf(parent, parentID, kMessageOnTransformChildrenChanged);
        if (!IsStillRegistered(selfID))
            return false;
    }
    // The parent no longer lists this Transform: if a handler destroyed it,
    // the pointer kept for the caller would dangle.
    if (m_Father == parent && !IsObjectStillRegistered(parentID, parent))
        m_Father = nullptr;
    return true;
}

void Transform::SetSiblingIndex(int index, bool notify)
{
    if (m_Father == nullptr)
        return;
    TransformList& siblings = m_Father->m_Children;
    const std::size_t count = siblings.size();
    // The cast makes a negative index larger than a real count, so it fails the range test before
    // siblings is read.
    if (static_cast<unsigned>(index) < count && siblings[static_cast<unsigned>(index)] == this)
        return;
    Transform** entry = m_Father->FindChildEntry(this);
    if (entry == siblings.end())
        return;
    // The entry pointer is not used after this, as erasing shifts the elements behind it. The
    // count is read again below because it is now one smaller.
    siblings.erase(entry);
    // Taken as unsigned after sign extension: a negative index is past the end.
    const std::size_t last = siblings.size();
    const std::uint64_t wanted = static_cast<std::uint64_t>(static_cast<std::int64_t>(index));
    const std::size_t target = wanted <= last ? static_cast<std::size_t>(wanted) : last;
    siblings.push_back(this);
    // Opens a gap at the target by shifting later siblings up one slot. Moving A to index 2 in [A,
    // B, C, D] leaves [B, C, D], appends A, shifts D up and stores A, giving [B, C, A, D].
    for (std::size_t i = siblings.size() - 1; i > target; --i)
        siblings[i] = siblings[i - 1];
    siblings[target] = this;
    if (notify)
        NotifyTransformChanged(kTransformChangeSiblingOrder);
}

// A Transform counts as a child of itself, which CheckParentChange relies on. The walk goes up the
// parent links, so its cost depends on depth and not on the number of children.
bool Transform::IsChildOf(const Transform& other) const
{
    for (const Transform* transform = this; transform != nullptr; transform = transform->m_Father)
    {
        if (transform == &other)
            return true;
    }
    return false;
}

int Transform::CountAncestors() const
{
    int count = 0;
    for (const Transform* transform = m_Father; transform != nullptr;
         transform = transform->m_Father)
        ++count;
    return count;
}

// Delivers to its own GameObject first and then depth-first to the children, handing the same data
// object to each receiver. The result tells only whether this Transform survived; a destroyed
// child does not stop the walk.
bool Transform::DeliverMessageToChildren(const EngineMessageInfo& message, MessageData& data)
{
    const InstanceID selfID = GetInstanceID();
    if (Orvix::GameObject* gameObject = GetGameObjectPtr())
    {
        gameObject->DeliverMessage(message, data);
        if (!IsStillRegistered(selfID))
            return false;
    }
    for (std::size_t i = 0; i < m_Children.size(); ++i)
    {
        if (Transform* child = m_Children[i])
        {
            child->DeliverMessageToChildren(message, data);
            if (!IsStillRegistered(selfID))
                return false;
        }
    }
    return true;
}

bool Transform::DeliverMessageToChildren(const EngineMessageInfo& message)
{
    MessageData data;
    return DeliverMessageToChildren(message, data);
}

// Returns m_Children.end() when the child is not listed, which callers must test before erasing.
// The pointer is good only until the list changes.
Transform** Transform::FindChildEntry(const Transform* child)
{
    for (Transform** entry = m_Children.begin(); entry != m_Children.end(); ++entry)
    {
        if (*entry == child)
            return entry;
    }
    return m_Children.end();
}

// Changes the list only: the child's m_Father is left for the caller, and an unlisted child is no
// error.
void Transform::RemoveChildEntry(const Transform* child)
{
    Transform** entry = FindChildEntry(child);
    if (entry != m_Children.end())
        m_Children.erase(entry);
}

void Transform::InvalidateHierarchyCaches()
{
    m_MatrixValid = 0;
    m_HasChanged = 1;
    // World values depend on the ancestors, so the whole subtree is marked. Null entries can occur
    // here, since TransferFields keeps children it could not resolve.
    for (Transform* child : m_Children)
    {
        if (child != nullptr)
            child->InvalidateHierarchyCaches();
    }
}

// [SECTION] Serialized form

template <class TransferFunction> void Transform::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kSceneValueMetaFlags);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kSceneValueMetaFlags);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kSceneValueMetaFlags);
    // The scale type is not part of the stored data, so it is derived again from the scale just
    // read.
    if constexpr (TransferFunction::IsReading())
        RecalculateScaleType();
    // Leaves the existing links untouched, so they need no listing as unchecked either.
    if ((transfer.GetFlags() & kTransferIgnoreHierarchy) != 0)
        return;

    // The raw pointers are turned into references for the transfer, in list order, because that
    // order is the sibling order.
    std::vector<PPtr<Transform>> children;
    children.reserve(m_Children.size());
    for (const Transform* child : m_Children)
        children.emplace_back(child);
    transfer.Transfer(children, "m_Children", kHierarchyReferenceMetaFlags);
    if (ChangesReferences(transfer))
    {
        // Children that cannot be resolved stay as null entries for the
        // consistency check to report.
        m_Children.clear();
        m_Children.reserve(children.size());
        for (const PPtr<Transform>& child : children)
            m_Children.push_back(
                ResolveTransferredReference<Transform>(child.GetInstanceID(), transfer.GetFlags()));
    }
    TransferObjectPointer(transfer, m_Father, "m_Father", kParentReferenceMetaFlags);
    // Parent and child links were read separately and may disagree. Listing lets a Transform that
    // dies before the check remove itself from them.
    if constexpr (TransferFunction::IsReading())
        ListUncheckedLinks();
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(Transform, Orvix::Component)
