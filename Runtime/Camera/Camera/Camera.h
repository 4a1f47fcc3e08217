// Camera (class 20): the component through which the scene is seen. It keeps
// the projection settings, the normalized viewport, the clear settings, layer
// masks and the render target, and caches its view, projection and
// world-to-clip matrices, rebuilding them lazily. While enabled on an active
// game object it is listed in the CameraRegistry. Main thread.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Geometry/Ray.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Camera/Camera/StoredObjectReference.h"
#include "Runtime/Camera/RendererScene/IntermediateRenderer.h"
#include "Runtime/Camera/ShadowMapCache/ShadowMapCache.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Scene/Behaviours/Behaviour.h"

#include <cstdint>
#include <string>

class RenderTexture;
class Shader;
struct CameraCullingInput;
struct RenderLoop;
class RenderEventLists;
struct CullingOutput;
struct CullingParameters;
struct Plane;
struct SceneCullingInput;
struct GfxRectInt;
struct RenderSurfaceBase;
class GlobalShaderState;
class Texture;
namespace Orvix
{
class Material;
}

enum : int
{
    kMaxCameraTargetBuffers = 8,
    kLayerCount = 32,
};

// m_ClearFlags values.
enum CameraClearFlags : std::uint32_t
{
    kClearSkybox = 1,
    kClearSolidColor = 2,
    kClearDepthOnly = 3,
    kClearNothing = 4,
};

// The view of one render, in the order Camera::GetCameraRenderingParams
// fills it.
struct CameraRenderingParams
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
    float fieldOfView = 60.0f;
    float aspect = 1.0f;
};

// Flags of Camera::Render and Camera::DoRender.
enum CameraRenderFlags : std::uint32_t
{
    // The steps after drawing run even for a disabled camera.
    kRenderFlagExplicit = 1,
    // Activate the target and viewport in SetupRender.
    kRenderFlagSetupTarget = 2,
    // Prepare the image effects (Render adds it for its SetupRender).
    kRenderFlagPrepareImageEffects = 4,
    // StandaloneRender leaves the device state as the render leaves it.
    kRenderFlagDontRestoreState = 8,
    // Render into the opaque-only image-effect target.
    kRenderFlagOpaqueEffectTarget = 16,
    // A replacement-shader render: no script messages, no GUI layer.
    kRenderFlagReplacementShader = 32,
    // Keep the intermediate renderers after the render.
    kRenderFlagKeepIntermediateRenderers = 64,
};

// Bits of the camera's depth texture mode.
enum CameraDepthTextureMode : std::uint32_t
{
    kDepthTextureModeDepth = 1,
    kDepthTextureModeDepthNormals = 2,
};

struct RenderTextureReferenceName
{
    static constexpr const char* kTypeString = "PPtr<RenderTexture>";
};

class Camera : public Behaviour
{
public:
    static constexpr int kClassID = 20;

    Camera(MemoryLabel label, ObjectCreationMode mode);
    ~Camera() override;

