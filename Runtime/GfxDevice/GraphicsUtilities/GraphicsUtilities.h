// The helpers every screen-space drawing path shares: orthographic matrices
// with the device's half-texel correction, the engine's pixel rounding, saving
// and restoring the device's matrices, frustum planes of a matrix, and point
// projection between world and screen for a camera. They keep no state of
// their own; they read and set the graphics device's.
#pragma once

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"

#include <cstdint>

class GfxDevice;
struct Plane;

// Orthographic projection: left x, right x + width, bottom y, top
// y + height, near -1, far 100.
void RectToOrthoMatrix(const Rectf& rect, Matrix4x4f& out);

// The offset in pixels that pixel-exact drawing needs on the main device:
// (0.5, 0.5) into a render texture, (0.5, -0.5) into the back buffer, (0, 0)
// when the device places pixel centres at .5.
void GetHalfTexelOffset(float& x, float& y);
void GetHalfTexelOffset(GfxDevice& device, float& x, float& y);
// Moves an orthographic matrix by the half-texel offset (y negated when
// flipped).
void ApplyHalfTexelOffset(bool flip, Matrix4x4f& matrix);

// Projection over the rectangle, half-texel corrected; identity view when
// setView.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setView, bool flip);
// Projection over the unit square, shifted by half a pixel of the current
// viewport unless skipOffset, with identity view.
void LoadFullScreenOrthoMatrix(bool skipOffset, GfxDevice& device, float zNear, float zFar);

// floor(v + 0.5), except where v + 0.5 is a negative whole number, which
// gives one less (-0.5 gives 0, -1.5 gives -2).
std::int32_t PixelRound(float v);
// Rounds the edges, not the size; a right or top edge left of zero counts as 0.
GfxRectInt RoundRectToPixels(const Rectf& rect);
// The main device's viewport set to the rounded rectangle.
void SetViewportFromRect(const Rectf& rect);

// Left, right, bottom, top, near, far; each normalised by its normal's length.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane planes[6]);
// Stores the planes of device projection x view in the device.
void UpdateDeviceFrustumPlanes(GfxDevice& device);

// Saves world, view and projection; restores them when it goes out of scope.
class SavedDeviceMatrices
{
public:
    explicit SavedDeviceMatrices(GfxDevice& device);
    ~SavedDeviceMatrices();
    SavedDeviceMatrices(const SavedDeviceMatrices&) = delete;
    SavedDeviceMatrices& operator=(const SavedDeviceMatrices&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Saves view and projection; restores them when it goes out of scope.
class SavedViewProjMatrices
{
public:
    explicit SavedViewProjMatrices(GfxDevice& device);
    ~SavedViewProjMatrices();
    SavedViewProjMatrices(const SavedViewProjMatrices&) = delete;
    SavedViewProjMatrices& operator=(const SavedViewProjMatrices&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// World point to screen point (x, y in pixels of viewport {x, y, width,
// height}; z the view depth). False with (0, 0, 0) when w is about 0.
bool CameraProject(const Vector3f& p, const Matrix4x4f& cameraToWorld,
                   const Matrix4x4f& worldToClip, const std::int32_t viewport[4], Vector3f& out);
// Screen point with view depth back to the world. False with (0, 0, 0) when it
// can't be computed.
bool CameraUnProject(const Vector3f& p, const Matrix4x4f& cameraToWorld,
                     const Matrix4x4f& clipToWorld, const std::int32_t viewport[4], Vector3f& out);
