// Pointer messages for scripts over a recorded world: fake cameras (their
// rectangles, targets, masks, clear flags, GUI layers and what their 3D and
// 2D raycasts hit) answer the camera bindings, the mouse answers the input
// bindings, and every message sent is recorded. Nobody registers the real
// bodies in this program.
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GUIElement.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/QueryTriggerInteraction.h"
#include "Scripts/OrvixEngine/SendMouseEvents.h"
#include "Scripts/OrvixEngine/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::Camera;
using OrvixEngine::CameraClearFlags;
using OrvixEngine::GameObject;
using OrvixEngine::GUIElement;
using OrvixEngine::GUILayer;
using OrvixEngine::Ray;
using OrvixEngine::Rect;
using OrvixEngine::RenderTexture;
using OrvixEngine::SendMouseEvents;
using OrvixEngine::Vector3;

// One fake camera. Static storage, so the collector sees the references.
struct FakeCamera
{
    // The key that Find compares by address.
    Camera* camera;
    Rect pixelRect;
    // Non-null makes the camera one that renders into a texture, which the pointer pass must skip.
    RenderTexture* target;
    // Combined with cullingMask into the mask of the raycasts. Zero stops the raycasts but not the
    // GUI hit test.
    std::int32_t eventMask;
    std::int32_t cullingMask;
    CameraClearFlags clearFlags;
    // What GetComponent answers for this camera. Null means the camera has no GUI layer, so guiHit
    // is not asked for.
    GUILayer* layer;
    GUIElement* guiHit;
    GameObject* hit3D;
    GameObject* hit2D;
};
// The tests here have at most two cameras at a time, which stays within this bound.
constexpr int kMaxCameras = 3;
FakeCamera g_Cameras[kMaxCameras];
int g_CameraCount = 0;
// The element a GUI hit names and its game object.
GUIElement* g_Element = nullptr;
GameObject* g_ElementObject = nullptr;

Vector3 g_MousePosition{};
bool g_ButtonDown = false;
bool g_ButtonHeld = false;

// Frame empties this before each pass, so it holds the messages of one pass, in sending order, as
// "object message".
std::vector<std::string> g_Messages;
// What the last 3D raycast was handed.
float g_RayDistance = 0.0f;
// Overwritten by each 3D raycast, so with several cameras it keeps the mask of the last one.
std::int32_t g_RayMask = 0;

// Looks only at the first g_CameraCount slots, so a camera left over from an earlier test is
// unknown and gives null. Most bodies below use the result without a check and rely on being asked
// about listed cameras.
FakeCamera* Find(const Camera* camera)
{
    for (int i = 0; i < g_CameraCount; ++i)
    {
        if (g_Cameras[i].camera == camera)
            return &g_Cameras[i];
    }
    return nullptr;
}

// Game object names by instance ID.
constexpr int kMaxObjects = 64;
const char* g_Names[kMaxObjects];
// Starts at 1, so the first named object does not get instance ID 0. It runs on through all tests
// of the program and is not reset by SetUp.
int g_ObjectCount = 1;

std::string NameOf(GameObject* object)
{
    // The object must come from NamedObject: the ID 1000 that Live sets lies beyond the 64 names.
    return g_Names[object->m_InstanceID];
}

// Bodies ------------------------------------------------------------------------------

