// Camera: fields, lazy matrices, properties, viewports, conversions, copies
// and the component life cycle. Registration is in CameraRegistration.cpp,
// the list it joins in CameraRegistry.cpp.
#include "Runtime/Camera/Camera/Camera.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/LODGroup/LODGroupManager.h"
#include "Runtime/Camera/RenderEvents/RenderEventLists.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"

#include <algorithm>
#include <cmath>

namespace
{
// Displays this system connects: only the main one.
constexpr std::uint32_t kConnectedDisplayCount = 1;
// The player settings' colour space value for linear rendering.
constexpr int kLinearColorSpace = 1;

// Process-wide hooks shared by every camera. Each stays null until its setter installs it, so each
// use tests for null first.
ShadowMapCache::ReleaseTexture s_ReleaseTemporaryTexture = nullptr;
Camera::CreateRenderLoopFunction s_CreateRenderLoop = nullptr;
Camera::DestroyRenderLoopFunction s_DestroyRenderLoop = nullptr;
Camera::CameraDestroyedFunction s_CameraDestroyed = nullptr;

Matrix4x4f IdentityMatrix()
{
    Matrix4x4f m;
    return m.SetIdentity();
}

// Column 3 of a camera-to-world matrix is the camera's position and column 2 its z axis;
// ScreenPointToRay reads both this way.
Vector3f Column3(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

// Fixes the order x, y, width, height for the four-integer viewport that CameraProject and
// CameraUnProject take.
void RectToViewport(const GfxRectInt& rect, std::int32_t viewport[4])
{
    viewport[0] = rect.x;
    viewport[1] = rect.y;
    viewport[2] = rect.width;
    viewport[3] = rect.height;
}
} // namespace

Camera::Camera(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_WorldToCameraMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldToClipMatrix.SetIdentity();
    m_NonObliqueProjectionMatrix.SetIdentity();
    // Without a device the surfaces keep their initial values. The camera otherwise starts out
    // aimed at the back buffer, as SetTargetTexture(nullptr) would leave it.
    if (GfxDevice* device = GetGfxDevicePtr())
    {
        m_TargetColorSurfaces[0] = device->GetBackBufferColorSurface();
        m_TargetDepthSurface = device->GetBackBufferDepthSurface();
    }
    // The hook gets a camera still under construction: the render event lists are created only
    // after it returns, so it must not use them.
    if (s_CreateRenderLoop != nullptr)
        m_RenderLoop = s_CreateRenderLoop(*this);
    m_RenderEvents = CreateRenderEventLists(kCameraRenderEventCount);
}

Camera::~Camera()
{
    // PrepareForDelete has its own release steps for the event buffers and textures; this destroys
    // the lists themselves. Releasing the textures again is harmless, because
    // ReleaseRenderTextures leaves null pointers behind.
    DestroyRenderEventLists(m_RenderEvents);
    m_RenderEvents = nullptr;
    ReleaseRenderTextures();
    // The hooks stay installed for the process, so the loop goes back to the
    // code that made it.
    if (m_RenderLoop != nullptr && s_DestroyRenderLoop != nullptr)
        s_DestroyRenderLoop(m_RenderLoop);
    m_RenderLoop = nullptr;
}

// Install both before the first camera is made: the create hook is called only from the
// constructor, so an existing camera does not gain a loop later.
void Camera::SetRenderLoopHooks(CreateRenderLoopFunction create, DestroyRenderLoopFunction destroy)
{
    s_CreateRenderLoop = create;
    s_DestroyRenderLoop = destroy;
}

void Camera::SetTemporaryTextureRelease(ShadowMapCache::ReleaseTexture release)
{
    s_ReleaseTemporaryTexture = release;
}

// Hands the depth textures and cached shadow maps back through the release hook. It can be called
// repeatedly, as the destructor and PrepareForDelete do between them.
void Camera::ReleaseRenderTextures()
{
    if (s_ReleaseTemporaryTexture != nullptr)
    {
        if (m_DepthTexture != nullptr)
            s_ReleaseTemporaryTexture(m_DepthTexture);
        if (m_DepthNormalsTexture != nullptr)
            s_ReleaseTemporaryTexture(m_DepthNormalsTexture);
    }
    // Cleared whether or not a hook is installed, so a second call cannot release the same texture
    // twice.
    m_DepthTexture = nullptr;
    m_DepthNormalsTexture = nullptr;
    if (!m_ShadowMapCache.IsEmpty())
        m_ShadowMapCache.Clear(s_ReleaseTemporaryTexture);
}

void Camera::SetDestroyedHook(CameraDestroyedFunction hook)
{
    s_CameraDestroyed = hook;
}

void Camera::PrepareForDelete()
{
    // The hook runs first, while the event buffers, textures and base class state are still in
    // place for it to look at.
    if (s_CameraDestroyed != nullptr)
        s_CameraDestroyed(*this);
    ReleaseRenderEventBuffers(*m_RenderEvents);
    ReleaseRenderTextures();
    // The LOD manager is handed this camera's address, so the entry has to go before the object
    // does.
    if (LODGroupManager* lod = GetLODGroupManager())
        lod->RemoveCamera(this);
    Behaviour::PrepareForDelete();
}

void Camera::OnAfterLoad(int mode)
{
    Behaviour::OnAfterLoad(mode);
    // Loading can change fields behind the setters' backs. A camera already listed is taken out
    // and added again so that the registry sees the loaded values; with bit 0 of mode set this is
    // skipped.
    if ((mode & 1) == 0)
        ReaddToRegistryIfListed();
    // The loaded fields bypassed MarkProjectionDirty, so each cached matrix is treated as stale.
    // The aspect comes last because it is worked out from the loaded viewport rectangle.
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = true;
    ResetAspectIfImplicit();
}

void Camera::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // -1 stays legal: it means that GetRenderingPath takes the path from the player settings.
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 3);
    // The near plane is settled before the far plane, which is measured from it: a perspective
    // camera loaded with near 0.001 and far 0.005 ends up with 0.01 and 0.02. An orthographic
    // camera may keep a zero or negative near plane.
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::Reset()
{
    Behaviour::Reset();
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_BackGroundColor = ColorRGBAf(0.192157f, 0.301961f, 0.474510f, 0.019608f);
    m_Depth = 0.0f;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = -1;
    m_Aspect = 1.0f;
    m_Orthographic = false;
    m_HDR = false;
    m_TransparencySortMode = 0;
    m_OpaqueSettings[0] = 0;
    m_OrthographicSize = 5.0f;
    m_FieldOfView = 60.0f;
    m_ClearFlags = kClearSkybox;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    // The fields above are written directly, so the matrices built from them must be marked stale
    // by hand.
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = true;
}

