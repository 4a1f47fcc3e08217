// Native bodies of OrvixEngine.Behaviour and OrvixEngine.Camera: the enabled
// switch, every camera setting, the screen / viewport / world conversions,
// the registry's views (main, current, all cameras), replacement renders,
// copies and the event rays that mouse events cast. Each body raises
// NullReferenceException with an empty message for a null or destroyed
// receiver before it does anything. Main thread.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Geometry/Ray.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Callbacks/IPhysics2D.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Scene/Behaviours/Behaviour.h"
#include "Runtime/Core/Scene/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Below this a ray cast from a camera has no length.
constexpr float kCameraRayMinDistance = 1.1920929e-07f;
// A direction this short (or shorter) has no direction.
constexpr float kCameraRayMinDirectionLength = 1e-5f;
// Layer 2 ("Ignore Raycast") is never hit by event rays.
constexpr std::uint32_t kIgnoreRaycastLayerBit = 1u << 2;

// Resolves the receiver for the Behaviour bodies and never returns null. The wrapper is first read
// as a plain Object, then the cast tests the real type, so a live object that is not a Behaviour
// raises like a null one.
Behaviour* BehaviourOfWrapper(ScriptingObjectPtr self)
{
    Object* native = NativeFromScriptingWrapperChecked<Object>(self);
    auto* behaviour = dynamic_cast<Behaviour*>(native);
    if (behaviour == nullptr)
        RaiseNullExceptionObject(self);
    return behaviour;
}

// The same two steps for the Camera bodies: a wrapper of another kind of Behaviour passes the
// first and raises at the second. Each body that takes a receiver calls this before it uses its
// other arguments, so a dead camera raises whatever else was passed.
Camera* CameraOfWrapper(ScriptingObjectPtr self)
{
    Object* native = NativeFromScriptingWrapperChecked<Object>(self);
    auto* camera = dynamic_cast<Camera*>(native);
    if (camera == nullptr)
        RaiseNullExceptionObject(self);
    return camera;
}

// A camera argument that may be null or gone: null then.
Camera* OptionalCameraOfWrapper(ScriptingObjectPtr wrapper)
{
    return dynamic_cast<Camera*>(GetCachedPtrFromScriptingWrapper(wrapper));
}

// The layers an event ray from the camera may hit.
std::uint32_t EventRayLayers(const Camera& camera)
{
    // A layer must be set in both masks. With a culling mask of 0xFFFFFFFF and an event mask of
    // 0x7 the result is 0x3: layers 0 and 1 stay, and layer 2 is taken out by the constant even
    // though both masks have it.
    return camera.GetCullingMask() & camera.GetEventMask() & ~kIgnoreRaycastLayerBit;
}

// The ray's unit direction, or false when the distance or direction is too
// short to cast.
bool PrepareEventRay(const Ray& ray, float distance, Vector3f& direction)
{
    // Also turns away zero and negative distances. The output direction is not written on either
    // failing path, so callers may use it only after a true result.
    if (distance < kCameraRayMinDistance)
        return false;
    const float length = Magnitude(ray.direction);
    // Keeps the division below away from zero and from lengths so small that the quotient would be
    // mostly rounding error.
    if (length <= kCameraRayMinDirectionLength)
        return false;
    // A direction of (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). With a unit direction the
    // separate distance is the cast's real length in world units, whatever length the script's ray
    // had.
    direction = ray.direction / length;
    return true;
}

// A hit may resolve to no GameObject; scripts then get null, the same answer as for a miss.
ScriptingObjectPtr WrapperOfGameObject(Orvix::GameObject* gameObject)
{
    return gameObject != nullptr ? GetOrCreateManagedWrapper(gameObject) : nullptr;
}

// Behaviour ------------------------------------------------------------------

ScriptingBool BehaviourGetEnabledBody(ScriptingObjectPtr self)
{
    return BehaviourOfWrapper(self)->GetEnabled() ? 1 : 0;
}

