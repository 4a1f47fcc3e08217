// The projections of a shadowed light, computed on a job worker: one
// perspective for a spot light, six cube faces for a point light, and up to
// four directional cascades fitted into one map with texel-snapped,
// camera-stable projections.
#pragma once

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Lighting/ShadowMaps/ShadowMapSizing.h"

// Clip space to texture space: x, y and z scaled by 0.5 and moved by 0.5.
Matrix4x4f ShadowTextureBiasMatrix();

// view = the light's world-to-local without scale, z flipped; the frustum
// from the spot's cotangent over [range x 0.04, range].
void CalculateSpotShadowMatrices(const Vector3f& position, const Quaternionf& rotation, float range,
                                 float spotCotangent, Matrix4x4f& view, Matrix4x4f& projection,
                                 Matrix4x4f& worldToShadow);

// Cube face 0..5 (+X, -X, +Y, -Y, +Z, -Z): 90 degrees over
// [min(range x 0.01, 0.01), range x 1.01].
void CalculatePointShadowFace(int face, const Vector3f& position, float range, Matrix4x4f& view,
                              Matrix4x4f& projection, Vector3f& negatedFaceAxis);

struct CascadeFitRecord
{
    bool enabled = false;
    // Right, up and forward as columns 0..2, the position as column 3.
    Matrix4x4f lightView;
    Matrix4x4f worldToLight;
    Matrix4x4f projection;
    // World to this cascade's texture coordinates, before the atlas.
    Matrix4x4f finalMatrix;
    Vector3f sphereCenter;
    float sphereRadius = -1e9f;
    float texelWidth = 0.0f;
    float texelHeight = 0.0f;
    float splitNear = 0.0f;
    float splitFar = 0.0f;
    float orthoNear = 0.0f;
    float orthoFar = 0.0f;
};

struct CascadeFitParams
{
    // The camera.
    bool orthographic = false;
    float fieldOfView = 60.0f;
    float aspect = 1.0f;
    float orthographicSize = 5.0f;
    Matrix4x4f cameraToWorld;
    // World-space inverse view-projection.
    Matrix4x4f clipToWorld;
    float nearDistance = 0.3f;
    float farDistance = 1000.0f;
    float shadowDistance = 0.0f;
    // 0 fits the receivers' part of each slice, 1 a camera-stable sphere.
    int projectionMode = 1;
    float nearPlaneOffset = 0.0f;

    Quaternionf lightRotation;
    MinMaxBox casterBounds;
    MinMaxBox receiverBounds;
    ShadowSplits splits;
    int mapWidth = 0;
    int mapHeight = 0;
};

struct CascadeFitResult
{
    CascadeFitRecord cascades[4];
    // With the atlas placement; slots without a cascade repeat the lowest
    // enabled one.
    Matrix4x4f worldToShadow[4];
    // Centre and squared radius.
    Vector4f splitSpheres[4];
    float splitDistances[5] = {};
    int columns = 1;
    int rows = 1;
    int tileWidth = 0;
    int tileHeight = 0;
};

// Steps through the grid and fits every cascade; the casters' cascade masks
// are the caller's (they need the cull data).
void FitDirectionalCascades(const CascadeFitParams& params, CascadeFitResult& out);

// The shadow map's cells: 4 cascades 2 x 2, 2 cascades 2 x 1, else 1 x 1.
void CalculateCascadeGrid(int cascadeCount, int mapWidth, int mapHeight, int& columns, int& rows,
                          int& tileWidth, int& tileHeight);
