// OrvixEngine.Camera: members and registration.
#include "Scripts/OrvixEngine/Camera.h"

#include "Platform/ScriptRuntime/BaseLibrary/Attribute.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/QueryTriggerInteraction.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"

using OrvixEngine::Camera;
using OrvixEngine::CameraClearFlags;
using OrvixEngine::Color;
using OrvixEngine::DepthTextureMode;
using OrvixEngine::GameObject;
using OrvixEngine::Matrix4x4;
using OrvixEngine::QueryTriggerInteraction;
using OrvixEngine::Ray;
using OrvixEngine::Rect;
using OrvixEngine::RenderTexture;
using OrvixEngine::TransparencySortMode;
using OrvixEngine::Vector3;

namespace
{
// Gives scripts their view of the camera component through named engine bindings, member functions
// that forward to them, and the registration that publishes the types to the script runtime. A
// call enters a Camera member, goes out through its binding and comes back with the engine's
// answer, converted where the script type and the native type differ. Camera itself holds no
// instance data; its C++ state is the three static callback slots, which scripts fill and the
// FireOn methods read. Binding string, template signature, member and registration describe the
// same call, so a change to one has to be carried through all four.
#define ORVIX_CAMERA_NAME(member) "OrvixEngine.Camera::" member

// The macro relies on the compiler joining adjacent string literals, so this name becomes
// "OrvixEngine.Camera::get_fieldOfView()". It therefore takes a literal, not a variable. The
// #undef after the last binding keeps it out of the rest of the file.
ScriptBinding<float(Camera*)> s_GetFieldOfView(ORVIX_CAMERA_NAME("get_fieldOfView()"));
ScriptBinding<void(Camera*, float)>
    s_SetFieldOfView(ORVIX_CAMERA_NAME("set_fieldOfView(System.Single)"));
ScriptBinding<float(Camera*)> s_GetNearClipPlane(ORVIX_CAMERA_NAME("get_nearClipPlane()"));
ScriptBinding<void(Camera*, float)>
    s_SetNearClipPlane(ORVIX_CAMERA_NAME("set_nearClipPlane(System.Single)"));
ScriptBinding<float(Camera*)> s_GetFarClipPlane(ORVIX_CAMERA_NAME("get_farClipPlane()"));
ScriptBinding<void(Camera*, float)>
    s_SetFarClipPlane(ORVIX_CAMERA_NAME("set_farClipPlane(System.Single)"));
// Flags cross this boundary as 32-bit integers, not as C++ bool; the members do the conversion on
// their side.
ScriptBinding<std::int32_t(Camera*)> s_GetHdr(ORVIX_CAMERA_NAME("get_hdr()"));
ScriptBinding<float(Camera*)> s_GetOrthographicSize(ORVIX_CAMERA_NAME("get_orthographicSize()"));
ScriptBinding<void(Camera*, float)>
    s_SetOrthographicSize(ORVIX_CAMERA_NAME("set_orthographicSize(System.Single)"));
ScriptBinding<std::int32_t(Camera*)> s_GetOrthographic(ORVIX_CAMERA_NAME("get_orthographic()"));
// The string says System.Boolean while the C++ type is a 32-bit integer. The string is the lookup
// name and must keep the script type; the template argument describes how the value is passed.
ScriptBinding<void(Camera*, std::int32_t)>
    s_SetOrthographic(ORVIX_CAMERA_NAME("set_orthographic(System.Boolean)"));
ScriptBinding<TransparencySortMode(Camera*)>
    s_GetTransparencySortMode(ORVIX_CAMERA_NAME("get_transparencySortMode()"));
ScriptBinding<void(Camera*, TransparencySortMode)> s_SetTransparencySortMode(
    ORVIX_CAMERA_NAME("set_transparencySortMode(OrvixEngine.TransparencySortMode)"));
ScriptBinding<float(Camera*)> s_GetDepth(ORVIX_CAMERA_NAME("get_depth()"));
ScriptBinding<void(Camera*, float)> s_SetDepth(ORVIX_CAMERA_NAME("set_depth(System.Single)"));
ScriptBinding<float(Camera*)> s_GetAspect(ORVIX_CAMERA_NAME("get_aspect()"));
ScriptBinding<std::int32_t(Camera*)> s_GetCullingMask(ORVIX_CAMERA_NAME("get_cullingMask()"));
ScriptBinding<void(Camera*, std::int32_t)>
    s_SetCullingMask(ORVIX_CAMERA_NAME("set_cullingMask(System.Int32)"));
ScriptBinding<std::int32_t(Camera*)> s_GetEventMask(ORVIX_CAMERA_NAME("get_eventMask()"));
ScriptBinding<void(Camera*, std::int32_t)>
    s_SetEventMask(ORVIX_CAMERA_NAME("set_eventMask(System.Int32)"));
// Getter and setter of a value type have the same C++ signature, so the compiler can't tell them
// apart. Swapping the two strings would build and turn a read into a write.
ScriptBinding<void(Camera*, Color*)>
    s_GetBackgroundColor(ORVIX_CAMERA_NAME("INTERNAL_get_backgroundColor(OrvixEngine.Color&)"));
ScriptBinding<void(Camera*, Color*)>
    s_SetBackgroundColor(ORVIX_CAMERA_NAME("INTERNAL_set_backgroundColor(OrvixEngine.Color&)"));
ScriptBinding<void(Camera*, Rect*)>
    s_GetRect(ORVIX_CAMERA_NAME("INTERNAL_get_rect(OrvixEngine.Rect&)"));
ScriptBinding<void(Camera*, Rect*)>
    s_SetRect(ORVIX_CAMERA_NAME("INTERNAL_set_rect(OrvixEngine.Rect&)"));
ScriptBinding<void(Camera*, Rect*)>
    s_GetPixelRect(ORVIX_CAMERA_NAME("INTERNAL_get_pixelRect(OrvixEngine.Rect&)"));
ScriptBinding<RenderTexture*(Camera*)> s_GetTargetTexture(ORVIX_CAMERA_NAME("get_targetTexture()"));
ScriptBinding<void(Camera*, RenderTexture*)>
    s_SetTargetTexture(ORVIX_CAMERA_NAME("set_targetTexture(OrvixEngine.RenderTexture)"));
ScriptBinding<void(Camera*, Matrix4x4*)> s_GetWorldToCameraMatrix(
    ORVIX_CAMERA_NAME("INTERNAL_get_worldToCameraMatrix(OrvixEngine.Matrix4x4&)"));
ScriptBinding<void(Camera*, Matrix4x4*)> s_GetProjectionMatrix(
    ORVIX_CAMERA_NAME("INTERNAL_get_projectionMatrix(OrvixEngine.Matrix4x4&)"));
ScriptBinding<void(Camera*, Matrix4x4*)> s_SetProjectionMatrix(
    ORVIX_CAMERA_NAME("INTERNAL_set_projectionMatrix(OrvixEngine.Matrix4x4&)"));
// Names starting with INTERNAL_CALL_ spell out the camera as their first parameter, while names
// such as get_depth() leave it implicit. The C++ signature takes a Camera* in both forms.
ScriptBinding<void(Camera*)> s_ResetProjectionMatrix(
    ORVIX_CAMERA_NAME("INTERNAL_CALL_ResetProjectionMatrix(OrvixEngine.Camera)"));
ScriptBinding<CameraClearFlags(Camera*)> s_GetClearFlags(ORVIX_CAMERA_NAME("get_clearFlags()"));
ScriptBinding<void(Camera*, CameraClearFlags)>
    s_SetClearFlags(ORVIX_CAMERA_NAME("set_clearFlags(OrvixEngine.CameraClearFlags)"));
// The point goes in by address but the converted point comes back as a plain return value, unlike
// the INTERNAL_get_ bindings, which write through a pointer.
ScriptBinding<Vector3(Camera*, Vector3*)> s_WorldToScreenPoint(
    ORVIX_CAMERA_NAME("INTERNAL_CALL_WorldToScreenPoint(OrvixEngine.Camera,OrvixEngine.Vector3&)"));
ScriptBinding<Vector3(Camera*, Vector3*)> s_WorldToViewportPoint(ORVIX_CAMERA_NAME(
    "INTERNAL_CALL_WorldToViewportPoint(OrvixEngine.Camera,OrvixEngine.Vector3&)"));
ScriptBinding<Vector3(Camera*, Vector3*)> s_ViewportToWorldPoint(ORVIX_CAMERA_NAME(
    "INTERNAL_CALL_ViewportToWorldPoint(OrvixEngine.Camera,OrvixEngine.Vector3&)"));
ScriptBinding<Vector3(Camera*, Vector3*)> s_ScreenToWorldPoint(
    ORVIX_CAMERA_NAME("INTERNAL_CALL_ScreenToWorldPoint(OrvixEngine.Camera,OrvixEngine.Vector3&)"));
ScriptBinding<Vector3(Camera*, Vector3*)> s_ScreenToViewportPoint(ORVIX_CAMERA_NAME(
    "INTERNAL_CALL_ScreenToViewportPoint(OrvixEngine.Camera,OrvixEngine.Vector3&)"));
ScriptBinding<Ray(Camera*, Vector3*)> s_ScreenPointToRay(
    ORVIX_CAMERA_NAME("INTERNAL_CALL_ScreenPointToRay(OrvixEngine.Camera,OrvixEngine.Vector3&)"));
// Static members have no Camera* in their signature; adding one here would shift the arguments of
// the native call.
ScriptBinding<Camera*()> s_GetMain(ORVIX_CAMERA_NAME("get_main()"));
ScriptBinding<Camera*()> s_GetCurrent(ORVIX_CAMERA_NAME("get_current()"));
ScriptBinding<std::int32_t()> s_GetAllCamerasCount(ORVIX_CAMERA_NAME("get_allCamerasCount()"));
ScriptBinding<std::int32_t(ScriptArray<Camera*>*)>
    s_GetAllCameras(ORVIX_CAMERA_NAME("GetAllCameras(OrvixEngine.Camera[])"));
ScriptBinding<void(Camera*, OrvixEngine::Shader*, System::String*)>
    s_RenderWithShader(ORVIX_CAMERA_NAME("RenderWithShader(OrvixEngine.Shader,System.String)"));
ScriptBinding<void(Camera*, Camera*)> s_CopyFrom(ORVIX_CAMERA_NAME("CopyFrom(OrvixEngine.Camera)"));
ScriptBinding<DepthTextureMode(Camera*)>
    s_GetDepthTextureMode(ORVIX_CAMERA_NAME("get_depthTextureMode()"));
ScriptBinding<void(Camera*, DepthTextureMode)>
    s_SetDepthTextureMode(ORVIX_CAMERA_NAME("set_depthTextureMode(OrvixEngine.DepthTextureMode)"));
// The name is one string cut into two literals that join with nothing between them, so the comma
// at the end of the first piece is part of the name. The Ray goes by address, the other arguments
// by value.
ScriptBinding<GameObject*(Camera*, Ray*, float, std::int32_t, QueryTriggerInteraction)>
    s_RaycastTry(ORVIX_CAMERA_NAME(
        "INTERNAL_CALL_RaycastTry(OrvixEngine.Camera,OrvixEngine.Ray&,System.Single,"
        "System.Int32,OrvixEngine.QueryTriggerInteraction)"));
// The 2D form has no trigger parameter, so its argument list ends with the layer mask.
ScriptBinding<GameObject*(Camera*, Ray*, float, std::int32_t)> s_RaycastTry2D(ORVIX_CAMERA_NAME(
    "INTERNAL_CALL_RaycastTry2D(OrvixEngine.Camera,OrvixEngine.Ray&,System.Single,"
    "System.Int32)"));
#undef ORVIX_CAMERA_NAME
} // namespace

