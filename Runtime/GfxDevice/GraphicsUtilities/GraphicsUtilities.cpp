/*
 * Turns rectangles, viewports and camera matrices into the values a graphics device is set to, and
 * back into world positions. The matrix loaders build a projection, shift it by the half-texel
 * offset and set it on the device they are given. The two saving classes copy matrices on
 * construction and set them back on destruction, then recompute the frustum planes, which are
 * derived from the matrices held by the device. The viewport and projection functions share the
 * clamped float conversion and the row and column helpers at the top.
 */
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Math/Geometry/Plane.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// Float to int32 by truncation; NaN gives 0 and the ends of the range clamp
// (a plain conversion would be undefined there).
std::int64_t TruncateClamped(float v, std::int64_t low, std::int64_t high)
{
    if (std::isnan(v))
        return std::clamp<std::int64_t>(0, low, high);
    // Written as a negated comparison so that the bound itself also returns here, before any
    // conversion.
    if (!(v > static_cast<float>(low)))
        return low;
    // As a float, INT32_MAX rounds up to 2147483648, so a value that passes is at most 2147483520
    // and fits the integer range.
    if (!(v < static_cast<float>(high)))
        return high;
    return static_cast<std::int64_t>(v);
}

// Row `row` of m applied to (p, w).
float RowDot(const Matrix4x4f& m, int row, const Vector3f& p, float w)
{
    return m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3) * w;
}

Vector3f Column(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}
} // namespace

void RectToOrthoMatrix(const Rectf& rect, Matrix4x4f& out)
{
    out.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
}

void GetHalfTexelOffset(GfxDevice& device, float& x, float& y)
{
    if (!GetDeviceCaps().usesHalfTexelOffset)
    {
        x = 0.0f;
        y = 0.0f;
        return;
    }
    x = 0.5f;
    y = device.IsRenderTextureActive() ? 0.5f : -0.5f;
}

void GetHalfTexelOffset(float& x, float& y)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device != nullptr)
    {
        GetHalfTexelOffset(*device, x, y);
        return;
    }
    // No device: nothing is bound, drawing would go to the back buffer.
    const bool uses = GetDeviceCaps().usesHalfTexelOffset;
    x = uses ? 0.5f : 0.0f;
    y = uses ? -0.5f : 0.0f;
}

namespace
{
// Subtracting offset times scale from the translation moves the input coordinates by the offset.
// With a width of 100 the x scale is 0.02, so an offset of 0.5 changes the translation by -0.01,
// half a pixel in clip space. Only the diagonal terms are used, so the matrix must have no
// rotation or shear in x and y.
void ApplyOffset(float x, float y, bool flip, Matrix4x4f& matrix)
{
    if (flip)
        y = -y;
    matrix.Get(0, 3) -= x * matrix.Get(0, 0);
    matrix.Get(1, 3) -= y * matrix.Get(1, 1);
}
} // namespace

void ApplyHalfTexelOffset(bool flip, Matrix4x4f& matrix)
{
    float x = 0.0f;
    float y = 0.0f;
    GetHalfTexelOffset(x, y);
    ApplyOffset(x, y, flip, matrix);
}

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setView, bool flip)
{
    Matrix4x4f projection;
    RectToOrthoMatrix(rect, projection);
    float x = 0.0f;
    float y = 0.0f;
    // Asks the device passed in; ApplyHalfTexelOffset would ask the main device, which may be
    // another one.
    GetHalfTexelOffset(device, x, y);
    ApplyOffset(x, y, flip, projection);
    device.SetProjectionMatrix(projection);
    if (setView)
    {
        Matrix4x4f identity;
        device.SetViewMatrix(identity.SetIdentity());
    }
}

