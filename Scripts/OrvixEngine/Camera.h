// OrvixEngine.Camera: the wrapper of a camera component. Every member
// reaches its native body by name; value types travel by address. The three
// static callback slots run around each camera's culling and rendering: the
// engine calls FireOnPreCull, FireOnPreRender and FireOnPostRender by name.
// Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
struct RenderTexture;
struct Shader;

// How transparent objects are sorted; passed to the engine unchanged.
enum class TransparencySortMode : std::int32_t
{
    Default = 0,
    Perspective = 1,
    Orthographic = 2,
};

// What a camera clears before it draws.
enum class CameraClearFlags : std::int32_t
{
    Skybox = 1,
    SolidColor = 2,
    Depth = 3,
    Nothing = 4,
};

// Bits: the depth textures a camera renders besides its image.
enum class DepthTextureMode : std::int32_t
{
    None = 0,
    Depth = 1,
    DepthNormals = 2,
};

struct Camera : Behaviour
{
    struct CameraCallback : ScriptDelegate<void(Camera*)>
    {
    };

    // Empty at start; scripts assign them directly.
    static inline CameraCallback* onPreCull = nullptr;
    static inline CameraCallback* onPreRender = nullptr;
    static inline CameraCallback* onPostRender = nullptr;

    float get_fieldOfView();
    void set_fieldOfView(float value);
    float get_nearClipPlane();
    void set_nearClipPlane(float value);
    float get_farClipPlane();
    void set_farClipPlane(float value);
    bool get_hdr();
    float get_orthographicSize();
    void set_orthographicSize(float value);
    bool get_orthographic();
    void set_orthographic(bool value);
    TransparencySortMode get_transparencySortMode();
    void set_transparencySortMode(TransparencySortMode value);
    float get_depth();
    void set_depth(float value);
    float get_aspect();
    std::int32_t get_cullingMask();
    void set_cullingMask(std::int32_t value);
    std::int32_t get_eventMask();
    void set_eventMask(std::int32_t value);
    Color get_backgroundColor();
    void set_backgroundColor(Color value);
    Rect get_rect();
    void set_rect(Rect value);
    Rect get_pixelRect();
    RenderTexture* get_targetTexture();
    void set_targetTexture(RenderTexture* value);
    Matrix4x4 get_worldToCameraMatrix();
    Matrix4x4 get_projectionMatrix();
    void set_projectionMatrix(Matrix4x4 value);
    void ResetProjectionMatrix();
    CameraClearFlags get_clearFlags();
    void set_clearFlags(CameraClearFlags value);

    Vector3 WorldToScreenPoint(Vector3 position);
    Vector3 WorldToViewportPoint(Vector3 position);
    Vector3 ViewportToWorldPoint(Vector3 position);
    Vector3 ScreenToWorldPoint(Vector3 position);
    Vector3 ScreenToViewportPoint(Vector3 position);
    // Only x and y of the point count.
    Ray ScreenPointToRay(Vector3 position);

    // The first enabled camera tagged "MainCamera"; null when none.
    static Camera* get_main();
    static Camera* get_current();
    static std::int32_t get_allCamerasCount();
    // On-screen cameras first, then those with a target texture; returns
    // the number stored.
    static std::int32_t GetAllCameras(ScriptArray<Camera*>* cameras);

    void RenderWithShader(Shader* shader, System::String* replacementTag);
    void CopyFrom(Camera* other);
    DepthTextureMode get_depthTextureMode();
    void set_depthTextureMode(DepthTextureMode value);

    // The GameObject the ray hits within distance on the layers this camera
    // sees and sends events to (never layer 2); null when none. layerMask is
    // not used.
    GameObject* RaycastTry(Ray ray, float distance, std::int32_t layerMask);
    GameObject* RaycastTry2D(Ray ray, float distance, std::int32_t layerMask);

    static void FireOnPreCull(Camera* camera);
    static void FireOnPreRender(Camera* camera);
    static void FireOnPostRender(Camera* camera);
};
} // namespace OrvixEngine