// Joins the registry and starts motion tracking afresh: the last position becomes the current one
// and the velocity zero, so time spent disabled does not count as movement.
void Camera::AddToManager()
{
    CameraRegistry* registry = GetCameraRegistryPtr();
    ORVIX_CHECK_VOID(registry != nullptr, "Camera enabled before the camera registry exists");
    registry->AddCamera(*this);
    ResetAspectIfImplicit();
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f();
    // Only display 0 passes with one connected display; a camera set to display 1 or above is
    // disabled again straight after being added.
    if (m_TargetDisplay >= kConnectedDisplayCount)
        SetEnabled(false);
}

void Camera::RemoveFromManager()
{
    if (CameraRegistry* registry = GetCameraRegistryPtr())
        registry->RemoveCamera(*this);
}

// Leaves and rejoins the registry without the side effects of AddToManager: velocity, last
// position and the enabled state stay as they are. An unlisted camera is left unlisted.
void Camera::ReaddToRegistryIfListed()
{
    CameraRegistry* registry = GetCameraRegistryPtr();
    if (registry == nullptr || !registry->IsListed(*this))
        return;
    registry->RemoveCamera(*this);
    registry->AddCamera(*this);
}

// The clip matrix is a product with the projection in it, so both go stale together. While a
// custom projection is set, changing the field of view or clip planes leaves that matrix alone;
// the new values show after ResetProjectionMatrix.
void Camera::MarkProjectionDirty()
{
    m_DirtyProjection = true;
    m_DirtyWorldToClip = true;
}

void Camera::SetFov(float fieldOfView)
{
    m_FieldOfView = fieldOfView;
    MarkProjectionDirty();
}

void Camera::SetNear(float nearClip)
{
    m_NearClip = nearClip;
    MarkProjectionDirty();
}

void Camera::SetFar(float farClip)
{
    m_FarClip = farClip;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    MarkProjectionDirty();
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    MarkProjectionDirty();
    // From here on viewport and target changes leave the aspect alone, until ResetAspect makes it
    // implicit again.
    m_ImplicitAspect = false;
}

// Takes the aspect from the clipped viewport, not the raw normalized one: the left half of a 1920
// x 1080 target gives 960 / 1080, about 0.889. A viewport of zero height gives 1 instead of
// dividing by zero.
void Camera::ResetAspect()
{
    const Rectf rect = GetScreenViewportRect();
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    MarkProjectionDirty();
    m_ImplicitAspect = true;
}

void Camera::ResetAspectIfImplicit()
{
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    Orvix::GameObject* gameObject = GetGameObjectPtr();
    // Only an active, enabled camera is taken out and added again under its new depth; others just
    // store the value. The round trip goes through AddToManager, so it also zeroes the velocity
    // and applies the display check.
    if (gameObject != nullptr && gameObject->IsActive() && GetEnabled())
    {
        RemoveFromManager();
        AddToManager();
    }
}