float Camera::get_fieldOfView()
{
    return s_GetFieldOfView(this);
}

void Camera::set_fieldOfView(float value)
{
    s_SetFieldOfView(this, value);
}

float Camera::get_nearClipPlane()
{
    return s_GetNearClipPlane(this);
}

void Camera::set_nearClipPlane(float value)
{
    s_SetNearClipPlane(this, value);
}

float Camera::get_farClipPlane()
{
    return s_GetFarClipPlane(this);
}

void Camera::set_farClipPlane(float value)
{
    s_SetFarClipPlane(this, value);
}

bool Camera::get_hdr()
{
    // Comparing with 0 turns whatever non-zero integer comes back into true.
    return s_GetHdr(this) != 0;
}

float Camera::get_orthographicSize()
{
    return s_GetOrthographicSize(this);
}

void Camera::set_orthographicSize(float value)
{
    s_SetOrthographicSize(this, value);
}

bool Camera::get_orthographic()
{
    return s_GetOrthographic(this) != 0;
}

void Camera::set_orthographic(bool value)
{
    // Sends exactly 1 or 0, the reverse of the != 0 test in get_orthographic.
    s_SetOrthographic(this, value ? 1 : 0);
}

TransparencySortMode Camera::get_transparencySortMode()
{
    return s_GetTransparencySortMode(this);
}

