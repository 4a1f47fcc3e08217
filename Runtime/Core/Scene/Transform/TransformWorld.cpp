// World space of a Transform: world queries walking the parent chain, world
// setters, the change announcement down the hierarchy, and the cache of the
// local-to-world matrix. Main thread.
#include "Runtime/Core/Scene/Transform/Transform.h"

#include "Runtime/Base/Math/Rotations/Rotation.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"

#include <cmath>

namespace
{
// Chain length of the cached matrix path: this Transform and up to 30
// ancestors, on the stack.
constexpr int kMatrixChainLength = 31;

// Magnitude at or below which a scale component has no usable reciprocal.
constexpr float kMinimumScale = 1e-5f;
// Used both for comparing neighbouring components and for comparing x with 1.
constexpr float kScaleTolerance = 1e-4f;

// A component too close to zero gives 0 instead of a huge or infinite value, so the inverse
// flattens that axis and stays finite.
float SafeReciprocal(float value)
{
    return std::fabs(value) > kMinimumScale ? 1.0f / value : 0.0f;
}

// The product a * b, which applies b first. It is built in a separate matrix, so both inputs stay
// intact while they are read.
Matrix3x3f Multiply3x3(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f result;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            result.Get(row, column) = a.Get(row, 0) * b.Get(0, column) +
                                      a.Get(row, 1) * b.Get(1, column) +
                                      a.Get(row, 2) * b.Get(2, column);
        }
    }
    return result;
}
} // namespace

// [SECTION] Change announcement

bool Transform::NotifyTransformChanged(int mask)
{
    // Changes that were recorded without an announcement are sent together with this one. The
    // pending mask is cleared before any handler runs, so a change recorded by a handler starts a
    // new mask and is not lost.
    const int pending = m_PendingChangeMask;
    const int combined = pending | mask;
    // A Transform that changed itself does not report the change as inherited.
    const int delivered = pending != 0 ? combined & ~kTransformChangeInherited : combined;
    m_PendingChangeMask = 0;
    // The cache is dropped before the messages go out, so a handler that asks for the world matrix
    // gets it rebuilt from the new values.
    m_MatrixValid = 0;
    m_HasChanged = 1;

    // Every handler may destroy this Transform (with its GameObject): it is
    // looked up again after each.
    const InstanceID selfID = GetInstanceID();
    if (Orvix::GameObject* gameObject = GetGameObjectPtr())
    {
        if (m_WantsChangeMessages != 0)
        {
            MessageData data = MessageData::FromInt(delivered);
            gameObject->DeliverMessage(kMessageOnTransformChanged, data);
            if (!IsStillRegistered(selfID))
                return false;
        }
        // The parent and sibling bits are also in the mask passed to the children, so the
        // descendants refresh their activation and get the parent message too. Activation is
        // refreshed before that message is sent.
        if ((delivered & (kTransformChangeParent | kTransformChangeSiblingOrder)) != 0)
        {
            gameObject->RefreshActivation();
            if (!IsStillRegistered(selfID))
                return false;
            gameObject->DeliverMessage(kMessageOnTransformParentChanged);
            if (!IsStillRegistered(selfID))
                return false;
        }
    }

    // Position is added because rotating or scaling an ancestor also moves what hangs below it. A
    // pure rotation 0x2 reaches the children as 0x103.
    const int inherited = combined | kTransformChangeInherited | kTransformChangePosition;
    // The size is read again on every pass, since handlers may change the child list.
    for (std::size_t i = 0; i < m_Children.size(); ++i)
    {
        if (Transform* child = m_Children[i])
        {
            // The child's result is not needed: losing a child does not stop the loop, only losing
            // this Transform does.
            child->NotifyTransformChanged(inherited);
            if (!IsStillRegistered(selfID))
                return false;
        }
    }
    // True means this Transform still exists. After false the caller must not touch its members.
    return true;
}

// [SECTION] Scale type and matrix type bits

void Transform::RecalculateScaleType()
{
    // Examples: (1,1,1) gives 0, (2,2,2) gives 1, (1,2,1) gives 2, and both (-1,-1,-1) and
    // (-1,1,1) give 6.
    const Vector3f& s = m_LocalScale;
    const bool uniform =
        std::fabs(s.x - s.y) <= kScaleTolerance && std::fabs(s.y - s.z) <= kScaleTolerance;
    if (uniform)
    {
        // With equal components the sign of x decides alone, because three negative factors make a
        // negative product.
        if (std::fabs(s.x - 1.0f) <= kScaleTolerance)
            m_ScaleType = kTransformScaleUnit;
        else
            m_ScaleType = s.x < 0.0f ? kTransformScaleNonUniformMirrored : kTransformScaleUniform;
        return;
    }
    // The sign of the product is the parity of the negative components: (-1,-1,1) gives +1 and is
    // classified 2, not mirrored.
    m_ScaleType =
        s.x * s.y * s.z < 0.0f ? kTransformScaleNonUniformMirrored : kTransformScaleNonUniform;
}