void Camera::SetLayerCullDistances(const float distances[kLayerCount])
{
    std::copy(distances, distances + kLayerCount, m_LayerCullDistances);
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    ResetAspectIfImplicit();
}

void Camera::GetTargetSize(float& width, float& height) const
{
    // A render texture or target buffer reports its surface's size; the
    // default framebuffer's surfaces do not know theirs.
    const RenderSurfaceBase* color = m_TargetColorSurfaces[0];
    if (color != nullptr && !color->isDefault)
    {
        width = static_cast<float>(color->width);
        height = static_cast<float>(color->height);
        return;
    }
    // A non-zero display has no size of its own here: the screen's serves.
    const ScreenManager* screen = GetScreenManager();
    width = screen != nullptr ? static_cast<float>(screen->GetWidth()) : 0.0f;
    height = screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
}

// Scales the normalized rectangle to target pixels and clips it to the target. With a width of
// 1000, x = -0.1 and width = 0.5 run from 0 to 400, so the part hanging off the left is lost and
// not shifted in. A rectangle wholly outside gets size zero, never a negative one.
Rectf Camera::GetScreenViewportRect() const
{
    float width = 0.0f;
    float height = 0.0f;
    GetTargetSize(width, height);
    const Rectf& n = m_NormalizedViewPortRect;
    const float x0 = std::max(n.x * width, 0.0f);
    const float y0 = std::max(n.y * height, 0.0f);
    const float x1 = std::min((n.x + n.width) * width, width);
    const float y1 = std::min((n.y + n.height) * height, height);
    return Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
}

GfxRectInt Camera::GetPixelRect() const
{
    return RoundRectToPixels(GetScreenViewportRect());
}

// Reduces both cases to a single colour surface: null selects the device's back buffer, a texture
// its own surfaces. The addresses of locals passed on are fine, since SetTargetBuffersImpl copies
// the pointers out of the arrays.
void Camera::SetTargetTexture(RenderTexture* texture)
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    if (texture == nullptr)
    {
        if (GfxDevice* device = GetGfxDevicePtr())
        {
            color = device->GetBackBufferColorSurface();
            depth = device->GetBackBufferDepthSurface();
        }
    }
    else
    {
        color = texture->GetColorSurface();
        depth = texture->GetDepthSurface();
    }
    RenderTexture* none = nullptr;
    SetTargetBuffersImpl(texture, 1, &color, depth, &none);
}

void Camera::SetTargetBuffersImpl(RenderTexture* texture, int count,
                                  RenderSurfaceBase* const* colorSurfaces,
                                  RenderSurfaceBase* depthSurface,
                                  RenderTexture* const* bufferTextures)
{
    // Rejected before any field is written, so a bad count leaves the current target in force.
    if (count < 1 || count > kMaxCameraTargetBuffers)
    {
        ReportLogMessage("Camera target buffers: the count must be between 1 and 8", 0, __FILE__,
                         __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    if (texture == m_TargetTexture)
    {
        // The same texture again is no change. A null texture says nothing about the surfaces, so
        // for it the count, depth surface and each colour surface are compared before returning
        // early.
        if (texture != nullptr)
            return;
        bool unchanged = count == m_TargetColorSurfaceCount && depthSurface == m_TargetDepthSurface;
        for (int i = 0; unchanged && i < count; ++i)
            unchanged = colorSurfaces[i] == m_TargetColorSurfaces[i];
        if (unchanged)
            return;
    }
    CameraRegistry* registry = GetCameraRegistryPtr();
    // Both facts are read before the fields change and before the camera leaves the registry, as
    // neither could be recovered afterwards.
    const bool wasCurrent =
        registry != nullptr && registry->GetCurrentCameraID() == GetInstanceID();
    const bool hadTarget = HasOffscreenTarget();

    m_TargetTexture = texture;
    m_TargetTextureReference.instanceID =
        texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
    // Runs over all slots, not just count, so going from four buffers to one leaves no old surface
    // in slots 1 to 3.
    for (int i = 0; i < kMaxCameraTargetBuffers; ++i)
    {
        m_TargetColorSurfaces[i] = i < count ? colorSurfaces[i] : nullptr;
        m_TargetBufferTextures[i] =
            i < count && bufferTextures != nullptr ? bufferTextures[i] : nullptr;
    }
    m_TargetColorSurfaceCount = count;
    m_TargetDepthSurface = depthSurface;
    // The new target may have another size, so an implicit aspect is recomputed, and only after
    // the surfaces it measures are stored.
    ResetAspectIfImplicit();
    ReaddToRegistryIfListed();
    // The current camera is put back after the re-add only if it drew off screen both before and
    // after. wasCurrent implies that registry is not null.
    if (wasCurrent && hadTarget && HasOffscreenTarget())
        registry->SetCurrentCamera(this);
}

RenderSurfaceBase* Camera::GetTargetColorSurface(int index) const
{
    return index >= 0 && index < kMaxCameraTargetBuffers ? m_TargetColorSurfaces[index] : nullptr;
}

RenderTexture* Camera::GetTargetBufferTexture(int index) const
{
    return index >= 0 && index < kMaxCameraTargetBuffers ? m_TargetBufferTextures[index] : nullptr;
}

Vector3f Camera::GetPosition() const
{
    const Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->GetPosition() : Vector3f();
}

// Has to run whenever the transform moves, since the getters look at these flags and not at the
// transform. A custom view matrix is unaffected: its implicit flag keeps it from being rebuilt.
void Camera::OnTransformChanged()
{
    m_DirtyWorldToCamera = true;
    m_DirtyWorldToClip = true;
}

// Rebuilds the view matrix on first use after a change. Although const, it writes the cache, as
// the projection and clip getters do, so threads must not make that first call at the same time.
const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_DirtyWorldToCamera && m_ImplicitWorldToCamera)
    {
        // The z flip makes the camera look down its transform's +z.
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        const Transform* transform = GetTransformPtr();
        const Matrix4x4f worldToLocal =
            transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : IdentityMatrix();
        // The flip is applied last, in camera space: a point 5 units in front of the transform, at
        // local z = 5, comes out at z = -5. Scale is left out of worldToLocal so that a scaled
        // object does not stretch the view.
        MulMatrix4x4(flip, worldToLocal, m_WorldToCameraMatrix);
        m_DirtyWorldToCamera = false;
    }
    return m_WorldToCameraMatrix;
}

