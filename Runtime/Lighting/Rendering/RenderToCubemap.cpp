// Camera::RenderToCubemap: the camera renders each asked-for face of a cube
// through a square temporary texture with a 90-degree view, and the result
// is read back into a Cubemap or copied into a face of a cube render texture.
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Lighting/Rendering/SavedCameraRenderState.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

namespace
{
constexpr int kCubeDimension = 4;

// The view axes (x, y, z rows) of faces +x, -x, +y, -y, +z, -z.
constexpr float kFaceAxes[6][3][3] = {
    {{0.0f, 0.0f, -1.0f}, {0.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
    {{0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
    {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}},
    {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}},
    {{1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
    {{-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
};

// Moves the world so the camera sits at the origin, then turns it onto the face's axes. For +z, a
// point 5 units along +z from the camera gets view z -5, which is straight ahead.
Matrix4x4f FaceWorldToCamera(int face, const Vector3f& position)
{
    Matrix4x4f rotation;
    rotation.SetIdentity();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            rotation.Get(row, column) = kFaceAxes[face][row][column];
    Matrix4x4f translation;
    translation.SetTranslate(-position);
    Matrix4x4f view;
    MulMatrix4x4(rotation, translation, view);
    return view;
}

// A count rather than a flag, so a nested cube-map render does not clear the mark when it ends.
int s_CubemapRenderDepth = 0;

// Counts the faces' renders as one cube-map render in progress.
struct CubemapRenderScope
{
    CubemapRenderScope() { ++s_CubemapRenderDepth; }
    ~CubemapRenderScope() { --s_CubemapRenderDepth; }
    // A copy would lower the count a second time when destroyed.
    CubemapRenderScope(const CubemapRenderScope&) = delete;
    CubemapRenderScope& operator=(const CubemapRenderScope&) = delete;
};

// Always returns false, so the caller can log and leave in one statement.
bool RefuseTarget(const char* message, const Texture* target)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError,
                     target != nullptr ? target->GetInstanceID() : 0);
    return false;
}
} // namespace

int GetCubemapRenderDepth()
{
    return s_CubemapRenderDepth;
}

bool Camera::RenderToCubemap(Texture* target, int faceMask)
{
    // Past the checks below, exactly one of the two pointers is set, and the rest of the method
    // chooses its path by testing them. The checks come before any device or camera state is
    // touched.
    Cubemap* cubemap = dynamic_cast<Cubemap*>(target);
    RenderTexture* cubeTexture = cubemap == nullptr ? dynamic_cast<RenderTexture*>(target) : nullptr;
    if (cubemap != nullptr)
    {
        if (!cubemap->IsReadable())
            return RefuseTarget("Unable to render to cubemap, make sure it's marked as'Readable'", target);
        const TextureFormat format = cubemap->GetTextureFormat();
        if (format != kTexFormatARGB32 && format != kTexFormatRGB24)
            return RefuseTarget("Unsupported cubemap format - needs to be ARGB32 or RGB24", target);
    }
    else if (cubeTexture != nullptr)
    {
        if (cubeTexture->GetDimension() != kCubeDimension)
            return RefuseTarget("Render texture must be a cubemap", target);
    }
    else
    {
        return RefuseTarget("A valid Cubemap texture or render texture must be provided", target);
    }

    const DeviceCaps& caps = GetDeviceCaps();
    if (!caps.supportsRenderTextures || !caps.supportsCubemapRenderTextures)
        return false;
    GfxDevice& device = GetGfxDevice();
    // Remembers whether the frame was opened here; a frame that was already running is left for
    // its owner to end.
    bool beganFrame = false;
    if (!BeginFrameIfOutside(device, beganFrame))
        return false;
    RefreshDirtyRenderers();

    // The width serves for both sides, as cube faces are square.
    const int size = target->GetDataWidth();
    // The temporary takes the cube render texture's own colour format, so the later copy does not
    // convert between formats.
    const RenderTextureFormat format = cubeTexture != nullptr ? cubeTexture->GetColorFormat() : kRTFormatDefault;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* temporary =
        pool != nullptr ? pool->Acquire(size, size, kDepthFormat24, format, 0, kRTReadWriteDefault, 1) : nullptr;
    if (temporary == nullptr)
    {
        ReportLogMessage("Error while rendering to cubemap - failed to get temporary render texture", 0, __FILE__,
                         __LINE__, kLogModeError, GetInstanceID());
        // The frame begun here ends on this way out too.
        if (beganFrame)
            device.EndFrame();
        return false;
    }

    SavedCameraRenderState savedState;
    savedState.Save();
    if (CameraRegistry* registry = GetCameraRegistryPtr())
        registry->SetCurrentCamera(this);
    // The camera's fields are overwritten for the face renders and put back from these copies at
    // the end. There is no return in between, and a new one would have to restore them too.
    RenderTexture* const savedTarget = m_TargetTexture;
    const int savedPath = m_RenderingPath;
    const float savedAspect = m_Aspect;
    const bool savedImplicitAspect = m_ImplicitAspect;
    const float savedFieldOfView = m_FieldOfView;

    // Read through the getter, while the copy above holds the raw field, so the restore brings
    // back the setting itself.
    const int path = GetRenderingPath();
    // At 90 degrees and aspect 1 the view's half-width equals the distance (tan 45 = 1), so six
    // views meet at their edges without gap or overlap.
    m_FieldOfView = 90.0f;
    m_Aspect = 1.0f;
    m_ImplicitAspect = false;
    m_TargetTexture = temporary;
    MarkProjectionDirty();
    // Both deferred paths are replaced by the forward one for the faces.
    if (path == 2 || path == 3)
        m_RenderingPath = 1;

    device.SetUserBackfaceMode(true);
    GlobalShaderState& state = GetGlobalShaderState();
    // Taken once, before the view matrix is overridden, so all faces share the same centre.
    const Vector3f position = GetPosition();
    for (int face = 0; face < Cubemap::kFaceCount; ++face)
    {
        // Lives for one iteration, so the count drops again on the continue below as well. The
        // set-up before the loop and the clean-up after it run outside the count.
        const CubemapRenderScope renderScope;
        // Bit n asks for face n in the order of kFaceAxes: mask 33 (1 + 32) renders +x and -z, 63
        // all six.
        if ((faceMask & (1 << face)) == 0)
            continue;
        // Set again for each face because copying into a cube render texture leaves that texture
        // active.
        SetRenderTextureActive(temporary, 0, -1, 0);
        SetWorldToCameraMatrix(FaceWorldToCamera(face, position));
        CullingOutput output;
        output.Init();
        // Each face looks another way and sees other objects, so a cull cannot be shared between
        // faces.
        CullWithReplacement(nullptr, nullptr, output);
        Render(output, state, nullptr, kRenderFlagExplicit | kRenderFlagSetupTarget);
        if (cubemap != nullptr)
        {
            cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, device.GetInvertProjectionMatrix(), false);
        }
        else
        {
            SetRenderTextureActive(cubeTexture, 0, face, 0);
            // The blit that follows overwrites the whole face, so its old contents need not be
            // kept.
            cubeTexture->DiscardContents(true, true);
            BlitMaterialPass(temporary, cubeTexture, GetBlitCopyMaterial(), -1, false, face);
        }
        // Jobs may still be using the culling output, so they have to finish before it is
        // released.
        output.WaitForJobs();
        output.Release();
    }

    m_RenderingPath = savedPath;
    ResetWorldToCameraMatrix();
    m_FieldOfView = savedFieldOfView;
    m_Aspect = savedAspect;
    m_ImplicitAspect = savedImplicitAspect;
    // The projection must be rebuilt from the restored field of view and aspect, or the 90-degree
    // one would linger.
    MarkProjectionDirty();
    m_TargetTexture = savedTarget;
    savedState.Restore(state);
    device.SetUserBackfaceMode(false);
    // The pool cannot be null here, since the temporary came from it. The camera has already
    // stopped targeting the texture, which may now be handed to another user.
    pool->Release(temporary);
    // Done once after the loop, so all the faces read back share one update.
    if (cubemap != nullptr)
        cubemap->UpdateImageData(true, false);
    if (beganFrame)
        device.EndFrame();
    return true;
}