void LoadFullScreenOrthoMatrix(bool skipOffset, GfxDevice& device, float zNear, float zFar)
{
    float x = 0.0f;
    float y = 0.0f;
    if (GetDeviceCaps().usesHalfTexelOffset && !skipOffset)
    {
        const GfxRectInt viewport = device.GetViewport();
        // The projection covers 0 to 1 rather than pixels, so half a pixel is 0.5 divided by the
        // viewport size: 0.0005 for a width of 1000. An empty viewport gets no shift instead of a
        // division by zero.
        x = viewport.width != 0 ? 0.5f / static_cast<float>(viewport.width) : 0.0f;
        y = viewport.height != 0 ? 0.5f / static_cast<float>(viewport.height) : 0.0f;
        if (!device.IsRenderTextureActive())
            y = -y;
    }
    Matrix4x4f projection;
    projection.SetOrtho(x, x + 1.0f, y, y + 1.0f, zNear, zFar);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    device.SetViewMatrix(identity.SetIdentity());
}

std::int32_t PixelRound(float v)
{
    const float c = v + 0.5f;
    if (c >= 0.0f)
        return static_cast<std::int32_t>(TruncateClamped(c, INT32_MIN, INT32_MAX));
    // Truncation rounds towards zero, so negative values are first pushed down by almost 1 to get
    // a floor: v = -1.2 gives c = -0.7, then about -1.7, then -1. When c is exactly -1, the float
    // sum rounds to -2, which is why whole numbers come out one lower.
    const float below = c - 0.99999994f;
    return static_cast<std::int32_t>(TruncateClamped(below, INT32_MIN, INT32_MAX));
}

GfxRectInt RoundRectToPixels(const Rectf& rect)
{
    GfxRectInt out;
    out.x = PixelRound(rect.x);
    out.y = PixelRound(rect.y);
    // The far edges go through an unsigned conversion: left of zero they are 0.
    const std::int64_t right = TruncateClamped(rect.x + rect.width + 0.5f, 0, UINT32_MAX);
    const std::int64_t top = TruncateClamped(rect.y + rect.height + 0.5f, 0, UINT32_MAX);
    // The difference of a 32-bit unsigned edge and a signed origin can exceed 32 bits, so it is
    // taken in 64 and clamped.
    out.width = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::max<std::int64_t>(right - out.x, INT32_MIN), INT32_MAX));
    out.height = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::max<std::int64_t>(top - out.y, INT32_MIN), INT32_MAX));
    return out;
}

void SetViewportFromRect(const Rectf& rect)
{
    GfxDevice* device = GetGfxDevicePtr();
    ORVIX_CHECK_VOID(device != nullptr, "SetViewportFromRect: no graphics device");
    device->SetViewport(RoundRectToPixels(rect));
}

void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane planes[6])
{
    float rows[4][4];
    for (int k = 0; k < 4; ++k)
    {
        // The matrix is stored column by column, so element k of each column makes up row k.
        for (int c = 0; c < 4; ++c)
            rows[k][c] = matrix[c * 4 + k];
    }
    for (int i = 0; i < 6; ++i)
    {
        const int axis = i / 2;
        const float sign = (i % 2) == 0 ? 1.0f : -1.0f;
        // A clip-space bound such as x >= -w becomes row 3 plus row 0, and x <= w becomes row 3
        // minus row 0. The identity matrix gives normal (1, 0, 0) with distance 1, then (-1, 0, 0)
        // with distance 1, so normals point inwards. The near plane is w + z, which fits a clip
        // depth from -w to w.
        Vector3f normal(rows[3][0] + sign * rows[axis][0], rows[3][1] + sign * rows[axis][1],
                        rows[3][2] + sign * rows[axis][2]);
        const float d = rows[3][3] + sign * rows[axis][3];
        const float inverseLength = 1.0f / Magnitude(normal);
        planes[i] = Plane(normal * inverseLength, d * inverseLength);
    }
}

void UpdateDeviceFrustumPlanes(GfxDevice& device)
{
    Matrix4x4f viewProjection;
    MulMatrix4x4(device.GetDeviceProjectionMatrix(), device.GetViewMatrix(), viewProjection);
    Plane planes[6];
    ExtractProjectionPlanes(viewProjection, planes);
    device.SetFrustumPlanes(planes);
}