// The custom matrix holds until ResetWorldToCameraMatrix. Only the clip matrix needs a rebuild,
// because the cleared implicit flag already stops GetWorldToCameraMatrix from overwriting this
// one.
void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    m_ImplicitWorldToCamera = false;
    m_DirtyWorldToClip = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCamera = true;
    m_DirtyWorldToCamera = true;
    m_DirtyWorldToClip = true;
}

// Builds from the lens fields with the given planes, ignoring any custom projection. In the
// orthographic case the size is half the height: size 5 with aspect 2 spans -10 to 10 across and
// -5 to 5 up.
void Camera::CalculateProjectionForRange(Matrix4x4f& out, float nearPlane, float farPlane) const
{
    if (m_Orthographic)
        out.SetOrtho(-m_Aspect * m_OrthographicSize, m_Aspect * m_OrthographicSize,
                     -m_OrthographicSize, m_OrthographicSize, nearPlane, farPlane);
    else
        out.SetPerspective(m_FieldOfView, m_Aspect, nearPlane, farPlane);
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_DirtyProjection && m_ImplicitProjection)
    {
        CalculateProjectionForRange(m_ProjectionMatrix, m_NearClip, m_FarClip);
        m_DirtyProjection = false;
    }
    return m_ProjectionMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ImplicitProjection = false;
    m_DirtyWorldToClip = true;
    // An oblique near plane tilts the third row; such a matrix is no base for
    // near/far-adjusted projections.
    if (matrix.Get(2, 0) == 0.0f && matrix.Get(2, 1) == 0.0f)
    {
        m_NonObliqueProjectionMatrix = matrix;
        m_ImplicitNonOblique = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjection = true;
    m_ImplicitNonOblique = true;
    m_DirtyProjection = true;
    m_DirtyWorldToClip = true;
    m_DirtyNonOblique = true;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    if (m_DirtyWorldToClip)
    {
        // World points meet the view matrix first and the projection second. Both getters refresh
        // their own caches, so this one flag is enough provided that whatever changes either
        // matrix also sets it.
        MulMatrix4x4(GetProjectionMatrix(), GetWorldToCameraMatrix(), m_WorldToClipMatrix);
        m_DirtyWorldToClip = false;
    }
    return m_WorldToClipMatrix;
}

// Inverted anew on each call and not cached, so keep the result when converting many points.
Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(GetWorldToCameraMatrix(), inverse);
    return inverse;
}

namespace
{
// A custom matrix of the plain kind (nothing off the upper-left diagonal)
// has its near and far planes in rows 2 and 3.
bool HasOffDiagonal(const Matrix4x4f& m)
{
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            if (row != column && m.Get(row, column) != 0.0f)
                return true;
        }
    }
    return false;
}
} // namespace

// Recovers the near distance from a custom matrix as the plane row 3 + row 2, divided by the
// length of its normal. For near 1 and far 3, row 2 ends in -2, -3 and row 3 in -1, 0: the sums
// are -3 and -3, giving 3 / 3 = 1. Implicit or off-diagonal matrices, off-centre ones included,
// return the field.
float Camera::GetProjectionNear() const
{
    if (m_ImplicitProjection || HasOffDiagonal(m_ProjectionMatrix))
        return m_NearClip;
    const Matrix4x4f& m = m_ProjectionMatrix;
    const Vector3f n(m.Get(3, 0) + m.Get(2, 0), m.Get(3, 1) + m.Get(2, 1),
                     m.Get(3, 2) + m.Get(2, 2));
    return -(m.Get(3, 3) + m.Get(2, 3)) / Magnitude(n);
}