std::int32_t AllCamerasCountBody()
{
    return g_CameraCount;
}
std::int32_t GetAllCamerasBody(ScriptArray<Camera*>* cameras)
{
    // Stops at the shorter of the two lengths, but the return value is the full count: with two
    // cameras and an array of one, one entry is written and 2 is returned.
    for (int i = 0; i < g_CameraCount && i < cameras->Length(); ++i)
        cameras->AtUnchecked(i) = g_Cameras[i].camera;
    return g_CameraCount;
}
RenderTexture* TargetTextureBody(Camera* self)
{
    return Find(self)->target;
}
void PixelRectBody(Camera* self, Rect* rect)
{
    *rect = Find(self)->pixelRect;
}
std::int32_t EventMaskBody(Camera* self)
{
    return Find(self)->eventMask;
}
std::int32_t CullingMaskBody(Camera* self)
{
    return Find(self)->cullingMask;
}
CameraClearFlags ClearFlagsBody(Camera* self)
{
    return Find(self)->clearFlags;
}
float NearBody(Camera*)
{
    return 0.5f;
}
// Far minus near is exactly 100, which keeps the expected ray length easy to work out.
float FarBody(Camera*)
{
    return 100.5f;
}
Ray ScreenPointToRayBody(Camera*, Vector3* position)
{
    Ray ray{};
    ray.m_Origin = *position;
    // A unit vector (0.36 + 0.64 = 1) whose z is not 1. The ray length must therefore be divided
    // by z, giving 125, and a pass that forgot the division would hand over 100.
    ray.m_Direction = Vector3{0.0f, 0.6f, 0.8f};
    return ray;
}
GameObject* RaycastTryBody(Camera* self, Ray*, float distance, std::int32_t mask,
                           OrvixEngine::QueryTriggerInteraction)
{
    // Recorded before the answer, so a test can check the arguments even when the ray hits
    // nothing.
    g_RayDistance = distance;
    g_RayMask = mask;
    return Find(self)->hit3D;
}
// The distance and mask are not recorded here, so g_RayDistance and g_RayMask still describe the
// 3D raycast after this one.
GameObject* RaycastTry2DBody(Camera* self, Ray*, float, std::int32_t)
{
    return Find(self)->hit2D;
}
// GetComponent<GUILayer> on a camera: the result goes one word before slot.
void GetComponentFastPathBody(OrvixEngine::Component* self, System::Type*, void* slot)
{
    FakeCamera* camera = Find(static_cast<Camera*>(self));
    // The requested type is ignored: whatever is asked for, the answer is the layer. The word is
    // written in each case, with null for an unknown camera, so the caller does not read a stale
    // value.
    static_cast<void**>(slot)[-1] = camera != nullptr ? camera->layer : nullptr;
}
// The position plays no part. The layer leads back to its camera, whose guiHit the test has
// chosen.
GUIElement* HitTestBody(GUILayer* self, Vector3*)
{
    for (int i = 0; i < g_CameraCount; ++i)
    {
        if (g_Cameras[i].layer == self)
            return g_Cameras[i].guiHit;
    }
    return nullptr;
}
GameObject* ComponentGameObjectBody(OrvixEngine::Component* self)
{
    // Only the one GUI element has a game object here; other components answer null.
    return self == g_Element ? g_ElementObject : nullptr;
}
void SendMessageBody(GameObject* self, System::String* name, System::Object*,
                     OrvixEngine::SendMessageOptions options)
{
    // Checked on each message, because an object without a handler for a pointer message must not
    // cause an error.
    EXPECT_EQ(OrvixEngine::SendMessageOptions::DontRequireReceiver, options);
    g_Messages.push_back(NameOf(self) + " " + ScriptStringToUTF8(name));
}
void MousePositionBody(Vector3* position)
{
    *position = g_MousePosition;
}
std::int32_t MouseButtonDownBody(std::int32_t button)
{
    // Only button 0 is simulated; the others read as up. The answer is an integer 1 or 0, not a
    // bool.
    return button == 0 && g_ButtonDown ? 1 : 0;
}
std::int32_t MouseButtonBody(std::int32_t button)
{
    return button == 0 && g_ButtonHeld ? 1 : 0;
}

// The world --------------------------------------------------------------------------

// A live wrapper, as the engine leaves it (no managed constructor runs).
template <class T> T* Live()
{
    T* object = ScriptAllocate<T>();
    object->m_InstanceID = 1000;
    // A non-null native pointer makes the wrapper count as alive, and tests set it to null to play
    // a destroyed object. The address is a marker that the fake bodies do not read through.
    object->m_CachedPtr = reinterpret_cast<void*>(0x1000);
    return object;
}
GameObject* NamedObject(const char* name)
{
    GameObject* object = Live<GameObject>();
    // This records a failure without stopping, so the modulo below still keeps the writes inside
    // the table: a count of 64 would reuse slot 0.
    EXPECT_LT(g_ObjectCount, kMaxObjects);
    object->m_InstanceID = g_ObjectCount % kMaxObjects;
    g_Names[g_ObjectCount++ % kMaxObjects] = name;
    return object;
}