// Each nonzero value enables. This sets the behaviour's own switch; whether it is also active
// depends on its GameObject, which the next body reports.
void BehaviourSetEnabledBody(ScriptingObjectPtr self, ScriptingBool value)
{
    BehaviourOfWrapper(self)->SetEnabled(value != 0);
}

// Set exactly while the behaviour is enabled on an active GameObject.
ScriptingBool BehaviourGetIsActiveAndEnabledBody(ScriptingObjectPtr self)
{
    // Asks whether the behaviour is registered with its manager instead of reading the enabled
    // switch, so get_enabled can answer 1 while this answers 0, as on an inactive GameObject.
    return BehaviourOfWrapper(self)->IsAddedToManager() ? 1 : 0;
}

// Camera settings ------------------------------------------------------------

float CameraGetFieldOfViewBody(ScriptingObjectPtr self)
{
    return CameraOfWrapper(self)->GetFov();
}

// Like the other plain setters below, this passes the value on as it came; no range is applied at
// this level.
void CameraSetFieldOfViewBody(ScriptingObjectPtr self, float value)
{
    CameraOfWrapper(self)->SetFov(value);
}

float CameraGetNearClipPlaneBody(ScriptingObjectPtr self)
{
    return CameraOfWrapper(self)->GetNear();
}

void CameraSetNearClipPlaneBody(ScriptingObjectPtr self, float value)
{
    CameraOfWrapper(self)->SetNear(value);
}

float CameraGetFarClipPlaneBody(ScriptingObjectPtr self)
{
    return CameraOfWrapper(self)->GetFar();
}

void CameraSetFarClipPlaneBody(ScriptingObjectPtr self, float value)
{
    CameraOfWrapper(self)->SetFar(value);
}

// The setting as the device and quality level allow it.
ScriptingBool CameraGetHdrBody(ScriptingObjectPtr self)
{
    return CameraOfWrapper(self)->GetUsingHDR() ? 1 : 0;
}

float CameraGetOrthographicSizeBody(ScriptingObjectPtr self)
{
    return CameraOfWrapper(self)->GetOrthographicSize();
}

void CameraSetOrthographicSizeBody(ScriptingObjectPtr self, float value)
{
    CameraOfWrapper(self)->SetOrthographicSize(value);
}

ScriptingBool CameraGetOrthographicBody(ScriptingObjectPtr self)
{
    return CameraOfWrapper(self)->GetOrthographic() ? 1 : 0;
}

void CameraSetOrthographicBody(ScriptingObjectPtr self, ScriptingBool value)
{
    CameraOfWrapper(self)->SetOrthographic(value != 0);
}

// The mode crosses as a bare integer in both directions, without being tested against a set of
// known modes here.
std::int32_t CameraGetTransparencySortModeBody(ScriptingObjectPtr self)
{
    return CameraOfWrapper(self)->GetTransparencySortMode();
}

void CameraSetTransparencySortModeBody(ScriptingObjectPtr self, std::int32_t value)
{
    CameraOfWrapper(self)->SetTransparencySortMode(value);
}

float CameraGetDepthBody(ScriptingObjectPtr self)
{
    return CameraOfWrapper(self)->GetDepth();
}

// A listed camera is listed again, so both depth-sorted lists stay in order.
void CameraSetDepthBody(ScriptingObjectPtr self, float value)
{
    CameraOfWrapper(self)->SetDepth(value);
}

float CameraGetAspectBody(ScriptingObjectPtr self)
{
    return CameraOfWrapper(self)->GetAspect();
}

// The camera keeps its mask unsigned while scripts see a signed int. The cast keeps the bits, so a
// mask with all 32 layers set reads as -1.
std::int32_t CameraGetCullingMaskBody(ScriptingObjectPtr self)
{
    return static_cast<std::int32_t>(CameraOfWrapper(self)->GetCullingMask());
}