SavedDeviceMatrices::SavedDeviceMatrices(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
      m_Projection(device.GetProjectionMatrix())
{
}

SavedDeviceMatrices::~SavedDeviceMatrices()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    // Has to come last, as it reads the projection and view back from the device.
    UpdateDeviceFrustumPlanes(m_Device);
}

SavedViewProjMatrices::SavedViewProjMatrices(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

SavedViewProjMatrices::~SavedViewProjMatrices()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    UpdateDeviceFrustumPlanes(m_Device);
}

bool CameraProject(const Vector3f& p, const Matrix4x4f& cameraToWorld,
                   const Matrix4x4f& worldToClip, const std::int32_t viewport[4], Vector3f& out)
{
    // The point is divided by w below, so a w near zero has no screen position.
    const float w = RowDot(worldToClip, 3, p, 1.0f);
    if (std::fabs(w) <= 1e-7f)
    {
        out = Vector3f();
        return false;
    }
    const float clipX = RowDot(worldToClip, 0, p, 1.0f) / w;
    const float clipY = RowDot(worldToClip, 1, p, 1.0f) / w;
    out.x =
        static_cast<float>(viewport[0]) + (clipX + 1.0f) * static_cast<float>(viewport[2]) * 0.5f;
    out.y =
        static_cast<float>(viewport[1]) + (clipY + 1.0f) * static_cast<float>(viewport[3]) * 0.5f;
    // Distance along the camera's negative z axis, positive in front of it. A point behind the
    // camera still returns true, with a negative z.
    out.z = -Dot(p - Column(cameraToWorld, 3), Column(cameraToWorld, 2));
    return true;
}

bool CameraUnProject(const Vector3f& p, const Matrix4x4f& cameraToWorld,
                     const Matrix4x4f& clipToWorld, const std::int32_t viewport[4], Vector3f& out)
{
    if (viewport[2] == 0 || viewport[3] == 0)
    {
        out = Vector3f();
        return false;
    }
    const float nx =
        (p.x - static_cast<float>(viewport[0])) * 2.0f / static_cast<float>(viewport[2]) - 1.0f;
    const float ny =
        (p.y - static_cast<float>(viewport[1])) * 2.0f / static_cast<float>(viewport[3]) - 1.0f;
    // Any depth would do here: the point only serves to find the ray through the pixel, and the
    // requested depth is applied at the end.
    const Vector3f clip(nx, ny, 0.95f);
    const float w = RowDot(clipToWorld, 3, clip, 1.0f);
    if (std::fabs(w) <= 1e-7f)
    {
        out = Vector3f();
        return false;
    }
    const Vector3f q(RowDot(clipToWorld, 0, clip, 1.0f) / w, RowDot(clipToWorld, 1, clip, 1.0f) / w,
                     RowDot(clipToWorld, 2, clip, 1.0f) / w);
    const Vector3f position = Column(cameraToWorld, 3);
    const Vector3f zAxis = Column(cameraToWorld, 2);
    const Vector3f d = q - position;
    // The view depth of that point, measured as in CameraProject. The perspective case divides by
    // it.
    const float t = -Dot(d, zAxis);
    if (std::fabs(t) < 1e-6f)
    {
        out = Vector3f();
        return false;
    }
    // A last row of exactly 0, 0, 0, 1 means no perspective divide, so the rays of all pixels run
    // parallel.
    const bool orthographic = clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f &&
                              clipToWorld.Get(3, 2) == 0.0f && clipToWorld.Get(3, 3) == 1.0f;
    // With t = 20 and a wanted depth of 5, the orthographic case moves 15 back along the view
    // direction, while the perspective case goes a quarter of the way from the camera to q.
    if (orthographic)
        out = q - (-zAxis) * (t - p.z);
    else
        out = position + d * (p.z / t);
    return true;
}
