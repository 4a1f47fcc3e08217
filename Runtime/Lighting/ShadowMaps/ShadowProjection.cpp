/*
 * Computes the view, projection and world-to-shadow matrices for spot lights, cube faces and
 * directional cascades. The results depend only on the arguments, and nothing is shared between
 * calls. The directional fit takes the split ratios, cuts the camera frustum into slices and
 * encloses each in an orthographic light box. It then scales and shifts each matrix into its atlas
 * tile. The near and far planes, tile numbering and cascade records are also relied on when the
 * map is drawn, so both sides must change together.
 */
#include "Runtime/Lighting/ShadowMaps/ShadowProjection.h"

#include "Runtime/Base/Math/Geometry/Frustum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The rows are the view's x, y and z axes for the faces +X, -X, +Y, -Y, +Z, -Z. A view looks down
// its negative z, so the third row points away from the face: (-1, 0, 0) for +X.
const Vector3f kCubeFaceRows[6][3] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
    {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
    {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
};

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MulMatrix4x4(a, b, out);
    return out;
}

// Recognises the inverted infinite box by its minimum or its maximum. A box of zero size around a
// point does not count as empty.
bool IsEmptyBox(const MinMaxBox& box)
{
    const float inf = std::numeric_limits<float>::infinity();
    return (box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf) ||
           (box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf);
}

// Leaves a well-formed projection behind, so that reading a disabled record yields no garbage. The
// final matrix is not touched; the caller has already set it to identity.
void DisableCascadeWithDefaultProjection(CascadeFitRecord& cascade)
{
    cascade.lightView.SetIdentity();
    cascade.projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    cascade.enabled = false;
}

// The camera's own projection over [near, far] for the camera-stable mode.
Matrix4x4f CameraProjectionForShadows(const CascadeFitParams& params)
{
    Matrix4x4f projection;
    if (params.orthographic)
    {
        const float halfHeight = params.orthographicSize;
        const float halfWidth = halfHeight * params.aspect;
        projection.SetOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, params.nearDistance,
                            params.farDistance);
    }
    else
        projection.SetPerspective(params.fieldOfView, params.aspect, params.nearDistance, params.farDistance);
    return projection;
}
} // namespace

Matrix4x4f ShadowTextureBiasMatrix()
{
    Matrix4x4f t;
    t.SetIdentity();
    t.Get(0, 0) = 0.5f;
    t.Get(1, 1) = 0.5f;
    t.Get(2, 2) = 0.5f;
    t.Get(0, 3) = 0.5f;
    t.Get(1, 3) = 0.5f;
    t.Get(2, 3) = 0.5f;
    return t;
}

void CalculateSpotShadowMatrices(const Vector3f& position, const Quaternionf& rotation, float range,
                                 float spotCotangent, Matrix4x4f& view, Matrix4x4f& projection,
                                 Matrix4x4f& worldToShadow)
{
    Matrix4x4f worldToLocal;
    worldToLocal.SetInverseTR(position, rotation);
    // The light shines along its local +z while the projection looks down -z, so z is mirrored
    // after the move into light space.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    view = Multiply(flip, worldToLocal);
    projection.SetPerspectiveCotan(spotCotangent, range * 0.04f, range);
    // Applied from right to left: world to view, view to clip, clip to texture coordinates.
    worldToShadow = Multiply(ShadowTextureBiasMatrix(), Multiply(projection, view));
}

void CalculatePointShadowFace(int face, const Vector3f& position, float range, Matrix4x4f& view,
                              Matrix4x4f& projection, Vector3f& negatedFaceAxis)
{
    // The face must be 0 to 5; it indexes the table unchecked.
    const Vector3f* rows = kCubeFaceRows[face];
    Matrix4x4f rotation;
    rotation.SetIdentity();
    rotation.SetRowAxes(rows[0], rows[1], rows[2]);
    Matrix4x4f translation;
    translation.SetTranslate(-position);
    view = Multiply(rotation, translation);
    // Ninety degrees at an aspect of 1 makes the six faces meet without gaps. The far plane lies 1
    // % past the range so that casters right at the range are not clipped.
    projection.SetPerspective(90.0f, 1.0f, std::min(range * 0.01f, 0.01f), range * 1.01f);
    negatedFaceAxis = -rows[2];
}