// The reverse of the getter: -1 becomes 0xFFFFFFFF, every layer. The mask also limits event rays
// through EventRayLayers, so hiding a layer from the camera stops mouse events from reaching its
// objects by this camera's rays.
void CameraSetCullingMaskBody(ScriptingObjectPtr self, std::int32_t value)
{
    CameraOfWrapper(self)->SetCullingMask(static_cast<std::uint32_t>(value));
}

std::int32_t CameraGetEventMaskBody(ScriptingObjectPtr self)
{
    return static_cast<std::int32_t>(CameraOfWrapper(self)->GetEventMask());
}

// Bits are kept as with the culling mask. Only EventRayLayers uses this mask in these bindings,
// and it combines it with the culling mask, so setting a bit for a layer the camera does not draw
// lets no extra ray through.
void CameraSetEventMaskBody(ScriptingObjectPtr self, std::int32_t value)
{
    CameraOfWrapper(self)->SetEventMask(static_cast<std::uint32_t>(value));
}

// Colours, rectangles and matrices go back through a pointer given by the managed side, not as a
// return value. The receiver is resolved before the write, so a raise leaves the result as it was.
void CameraGetBackgroundColorBody(ScriptingObjectPtr self, ColorRGBAf* result)
{
    *result = CameraOfWrapper(self)->GetBackgroundColor();
}

// The colour comes in by address and is read during the call, so it has to be valid only until the
// body returns.
void CameraSetBackgroundColorBody(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    CameraOfWrapper(self)->SetBackgroundColor(*color);
}

void CameraGetRectBody(ScriptingObjectPtr self, Rectf* result)
{
    *result = CameraOfWrapper(self)->GetNormalizedViewportRect();
}

// Takes the normalised rectangle that INTERNAL_get_rect returns, not the screen rectangle of
// INTERNAL_get_pixelRect; passing one where the other is expected gives a wrong viewport.
void CameraSetRectBody(ScriptingObjectPtr self, const Rectf* rect)
{
    CameraOfWrapper(self)->SetNormalizedViewportRect(*rect);
}

void CameraGetPixelRectBody(ScriptingObjectPtr self, Rectf* result)
{
    *result = CameraOfWrapper(self)->GetScreenViewportRect();
}

ScriptingObjectPtr CameraGetTargetTextureBody(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(CameraOfWrapper(self)->GetTargetTexture());
}

// The texture is optional although the camera is not. A null wrapper, a destroyed texture or an
// object that is not a RenderTexture reaches the camera as null, and nothing is raised for it.
void CameraSetTargetTextureBody(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    Camera* camera = CameraOfWrapper(self);
    camera->SetTargetTexture(
        dynamic_cast<RenderTexture*>(GetCachedPtrFromScriptingWrapper(texture)));
}

void CameraGetWorldToCameraMatrixBody(ScriptingObjectPtr self, Matrix4x4f* result)
{
    *result = CameraOfWrapper(self)->GetWorldToCameraMatrix();
}

// An implicit projection is rebuilt first when its settings changed.
void CameraGetProjectionMatrixBody(ScriptingObjectPtr self, Matrix4x4f* result)
{
    *result = CameraOfWrapper(self)->GetProjectionMatrix();
}

// The whole matrix is passed on as given, without being tested for being a usable projection.
// INTERNAL_CALL_ResetProjectionMatrix is the matching call that takes no matrix.
void CameraSetProjectionMatrixBody(ScriptingObjectPtr self, const Matrix4x4f* matrix)
{
    CameraOfWrapper(self)->SetProjectionMatrix(*matrix);
}

void CameraResetProjectionMatrixBody(ScriptingObjectPtr self)
{
    CameraOfWrapper(self)->ResetProjectionMatrix();
}

std::int32_t CameraGetClearFlagsBody(ScriptingObjectPtr self)
{
    return static_cast<std::int32_t>(CameraOfWrapper(self)->GetClearFlags());
}