void Camera::set_transparencySortMode(TransparencySortMode value)
{
    s_SetTransparencySortMode(this, value);
}

float Camera::get_depth()
{
    return s_GetDepth(this);
}

void Camera::set_depth(float value)
{
    s_SetDepth(this, value);
}

float Camera::get_aspect()
{
    return s_GetAspect(this);
}

std::int32_t Camera::get_cullingMask()
{
    return s_GetCullingMask(this);
}

void Camera::set_cullingMask(std::int32_t value)
{
    s_SetCullingMask(this, value);
}

std::int32_t Camera::get_eventMask()
{
    return s_GetEventMask(this);
}

void Camera::set_eventMask(std::int32_t value)
{
    s_SetEventMask(this, value);
}

Color Camera::get_backgroundColor()
{
    // The local is zeroed and then filled through its address, so the result is a defined colour
    // even in fields the call leaves alone.
    Color color{};
    s_GetBackgroundColor(this, &color);
    return color;
}

void Camera::set_backgroundColor(Color value)
{
    // The address is that of this function's own copy of the argument. It is valid only until the
    // call returns, and the caller's colour can't be changed through it.
    s_SetBackgroundColor(this, &value);
}

// Returns a copy, so editing a field of the result doesn't move the viewport. To change one side,
// read the rect, edit it and hand it back to set_rect.
Rect Camera::get_rect()
{
    Rect rect{};
    s_GetRect(this, &rect);
    return rect;
}