// Returns a reference into the static array. It stays valid when another camera is added, so a
// test can go on changing both cameras between frames.
FakeCamera& AddCamera()
{
    FakeCamera& camera = g_Cameras[g_CameraCount++];
    // The slot may still hold the hits and layer of an earlier test, so it is wiped before the
    // defaults go in.
    camera = FakeCamera{};
    camera.camera = Live<Camera>();
    // The count has already been raised, so the first camera gets 101, clear of the named objects,
    // which stay below 64.
    camera.camera->m_InstanceID = 100 + g_CameraCount;
    // Contains the pointer position (50, 50) that SetUp chooses, so a new camera is under the
    // pointer unless a test changes that.
    camera.pixelRect = Rect{0.0f, 0.0f, 100.0f, 100.0f};
    // All bits set: no layer is masked out.
    camera.eventMask = -1;
    camera.cullingMask = -1;
    camera.clearFlags = CameraClearFlags::Skybox;
    return camera;
}

// Registers the fake bodies once and gives each test an empty world. The pointer pass keeps its
// hover and press state between frames and tests, so SetUp has to flush it by running a pass.
class MouseEvents : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The functions have different signatures, so the table holds them as plain addresses.
        // Nothing checks a body against its binding; the parameters must be kept in step by hand.
        const struct
        {
            const char* name;
            const void* body;
        } bodies[] = {
            {"OrvixEngine.Camera::get_allCamerasCount", (const void*)&AllCamerasCountBody},
            {"OrvixEngine.Camera::GetAllCameras", (const void*)&GetAllCamerasBody},
            {"OrvixEngine.Camera::get_targetTexture", (const void*)&TargetTextureBody},
            {"OrvixEngine.Camera::INTERNAL_get_pixelRect", (const void*)&PixelRectBody},
            {"OrvixEngine.Camera::get_eventMask", (const void*)&EventMaskBody},
            {"OrvixEngine.Camera::get_cullingMask", (const void*)&CullingMaskBody},
            {"OrvixEngine.Camera::get_clearFlags", (const void*)&ClearFlagsBody},
            {"OrvixEngine.Camera::get_nearClipPlane", (const void*)&NearBody},
            {"OrvixEngine.Camera::get_farClipPlane", (const void*)&FarBody},
            {"OrvixEngine.Camera::INTERNAL_CALL_ScreenPointToRay", (const void*)&ScreenPointToRayBody},
            {"OrvixEngine.Camera::INTERNAL_CALL_RaycastTry", (const void*)&RaycastTryBody},
            {"OrvixEngine.Camera::INTERNAL_CALL_RaycastTry2D", (const void*)&RaycastTry2DBody},
            {"OrvixEngine.Component::GetComponentFastPath", (const void*)&GetComponentFastPathBody},
            {"OrvixEngine.GUILayer::INTERNAL_CALL_HitTest", (const void*)&HitTestBody},
            {"OrvixEngine.Component::get_gameObject", (const void*)&ComponentGameObjectBody},
            {"OrvixEngine.GameObject::SendMessage", (const void*)&SendMessageBody},
            {"OrvixEngine.Input::INTERNAL_get_mousePosition", (const void*)&MousePositionBody},
            {"OrvixEngine.Input::GetMouseButtonDown", (const void*)&MouseButtonDownBody},
            {"OrvixEngine.Input::GetMouseButton", (const void*)&MouseButtonBody},
        };
        for (const auto& entry : bodies)
            RegisterInternalCall(entry.name, entry.body);
    }
    void SetUp() override
    {
        // Must be zero before the Frame call below, which relies on finding no camera.
        g_CameraCount = 0;
        g_Element = nullptr;
        g_ElementObject = nullptr;
        g_MousePosition = Vector3{50.0f, 50.0f, 0.0f};
        g_ButtonDown = false;
        g_ButtonHeld = false;
        // A frame over nothing forgets what earlier tests left in the slots.
        Frame();
        // That frame may have sent leave or release messages to objects of an earlier test; they
        // do not belong to this one.
        g_Messages.clear();
    }
    void TearDown() override { g_CameraCount = 0; }

    // One frame; the messages it sent.
    static std::vector<std::string> Frame(bool down = false, bool held = false)
    {
        // Cleared before the pass, so the returned copy has this frame's messages alone. The
        // button states stay set until the next call, whose defaults release them.
        g_Messages.clear();
        g_ButtonDown = down;
        g_ButtonHeld = held;
        SendMouseEvents::DoSendMouseEvents(1);
        return g_Messages;
    }
};