    void PrepareForDelete() override;
    void OnAfterLoad(int mode) override;
    // Clamps the rendering path to -1..3, raises a perspective near plane to
    // 0.01 and the far plane to near + 0.01.
    void CheckConsistency() override;
    void Reset() override;
    int GetClassID() const override { return kClassID; }
    void AddToManager() override;
    void RemoveFromManager() override;
    // Class version 2; see CameraTransfer.cpp.
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Projection settings; each marks the projection and world-to-clip dirty.
    float GetFov() const { return m_FieldOfView; }
    void SetFov(float fieldOfView);
    float GetNear() const { return m_NearClip; }
    void SetNear(float nearClip);
    float GetFar() const { return m_FarClip; }
    void SetFar(float farClip);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float size);
    bool GetOrthographic() const { return m_Orthographic; }
    bool RendersInStereo() const { return m_IsRenderingStereo; }
    // Set while a stereo render draws its eyes (no stereo path yet: tests).
    void SetRendersInStereo(bool stereo) { m_IsRenderingStereo = stereo; }
    void SetOrthographic(bool orthographic);
    float GetAspect() const { return m_Aspect; }
    // Explicit from now on.
    void SetAspect(float aspect);
    // Width / height of the pixel rectangle (1 for a height of 0), implicit.
    void ResetAspect();

    float GetDepth() const { return m_Depth; }
    // Re-sorts the camera in the registry when it is listed.
    void SetDepth(float depth);
    std::uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(std::uint32_t mask) { m_CullingMask = mask; }
    std::uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(std::uint32_t mask) { m_EventMask = mask; }
    std::uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(std::uint32_t flags) { m_ClearFlags = flags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(int mode) { m_TransparencySortMode = mode; }
    std::uint32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(std::uint32_t mode) { m_DepthTextureMode = mode; }
    // The stored "m_RenderingPath"; GetRenderingPath resolves it.
    int GetRenderingPathSetting() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    // HDR as decided for the current render (SetupRender).
    bool IsRenderingHDR() const { return m_UsingHDR; }
    // The deferred paths clear the stencil buffer after their lights.
    bool GetClearStencilAfterLightingPass() const { return m_ClearStencilAfterLightingPass; }
    void SetClearStencilAfterLightingPass(bool clear) { m_ClearStencilAfterLightingPass = clear; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    void SetOcclusionCulling(bool occlusion) { m_OcclusionCulling = occlusion; }
    std::uint32_t GetTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(std::uint32_t display) { m_TargetDisplay = display; }
    int GetTargetEye() const { return m_TargetEye; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[kLayerCount]);
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    bool IsRendering() const { return m_IsRendering; }
    const Vector3f& GetVelocity() const { return m_Velocity; }

    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    // Resets the aspect when implicit.
    void SetNormalizedViewportRect(const Rectf& rect);
    // The viewport in pixels of the target, clipped to it.
    Rectf GetScreenViewportRect() const;
    // The same rounded to whole pixels.
    GfxRectInt GetPixelRect() const;

    // Render target. None means the back buffer.
    RenderTexture* GetTargetTexture() const { return m_TargetTexture; }
    void SetTargetTexture(RenderTexture* texture);
    // count is clamped by the caller to 1..8; a larger count is refused.
    void SetTargetBuffersImpl(RenderTexture* texture, int count,
                              RenderSurfaceBase* const* colorSurfaces,
                              RenderSurfaceBase* depthSurface,
                              RenderTexture* const* bufferTextures);
    int GetTargetColorSurfaceCount() const { return m_TargetColorSurfaceCount; }
    RenderSurfaceBase* GetTargetColorSurface(int index) const;
    RenderSurfaceBase* GetTargetDepthSurface() const { return m_TargetDepthSurface; }
    RenderTexture* GetTargetBufferTexture(int index) const;
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    // Whether the registry keeps it with the cameras that render first.
    bool HasOffscreenTarget() const
    {
        return m_TargetTexture != nullptr || m_TargetBufferTextures[0] != nullptr;
    }

    // Matrices; see the dirty and implicit rules in Camera.cpp.
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    const Matrix4x4f& GetProjectionMatrix() const;
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    const Matrix4x4f& GetWorldToClipMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    bool IsProjectionImplicit() const { return m_ImplicitProjection; }
    bool IsAspectImplicit() const { return m_ImplicitAspect; }
    // The transform's world position.
    Vector3f GetPosition() const;
    // The transform moved: view and world-to-clip are rebuilt on next use.
    void OnTransformChanged();

    // How far shadows reach: the far plane, limited by the quality level's
    // shadow distance when there are quality settings; farPlane receives the
    // far plane itself.
    float GetFarPlaneForShadows(float& farPlane) const;
    // Width of the view at the far plane: 2 far tan(fov / 2) aspect for a
    // perspective camera, 2 size aspect for an orthographic one.
    float GetFarPlaneWidth() const;
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    void CalculateProjectionForNearPlane(Matrix4x4f& out, float nearPlane) const;
    void CalculateProjectionForRange(Matrix4x4f& out, float nearPlane, float farPlane) const;

    struct SavedMatrices
    {
        Matrix4x4f worldToCamera;
        Matrix4x4f projection;
        Matrix4x4f nonObliqueProjection;
        bool implicitWorldToCamera = true;
        bool implicitProjection = true;
        bool implicitNonOblique = true;
    };
    void SaveMatrices(SavedMatrices& out) const;
    void RestoreMatrices(const SavedMatrices& in);

    // False for degenerate viewports and projections: such a camera is
    // neither culled, rendered nor cleared.
    bool IsValidToRender() const;

    // Conversions relative to the rounded pixel rectangle. The bool forms
    // report whether the point could be computed ((0, 0, 0) when not).
    bool WorldToScreenPoint(const Vector3f& p, Vector3f& out) const;
    Vector3f WorldToScreenPoint(const Vector3f& p) const;
    Vector3f WorldToViewportPoint(const Vector3f& p) const;
    bool ScreenToWorldPoint(const Vector3f& p, Vector3f& out) const;
    Vector3f ScreenToWorldPoint(const Vector3f& p) const;
    Vector3f ScreenToViewportPoint(const Vector3f& p) const;
    Vector3f ViewportToScreenPoint(const Vector3f& p) const;
    Vector3f ViewportToWorldPoint(const Vector3f& p) const;
    Ray ScreenPointToRay(const Vector3f& p) const;
    Vector3f ViewportToCameraPoint(const Vector3f& p) const;
    float GetScreenWidthAtFarPlane() const;

    // Clears the camera's pixel rectangle of the current target as its clear
    // flags ask (only the colour with colorOnly), in linear space when the
    // player renders in linear space. Nothing for an invalid camera.
    void Clear(bool colorOnly);

    // Copies the other camera's transform, layer and settings (not "m_HDR").
    // A null source is reported and changes nothing.
    void CopyFrom(const Camera* other);

    // The shadow maps of the current render.
    ShadowMapCache& GetShadowMapCache() { return m_ShadowMapCache; }
    // Hands the depth textures and shadow maps back to the temporary pool.
    void ReleaseRenderTextures();

    // How a render's temporary textures go back to the pool; installed by
    // the render-texture code.
    static void SetTemporaryTextureRelease(ShadowMapCache::ReleaseTexture release);

    // The command buffers of the camera's 23 events; made with the camera.
    RenderEventLists& GetRenderEvents() { return *m_RenderEvents; }
    // The render texture a command buffer's built-in type names: 2 the
    // current target, others the render loop's temporary slot (1 the active
    // render texture). Null means the back buffer or none (CameraRender.cpp).
    RenderTexture* GetTemporaryTargetTexture(int index) const;

    // The per-camera render-loop context, made with the camera and freed with
    // it by the rendering library's hooks; null while they are not installed.
    RenderLoop* GetRenderLoop() const { return m_RenderLoop; }
    using CreateRenderLoopFunction = RenderLoop* (*)(Camera& camera);
    using DestroyRenderLoopFunction = void (*)(RenderLoop* loop);
    static void SetRenderLoopHooks(CreateRenderLoopFunction create, DestroyRenderLoopFunction destroy);
    // Told when a camera is about to be destroyed, so per-camera state kept
    // above this library (flare fades) does not outlive it.
    using CameraDestroyedFunction = void (*)(const Camera& camera);
    static void SetDestroyedHook(CameraDestroyedFunction hook);

    // Culling (CameraCulling.cpp). Cull decides what the camera sees into
    // output; a recursive cull, an invalid camera, or a disabled or inactive
    // one without kCullFlagForceEvenIfCameraIsNotActive leave it not culled.
    void Cull(const CameraCullingInput& input, CullingOutput& output);
    // Schedules the node tests and finishes the output.
    void EndCull(SceneCullingInput& sceneInput, CullingOutput& output);
    // A frame's cull: lights, and occlusion when "m_OcclusionCulling" is on.
    void CullForFrame(CullingOutput& output);
    // A scripted render's cull, even when disabled; an empty or null tag
    // name gives tag -1.
    void CullWithReplacement(Shader* shader, const char* tagName, CullingOutput& output);
    void CalculateCullingParameters(CullingParameters& parameters) const;
    // The six planes of worldToClip (left, right, bottom, top, near, far);
    // with an implicit view (or force) near and far come from the camera's
    // axis, the far one at farDistance. farBase receives forward . position.
    void CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& worldToClip, float& farBase, bool force,
                                float farDistance) const;
    bool IsCulling() const { return m_IsCulling; }

    Shader* GetReplacementShader() const { return m_ReplacementShader; }
    void SetReplacementShader(Shader* shader) { m_ReplacementShader = shader; }
    const std::string& GetReplacementTag() const { return m_ReplacementTag; }
    void SetReplacementTag(const std::string& tag) { m_ReplacementTag = tag; }
    // Records only this camera draws.
    IntermediateRendererList& GetIntermediateRenderers() { return m_IntermediateRenderers; }

    // Render decisions (Camera.cpp). The path: "m_RenderingPath" (the player
    // setting for -1); a deferred path falls back to forward (1) when the
    // device lacks it, for orthographic or oblique projections and without
    // render textures.
    int GetRenderingPath() const;
    // "m_HDR" when the device can render it with this path and quality level.
    bool GetUsingHDR() const;
    // Whether the render goes through an image-effect intermediate target.
    bool NeedsIntermediateTarget() const;
    bool RendersDirectlyToBackBuffer(bool intermediateNeeded) const;
    // The pixel rectangle, or the whole current target when the camera draws
    // into a texture other than its target.
    Rectf GetRenderRect() const;
    CameraRenderingParams GetCameraRenderingParams() const;
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }

    // Rendering (Runtime/Lighting/Rendering). Render turns a culled output into
    // pixels; params null computes them.
    using RenderLoopFunction = void (*)(Camera& camera, RenderLoop& loop, CullingOutput& output,
                                        std::uint32_t flags);
    void Render(CullingOutput& output, GlobalShaderState& state, const CameraRenderingParams* params,
                std::uint32_t flags);
    // The given function, else the render loop, then the post-render messages.
    void DoRender(CullingOutput& output, RenderLoopFunction render, std::uint32_t flags);
    void SetupRender(GlobalShaderState& state, const CameraRenderingParams& params, std::uint32_t flags);
    void SetupRenderDefault(GlobalShaderState& state, std::uint32_t flags);
    void SetCameraShaderProps(GlobalShaderState& state, const CameraRenderingParams& params);
    void RenderDepthTextures(CullingOutput& output, GlobalShaderState& state);
    void RenderDepthTexture(CullingOutput& output, GlobalShaderState& state);
    void RenderDepthNormalsTexture(CullingOutput& output, GlobalShaderState& state);
    // The enabled Skybox component's material, else the render settings' one.
    Orvix::Material* GetSkyboxMaterial() const;
    // After the opaque objects, for clear flags 1.
    void RenderSkybox();
    static void ClearWithSkybox(bool clearDepth, Camera* camera);
    // A scripted render outside the frame's camera loop; shader null renders
    // without replacement.
    void StandaloneRender(std::uint32_t flags, Shader* shader, const char* tagName);
    // target: a readable ARGB32 or RGB24 Cubemap, or a cube RenderTexture;
    // faceMask bit i renders face i. False (with an error) on bad input.
    bool RenderToCubemap(Texture* target, int faceMask);
    // Hands the render's temporary textures back; output may be null.
    void CleanupAfterRender(CullingOutput* output);
    // One stage of the image-effect chain (opaque-only or final).
    void RenderImageEffects(RenderLoop& loop, RenderTexture* finalDestination, bool opaqueStage);

    // Opaque settings carried through copies (Reset zeroes the first).
    std::int32_t m_OpaqueSettings[3] = {0, 0, 1};