void Camera::set_rect(Rect value)
{
    s_SetRect(this, &value);
}

Rect Camera::get_pixelRect()
{
    Rect rect{};
    s_GetPixelRect(this, &rect);
    return rect;
}

RenderTexture* Camera::get_targetTexture()
{
    return s_GetTargetTexture(this);
}

void Camera::set_targetTexture(RenderTexture* value)
{
    s_SetTargetTexture(this, value);
}

Matrix4x4 Camera::get_worldToCameraMatrix()
{
    Matrix4x4 matrix{};
    s_GetWorldToCameraMatrix(this, &matrix);
    return matrix;
}

// As with get_rect, the result is a copy; an edited matrix takes effect on the camera after it is
// passed to set_projectionMatrix.
Matrix4x4 Camera::get_projectionMatrix()
{
    Matrix4x4 matrix{};
    s_GetProjectionMatrix(this, &matrix);
    return matrix;
}

void Camera::set_projectionMatrix(Matrix4x4 value)
{
    s_SetProjectionMatrix(this, &value);
}

void Camera::ResetProjectionMatrix()
{
    s_ResetProjectionMatrix(this);
}

CameraClearFlags Camera::get_clearFlags()
{
    return s_GetClearFlags(this);
}

void Camera::set_clearFlags(CameraClearFlags value)
{
    s_SetClearFlags(this, value);
}

Vector3 Camera::WorldToScreenPoint(Vector3 position)
{
    return s_WorldToScreenPoint(this, &position);
}

Vector3 Camera::WorldToViewportPoint(Vector3 position)
{
    return s_WorldToViewportPoint(this, &position);
}

Vector3 Camera::ViewportToWorldPoint(Vector3 position)
{
    return s_ViewportToWorldPoint(this, &position);
}

Vector3 Camera::ScreenToWorldPoint(Vector3 position)
{
    return s_ScreenToWorldPoint(this, &position);
}

Vector3 Camera::ScreenToViewportPoint(Vector3 position)
{
    return s_ScreenToViewportPoint(this, &position);
}

Ray Camera::ScreenPointToRay(Vector3 position)
{
    return s_ScreenPointToRay(this, &position);
}

Camera* Camera::get_main()
{
    return s_GetMain();
}

Camera* Camera::get_current()
{
    return s_GetCurrent();
}

std::int32_t Camera::get_allCamerasCount()
{
    return s_GetAllCamerasCount();
}

// The caller supplies the array, and get_allCamerasCount gives the length to allocate. Use the
// returned number as the limit when reading: with an array of 8 and a result of 3, the entries to
// read are 0 to 2.
std::int32_t Camera::GetAllCameras(ScriptArray<Camera*>* cameras)
{
    return s_GetAllCameras(cameras);
}

void Camera::RenderWithShader(OrvixEngine::Shader* shader, System::String* replacementTag)
{
    s_RenderWithShader(this, shader, replacementTag);
}

void Camera::CopyFrom(Camera* other)
{
    s_CopyFrom(this, other);
}

DepthTextureMode Camera::get_depthTextureMode()
{
    return s_GetDepthTextureMode(this);
}

void Camera::set_depthTextureMode(DepthTextureMode value)
{
    s_SetDepthTextureMode(this, value);
}

GameObject* Camera::RaycastTry(Ray ray, float distance, std::int32_t layerMask)
{
    // Script callers can't choose the trigger handling: UseGlobal is fixed here and fills the
    // extra parameter that the 3D binding has and the 2D one lacks.
    return s_RaycastTry(this, &ray, distance, layerMask, QueryTriggerInteraction::UseGlobal);
}