// Reduces bits that were combined with OR along the chain to the type of the whole product. OR
// cannot count, so two mirrored links would still look mirrored. For two links of type 6 the
// mirror bit toggles twice and the result is 2.
int Transform::CombineMatrixTypeBits(int bits) const
{
    if ((bits & kTransformScaleMirrored) != 0)
    {
        // The mirror bit of the product is the parity of the mirrored links.
        bits &= ~kTransformScaleMirrored;
        bool mirrored = false;
        for (const Transform* t = this; t != nullptr; t = t->m_Father)
        {
            bits |= t->m_ScaleType & ~kTransformScaleMirrored;
            if ((t->m_ScaleType & kTransformScaleMirrored) != 0)
                mirrored = !mirrored;
        }
        if (mirrored)
            bits |= kTransformScaleMirrored;
    }
    // One non-uniform link makes the product non-uniform, so 1 | 2 = 3 becomes 2.
    if ((bits & kTransformScaleNonUniform) != 0)
        bits &= ~kTransformScaleUniform;
    return bits;
}

// [SECTION] Matrices

int Transform::ComputeLocalMatrix(Matrix4x4f& matrix) const
{
    // Relies on m_ScaleType being up to date: with a stale unit type the scale would be left out
    // of the matrix. The type is returned so that callers can gather the bits of the chain.
    if (m_ScaleType == kTransformScaleUnit)
        matrix.SetTR(m_LocalPosition, m_LocalRotation);
    else
        matrix.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    return m_ScaleType;
}

// Multiplies up the chain without a length limit and fills the cache of this Transform alone. It
// returns the raw gathered bits, while the cached type is the reduced one.
int Transform::ComputeWorldMatrixIterative() const
{
    Matrix4x4f result;
    int bits = ComputeLocalMatrix(result);
    for (const Transform* ancestor = m_Father; ancestor != nullptr; ancestor = ancestor->m_Father)
    {
        // A valid cached matrix already contains everything above that ancestor, so the walk can
        // stop there.
        if (ancestor->m_MatrixValid != 0)
        {
            // The result is both input and output, so this relies on MultiplyMatrices3x4 accepting
            // the same matrix for both.
            MultiplyMatrices3x4(ancestor->m_CachedWorldMatrix, result, result);
            bits |= ancestor->m_CachedMatrixType;
            break;
        }
        Matrix4x4f local;
        bits |= ancestor->ComputeLocalMatrix(local);
        MultiplyMatrices3x4(local, result, result);
    }
    m_CachedWorldMatrix = result;
    m_CachedMatrixType = static_cast<std::uint8_t>(CombineMatrixTypeBits(bits));
    m_MatrixValid = 1;
    return bits;
}

// Refreshes the cache if needed: it collects Transforms upwards until one has a valid matrix or
// the array is full, then multiplies from the top down and caches each result. With a valid root
// and two stale Transforms below it, the chain holds those two and the root becomes the base.
int Transform::GetLocalToWorldMatrixAndType(Matrix4x4f& matrix) const
{
    if (m_MatrixValid == 0)
    {
        const Transform* chain[kMatrixChainLength];
        int count = 0;
        chain[count++] = this;
        const Transform* base = nullptr;
        const Transform* ancestor = m_Father;
        while (ancestor != nullptr && count < kMatrixChainLength)
        {
            if (ancestor->m_MatrixValid != 0)
            {
                base = ancestor;
                break;
            }
            chain[count++] = ancestor;
            ancestor = ancestor->m_Father;
        }
        // Carries the unreduced bits down the chain; each entry caches its own reduced form.
        int accumulated = 0;
        if (base == nullptr && ancestor != nullptr)
        {
            // The chain is full and an ancestor is left above it.
            if (ancestor->m_MatrixValid == 0)
                accumulated = ancestor->ComputeWorldMatrixIterative();
            base = ancestor;
        }
        // Runs from the topmost entry to this Transform, because each entry needs the finished
        // world matrix of the one above it as base.
        for (int i = count - 1; i >= 0; --i)
        {
            const Transform& entry = *chain[i];
            Matrix4x4f local;
            int bits = accumulated | entry.ComputeLocalMatrix(local);
            if (base != nullptr)
            {
                MultiplyMatrices3x4(base->m_CachedWorldMatrix, local, entry.m_CachedWorldMatrix);
                bits |= base->m_CachedMatrixType;
            }
            else
            {
                // Without a base the entry is a root, whose local matrix is its world matrix.
                entry.m_CachedWorldMatrix = local;
            }
            entry.m_CachedMatrixType = static_cast<std::uint8_t>(entry.CombineMatrixTypeBits(bits));
            entry.m_MatrixValid = 1;
            accumulated = bits;
            base = &entry;
        }
    }
    matrix = m_CachedWorldMatrix;
    return m_CachedMatrixType;
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f matrix;
    GetLocalToWorldMatrixAndType(matrix);
    return matrix;
}