// Computed from the lens fields alone, so a custom projection has no effect. With a 90 degree
// field of view, far 100 and aspect 2 it is 2 * 100 * 1 * 2 = 400; the orthographic width does not
// depend on distance.
float Camera::GetFarPlaneWidth() const
{
    if (m_Orthographic)
        return 2.0f * m_OrthographicSize * m_Aspect;
    constexpr float kDegreesToRadians = 0.017453292f;
    return 2.0f * m_FarClip * std::tan(m_FieldOfView * kDegreesToRadians * 0.5f) * m_Aspect;
}

// Gives two distances: farPlane gets the full far clip, the return value is capped by the shadow
// distance. Far 1000 with shadow distance 150 yields 1000 and 150; without quality settings both
// are the far clip.
float Camera::GetFarPlaneForShadows(float& farPlane) const
{
    farPlane = m_FarClip;
    const QualitySettings* quality = GetQualitySettingsIfExists();
    return quality != nullptr ? std::min(m_FarClip, quality->GetShadowDistance()) : m_FarClip;
}

// The far counterpart, using row 3 - row 2. With the same near 1, far 3 matrix the differences are
// 1 in z and 3 in the last column, giving 3.
float Camera::GetProjectionFar() const
{
    if (m_ImplicitProjection || HasOffDiagonal(m_ProjectionMatrix))
        return m_FarClip;
    const Matrix4x4f& m = m_ProjectionMatrix;
    const Vector3f n(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1),
                     m.Get(3, 2) - m.Get(2, 2));
    return (m.Get(3, 3) - m.Get(2, 3)) / Magnitude(n);
}

// Gives the projection with its near plane moved and the same field of view. The implicit case
// also refreshes the stored non-oblique matrix, with the camera's own near plane, before building
// out.
void Camera::CalculateProjectionForNearPlane(Matrix4x4f& out, float nearPlane) const
{
    if (m_ImplicitNonOblique)
    {
        CalculateProjectionForRange(m_NonObliqueProjectionMatrix, m_NearClip, m_FarClip);
        m_DirtyNonOblique = false;
        CalculateProjectionForRange(out, nearPlane, m_FarClip);
        return;
    }
    const Matrix4x4f& m = m_NonObliqueProjectionMatrix;
    const float n = m_NearClip;
    // Undoes the frustum formulas: w and h are the window's size at the near plane, and s scales
    // it to the new one. With n = 1, m00 = 1 and m02 = 0.5, w is 2 and the sides are -0.5 and 1.5;
    // for nearPlane 2 they double to -1 and 3. The near clip must not be zero, though it cancels
    // out of s * w.
    const float s = nearPlane / n;
    const float w = 2.0f * n / m.Get(0, 0);
    const float h = 2.0f * n / m.Get(1, 1);
    const float left = s * w * ((m.Get(0, 2) + 1.0f) * 0.5f - 1.0f);
    const float right = s * w * (m.Get(0, 2) + 1.0f) * 0.5f;
    const float bottom = s * h * ((m.Get(1, 2) + 1.0f) * 0.5f - 1.0f);
    const float top = s * h * (m.Get(1, 2) + 1.0f) * 0.5f;
    out.SetFrustum(left, right, top, bottom, nearPlane, m_FarClip);
}

void Camera::SaveMatrices(SavedMatrices& out) const
{
    // Goes through the getters so that stale caches are rebuilt before being saved.
    out.worldToCamera = GetWorldToCameraMatrix();
    out.projection = GetProjectionMatrix();
    out.nonObliqueProjection = m_NonObliqueProjectionMatrix;
    out.implicitWorldToCamera = m_ImplicitWorldToCamera;
    out.implicitProjection = m_ImplicitProjection;
    out.implicitNonOblique = m_ImplicitNonOblique;
}

void Camera::RestoreMatrices(const SavedMatrices& in)
{
    m_WorldToCameraMatrix = in.worldToCamera;
    m_ProjectionMatrix = in.projection;
    m_NonObliqueProjectionMatrix = in.nonObliqueProjection;
    m_ImplicitWorldToCamera = in.implicitWorldToCamera;
    m_ImplicitProjection = in.implicitProjection;
    m_ImplicitNonOblique = in.implicitNonOblique;
    // Marking everything stale is safe for custom matrices, whose implicit flags are off; the
    // implicit ones are rebuilt from the camera's fields as they are now, not as they were when
    // saved.
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = m_DirtyNonOblique = true;
}