private:
    void MarkProjectionDirty();
    void ResetAspectIfImplicit();
    void ReaddToRegistryIfListed();
    // Target size in pixels for the viewport.
    void GetTargetSize(float& width, float& height) const;
    // The shadow-culling record of a cull with lights.
    void FillShadowCullData(CullingOutput& output);

    mutable Matrix4x4f m_WorldToCameraMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldToClipMatrix;
    mutable Matrix4x4f m_NonObliqueProjectionMatrix;
    ShadowMapCache m_ShadowMapCache;
    RenderLoop* m_RenderLoop = nullptr;
    RenderEventLists* m_RenderEvents = nullptr;

    RenderTexture* m_TargetTexture = nullptr;
    // The stored "m_TargetTexture"; the texture itself is bound when the
    // render-texture code resolves it.
    StoredObjectReference<RenderTextureReferenceName> m_TargetTextureReference;
    RenderSurfaceBase* m_TargetColorSurfaces[kMaxCameraTargetBuffers] = {};
    int m_TargetColorSurfaceCount = 1;
    RenderSurfaceBase* m_TargetDepthSurface = nullptr;
    RenderTexture* m_TargetBufferTextures[kMaxCameraTargetBuffers] = {};
    RenderTexture* m_CurrentTargetTexture = nullptr;
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
    std::uint32_t m_TargetDisplay = 0;
    int m_TargetEye = 3;
    std::string m_ReplacementTag;
    Shader* m_ReplacementShader = nullptr;
    IntermediateRendererList m_IntermediateRenderers;

    std::uint32_t m_ClearFlags = kClearSkybox;
    ColorRGBAf m_BackGroundColor{0.192157f, 0.301961f, 0.474510f, 0.019608f};
    Rectf m_NormalizedViewPortRect{0.0f, 0.0f, 1.0f, 1.0f};
    std::uint32_t m_CullingMask = 0xFFFFFFFFu;
    std::uint32_t m_EventMask = 0xFFFFFFFFu;
    float m_Depth = 0.0f;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_OrthographicSize = 5.0f;
    float m_FieldOfView = 60.0f;
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    int m_RenderingPath = -1;
    float m_LayerCullDistances[kLayerCount] = {};
    float m_Aspect = 1.0f;
    int m_TransparencySortMode = 0;
    std::uint32_t m_DepthTextureMode = 0;

    mutable bool m_DirtyWorldToCamera = true;
    mutable bool m_DirtyProjection = true;
    mutable bool m_DirtyWorldToClip = true;
    mutable bool m_DirtyNonOblique = true;
    bool m_ImplicitWorldToCamera = true;
    bool m_ImplicitProjection = true;
    bool m_ImplicitNonOblique = true;
    bool m_ImplicitAspect = true;

    bool m_Orthographic = false;
    bool m_OcclusionCulling = true;
    bool m_LayerCullSpherical = false;
    bool m_HDR = false;
    bool m_UsingHDR = false;
    bool m_IsRendering = false;
    bool m_IsRenderingStereo = false;
    bool m_IsCulling = false;
    bool m_ClearStencilAfterLightingPass = false;
    float m_StereoSeparation = 0.022f;
    float m_StereoConvergence = 10.0f;
    bool m_StereoMirrorMode = false;
};