GameObject* Camera::RaycastTry2D(Ray ray, float distance, std::int32_t layerMask)
{
    return s_RaycastTry2D(this, &ray, distance, layerMask);
}

// Does nothing while the slot is null. The slot is read once into a local, so the pointer tested
// is the pointer invoked, and a handler that assigns onPreCull during the call affects the next
// call rather than this one.
void Camera::FireOnPreCull(Camera* camera)
{
    if (CameraCallback* callback = onPreCull)
        callback->Invoke(camera);
}

// Same single read and null test as FireOnPreCull, on its own slot; a handler set for one stage
// isn't run by the other two.
void Camera::FireOnPreRender(Camera* camera)
{
    if (CameraCallback* callback = onPreRender)
        callback->Invoke(camera);
}

// The camera argument is passed through untested, so a handler receives whatever pointer the
// caller gave, here as in the other two.
void Camera::FireOnPostRender(Camera* camera)
{
    if (CameraCallback* callback = onPostRender)
        callback->Invoke(camera);
}

namespace
{
// One constant names the image for all the registrations below, so the camera types can't end up
// under different images.
constexpr const char* kCameraImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::TransparencySortMode, kCameraImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(Default, Perspective, Orthographic);
}

// The named values start at Skybox = 1, so a zero-initialised CameraClearFlags matches none of
// them.
ORVIX_SCRIPT_CLASS(OrvixEngine::CameraClearFlags, kCameraImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(Skybox, SolidColor, Depth, Nothing);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::DepthTextureMode, kCameraImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    // Marks the values as combinable bits: Depth and DepthNormals together are 1 | 2 = 3, which
    // has no name of its own in the list below.
    builder.Attribute<System::FlagsAttribute>();
    ORVIX_ENUM_VALUES(None, Depth, DepthNormals);
}

// The slash is the nested-type form of the name: CameraCallback inside Camera. The body is empty
// because this registration adds nothing to what the delegate type brings itself.
ORVIX_SCRIPT_CLASS_NAMED(Camera::CameraCallback, kCameraImage, "OrvixEngine",
                         "Camera/CameraCallback")
{
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Camera, kCameraImage, "OrvixEngine")
{
    using C = OrvixEngine::Camera;
    // The parent given here has to agree with the C++ base in Camera.h, which is Behaviour.
    builder.Parent<OrvixEngine::Behaviour>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // Passes the address of the slot itself, so what is registered is the same variable that
    // FireOnPreCull reads.
    builder.StaticField("onPreCull", &C::onPreCull);
    builder.StaticField("onPreRender", &C::onPreRender);
    builder.StaticField("onPostRender", &C::onPostRender);
    // This macro lists members whose binding carries the member's own name, such as get_depth. A
    // new plain forwarder of that kind belongs in one of these lists.
    ORVIX_BINDING_METHODS(
        get_fieldOfView, set_fieldOfView, get_nearClipPlane, set_nearClipPlane, get_farClipPlane,
        set_farClipPlane, get_hdr, get_orthographicSize, set_orthographicSize, get_orthographic,
        set_orthographic, get_transparencySortMode, set_transparencySortMode, get_depth, set_depth,
        get_aspect, get_cullingMask, set_cullingMask, get_eventMask, set_eventMask);
    // These members reach the engine under a different INTERNAL_ name, so they are registered as
    // ordinary methods with a script-side body. The two macros alternate because the lists follow
    // the declaration order in Camera.h.
    ORVIX_METHODS(get_backgroundColor, set_backgroundColor, get_rect, set_rect, get_pixelRect);
    ORVIX_BINDING_METHODS(get_targetTexture, set_targetTexture);
    ORVIX_METHODS(get_worldToCameraMatrix, get_projectionMatrix, set_projectionMatrix,
                  ResetProjectionMatrix);
    ORVIX_BINDING_METHODS(get_clearFlags, set_clearFlags);
    ORVIX_METHODS(WorldToScreenPoint, WorldToViewportPoint, ViewportToWorldPoint,
                  ScreenToWorldPoint, ScreenToViewportPoint, ScreenPointToRay);
    ORVIX_BINDING_METHODS(get_main, get_current, get_allCamerasCount, GetAllCameras,
                          RenderWithShader, CopyFrom, get_depthTextureMode, set_depthTextureMode);
    // The FireOn methods have no binding at all; they are registered so that they can be found by
    // name, and renaming one would break that lookup.
    ORVIX_METHODS(RaycastTry, RaycastTry2D, FireOnPreCull, FireOnPreRender, FireOnPostRender);
}
} // namespace
