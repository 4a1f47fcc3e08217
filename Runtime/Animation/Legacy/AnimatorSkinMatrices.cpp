#include "Runtime/Animation/Legacy/AnimatorSkinMatrices.h"

#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Animation/Legacy/AnimationModule.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Meshes/Mesh/SharedMeshData.h"
#include "Runtime/Meshes/Skinning/SkinningHooks.h"

#include <cmath>
#include <cstdint>

namespace
{
float4 SkinLaneAdd(const float4& a, const float4& b)
{
    return float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}

float4 SkinLaneScale(const float4& a, float s)
{
    return float4(a.x * s, a.y * s, a.z * s, a.w * s);
}

// The four-lane cross product (the w lane cancels to 0).
float4 SkinLaneCross(const float4& a, const float4& b)
{
    return float4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x,
                  a.w * b.w - a.w * b.w);
}

// Column-major: the rotation of q as given (unit or not) in the upper 3x3,
// each row r times scale[r]; column 3 is the translation with its w lane.
void SkinMatrixFromRotation(const float4& q, const float4& scale, const float4& translation,
                            Matrix4x4f& out)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float rotation[3][3] = {
        {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y)},
        {2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x)},
        {2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y)},
    };
    const float rowScale[3] = {scale.x, scale.y, scale.z};
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            out.Get(r, c) = rotation[r][c] * rowScale[r];
        out.Get(3, r) = 0.0f;
    }
    out.Get(0, 3) = translation.x;
    out.Get(1, 3) = translation.y;
    out.Get(2, 3) = translation.z;
    out.Get(3, 3) = translation.w;
}

// The inverse of the root's translation and rotation (its scale is not used).
void SkinInverseRootMatrix(const xform& root, Matrix4x4f& out)
{
    const float4& q = root.q;
    const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // A zero-length rotation keeps the raw estimate (the conjugate as stored).
    const float reciprocal = lengthSquared > 0.0f ? 1.0f / std::sqrt(lengthSquared) : 1.0f;
    const float4 conjugate(-q.x * reciprocal, -q.y * reciprocal, -q.z * reciprocal,
                           q.w * reciprocal);
    // -t rotated by the stored conjugate: v + 2w(u x v) + 2u x (u x v).
    const float4 u(-q.x, -q.y, -q.z, 0.0f);
    const float4 v(-root.t.x, -root.t.y, -root.t.z, -root.t.w);
    const float4 uv = SkinLaneCross(u, v);
    const float4 translation = SkinLaneAdd(SkinLaneAdd(v, SkinLaneScale(uv, 2.0f * q.w)),
                                           SkinLaneScale(SkinLaneCross(u, uv), 2.0f));
    SkinMatrixFromRotation(conjugate, float4(1.0f, 1.0f, 1.0f, 1.0f), translation, out);
}

// out = a * b with both taken as affine transforms: column 3 of a is added
// as the translation, whatever b's fourth row holds (the pose's translations
// carry 0 in their w lane, which would drop it). Four lanes per column, so
// the fourth row follows the same arithmetic.
void MulAffineSkinMatrices(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    Matrix4x4f result;
    for (int j = 0; j < 4; ++j)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            float sum = a.Get(lane, 0) * b.Get(0, j) + a.Get(lane, 1) * b.Get(1, j) +
                        a.Get(lane, 2) * b.Get(2, j);
            if (j == 3)
                sum += a.Get(lane, 3);
            result.Get(lane, j) = sum;
        }
    }
    out = result;
}

void WriteSkinMatrices(const SkeletonPose& pose, const SkeletonPoseJob& job)
{
    const auto root = static_cast<std::uint32_t>(job.rootSkeletonIndex);
    Matrix4x4f inverseRoot;
    if (root < pose.m_Count)
        SkinInverseRootMatrix(pose.m_X[root], inverseRoot);
    else
        inverseRoot.SetIdentity();
    const Matrix4x4f* bindPoses = nullptr;
    if (job.meshData != nullptr &&
        job.meshData->bindPose.size() >= static_cast<std::size_t>(job.boneCount))
        bindPoses = job.meshData->bindPose.data();
    for (std::int32_t i = 0; i < job.boneCount; ++i)
    {
        const std::uint32_t node = job.skeletonIndices[i];
        Matrix4x4f& out = job.output[i];
        if (node >= pose.m_Count)
        {
            out.SetIdentity();
            continue;
        }
        const xform& bone = pose.m_X[node];
        Matrix4x4f boneMatrix;
        SkinMatrixFromRotation(bone.q, bone.s, bone.t, boneMatrix);
        if (bindPoses == nullptr)
        {
            MulAffineSkinMatrices(inverseRoot, boneMatrix, out);
            continue;
        }
        Matrix4x4f relative;
        MulAffineSkinMatrices(inverseRoot, boneMatrix, relative);
        MulMatrix4x4(relative, bindPoses[i], out);
    }
}
} // namespace

void ComputeAnimatorSkinMatrices(void* userData)
{
    auto* job = static_cast<SkeletonPoseJob*>(userData);
    if (job == nullptr)
        return;
    const AnimatorQueries& queries = GetAnimatorQueries();
    SkeletonPose* temporary = nullptr;
    SkeletonPose* pose = job->animator != nullptr && queries.globalSkeletonPose != nullptr
                             ? queries.globalSkeletonPose(*job->animator, temporary)
                             : nullptr;
    if (pose == nullptr)
    {
        ReportLogMessage("no animated pose. thread failure.", 0, __FILE__, __LINE__, kLogModeError,
                         0);
        for (std::int32_t i = 0; i < job->boneCount; ++i)
            job->output[i].SetIdentity();
    }
    else
    {
        WriteSkinMatrices(*pose, *job);
    }
    if (temporary != nullptr && queries.releaseTemporaryPose != nullptr)
        queries.releaseTemporaryPose(temporary);
    FreeSkeletonPoseJob(job);
}