// The flags are unsigned in the camera and signed in scripts; the casts here and in the getter
// change the type only, so a value that is set reads back with the same bits as far as the
// bindings are concerned.
void CameraSetClearFlagsBody(ScriptingObjectPtr self, std::int32_t value)
{
    CameraOfWrapper(self)->SetClearFlags(static_cast<std::uint32_t>(value));
}

std::int32_t CameraGetDepthTextureModeBody(ScriptingObjectPtr self)
{
    return static_cast<std::int32_t>(CameraOfWrapper(self)->GetDepthTextureMode());
}

// Goes to the camera as a bit pattern, in the same way as the clear flags and the two layer masks.
void CameraSetDepthTextureModeBody(ScriptingObjectPtr self, std::int32_t value)
{
    CameraOfWrapper(self)->SetDepthTextureMode(static_cast<std::uint32_t>(value));
}

// Conversions ----------------------------------------------------------------

Vector3f CameraWorldToScreenPointBody(ScriptingObjectPtr self, const Vector3f* position)
{
    return CameraOfWrapper(self)->WorldToScreenPoint(*position);
}

// The conversions take the point by address but return the struct by value, unlike the getters
// that write through a result pointer. The managed declaration must follow the same pattern,
// because registration drops the function's type and a mismatch would show up only at run time.
Vector3f CameraWorldToViewportPointBody(ScriptingObjectPtr self, const Vector3f* position)
{
    return CameraOfWrapper(self)->WorldToViewportPoint(*position);
}

Vector3f CameraViewportToWorldPointBody(ScriptingObjectPtr self, const Vector3f* position)
{
    return CameraOfWrapper(self)->ViewportToWorldPoint(*position);
}

// z is the distance in front of the camera.
Vector3f CameraScreenToWorldPointBody(ScriptingObjectPtr self, const Vector3f* position)
{
    return CameraOfWrapper(self)->ScreenToWorldPoint(*position);
}

Vector3f CameraScreenToViewportPointBody(ScriptingObjectPtr self, const Vector3f* position)
{
    return CameraOfWrapper(self)->ScreenToViewportPoint(*position);
}

// Returns origin and direction together by value. The RaycastTry bodies accept a ray of this type
// but normalise its direction themselves, so they do not depend on the length it has here.
Ray CameraScreenPointToRayBody(ScriptingObjectPtr self, const Vector3f* position)
{
    return CameraOfWrapper(self)->ScreenPointToRay(*position);
}

// The registry's views -------------------------------------------------------

// The first tagged GameObject whose component of exactly class Camera is
// enabled.
ScriptingObjectPtr CameraGetMainBody()
{
    // No receiver is involved, so there is nothing to raise for: without a suitable camera the
    // property is simply null.
    Orvix::GameObject* gameObject = FindTaggedMainCamera();
    if (gameObject == nullptr)
        return nullptr;
    // The finder returns the GameObject, so the component still has to be fetched. Looking it up
    // by exact class follows the finder's own rule, and a component of a class derived from Camera
    // is not returned in its place.
    return GetOrCreateManagedWrapper(gameObject->QueryComponentExactClassID(Camera::kClassID));
}

// Static like get_main. A registry that does not exist gives null here and 0 in the count below,
// so scripts can ask at a time when no registry is there.
ScriptingObjectPtr CameraGetCurrentBody()
{
    const CameraRegistry* registry = GetCameraRegistryPtr();
    return registry != nullptr ? GetOrCreateManagedWrapper(registry->GetCurrentCamera()) : nullptr;
}

std::int32_t CameraGetAllCamerasCountBody()
{
    const CameraRegistry* registry = GetCameraRegistryPtr();
    return registry != nullptr ? registry->GetCameraCount() : 0;
}