// Built by recursion on each call and not cached. The inverse of parent * local is inverse local *
// inverse parent, so the parent's matrix stands on the right.
Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f result;
    result.SetInverseTR(m_LocalPosition, m_LocalRotation);
    if (m_ScaleType != kTransformScaleUnit)
    {
        // diag(1/s) * M: row r scaled by the reciprocal of scale component r.
        const float reciprocal[3] = {SafeReciprocal(m_LocalScale.x), SafeReciprocal(m_LocalScale.y),
                                     SafeReciprocal(m_LocalScale.z)};
        // All four columns are scaled, because the inverse scale also applies to the translation.
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 4; ++column)
                result.Get(row, column) *= reciprocal[row];
        }
    }
    if (m_Father != nullptr)
        MultiplyMatrices3x4(result, m_Father->GetWorldToLocalMatrix(), result);
    return result;
}

// Only the axes are free of scale: the position still includes the effect of the ancestors'
// scales.
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f result;
    result.SetTR(position, rotation);
    return result;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f result;
    result.SetInverseTR(position, rotation);
    return result;
}

// [SECTION] World queries

Vector3f Transform::TransformPoint(const Vector3f& localPoint) const
{
    // Each link scales, then rotates, then translates, from this Transform up to the root.
    Vector3f point = localPoint;
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
        point = RotateVectorByQuat(t->m_LocalRotation, Scale(point, t->m_LocalScale)) +
                t->m_LocalPosition;
    return point;
}

Vector3f Transform::GetPosition() const
{
    // The own rotation and scale do not move the own origin, so the walk starts with the local
    // position at the parent.
    Vector3f position = m_LocalPosition;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        position = RotateVectorByQuat(t->m_LocalRotation, Scale(position, t->m_LocalScale)) +
                   t->m_LocalPosition;
    return position;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& worldPoint) const
{
    // Recursion undoes the root first and this Transform last. Within a link the steps run in
    // reverse: translation, rotation, scale.
    Vector3f point = m_Father != nullptr ? m_Father->InverseTransformPoint(worldPoint) : worldPoint;
    point = RotateVectorByQuat(Conjugate(m_LocalRotation), point - m_LocalPosition);
    if (m_ScaleType != kTransformScaleUnit)
        point =
            Scale(point, Vector3f(SafeReciprocal(m_LocalScale.x), SafeReciprocal(m_LocalScale.y),
                                  SafeReciprocal(m_LocalScale.z)));
    return point;
}

// Composes the rotations alone, with each parent on the left. Scale has no part in it, not even a
// mirroring one.
Quaternionf Transform::GetRotation() const
{
    Quaternionf rotation = m_LocalRotation;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        rotation = t->m_LocalRotation * rotation;
    return rotation;
}

// Gives the results of GetPosition and GetRotation in a single walk up the chain.
void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
    {
        position = RotateVectorByQuat(t->m_LocalRotation, Scale(position, t->m_LocalScale)) +
                   t->m_LocalPosition;
        rotation = t->m_LocalRotation * rotation;
    }
}

// Only the rotation is applied, so position and scale have no effect on a direction.
Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(GetRotation(), direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(Conjugate(GetRotation()), direction);
}

// The full 3x3 product down the chain. A rotation below a non-uniform scale can put skew into it,
// which a rotation and three scale factors cannot express.
Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    Matrix3x3f local = RotationMatrix3x3FromQuaternion(m_LocalRotation);
    local.Scale(m_LocalScale);
    if (m_Father == nullptr)
        return local;
    return Multiply3x3(m_Father->GetWorldRotationAndScale(), local);
}

// Takes the world rotation out of the product. What is left is a full matrix whose entries off the
// diagonal hold any skew.
Matrix3x3f Transform::GetWorldScale() const
{
    const Matrix3x3f inverseRotation = RotationMatrix3x3FromQuaternion(Conjugate(GetRotation()));
    return Multiply3x3(inverseRotation, GetWorldRotationAndScale());
}