using Messages = std::vector<std::string>;

TEST_F(MouseEvents, EnterAndHoverThenHoverThenLeaveWhenNothingIsUnderThePointer)
{
    // The camera's other hits stay null, so the box is the one object in play.
    AddCamera().hit3D = NamedObject("box");
    EXPECT_EQ((Messages{"box OnCursorEnter", "box OnCursorHover"}), Frame());
    EXPECT_EQ((Messages{"box OnCursorHover"}), Frame());
    // x = 150 lies right of the camera's rectangle, which ends at 100. The box is still set as the
    // hit, so the leave shows that the rectangle is tested before any ray is cast.
    g_MousePosition = Vector3{150.0f, 50.0f, 0.0f};
    EXPECT_EQ((Messages{"box OnCursorLeave"}), Frame()) << "no camera contains the pointer";
    EXPECT_EQ(Messages{}, Frame());
}

TEST_F(MouseEvents, PressAndReleaseOverOneObjectClickAndMovingOffReleasesOnly)
{
    FakeCamera& camera = AddCamera();
    GameObject* box = NamedObject("box");
    camera.hit3D = box;
    // Uses up the enter message, so the frames below show the button messages and the hover alone.
    Frame();
    EXPECT_EQ((Messages{"box OnCursorPress", "box OnCursorHover"}), Frame(true, true));
    EXPECT_EQ((Messages{"box OnCursorDrag", "box OnCursorHover"}), Frame(false, true));
    // Both button arguments are false, which is the release. The click comes before the release
    // and needs the pointer to be over the pressed object still.
    EXPECT_EQ((Messages{"box OnCursorClick", "box OnCursorRelease", "box OnCursorHover"}), Frame());

    Frame(true, true);
    // The pointer now hits nothing while the button stays held, so the later release must come
    // without a click.
    camera.hit3D = nullptr;
    EXPECT_EQ((Messages{"box OnCursorDrag", "box OnCursorLeave"}), Frame(false, true))
        << "the pressed object is dragged even off it";
    EXPECT_EQ((Messages{"box OnCursorRelease"}), Frame());

    camera.hit3D = box;
    Frame(true, true);
    // The raycast still returns the box, but without its native pointer it counts as destroyed.
    // That silences hover and leave as well as the button messages.
    box->m_CachedPtr = nullptr;
    EXPECT_EQ(Messages{}, Frame()) << "a destroyed pressed object gets neither drag nor release";
}