// Resolves the path to draw with. Paths other than 2 and 3 are returned unchecked; those two drop
// to 1 without device support or render textures, or when the projection is orthographic or
// oblique.
int Camera::GetRenderingPath() const
{
    int path = m_RenderingPath;
    if (path == -1)
    {
        const PlayerSettings* settings = GetPlayerSettingsIfExists();
        // A phone player: the mobile path, not the desktop one.
        path = settings != nullptr ? settings->MobileRenderingPath() : 1;
    }
    if (path != 2 && path != 3)
        return path;
    const DeviceCaps& caps = GetDeviceCaps();
    const bool pathSupported = path == 2 ? caps.supportsRenderingPath2 : caps.supportsRenderingPath3;
    const Matrix4x4f& projection = GetProjectionMatrix();
    const bool oblique = projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f;
    if (!pathSupported || m_Orthographic || !caps.supportsRenderTextures || oblique)
        return 1;
    return path;
}

bool Camera::GetUsingHDR() const
{
    GfxDevice* device = GetGfxDevicePtr();
    if (!m_HDR || device == nullptr)
        return false;
    const DeviceCaps& caps = GetDeviceCaps();
    const int hdrFormat = device->GetDefaultHDRRTFormat();
    // The range test must come before the lookup, as the format is used as an array index.
    if (hdrFormat < 0 || hdrFormat >= kRTFormatCount || !caps.renderTextureFormatSupported[hdrFormat])
        return false;
    // Uses the resolved path, not the field, so a camera that fell back to path 1 is judged as
    // path 1.
    const int path = GetRenderingPath();
    if (path == 3 && !caps.hasDeferredShadingHDR)
        return false;
    const QualitySettings* quality = GetQualitySettingsIfExists();
    const int antiAliasing = quality != nullptr ? quality->GetCurrentLevel().antiAliasing : 0;
    // Antialiasing rules out HDR except on paths 2 and 3: a setting of 4 gives false on path 1 and
    // true on path 2.
    return antiAliasing == 0 || path == 2 || path == 3;
}

Rectf Camera::GetRenderRect() const
{
    // While drawing into some texture other than the final target, the area is that whole texture
    // from its origin, and the viewport rectangle plays no part.
    if (m_CurrentTargetTexture == nullptr || m_CurrentTargetTexture == m_TargetTexture)
        return GetScreenViewportRect();
    return Rectf(0.0f, 0.0f, static_cast<float>(m_CurrentTargetTexture->GetWidth()),
                 static_cast<float>(m_CurrentTargetTexture->GetHeight()));
}

CameraRenderingParams Camera::GetCameraRenderingParams() const
{
    CameraRenderingParams params;
    params.worldToCamera = GetWorldToCameraMatrix();
    params.projection = GetProjectionMatrix();
    params.position = GetPosition();
    params.fieldOfView = m_FieldOfView;
    params.aspect = m_Aspect;
    return params;
}

bool Camera::IsValidToRender() const
{
    const Rectf& r = m_NormalizedViewPortRect;
    if (r.width <= 0.00001f || r.height <= 0.00001f)
        return false;
    // Touching an edge counts as outside: x = -0.5 with width 0.5 ends exactly at 0 and is
    // rejected.
    if (r.x >= 1.0f || r.x + r.width <= 0.0f || r.y >= 1.0f || r.y + r.height <= 0.0f)
        return false;
    if (m_FarClip <= m_NearClip)
        return false;
    // An orthographic camera may have a near plane at or behind itself, and a negative size; only
    // a size near zero is refused. A perspective one needs a positive near plane.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 0.000001f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 0.000001f;
}

bool Camera::WorldToScreenPoint(const Vector3f& p, Vector3f& out) const
{
    std::int32_t viewport[4];
    RectToViewport(GetPixelRect(), viewport);
    return CameraProject(p, GetCameraToWorldMatrix(), GetWorldToClipMatrix(), viewport, out);
}

// Drops the success flag; call the overload returning bool where a failed projection matters.
Vector3f Camera::WorldToScreenPoint(const Vector3f& p) const
{
    Vector3f out;
    WorldToScreenPoint(p, out);
    return out;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& p) const
{
    const GfxRectInt rect = GetPixelRect();
    const Vector3f screen = WorldToScreenPoint(p);
    // Undoes the viewport offset and size: in a rectangle starting at x = 100 and 400 wide, screen
    // x 300 becomes 0.5. Depth passes through. The pixel rectangle must not be empty, or this
    // divides by zero.
    return Vector3f((screen.x - static_cast<float>(rect.x)) / static_cast<float>(rect.width),
                    (screen.y - static_cast<float>(rect.y)) / static_cast<float>(rect.height),
                    screen.z);
}