// Two cascades sit side by side and four form a 2 by 2 grid; any other count takes the whole map.
// A 2048 by 1024 map with two cascades has tiles of 1024 by 1024.
void CalculateCascadeGrid(int cascadeCount, int mapWidth, int mapHeight, int& columns, int& rows,
                          int& tileWidth, int& tileHeight)
{
    columns = cascadeCount == 4 || cascadeCount == 2 ? 2 : 1;
    rows = cascadeCount == 4 ? 2 : 1;
    tileWidth = mapWidth / columns;
    tileHeight = mapHeight / rows;
}

// Works in two passes: the first fits every cascade by itself, the second places the enabled ones
// in the atlas and fills the remaining slots. Mode 0 encloses only the part of a slice that
// matters to the receivers, mode 1 a bounding sphere of the slice, and any other mode the slice's
// eight corners.
void FitDirectionalCascades(const CascadeFitParams& params, CascadeFitResult& out)
{
    const int count = params.splits.cascadeCount;
    CalculateCascadeGrid(count, params.mapWidth, params.mapHeight, out.columns, out.rows, out.tileWidth,
                         out.tileHeight);
    for (int k = 0; k < 5; ++k)
        out.splitDistances[k] = params.splits.distances[k];

    const float n = params.nearDistance;
    const float f = params.farDistance;
    const float d = params.shadowDistance;
    const bool stable = params.projectionMode == 1;

    // Mode 1 works in camera space from the camera's own projection.
    bool cameraUsable = true;
    float V = 1.0f;
    Matrix4x4f cameraClipToView;
    if (stable)
    {
        const Matrix4x4f projection = CameraProjectionForShadows(params);
        // A projection that cannot be inverted has no frustum to fit: the
        // cascades are disabled instead of dividing by zero below.
        cameraUsable = InvertMatrix4x4Full(projection, cameraClipToView);
        if (cameraUsable)
        {
            Vector3f corners[8];
            ComputeFrustumCorners(cameraClipToView, corners);
            // How far the corner lies from the camera per unit of far distance. A zero or
            // non-finite value would spoil the division below, so it makes the camera unusable.
            const float k = Magnitude(corners[6]) / f;
            // Places a sphere's centre at this fraction of the shadow distance, nearer the camera
            // for wide views: 60 degrees gives about 0.267, an orthographic camera 0.4.
            const float a = params.orthographic ? 0.4f
                                                : 0.4f * std::clamp(1.0f - params.fieldOfView / 180.0f, 0.0f, 1.0f);
            if (k > 0.0f && std::isfinite(k))
                V = (a + std::sqrt(a * a + k * k * ((1.0f - a) * (1.0f - a) - a * a))) / (k * k);
            else
                cameraUsable = false;
        }
    }
    // The end of the shadowed range as a fraction of the way from the near to the far plane. For n
    // = 1, f = 101, d = 41 and V = 1 it is 0.4.
    const float W = (d * V - n) / (f - n);

    Vector3f corners[8];
    // Mode 1 keeps its corners in camera space, because the sphere's z is later used as a view
    // depth and its centre is then taken to world space.
    if (stable)
        ComputeFrustumCorners(cameraClipToView, corners);
    else
        ComputeFrustumCorners(params.clipToWorld, corners);

    const Vector3f right = RotateVectorByQuat(params.lightRotation, Vector3f(1, 0, 0));
    const Vector3f up = RotateVectorByQuat(params.lightRotation, Vector3f(0, 1, 0));
    const Vector3f forward = RotateVectorByQuat(params.lightRotation, Vector3f(0, 0, 1));
    // Without casters the depth range below would be computed from infinities.
    const bool noCasters = IsEmptyBox(params.casterBounds);
    const Matrix4x4f bias = ShadowTextureBiasMatrix();
    std::vector<Vector3f> points;

    for (int row = 0; row < out.rows; ++row)
    {
        for (int column = 0; column < out.columns; ++column)
        {
            const int k = row * out.columns + column;
            CascadeFitRecord& cascade = out.cascades[k];
            // Starts from a fresh record so that nothing from an earlier fit survives in a cascade
            // that ends up disabled.
            cascade = CascadeFitRecord();
            cascade.finalMatrix.SetIdentity();
            if (noCasters)
                DisableCascadeWithDefaultProjection(cascade);
            else if (cameraUsable && W > 1e-5f)
            {
                // The split ratios cover the shadowed range only, and W rescales them to the whole
                // frustum. With W = 0.4 and ratios 0, 1/3 and 1, the cascades take 0 to 0.133 and
                // 0.133 to 0.4.
                const float fromRatio = W * params.splits.ratios[k];
                const float toRatio = W * params.splits.ratios[k + 1];
                cascade.splitNear = n + (f - n) * fromRatio;
                cascade.splitFar = n + (f - n) * toRatio;
                Vector3f slice[8];
                ComputeFrustumSplitCorners(corners, fromRatio, toRatio, slice);

                points.clear();
                bool fitted = true;
                if (params.projectionMode == 0)
                {
                    CollectFrustumBoxPoints(slice, forward, params.receiverBounds, points);
                    // No points means the slice has nothing to receive shadows, so no box is
                    // fitted.
                    if (points.empty())
                    {
                        DisableCascadeWithDefaultProjection(cascade);
                        fitted = false;
                    }
                }
                if (fitted)
                {
                    const Vector3f casterCenter = (params.casterBounds.m_Min + params.casterBounds.m_Max) * 0.5f;
                    const float casterRadius = Magnitude(params.casterBounds.m_Max - params.casterBounds.m_Min) * 0.5f;
                    // A reference point set back from the casters against the light's direction.
                    // All extents below are measured from it, and center adds it back.
                    const Vector3f p0 = casterCenter - forward * casterRadius * 1.2f;

                    // Depth spans all casters and receivers, not just the slice, so a caster
                    // outside the slice can still throw its shadow into it.
                    MinMaxBox depthBox = params.casterBounds;
                    depthBox.Encapsulate(params.receiverBounds.m_Min);
                    depthBox.Encapsulate(params.receiverBounds.m_Max);
                    Vector3f boxCorners[8];
                    ComputeBoxCorners(depthBox, boxCorners);
                    float minDepth = std::numeric_limits<float>::infinity();
                    float maxDepth = -std::numeric_limits<float>::infinity();
                    for (const Vector3f& corner : boxCorners)
                    {
                        const float depth = Dot(corner - p0, forward);
                        minDepth = std::min(minDepth, depth);
                        maxDepth = std::max(maxDepth, depth);
                    }
                    const float mid = (minDepth + maxDepth) * 0.5f;
                    const float halfDepth = (maxDepth - minDepth) * 0.5f;

                    float minX = std::numeric_limits<float>::infinity();
                    float maxX = -minX;
                    float minY = minX;
                    float maxY = -minX;
                    auto extend = [&](const Vector3f& p)
                    {
                        const float x = Dot(p - p0, right);
                        const float y = Dot(p - p0, up);
                        minX = std::min(minX, x);
                        maxX = std::max(maxX, x);
                        minY = std::min(minY, y);
                        maxY = std::max(maxY, y);
                    };
                    if (params.projectionMode == 0)
                    {
                        for (const Vector3f& p : points)
                            extend(p);
                    }
                    else if (stable)
                    {
                        // The sphere is computed in camera space, so turning or moving the camera
                        // does not change its radius and the cascade keeps its size.
                        const Sphere sphere = ComputeSliceBoundingSphere(slice);
                        // The sphere reaches past the slice it encloses, so the cascade's far
                        // limit moves out to the sphere's edge, but not beyond the shadow
                        // distance.
                        cascade.splitFar = std::min(std::fabs(sphere.center.z) + sphere.radius, d);
                        const Vector3f worldCenter = params.cameraToWorld.MultiplyPoint3(sphere.center);
                        cascade.sphereCenter = worldCenter;
                        cascade.sphereRadius = sphere.radius;
                        const float x = Dot(worldCenter - p0, right);
                        const float y = Dot(worldCenter - p0, up);
                        minX = x - sphere.radius;
                        maxX = x + sphere.radius;
                        minY = y - sphere.radius;
                        maxY = y + sphere.radius;
                    }
                    else
                    {
                        for (const Vector3f& p : slice)
                            extend(p);
                    }

                    float width = maxX - minX;
                    float height = maxY - minY;
                    // The box stays centred, so the extra is split between both sides. A width of
                    // 100 over 1000 texels becomes 101, about five texels at each edge.
                    if (count > 1)
                    {
                        // Ten texels of border keep filtering inside the tile.
                        width += width / float(out.tileWidth) * 10.0f;
                        height += height / float(out.tileHeight) * 10.0f;
                    }
                    // Taken after the widening, because both the snapping below and the normal
                    // bias in the drawing need the final texel size.
                    cascade.texelWidth = width / float(out.tileWidth);
                    cascade.texelHeight = height / float(out.tileHeight);

                    const Vector3f center = p0 + right * ((minX + maxX) * 0.5f) + up * ((minY + maxY) * 0.5f) +
                                            forward * mid;
                    // Snapping to whole texels keeps the content still while the camera moves.
                    const double offsetX = std::fmod(double(center.x) * right.x + double(center.y) * right.y +
                                                         double(center.z) * right.z,
                                                     double(cascade.texelWidth));
                    // With a texel of 0.25 and a centre at 10.6 along the axis, the remainder is
                    // 0.1 and the centre moves to 10.5. A centre at -10.6 has a remainder of -0.1
                    // and moves to -10.5, also a whole number of texels.
                    const double offsetY = std::fmod(double(center.x) * up.x + double(center.y) * up.y +
                                                         double(center.z) * up.z,
                                                     double(cascade.texelHeight));
                    const Vector3f position = center - right * float(offsetX) - up * float(offsetY) -
                                              forward * (halfDepth * 1.1f);
                    cascade.lightView.SetPositionAndAxes(position, right, up, forward);

                    // The light stands 1.1 half depths before the middle of the depth box. For a
                    // half depth of 50 the box spans 5 to 105, with the near plane at 5 and the
                    // far plane at 110. An offset moves the near plane back towards or behind the
                    // light, which an orthographic projection allows.
                    cascade.orthoNear = halfDepth * 0.1f - std::max(params.nearPlaneOffset, 0.0f);
                    cascade.orthoFar = halfDepth * 2.2f;
                    cascade.projection.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f,
                                                cascade.orthoNear, cascade.orthoFar);

                    // The projection looks down negative z, so the matrix to invert has its
                    // forward axis reversed; lightView keeps the light's real forward direction.
                    Matrix4x4f lookingBack;
                    lookingBack.SetPositionAndAxes(position, right, up, -forward);
                    if (!InvertMatrix4x4Full(lookingBack, cascade.worldToLight))
                        cascade.worldToLight.SetIdentity();
                    cascade.finalMatrix = Multiply(bias, Multiply(cascade.projection, cascade.worldToLight));
                    cascade.enabled = true;
                }
            }
            // Stored for every cascade, enabled or not.
            out.worldToShadow[k] = cascade.finalMatrix;
            // The w component holds the squared radius. Only mode 1 sets a sphere; the other modes
            // pass on the record's defaults.
            out.splitSpheres[k] = Vector4f(cascade.sphereCenter.x, cascade.sphereCenter.y, cascade.sphereCenter.z,
                                           cascade.sphereRadius * cascade.sphereRadius);
        }
    }

    // Atlas placement of every cell with an enabled cascade.
    int lowestEnabled = -1;
    bool slotEnabled[4] = {};
    for (int row = 0; row < out.rows; ++row)
    {
        for (int column = 0; column < out.columns; ++column)
        {
            const int k = row * out.columns + column;
            if (!out.cascades[k].enabled)
            {
                out.worldToShadow[k].SetIdentity();
                continue;
            }
            Matrix4x4f atlas;
            atlas.SetIdentity();
            // Shrinks texture coordinates to one tile and shifts them to its corner. In a 2 by 2
            // grid cascade 3 has a scale and offset of 0.5, so 0..1 becomes 0.5..1 on both axes,
            // matching the viewport used in DrawDirectionalShadowMap.
            atlas.Get(0, 0) = 1.0f / float(out.columns);
            atlas.Get(1, 1) = 1.0f / float(out.rows);
            atlas.Get(0, 3) = float(column) / float(out.columns);
            atlas.Get(1, 3) = float(row) / float(out.rows);
            out.worldToShadow[k] = Multiply(atlas, out.cascades[k].finalMatrix);
            slotEnabled[k] = true;
            if (lowestEnabled < 0)
                lowestEnabled = k;
        }
    }
    // Slots without an enabled cascade repeat the lowest enabled one. With two enabled cascades,
    // slots 2 and 3 receive the matrix of cascade 0.
    const Matrix4x4f fill = out.worldToShadow[lowestEnabled >= 0 ? lowestEnabled : 3];
    for (int k = 0; k < 4; ++k)
    {
        if (!slotEnabled[k])
            out.worldToShadow[k] = fill;
    }
}