// On-screen cameras from index 0, then the off-screen ones; elements past
// the last camera keep what they held.
std::int32_t CameraGetAllCamerasBody(ScriptingArrayPtr cameras)
{
    // Comes before the registry test, so a null array raises even when there are no cameras to
    // list.
    ScriptingCheckNotNull(cameras);
    const CameraRegistry* registry = GetCameraRegistryPtr();
    if (registry == nullptr)
        return 0;
    // Two sizes are in play: the capacity is the length of the script's array, while the native
    // buffer has one slot per registered camera. With 3 cameras and an array of 5, the buffer has
    // 3 slots, 3 wrappers are stored, and elements 3 and 4 keep their old values.
    const std::int32_t capacity = ScriptingArrayGetLength(cameras);
    // The lower bound of 0 keeps a negative count from turning into an enormous size when it is
    // converted to size_t.
    std::vector<Camera*> listed(static_cast<std::size_t>(std::max(registry->GetCameraCount(), 0)));
    int written = 0;
    std::string error;
    // The registry's message is passed as an argument of "%s", so a percent sign inside it is not
    // taken for a format directive. The script's array has not been touched at this point.
    if (!registry->GetAllCameras(listed.data(), capacity, written, error))
        RaiseArgumentException("%s", error.c_str());
    // Wrappers are stored only after the whole listing has succeeded, so a refused listing never
    // leaves the array half filled. They go in one at a time as object references, not by copying
    // the native pointers.
    for (int i = 0; i < written; ++i)
        ScriptingArraySetElementObject(
            cameras, i, GetOrCreateManagedWrapper(listed[static_cast<std::size_t>(i)]));
    return written;
}

// Renders and copies ---------------------------------------------------------

// One render outside the frame's camera loop; a null shader renders without
// replacement.
void CameraRenderWithShaderBody(ScriptingObjectPtr self, ScriptingObjectPtr shader, ICallString tag)
{
    Camera* camera = CameraOfWrapper(self);
    // A destroyed shader or an object that is not a Shader is treated like null, so the camera
    // still renders, but without a replacement.
    auto* replacement = dynamic_cast<Shader*>(GetCachedPtrFromScriptingWrapper(shader));
    // This string owns the UTF-8 text that c_str() points into, so it has to live until the render
    // returns.
    const std::string tagName = tag.ToUTF8();
    camera->StandaloneRender(0, replacement, tagName.c_str());
}

// A null or destroyed source is reported by the camera and changes nothing.
void CameraCopyFromBody(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    // Only the receiver can raise here. The source goes through the optional lookup, which leaves
    // the handling of null to the camera.
    CameraOfWrapper(self)->CopyFrom(OptionalCameraOfWrapper(other));
}

// Event rays -----------------------------------------------------------------

// The layer-mask argument is not used: the camera's own masks decide.
ScriptingObjectPtr CameraRaycastTryBody(ScriptingObjectPtr self, const Ray* ray, float distance,
                                        std::int32_t /*layerMask*/, std::int32_t queryTriggerMode)
{
    // Resolved before the raycast interface is looked at, so a dead camera raises even in a
    // program without physics.
    Camera* camera = CameraOfWrapper(self);
    IRaycast* raycast = GetIRaycast();
    Vector3f direction;
    // The interface is tested first and may be null, in which case the answer is null as for a
    // miss. Past this line the direction is known to be written and of unit length, which the cast
    // below needs.
    if (raycast == nullptr || !PrepareEventRay(*ray, distance, direction))
        return nullptr;
    RaycastHit hit;
    // The hit record is read only after a true result. The distance is the script's own value, and
    // the trigger mode is handed on unchanged.
    if (!raycast->Raycast(ray->origin, direction, EventRayLayers(*camera), queryTriggerMode, &hit,
                          distance))
        return nullptr;
    return WrapperOfGameObject(raycast->GetHitGameObject(hit));
}