// p.z is a distance from the camera, not a depth buffer value: the callers below pass clip
// distances in it. The clip matrix is inverted on each call.
bool Camera::ScreenToWorldPoint(const Vector3f& p, Vector3f& out) const
{
    std::int32_t viewport[4];
    RectToViewport(GetPixelRect(), viewport);
    Matrix4x4f clipToWorld;
    InvertMatrix4x4Full(GetWorldToClipMatrix(), clipToWorld);
    return CameraUnProject(p, GetCameraToWorldMatrix(), clipToWorld, viewport, out);
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& p) const
{
    Vector3f out;
    ScreenToWorldPoint(p, out);
    return out;
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& p) const
{
    const GfxRectInt rect = GetPixelRect();
    return Vector3f((p.x - static_cast<float>(rect.x)) / static_cast<float>(rect.width),
                    (p.y - static_cast<float>(rect.y)) / static_cast<float>(rect.height), p.z);
}

// The inverse of ScreenToViewportPoint on the same rounded pixel rectangle, so the two agree even
// where rounding moved an edge.
Vector3f Camera::ViewportToScreenPoint(const Vector3f& p) const
{
    const GfxRectInt rect = GetPixelRect();
    return Vector3f(static_cast<float>(rect.x) + p.x * static_cast<float>(rect.width),
                    static_cast<float>(rect.y) + p.y * static_cast<float>(rect.height), p.z);
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& p) const
{
    return ScreenToWorldPoint(ViewportToScreenPoint(p));
}

Ray Camera::ScreenPointToRay(const Vector3f& p) const
{
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    Vector3f origin;
    // The ray starts on the near plane, not at the camera. If the point cannot be unprojected, the
    // result is a ray from the camera's position along world +z, so callers get a usable direction
    // but no sign of the failure.
    if (!ScreenToWorldPoint(Vector3f(p.x, p.y, m_NearClip), origin))
        return Ray(Column3(cameraToWorld, 3), Vector3f(0.0f, 0.0f, 1.0f));
    // Orthographic rays are all parallel. The view looks down its own -z because of the flip in
    // GetWorldToCameraMatrix, hence the negated z axis.
    if (m_Orthographic)
        return Ray(origin, Normalize(-Column3(cameraToWorld, 2)));
    // A perspective ray fans out from the eye, so its direction comes from a second point under
    // the same pixel, 1000 units deeper.
    Vector3f far;
    if (!ScreenToWorldPoint(Vector3f(p.x, p.y, m_NearClip + 1000.0f), far))
        return Ray(Column3(cameraToWorld, 3), Vector3f(0.0f, 0.0f, 1.0f));
    return Ray(origin, Normalize(far - origin));
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& p) const
{
    Matrix4x4f inverseProjection;
    InvertMatrix4x4Full(GetProjectionMatrix(), inverseProjection);
    // Viewport 0 to 1 becomes clip -1 to 1, so 0.75 gives 0.5.
    const float x = 2.0f * p.x - 1.0f;
    const float y = 2.0f * p.y - 1.0f;
    const float z = 2.0f * ((p.z - m_NearClip) / m_FarClip) - 1.0f;
    const Matrix4x4f& m = inverseProjection;
    const float w = m.Get(3, 0) * x + m.Get(3, 1) * y + m.Get(3, 2) * z + m.Get(3, 3);
    // The inverse projection yields homogeneous coordinates that must be divided by w; a w near
    // zero has no finite point, and the zero vector is returned.
    if (std::fabs(w) <= 0.0000001f)
        return Vector3f();
    return Vector3f((m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 2) * z + m.Get(0, 3)) / w,
                    (m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 2) * z + m.Get(1, 3)) / w,
                    (m.Get(2, 0) * x + m.Get(2, 1) * y + m.Get(2, 2) * z + m.Get(2, 3)) / w);
}

// Measures the world distance between two corners of the pixel rectangle at the far clip. As it
// goes through the real matrices it follows a custom projection, which GetFarPlaneWidth does not.
float Camera::GetScreenWidthAtFarPlane() const
{
    const GfxRectInt rect = GetPixelRect();
    const float x = static_cast<float>(rect.x);
    const float y = static_cast<float>(rect.y);
    const Vector3f left = ScreenToWorldPoint(Vector3f(x, y, m_FarClip));
    const Vector3f right =
        ScreenToWorldPoint(Vector3f(x + static_cast<float>(rect.width), y, m_FarClip));
    return Magnitude(right - left);
}

void Camera::Clear(bool colorOnly)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr || !IsValidToRender())
        return;
    int mask = kGfxClearAll;
    if (m_ClearFlags == kClearDepthOnly)
        mask = kGfxClearDepth | kGfxClearStencil;
    else if (m_ClearFlags == kClearNothing)
        mask = 0;
    // Masking can leave nothing: a depth-only camera asked for colour only ends with 0 and returns
    // before touching the device.
    if (colorOnly)
        mask &= kGfxClearColor;
    if (mask == 0)
        return;
    ColorRGBAf color = m_BackGroundColor;
    if (GetActiveColorSpace() == kLinearColorSpace)
    {
        // Only the colour channels are converted; alpha is not a gamma-encoded value.
        color.r = GammaToLinearSpace(color.r);
        color.g = GammaToLinearSpace(color.g);
        color.b = GammaToLinearSpace(color.b);
    }
    // Inside the image-effect texture the camera's rectangle is the whole
    // texture: clearing only the pixel rectangle would leave stale texels for
    // the filters of an inset camera.
    device->SetScissorRect(RoundRectToPixels(GetRenderRect()));
    device->Clear(mask, color, 1.0f, 0);
    // Switched off again so that the clear's rectangle does not cut off later drawing.
    device->DisableScissor();
}