TEST_F(MouseEvents, LaterCamerasDecideAndOnlyClearingCamerasEraseAHit)
{
    FakeCamera& first = AddCamera();
    FakeCamera& second = AddCamera();
    first.hit3D = NamedObject("near");
    first.hit2D = NamedObject("sprite");
    second.hit3D = NamedObject("far");
    // The 3D and 2D hits have separate slots. "near" is overwritten by "far" in the 3D slot, while
    // "sprite" goes because the second camera has no 2D hit and its clear flags wipe the slot.
    EXPECT_EQ((Messages{"far OnCursorEnter", "far OnCursorHover"}), Frame())
        << "the later camera's 3D hit wins; clearing with a sky box, it erases the sprite";

    struct Case
    {
        CameraClearFlags flags;
        bool keepsEarlierHits;
    };
    const Case cases[] = {{CameraClearFlags::Skybox, false},
                          {CameraClearFlags::SolidColor, false},
                          {CameraClearFlags::Depth, true},
                          {CameraClearFlags::Nothing, true}};
    // With no hit of its own, the second camera affects the result through its clear flags alone.
    second.hit3D = nullptr;
    for (const Case& c : cases)
    {
        second.clearFlags = c.flags;
        // Lets the enter or leave caused by the new flags pass; the frame after it is the one
        // judged.
        Frame();
        const Messages heard = Frame();
        const bool nearHovered =
            std::find(heard.begin(), heard.end(), "near OnCursorHover") != heard.end();
        EXPECT_EQ(c.keepsEarlierHits, nearHovered) << static_cast<int>(c.flags);
    }
}

TEST_F(MouseEvents, EventMaskZeroKeepsOnlyTheGUISlotAndTheRayIsMaskedAndBounded)
{
    FakeCamera& camera = AddCamera();
    camera.layer = Live<GUILayer>();
    g_Element = Live<GUIElement>();
    g_ElementObject = NamedObject("label");
    camera.guiHit = g_Element;
    camera.hit3D = NamedObject("box");
    // The box is still set as the 3D hit, so its absence from the messages shows that a zero mask
    // skips the raycast while the GUI layer is still asked.
    camera.eventMask = 0;
    EXPECT_EQ((Messages{"label OnCursorEnter", "label OnCursorHover"}), Frame());

    // The ray must carry the bits common to both masks: 0x0F and 0x3C share 0x0C. The values
    // overlap only in part, so passing either mask alone would fail the check.
    camera.eventMask = 0x0F;
    camera.cullingMask = 0x3C;
    camera.guiHit = nullptr;
    // The GUI slot is handled before the 3D slot, so the label is left before the box is entered.
    EXPECT_EQ((Messages{"label OnCursorLeave", "box OnCursorEnter", "box OnCursorHover"}), Frame());
    EXPECT_EQ(0x0C, g_RayMask);
    EXPECT_FLOAT_EQ(100.0f / 0.8f, g_RayDistance) << "(far - near) / direction z";
}

TEST_F(MouseEvents, SkippedCamerasHitNothing)
{
    struct Case
    {
        const char* what;
        void (*prepare)(FakeCamera&);
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case. In the
    // last entry the pointer (50, 50) sits exactly on the far edge of a 50 by 50 rectangle, which
    // does not count as inside.
    const Case cases[] = {
        {"renders into a texture", [](FakeCamera& c) { c.target = Live<RenderTexture>(); }},
        {"destroyed", [](FakeCamera& c) { c.camera->m_CachedPtr = nullptr; }},
        {"pointer on the maximum edge", [](FakeCamera& c) { c.pixelRect = Rect{0, 0, 50, 50}; }},
    };
    for (const Case& c : cases)
    {
        // Each case starts with one camera in slot 0. Since the case before it hit nothing, no
        // leave message carries over into the expected empty list.
        g_CameraCount = 0;
        FakeCamera& camera = AddCamera();
        camera.hit3D = NamedObject("box");
        c.prepare(camera);
        EXPECT_EQ(Messages{}, Frame()) << c.what;
    }
}

TEST_F(MouseEvents, APressInAFrameWhereTheGUIUsedTheMousePressesNothing)
{
    AddCamera().hit3D = NamedObject("box");
    Frame();
    // Must come after the warm-up frame, as the next pass uses the flag up. In that pass nothing
    // counts as hit, so the box is left although it is still under the pointer.
    SendMouseEvents::SetMouseMoved();
    EXPECT_EQ((Messages{"box OnCursorLeave"}), Frame(true, true));
    // The button is held but did not go down in this frame. A press remembered from the pass
    // before would show up here as a drag.
    EXPECT_EQ((Messages{"box OnCursorEnter", "box OnCursorHover"}), Frame(false, true))
        << "the flag holds for one pass only, and nothing was pressed";
}
} // namespace