// Keeps the diagonal alone and so drops skew, which makes the result exact only where there is
// none.
Vector3f Transform::GetWorldScaleLossy() const
{
    const Matrix3x3f scale = GetWorldScale();
    return Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2));
}

// [SECTION] World setters

void Transform::SetPosition(const Vector3f& position)
{
    SetLocalPosition(m_Father != nullptr ? m_Father->InverseTransformPoint(position) : position);
}

// World rotation is parent * local, so local is the inverse parent * world. The conjugate is that
// inverse only for unit quaternions.
void Transform::SetRotation(const Quaternionf& rotation)
{
    if (m_Father == nullptr)
        SetLocalRotation(rotation);
    else
        SetLocalRotation(Conjugate(m_Father->GetRotation()) * rotation);
}

void Transform::SetRotationNormalized(const Quaternionf& rotation)
{
    if (m_Father == nullptr)
        SetLocalRotation(NormalizeSafeTransformRotation(rotation));
    else
        SetLocalRotation(
            NormalizeSafeTransformRotation(Conjugate(m_Father->GetRotation()) * rotation));
}

// Writes the local values and nothing else: the cached matrix stays marked valid and no pending
// bit is set. The caller has to follow with NotifyTransformChanged, as SetPositionAndRotation
// does.
void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position,
                                                          const Quaternionf& rotation)
{
    if (m_Father == nullptr)
    {
        m_LocalPosition = position;
        m_LocalRotation = NormalizeSafeTransformRotation(rotation);
        return;
    }
    m_LocalPosition = m_Father->InverseTransformPoint(position);
    m_LocalRotation = NormalizeSafeTransformRotation(Conjugate(m_Father->GetRotation()) * rotation);
}

// Both values are in place before the one announcement, so handlers do not see a new position with
// an old rotation.
void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationWithoutNotification(position, rotation);
    NotifyTransformChanged(kTransformChangePositionRotation);
}

void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    m_LocalPosition = m_Father != nullptr ? m_Father->InverseTransformPoint(position) : position;
}

// Unlike the combined setter, this one stores the rotation without normalizing it.
void Transform::SetRotationWithoutNotification(const Quaternionf& rotation)
{
    m_LocalRotation =
        m_Father != nullptr ? Conjugate(m_Father->GetRotation()) * rotation : rotation;
}

// Moves the Transform by the distance between the local point and its target. With the position at
// x = 5, the point at 7 and the target at 10, the new position is 10 - 7 + 5 = 8.
void Transform::MoveLocalPointTo(const Vector3f& worldTarget, const Vector3f& localPoint)
{
    SetPosition(worldTarget - TransformPoint(localPoint) + GetPosition());
}

// The world axis is brought into local space, so the turn is multiplied on the right of the local
// rotation. An axis whose squared length is at most 1e-5 changes nothing and announces nothing.
void Transform::RotateAroundWorldAxis(const Vector3f& axis, float angleRadians)
{
    const Vector3f localAxis = InverseTransformDirection(axis);
    const float squaredLength = SqrMagnitude(localAxis);
    if (squaredLength <= kMinimumScale)
        return;
    const Vector3f unitAxis = localAxis / std::sqrt(squaredLength);
    const float halfAngle = angleRadians * 0.5f;
    const float sine = std::sin(halfAngle);
    const Quaternionf q(unitAxis.x * sine, unitAxis.y * sine, unitAxis.z * sine,
                        std::cos(halfAngle));
    const Quaternionf rotated = m_LocalRotation * q;
    // Normalizing keeps repeated small turns from drifting away from unit length.
    m_LocalRotation = rotated / Magnitude(rotated);
    NotifyTransformChanged(kTransformChangeRotation);
}

// With the own scale set to 1 first, the inverse holds just the ancestors' part and the own
// rotation, so the product leaves the local scale. Under an unrotated parent of scale 2, a wanted
// world scale of 6 gives 3. Skew is dropped with the entries off the diagonal. No change is
// announced here.
void Transform::RestoreWorldScale(const Matrix3x3f& worldRotationAndScale)
{
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    Matrix3x3f inverse = GetWorldRotationAndScale();
    inverse.Invert();
    const Matrix3x3f product = Multiply3x3(inverse, worldRotationAndScale);
    m_LocalScale = Vector3f(product.Get(0, 0), product.Get(1, 1), product.Get(2, 2));
    RecalculateScaleType();
}