void Camera::CopyFrom(const Camera* other)
{
    if (other == nullptr)
    {
        ReportLogMessage("Camera to copy from must not be null", 0, __FILE__, __LINE__,
                         kLogModeError, GetInstanceID());
        return;
    }
    Transform* transform = GetTransformPtr();
    const Transform* otherTransform = other->GetTransformPtr();
    if (transform != nullptr && otherTransform != nullptr)
    {
        // Copied only when both cameras have a transform; the rotation is normalized so that drift
        // in the source quaternion is not passed on.
        transform->SetLocalScale(otherTransform->GetLocalScale());
        transform->SetPosition(otherTransform->GetPosition());
        transform->SetRotation(Normalize(otherTransform->GetRotation()));
    }
    if (GetGameObjectPtr() != nullptr && other->GetGameObjectPtr() != nullptr)
        GetGameObjectPtr()->SetLayer(static_cast<int>(other->GetGameObjectPtr()->GetLayer()));

    m_ClearFlags = other->m_ClearFlags;
    m_BackGroundColor = other->m_BackGroundColor;
    m_NormalizedViewPortRect = other->m_NormalizedViewPortRect;
    m_CullingMask = other->m_CullingMask;
    m_EventMask = other->m_EventMask;
    m_Depth = other->m_Depth;
    m_Velocity = other->m_Velocity;
    m_LastPosition = other->m_LastPosition;
    m_OrthographicSize = other->m_OrthographicSize;
    m_FieldOfView = other->m_FieldOfView;
    m_NearClip = other->m_NearClip;
    m_FarClip = other->m_FarClip;
    m_Aspect = other->m_Aspect;
    // The cached matrices travel together with their dirty and implicit flags, so a stale cache is
    // still known to be stale here and a custom matrix is still protected from rebuilding.
    m_WorldToCameraMatrix = other->m_WorldToCameraMatrix;
    m_ProjectionMatrix = other->m_ProjectionMatrix;
    m_WorldToClipMatrix = other->m_WorldToClipMatrix;
    m_DirtyWorldToCamera = other->m_DirtyWorldToCamera;
    m_DirtyProjection = other->m_DirtyProjection;
    m_DirtyWorldToClip = other->m_DirtyWorldToClip;
    m_ImplicitWorldToCamera = other->m_ImplicitWorldToCamera;
    m_ImplicitProjection = other->m_ImplicitProjection;
    m_ImplicitAspect = other->m_ImplicitAspect;
    m_Orthographic = other->m_Orthographic;
    m_TargetTexture = other->m_TargetTexture;
    m_TargetTextureReference = other->m_TargetTextureReference;
    m_CurrentTargetTexture = other->m_CurrentTargetTexture;
    std::copy(other->m_TargetColorSurfaces, other->m_TargetColorSurfaces + kMaxCameraTargetBuffers,
              m_TargetColorSurfaces);
    m_TargetColorSurfaceCount = other->m_TargetColorSurfaceCount;
    m_TargetDepthSurface = other->m_TargetDepthSurface;
    std::copy(other->m_TargetBufferTextures,
              other->m_TargetBufferTextures + kMaxCameraTargetBuffers, m_TargetBufferTextures);
    m_ReplacementTag = other->m_ReplacementTag;
    m_ReplacementShader = other->m_ReplacementShader;
    m_DepthTextureMode = other->m_DepthTextureMode;
    m_ClearStencilAfterLightingPass = other->m_ClearStencilAfterLightingPass;
    m_StereoSeparation = other->m_StereoSeparation;
    m_StereoConvergence = other->m_StereoConvergence;
    m_StereoMirrorMode = other->m_StereoMirrorMode;
    m_TargetDisplay = other->m_TargetDisplay;
    m_TargetEye = other->m_TargetEye;
    m_RenderingPath = other->m_RenderingPath;
    std::copy(other->m_LayerCullDistances, other->m_LayerCullDistances + kLayerCount,
              m_LayerCullDistances);
    m_TransparencySortMode = other->m_TransparencySortMode;
    m_LayerCullSpherical = other->m_LayerCullSpherical;
    m_OcclusionCulling = other->m_OcclusionCulling;
    std::copy(other->m_OpaqueSettings, other->m_OpaqueSettings + 3, m_OpaqueSettings);
}
