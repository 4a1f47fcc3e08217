// Boxes carried from one space to another. The AABB forms use the absolute
// matrix (extent_i = sum_j |M_ij| e_j): a conservative box without a corner
// loop. The corner forms transform all eight corners.
#pragma once

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Quaternionf.h"

// Centre M (c, 1); extents through |M| (upper 3x3).
AABB TransformAABB(const AABB& box, const Matrix4x4f& m);
AABB TransformAABBByPositionRotation(const AABB& box, const Vector3f& position,
                                     const Quaternionf& rotation);
// The inverse of TransformAABBByPositionRotation's transform: rotate (c - position)
// by the conjugate rotation.
AABB InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation);
// The eight corners transformed affinely; the result bounds them.
AABB TransformAABBByCorners(const AABB& box, const Matrix4x4f& m);
MinMaxBox TransformAABBSlow(const MinMaxBox& box, const Matrix4x4f& m);

// The eight corners, x varying fastest: (min.x, min.y, min.z), (max.x, min.y, min.z), ...
void GetBoxCorners(const Vector3f& min, const Vector3f& max, Vector3f corners[8]);