// The 2D counterpart of the body above: it casts the same 3D ray, with the same tests and the same
// layers, but against the 2D physics module, and it takes no trigger mode. Scripts that want both
// kinds of hit must call both.
ScriptingObjectPtr CameraRaycastTry2DBody(ScriptingObjectPtr self, const Ray* ray, float distance,
                                          std::int32_t /*layerMask*/)
{
    Camera* camera = CameraOfWrapper(self);
    IPhysics2D* physics = GetIPhysics2D();
    Vector3f direction;
    if (physics == nullptr || !PrepareEventRay(*ray, distance, direction))
        return nullptr;
    RaycastHit2DRecord hit;
    // The distance comes before the layers here, while the 3D interface takes the layers first and
    // the distance last; keep this in mind when changing the two bodies together.
    if (!physics->Raycast3D(ray->origin, direction, distance, EventRayLayers(*camera), hit))
        return nullptr;
    return WrapperOfGameObject(physics->GetHitGameObject(hit));
}

// The member name is used twice: pasted into the function's name and turned into the string. For
// get_enabled it gives Register_OrvixEngine_Behaviour_get_enabled and
// "OrvixEngine.Behaviour::get_enabled", so it must be spelled exactly like the managed method,
// including prefixes such as INTERNAL_CALL_.
#define ORVIX_BEHAVIOUR_BINDING(member, body)                                                      \
    void Register_OrvixEngine_Behaviour_##member()                                                 \
    {                                                                                              \
        AddInternalCall("OrvixEngine.Behaviour::" #member, reinterpret_cast<const void*>(&body));  \
    }
// Does the same for Camera. The body is stored as an untyped address, so nothing at compile time
// compares its parameters with the managed declaration.
#define ORVIX_CAMERA_BINDING(member, body)                                                         \
    void Register_OrvixEngine_Camera_##member()                                                    \
    {                                                                                              \
        AddInternalCall("OrvixEngine.Camera::" #member, reinterpret_cast<const void*>(&body));     \
    }

// Each use only defines a function; it runs only if its address also stands in kCameraBindings
// below. A new binding therefore needs a body, a line here and an entry there.
ORVIX_BEHAVIOUR_BINDING(get_enabled, BehaviourGetEnabledBody)
ORVIX_BEHAVIOUR_BINDING(set_enabled, BehaviourSetEnabledBody)
ORVIX_BEHAVIOUR_BINDING(get_isActiveAndEnabled, BehaviourGetIsActiveAndEnabledBody)

ORVIX_CAMERA_BINDING(get_fieldOfView, CameraGetFieldOfViewBody)
ORVIX_CAMERA_BINDING(set_fieldOfView, CameraSetFieldOfViewBody)
ORVIX_CAMERA_BINDING(get_nearClipPlane, CameraGetNearClipPlaneBody)
ORVIX_CAMERA_BINDING(set_nearClipPlane, CameraSetNearClipPlaneBody)
ORVIX_CAMERA_BINDING(get_farClipPlane, CameraGetFarClipPlaneBody)
ORVIX_CAMERA_BINDING(set_farClipPlane, CameraSetFarClipPlaneBody)
ORVIX_CAMERA_BINDING(get_hdr, CameraGetHdrBody)
ORVIX_CAMERA_BINDING(get_orthographicSize, CameraGetOrthographicSizeBody)
ORVIX_CAMERA_BINDING(set_orthographicSize, CameraSetOrthographicSizeBody)
ORVIX_CAMERA_BINDING(get_orthographic, CameraGetOrthographicBody)
ORVIX_CAMERA_BINDING(set_orthographic, CameraSetOrthographicBody)
ORVIX_CAMERA_BINDING(get_transparencySortMode, CameraGetTransparencySortModeBody)
ORVIX_CAMERA_BINDING(set_transparencySortMode, CameraSetTransparencySortModeBody)
ORVIX_CAMERA_BINDING(get_depth, CameraGetDepthBody)
ORVIX_CAMERA_BINDING(set_depth, CameraSetDepthBody)
ORVIX_CAMERA_BINDING(get_aspect, CameraGetAspectBody)
ORVIX_CAMERA_BINDING(get_cullingMask, CameraGetCullingMaskBody)
ORVIX_CAMERA_BINDING(set_cullingMask, CameraSetCullingMaskBody)
ORVIX_CAMERA_BINDING(get_eventMask, CameraGetEventMaskBody)
ORVIX_CAMERA_BINDING(set_eventMask, CameraSetEventMaskBody)
ORVIX_CAMERA_BINDING(INTERNAL_get_backgroundColor, CameraGetBackgroundColorBody)
ORVIX_CAMERA_BINDING(INTERNAL_set_backgroundColor, CameraSetBackgroundColorBody)
ORVIX_CAMERA_BINDING(INTERNAL_get_rect, CameraGetRectBody)
ORVIX_CAMERA_BINDING(INTERNAL_set_rect, CameraSetRectBody)
ORVIX_CAMERA_BINDING(INTERNAL_get_pixelRect, CameraGetPixelRectBody)
ORVIX_CAMERA_BINDING(get_targetTexture, CameraGetTargetTextureBody)
ORVIX_CAMERA_BINDING(set_targetTexture, CameraSetTargetTextureBody)
ORVIX_CAMERA_BINDING(INTERNAL_get_worldToCameraMatrix, CameraGetWorldToCameraMatrixBody)
ORVIX_CAMERA_BINDING(INTERNAL_get_projectionMatrix, CameraGetProjectionMatrixBody)
ORVIX_CAMERA_BINDING(INTERNAL_set_projectionMatrix, CameraSetProjectionMatrixBody)
ORVIX_CAMERA_BINDING(INTERNAL_CALL_ResetProjectionMatrix, CameraResetProjectionMatrixBody)
ORVIX_CAMERA_BINDING(get_clearFlags, CameraGetClearFlagsBody)
ORVIX_CAMERA_BINDING(set_clearFlags, CameraSetClearFlagsBody)
ORVIX_CAMERA_BINDING(INTERNAL_CALL_WorldToScreenPoint, CameraWorldToScreenPointBody)
ORVIX_CAMERA_BINDING(INTERNAL_CALL_WorldToViewportPoint, CameraWorldToViewportPointBody)
ORVIX_CAMERA_BINDING(INTERNAL_CALL_ScreenToWorldPoint, CameraScreenToWorldPointBody)
ORVIX_CAMERA_BINDING(INTERNAL_CALL_ScreenToViewportPoint, CameraScreenToViewportPointBody)
ORVIX_CAMERA_BINDING(INTERNAL_CALL_ViewportToWorldPoint, CameraViewportToWorldPointBody)
ORVIX_CAMERA_BINDING(INTERNAL_CALL_ScreenPointToRay, CameraScreenPointToRayBody)
ORVIX_CAMERA_BINDING(get_main, CameraGetMainBody)
ORVIX_CAMERA_BINDING(get_current, CameraGetCurrentBody)
ORVIX_CAMERA_BINDING(get_allCamerasCount, CameraGetAllCamerasCountBody)
ORVIX_CAMERA_BINDING(GetAllCameras, CameraGetAllCamerasBody)
ORVIX_CAMERA_BINDING(RenderWithShader, CameraRenderWithShaderBody)
ORVIX_CAMERA_BINDING(CopyFrom, CameraCopyFromBody)
ORVIX_CAMERA_BINDING(get_depthTextureMode, CameraGetDepthTextureModeBody)
ORVIX_CAMERA_BINDING(set_depthTextureMode, CameraSetDepthTextureModeBody)
ORVIX_CAMERA_BINDING(INTERNAL_CALL_RaycastTry, CameraRaycastTryBody)
ORVIX_CAMERA_BINDING(INTERNAL_CALL_RaycastTry2D, CameraRaycastTry2DBody)
#undef ORVIX_BEHAVIOUR_BINDING
#undef ORVIX_CAMERA_BINDING

const ScriptBindingRegistrationFunction kCameraBindings[] = {
    &Register_OrvixEngine_Behaviour_get_enabled,
    &Register_OrvixEngine_Behaviour_set_enabled,
    &Register_OrvixEngine_Behaviour_get_isActiveAndEnabled,
    &Register_OrvixEngine_Camera_get_fieldOfView,
    &Register_OrvixEngine_Camera_set_fieldOfView,
    &Register_OrvixEngine_Camera_get_nearClipPlane,
    &Register_OrvixEngine_Camera_set_nearClipPlane,
    &Register_OrvixEngine_Camera_get_farClipPlane,
    &Register_OrvixEngine_Camera_set_farClipPlane,
    &Register_OrvixEngine_Camera_get_hdr,
    &Register_OrvixEngine_Camera_get_orthographicSize,
    &Register_OrvixEngine_Camera_set_orthographicSize,
    &Register_OrvixEngine_Camera_get_orthographic,
    &Register_OrvixEngine_Camera_set_orthographic,
    &Register_OrvixEngine_Camera_get_transparencySortMode,
    &Register_OrvixEngine_Camera_set_transparencySortMode,
    &Register_OrvixEngine_Camera_get_depth,
    &Register_OrvixEngine_Camera_set_depth,
    &Register_OrvixEngine_Camera_get_aspect,
    &Register_OrvixEngine_Camera_get_cullingMask,
    &Register_OrvixEngine_Camera_set_cullingMask,
    &Register_OrvixEngine_Camera_get_eventMask,
    &Register_OrvixEngine_Camera_set_eventMask,
    &Register_OrvixEngine_Camera_INTERNAL_get_backgroundColor,
    &Register_OrvixEngine_Camera_INTERNAL_set_backgroundColor,
    &Register_OrvixEngine_Camera_INTERNAL_get_rect,
    &Register_OrvixEngine_Camera_INTERNAL_set_rect,
    &Register_OrvixEngine_Camera_INTERNAL_get_pixelRect,
    &Register_OrvixEngine_Camera_get_targetTexture,
    &Register_OrvixEngine_Camera_set_targetTexture,
    &Register_OrvixEngine_Camera_INTERNAL_get_worldToCameraMatrix,
    &Register_OrvixEngine_Camera_INTERNAL_get_projectionMatrix,
    &Register_OrvixEngine_Camera_INTERNAL_set_projectionMatrix,
    &Register_OrvixEngine_Camera_INTERNAL_CALL_ResetProjectionMatrix,
    &Register_OrvixEngine_Camera_get_clearFlags,
    &Register_OrvixEngine_Camera_set_clearFlags,
    &Register_OrvixEngine_Camera_INTERNAL_CALL_WorldToScreenPoint,
    &Register_OrvixEngine_Camera_INTERNAL_CALL_WorldToViewportPoint,
    &Register_OrvixEngine_Camera_INTERNAL_CALL_ScreenToWorldPoint,
    &Register_OrvixEngine_Camera_INTERNAL_CALL_ScreenToViewportPoint,
    &Register_OrvixEngine_Camera_INTERNAL_CALL_ViewportToWorldPoint,
    &Register_OrvixEngine_Camera_INTERNAL_CALL_ScreenPointToRay,
    &Register_OrvixEngine_Camera_get_main,
    &Register_OrvixEngine_Camera_get_current,
    &Register_OrvixEngine_Camera_get_allCamerasCount,
    &Register_OrvixEngine_Camera_GetAllCameras,
    &Register_OrvixEngine_Camera_RenderWithShader,
    &Register_OrvixEngine_Camera_CopyFrom,
    &Register_OrvixEngine_Camera_get_depthTextureMode,
    &Register_OrvixEngine_Camera_set_depthTextureMode,
    &Register_OrvixEngine_Camera_INTERNAL_CALL_RaycastTry,
    &Register_OrvixEngine_Camera_INTERNAL_CALL_RaycastTry2D,
};
// Both classes share this one list. It points into the array above and deduces its length, so
// entries can be added without changing a count, and its constructor links it before start-up runs
// the registrations.
const ScriptBindingRegistrationList s_CameraBindings(kCameraBindings);
} // namespace
