// OrvixEngine.Behaviour and OrvixEngine.Camera from script code: the enabled
// switch, settings and the matrices they dirty, glm as the oracle for the
// projections and point conversions on seeded cameras, the registry's views,
// copies, the event rays through fakes of the raycast modules, and the three
// render callbacks as the engine fires them.
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraCulling.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Callbacks/IPhysics2D.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/MatrixGfxDevice.h"
#include "tests/Support/SizedScreen.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::Matrix4x4;
using OrvixEngine::Quaternion;
using OrvixEngine::Ray;
using OrvixEngine::Rect;
using OrvixEngine::Vector3;
using ScriptCamera = OrvixEngine::Camera;

// The pixel values and the aspect of 1.25 expected below come from this size. It takes effect when
// SetUp finds no screen manager and installs its own.
constexpr int kScreenWidth = 1000;
constexpr int kScreenHeight = 800;

// Reads the sixteen floats from e00 onwards as one contiguous block in column-major order, so
// element (row, column) is at column * 4 + row. For example, the x translation, row 0 of column 3,
// is e[12]. Reordering the members of Matrix4x4 would break this silently.
glm::mat4 ToGlm(const Matrix4x4& m)
{
    glm::mat4 out;
    const float* e = &m.e00;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            out[column][row] = e[column * 4 + row];
    return out;
}

// Compares element by element with an absolute tolerance, so large entries are held to the same
// error as small ones. The failure message names row and then column, the reverse of glm's
// indexing.
void ExpectMatrixNear(const glm::mat4& expected, const Matrix4x4& actual, float tolerance,
                      const std::string& what)
{
    const glm::mat4 got = ToGlm(actual);
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            EXPECT_NEAR(expected[column][row], got[column][row], tolerance)
                << what << " [" << row << "][" << column << "]";
}

// Records the rays it is asked about and answers with a set GameObject.
class FakeRaycast : public IRaycast
{
public:
    // One entry for each call, also used by the 2D fake, which stores 0 for queryFlags because its
    // query has no such argument.
    struct Query
    {
        Vector3f origin;
        Vector3f direction;
        std::uint32_t mask;
        int queryFlags;
        float distance;
    };
    std::vector<Query> queries;
    // Not owned. Null makes every query miss.
    Orvix::GameObject* answer = nullptr;

    bool Raycast(const Vector3f& origin, const Vector3f& direction, std::uint32_t layerMask,
                 int queryFlags, RaycastHit* hit, float maxDistance) override
    {
        // Recorded before the mask is tested, so queries that miss are counted too. Tests can then
        // tell a query that found nothing from one that was never made.
        queries.push_back(Query{origin, direction, layerMask, queryFlags, maxDistance});
        // Layer 2 holds the answer's collider: a mask without it misses.
        if (answer == nullptr || (layerMask & (1u << answer->GetLayer())) == 0)
            return false;
        // Just the distance is filled in. The object that was hit is handed over by
        // GetHitGameObject, which ignores the record.
        hit->distance = 1.0f;
        return true;
    }
    // Only the single ray query is exercised here.
    std::size_t Intersect(const CollisionRay*, std::size_t, CollisionHit*, std::uint32_t, bool, int) override
    {
        return 0;
    }
    void RaycastAll(const Vector3f&, const Vector3f&, std::uint32_t, int, dynamic_array<RaycastHit>&,
                    float) override
    {
    }
    Orvix::GameObject* GetHitGameObject(const RaycastHit&) override { return answer; }
};

// The 2D counterpart of FakeRaycast: it records each query, hits when the mask includes the
// answer's layer and leaves the hit record untouched. The methods the camera tests do not need do
// nothing.
class FakePhysics2D : public IPhysics2D
{
public:
    std::vector<FakeRaycast::Query> queries;
    Orvix::GameObject* answer = nullptr;

    void FixedUpdate() override {}
    void DynamicUpdate() override {}
    void* CreateCollision2D(const void*) override { return nullptr; }
    bool Raycast3D(const Vector3f& origin, const Vector3f& direction, float distance,
                   std::uint32_t layerMask, RaycastHit2DRecord&) override
    {
        queries.push_back(FakeRaycast::Query{origin, direction, layerMask, 0, distance});
        return answer != nullptr && (layerMask & (1u << answer->GetLayer())) != 0;
    }
    Orvix::GameObject* GetHitGameObject(const RaycastHit2DRecord&) override { return answer; }
};

// Prepares what script cameras depend on: a screen of known size and a camera registry. Tests
// create cameras with MakeCamera, drive them through the script class and use Native to look at
// the engine's side. TearDown undoes the process-wide state the tests change: the raycast modules,
// the static callbacks and the screen.
class ScriptCameraTest : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        // A screen manager that already exists is kept and not released later; m_OwnsScreen
        // remembers which case applies.
        if (GetScreenManager() == nullptr)
        {
            InitScreenManager(std::make_unique<SizedScreen>(kScreenWidth, kScreenHeight));
            m_OwnsScreen = true;
        }
        CreateCameraRegistry();
        // Saved because a test may put a fake in this slot; TearDown puts the original back.
        m_SavedPhysics2D = GetIPhysics2D();
    }
    void TearDown() override
    {
        // The fakes are locals of the test body and are gone by now, so the module slots have to
        // be reset before anything can query through them.
        SetIRaycast(nullptr);
        SetIPhysics2D(m_SavedPhysics2D);
        // The callback slots are static and outlive the test, while the handlers hold pointers to
        // its locals. Left in place, they would run in a later test with dangling captures.
        ScriptCamera::onPreCull = nullptr;
        ScriptCamera::onPreRender = nullptr;
        ScriptCamera::onPostRender = nullptr;
        // The base class cleans up before the screen is released, so the screen is still there
        // while it does.
        ScriptWorldTest::TearDown();
        if (m_OwnsScreen)
            ReleaseScreenManager();
    }

    // A camera on its own GameObject, added as scripts add components.
    ScriptCamera* MakeCamera(const char* name, bool active = true)
    {
        GameObject* gameObject = Make(name, nullptr, active);
        return ScriptCast<ScriptCamera>(
            gameObject->AddComponent(ScriptTypeObjectOf<ScriptCamera>()));
    }
    // The result is valid only while the native camera is alive, since the cached pointer is
    // dereferenced without a check.
    static ::Camera& Native(ScriptCamera* camera)
    {
        return *static_cast<::Camera*>(camera->m_CachedPtr);
    }

    bool m_OwnsScreen = false;
    IPhysics2D* m_SavedPhysics2D = nullptr;
};

TEST_F(ScriptCameraTest, EnabledAndActiveAndEnabledFollowTheEngine)
{
    ScriptCamera* camera = MakeCamera("cam");
    ASSERT_NE(nullptr, camera);
    EXPECT_TRUE(camera->get_enabled());
    EXPECT_TRUE(camera->get_isActiveAndEnabled());
    EXPECT_EQ(1, ScriptCamera::get_allCamerasCount());

    camera->set_enabled(false);
    EXPECT_FALSE(camera->get_enabled());
    EXPECT_FALSE(camera->get_isActiveAndEnabled());
    EXPECT_EQ(0, ScriptCamera::get_allCamerasCount()) << "a disabled camera leaves the registry";

    // Enabled again before the GameObject is switched off, so that the inactive GameObject is the
    // sole reason for the last result.
    camera->set_enabled(true);
    camera->get_gameObject()->SetActive(false);
    EXPECT_TRUE(camera->get_enabled());
    EXPECT_FALSE(camera->get_isActiveAndEnabled()) << "enabled, but the GameObject is inactive";
}

TEST_F(ScriptCameraTest, NullAndDestroyedReceiversRaiseBeforeAnythingHappens)
{
    // Destroying the native camera leaves the script object behind, which gives a receiver that is
    // not null but has nothing under it.
    ScriptCamera* gone = MakeCamera("gone");
    DestroyObjectChecked(static_cast<Object*>(gone->m_CachedPtr));
    ScriptCamera* none = nullptr;
    // Type name, colon, space and then an empty message, so this is the whole text expected.
    const std::string nullReference = "System.NullReferenceException: ";
    for (ScriptCamera* receiver : {gone, none})
    {
        EXPECT_EQ(nullReference, Raised([&] { receiver->get_enabled(); }));
        EXPECT_EQ(nullReference, Raised([&] { receiver->set_enabled(true); }));
        EXPECT_EQ(nullReference, Raised([&] { receiver->get_isActiveAndEnabled(); }));
        EXPECT_EQ(nullReference, Raised([&] { receiver->set_fieldOfView(10.0f); }));
        EXPECT_EQ(nullReference, Raised([&] { receiver->WorldToScreenPoint(Vector3{}); }));
        // On a live camera a null source is just logged. Raising here shows that the receiver is
        // checked before the argument.
        EXPECT_EQ(nullReference, Raised([&] { receiver->CopyFrom(nullptr); }));
        // On a live camera a zero distance returns null without a query, so the exception shows
        // that the receiver check comes ahead of that shortcut too.
        EXPECT_EQ(nullReference, Raised([&] { receiver->RaycastTry(Ray{}, 0.0f, -1); }));
    }
}

TEST_F(ScriptCameraTest, SettingsReachTheCameraAndRebuildTheImplicitProjection)
{
    ScriptCamera* camera = MakeCamera("cam");
    ASSERT_NE(nullptr, camera);
    ::Camera& native = Native(camera);
    camera->set_nearClipPlane(0.5f);
    camera->set_farClipPlane(200.0f);
    camera->set_fieldOfView(45.0f);
    const float aspect = camera->get_aspect();
    EXPECT_FLOAT_EQ(1000.0f / 800.0f, aspect);
    // glm takes the vertical field of view in radians, while the camera's setting is in degrees.
    ExpectMatrixNear(glm::perspective(glm::radians(45.0f), aspect, 0.5f, 200.0f),
                     camera->get_projectionMatrix(), 1e-5f, "perspective after set_fieldOfView");

    camera->set_orthographic(true);
    camera->set_orthographicSize(3.0f);
    EXPECT_TRUE(camera->get_orthographic());
    EXPECT_FLOAT_EQ(3.0f, camera->get_orthographicSize());
    // The size is half the view's height: size 3 at an aspect of 1.25 spans -3.75 to 3.75 across.
    // The clip planes set earlier carry over to the orthographic projection.
    ExpectMatrixNear(glm::ortho(-3.0f * aspect, 3.0f * aspect, -3.0f, 3.0f, 0.5f, 200.0f),
                     camera->get_projectionMatrix(), 1e-5f, "orthographic");

    // An explicit projection stays until reset.
    Matrix4x4 custom = camera->get_projectionMatrix();
    // A marker well away from the implicit value, which is 1 / 3.75, about 0.27.
    custom.e00 = 7.0f;
    camera->set_projectionMatrix(custom);
    // A size change normally rebuilds the projection. With an explicit matrix set, e00 stays 7,
    // but the new size is still stored: after the reset the matrix is built for size 4, with a
    // half width of 5.
    camera->set_orthographicSize(4.0f);
    EXPECT_FLOAT_EQ(7.0f, camera->get_projectionMatrix().e00);
    camera->ResetProjectionMatrix();
    ExpectMatrixNear(glm::ortho(-4.0f * aspect, 4.0f * aspect, -4.0f, 4.0f, 0.5f, 200.0f),
                     camera->get_projectionMatrix(), 1e-5f, "implicit again");

    camera->set_backgroundColor(Color{0.25f, 0.5f, 0.75f, 1.0f});
    // Written through the script and read from the native camera, so the value is known to have
    // crossed over and not just been kept in the wrapper.
    EXPECT_FLOAT_EQ(0.75f, native.GetBackgroundColor().b);
    EXPECT_FLOAT_EQ(0.5f, camera->get_backgroundColor().g);
    camera->set_rect(Rect{0.5f, 0.25f, 0.5f, 0.5f});
    // The normalised rect is scaled by the screen: 0.5 * 1000 = 500 and 0.25 * 800 = 200 for the
    // corner, then 500 by 400 for the size.
    const Rect pixels = camera->get_pixelRect();
    EXPECT_FLOAT_EQ(500.0f, pixels.x);
    EXPECT_FLOAT_EQ(200.0f, pixels.y);
    EXPECT_FLOAT_EQ(500.0f, pixels.width);
    EXPECT_FLOAT_EQ(400.0f, pixels.height);
    EXPECT_FLOAT_EQ(0.25f, camera->get_rect().y);
    EXPECT_FLOAT_EQ(500.0f / 400.0f, camera->get_aspect())
        << "the implicit aspect follows the rect";

    camera->set_cullingMask(0x0F);
    camera->set_eventMask(-1);
    camera->set_clearFlags(OrvixEngine::CameraClearFlags::Depth);
    camera->set_depthTextureMode(OrvixEngine::DepthTextureMode::DepthNormals);
    camera->set_transparencySortMode(OrvixEngine::TransparencySortMode::Orthographic);
    // The script's mask is a signed integer and the native one unsigned; the bits pass through
    // unchanged.
    EXPECT_EQ(0x0Fu, native.GetCullingMask());
    EXPECT_EQ(-1, camera->get_eventMask());
    // The script enum's Depth value has to arrive as the native number 3, so the two enumerations
    // must stay in step.
    EXPECT_EQ(3u, native.GetClearFlags());
    EXPECT_EQ(OrvixEngine::DepthTextureMode::DepthNormals, camera->get_depthTextureMode());
    EXPECT_EQ(OrvixEngine::TransparencySortMode::Orthographic, camera->get_transparencySortMode());
    EXPECT_FALSE(camera->get_hdr()) << "no device renders HDR here";
}

// Seeded cameras with rectangles of whole pixels, against glm's view,
// projection and window mapping.
TEST_F(ScriptCameraTest, ConversionsAgreeWithGlmOnSeededCameras)
{
    ScriptCamera* camera = MakeCamera("cam");
    ASSERT_NE(nullptr, camera);
    OrvixEngine::Transform* transform = camera->get_transform();
    // A fixed seed makes failures repeatable with one standard library. Another library may map
    // the generator's output to different floats, so nothing below relies on particular values.
    std::mt19937 random(80);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // The fractions give whole pixels on the 1000 by 800 screen: the second is 250, 400, 500, 400
    // and the third 500, 0, 500, 600. Rounding of the pixel rect therefore cannot cause a
    // difference from glm.
    const Rect rects[] = {{0, 0, 1, 1}, {0.25f, 0.5f, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.75f}};
    for (int round = 0; round < 12; ++round)
    {
        // Rounds 2, 5, 8 and 11 are orthographic. They use the third rect, because the same
        // remainder picks it; the perspective rounds use the first two.
        const bool orthographic = round % 3 == 2;
        const Rect rect = rects[round % 3];
        const glm::vec3 position(unit(random) * 10.0f, unit(random) * 10.0f, unit(random) * 10.0f);
        const glm::vec3 euler(unit(random) * 60.0f, unit(random) * 180.0f, unit(random) * 30.0f);
        const glm::quat rotation = glm::quat(glm::radians(euler));
        transform->set_position(Vector3{position.x, position.y, position.z});
        // glm's quaternion constructor takes w first while this type is filled as x, y, z, w, so
        // the parts are passed by name.
        transform->set_rotation(Quaternion{rotation.x, rotation.y, rotation.z, rotation.w});
        camera->set_rect(rect);
        // Maps the range -1 to 1 onto 30 to 90 degrees; a draw of 0 gives 60.
        camera->set_fieldOfView(30.0f + 60.0f * (unit(random) + 1.0f) / 2.0f);
        // Between 0.1 and 2.1, so the near plane stays positive, as a perspective projection
        // needs, and far from the far plane at 100.
        camera->set_nearClipPlane(0.1f + (unit(random) + 1.0f));
        camera->set_farClipPlane(100.0f);
        camera->set_orthographic(orthographic);
        camera->set_orthographicSize(2.0f + unit(random));

        // Read after the rect is set, since the implicit aspect depends on it: the third rect
        // gives 500 / 600 where the other two give 1.25.
        const float aspect = camera->get_aspect();
        const float nearPlane = camera->get_nearClipPlane();
        // Built from the values the camera reports, so the comparison tests the matrix and not the
        // setters.
        const glm::mat4 projection =
            orthographic ? glm::ortho(-camera->get_orthographicSize() * aspect,
                                      camera->get_orthographicSize() * aspect,
                                      -camera->get_orthographicSize(),
                                      camera->get_orthographicSize(), nearPlane, 100.0f)
                         : glm::perspective(glm::radians(camera->get_fieldOfView()), aspect,
                                            nearPlane, 100.0f);
        // The camera looks down its transform's +z; the view flips z.
        const glm::mat4 view =
            glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) *
            glm::inverse(glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation));
        const std::string what = "round " + std::to_string(round);
        ExpectMatrixNear(projection, camera->get_projectionMatrix(), 1e-4f, what + " projection");
        ExpectMatrixNear(view, camera->get_worldToCameraMatrix(), 1e-4f, what + " view");

        // glm's viewport is x, y, width and height, so its z and w below are the width and height
        // in pixels.
        const glm::vec4 viewport(rect.x * kScreenWidth, rect.y * kScreenHeight,
                                 rect.width * kScreenWidth, rect.height * kScreenHeight);
        for (int sample = 0; sample < 4; ++sample)
        {
            // A point in front of the camera, inside its frustum's depth.
            const glm::vec3 local(unit(random) * 2.0f, unit(random) * 2.0f,
                                  nearPlane + 1.0f + 20.0f * (unit(random) + 1.0f));
            const glm::vec3 world = position + rotation * local;
            // The z from glm is a depth-buffer value from 0 to 1, whereas the camera's screen z is
            // the distance along its axis. That is why x and y are compared with glm and z with
            // local.z.
            const glm::vec3 window = glm::project(world, view, projection, viewport);
            const Vector3 point{world.x, world.y, world.z};
            const Vector3 screen = camera->WorldToScreenPoint(point);
            const std::string at = what + " sample " + std::to_string(sample);
            // The tolerance is a fraction of the screen: 0.1 pixel across and 0.08 down.
            EXPECT_NEAR(window.x, screen.x, 1e-4f * kScreenWidth) << at;
            EXPECT_NEAR(window.y, screen.y, 1e-4f * kScreenHeight) << at;
            EXPECT_NEAR(local.z, screen.z, 1e-4f * local.z) << at << " z is the depth";

            const Vector3 viewportPoint = camera->WorldToViewportPoint(point);
            // Takes off the rect's corner and divides by its size. With the second rect, pixel 500
            // becomes (500 - 250) / 500 = 0.5.
            EXPECT_NEAR((window.x - viewport.x) / viewport.z, viewportPoint.x, 1e-4f) << at;
            EXPECT_NEAR((window.y - viewport.y) / viewport.w, viewportPoint.y, 1e-4f) << at;
            const Vector3 fromScreen = camera->ScreenToViewportPoint(screen);
            EXPECT_NEAR(viewportPoint.x, fromScreen.x, 1e-5f) << at;
            EXPECT_NEAR(viewportPoint.y, fromScreen.y, 1e-5f) << at;

            // glm gets its own window point and the camera gets the screen point with its distance
            // as z. The inputs differ in z, but both have to lead back to the same place in the
            // world.
            const glm::vec3 unprojected = glm::unProject(window, view, projection, viewport);
            const Vector3 back = camera->ScreenToWorldPoint(screen);
            const Vector3 backFromViewport = camera->ViewportToWorldPoint(viewportPoint);
            for (int axis = 0; axis < 3; ++axis)
            {
                // The allowed error grows with the coordinate and the depth, as float error does:
                // a coordinate of 10 at depth 20 may be off by 0.0031.
                const float scale = 1e-4f * (1.0f + std::fabs(unprojected[axis]) + local.z);
                // Indexing from x relies on x, y and z lying next to each other in Vector3.
                EXPECT_NEAR(unprojected[axis], (&back.x)[axis], scale) << at << " axis " << axis;
                EXPECT_NEAR(world[axis], (&backFromViewport.x)[axis], scale)
                    << at << " axis " << axis;
            }

            // The ray through the screen point passes through the world point.
            const Ray ray = camera->ScreenPointToRay(Vector3{screen.x, screen.y, 123.0f});
            const glm::vec3 origin(ray.m_Origin.x, ray.m_Origin.y, ray.m_Origin.z);
            const glm::vec3 direction(ray.m_Direction.x, ray.m_Direction.y, ray.m_Direction.z);
            EXPECT_NEAR(1.0f, glm::length(direction), 1e-5f) << at;
            const glm::vec3 toPoint = world - origin;
            // With a direction of length 1, the length of this cross product is the distance from
            // the point to the ray's line. It may be up to a thousandth of the way to the point.
            EXPECT_NEAR(0.0f, glm::length(glm::cross(direction, toPoint)),
                        1e-3f * glm::length(toPoint))
                << at << " the ray misses the point";
            // The cross product is also zero for a ray that points the opposite way; the positive
            // dot product rules that out.
            EXPECT_GT(glm::dot(direction, toPoint), 0.0f) << at;
        }
    }
}

TEST_F(ScriptCameraTest, MainCurrentAndTheListsOfAllCameras)
{
    EXPECT_EQ(nullptr, ScriptCamera::get_main()) << "no camera at all";
    ScriptCamera* first = MakeCamera("first");
    ScriptCamera* second = MakeCamera("second");
    ScriptCamera* third = MakeCamera("third");
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(nullptr, ScriptCamera::get_main()) << "no camera is tagged";
    // Tag 5 is the one get_main looks for. It is set on the native GameObject, and the camera must
    // be enabled as well to be found.
    static_cast<Orvix::GameObject*>(second->get_gameObject()->m_CachedPtr)->SetTag(5);
    second->set_enabled(false);
    EXPECT_EQ(nullptr, ScriptCamera::get_main()) << "the tagged camera is disabled";
    second->set_enabled(true);
    EXPECT_EQ(second, ScriptCamera::get_main());

    EXPECT_EQ(nullptr, ScriptCamera::get_current());
    // Set on the native registry and read back through the script, which has to return the same
    // wrapper that MakeCamera gave.
    GetCameraRegistry().SetCurrentCamera(&Native(third));
    EXPECT_EQ(third, ScriptCamera::get_current());

    // A camera drawing into a texture is counted once, in the texture list.
    // Textures are made with a device.
    MatrixGfxDevice device;
    RenderSurfaceBase backBufferColor;
    RenderSurfaceBase backBufferDepth;
    backBufferColor.isDefault = 1;
    backBufferDepth.isDefault = 1;
    // The device gets pointers to these local surfaces, so they must stay alive for as long as it
    // is installed.
    device.SetBackBufferSurfacesForTest(&backBufferColor, &backBufferDepth);
    SetGfxDevice(&device);
    auto* texture = static_cast<RenderTexture*>(Object::CreateByClassID(
        RenderTexture::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, texture);
    // Takes the camera out of the screen list and into the texture list; the total below stays at
    // 3.
    Native(first).SetTargetTexture(texture);
    auto* textureWrapper = first->get_targetTexture();
    ASSERT_NE(nullptr, textureWrapper);
    EXPECT_NE(nullptr, ScriptAs<OrvixEngine::RenderTexture>(textureWrapper));
    EXPECT_EQ(3, ScriptCamera::get_allCamerasCount());
    // Depth orders the screen list: third before second.
    third->set_depth(-1.0f);

    // Stands in a slot past the cameras. It is really a GameObject, so it may be compared by
    // pointer but not used as a camera.
    auto* sentinel = Keep(Make("sentinel"));
    auto* filled = ScriptArrayNew<ScriptCamera*>(5);
    filled->At(3) = reinterpret_cast<ScriptCamera*>(sentinel);
    // An array longer than needed is allowed: three of the five slots are written, and the return
    // value tells the caller how many to read.
    EXPECT_EQ(3, ScriptCamera::GetAllCameras(filled));
    EXPECT_EQ(third, filled->At(0));
    EXPECT_EQ(second, filled->At(1));
    EXPECT_EQ(first, filled->At(2)) << "the texture list after the screen list";
    EXPECT_EQ(reinterpret_cast<ScriptCamera*>(sentinel), filled->At(3)) << "left as it was";

    // Two slots are too few for three cameras. The text is compared exactly, wording and spelling
    // included, so editing the message breaks this test.
    EXPECT_EQ("System.ArgumentException: Passed in array to fill with cameras is to small to hold "
              "the number of cameras. Use Camera.allCamerasCount to get the needed size.",
              Raised([] { ScriptCamera::GetAllCameras(ScriptArrayNew<ScriptCamera*>(2)); }));
    // The message here is "(null)", unlike the empty one that null receivers raise with, so the
    // two cases can be told apart.
    EXPECT_EQ("System.NullReferenceException: (null)",
              Raised([] { ScriptCamera::GetAllCameras(nullptr); }));

    // Sends the camera back to the screen list; had it been dropped or listed twice, the count
    // would not be 3.
    first->set_targetTexture(nullptr);
    EXPECT_EQ(nullptr, first->get_targetTexture());
    EXPECT_EQ(3, ScriptCamera::get_allCamerasCount());
    // The texture goes after the camera has let go of it and while the device it was made with is
    // still installed. The global device is then cleared, because the device is a local that ends
    // with this test.
    DestroyObjectChecked(texture);
    SetGfxDevice(nullptr);
}

TEST_F(ScriptCameraTest, CopyFromTakesTheOtherCameraOrLogsAndKeepsItsOwn)
{
    ScriptCamera* source = MakeCamera("source");
    ScriptCamera* target = MakeCamera("target");
    source->set_fieldOfView(33.0f);
    source->get_transform()->set_position(Vector3{1, 2, 3});
    target->set_fieldOfView(71.0f);
    {
        // The capture lives for this block alone. Its count is cumulative, so the second failed
        // copy is expected to bring it to 2.
        ReportCapture reports;
        target->CopyFrom(nullptr);
        EXPECT_EQ(1, reports.CountContaining("Camera to copy from must not be null"));
        ScriptCamera* gone = MakeCamera("gone");
        DestroyObjectChecked(static_cast<Object*>(gone->m_CachedPtr));
        // A source whose native camera has been destroyed counts as null: it is logged and not
        // raised.
        target->CopyFrom(gone);
        EXPECT_EQ(2, reports.CountContaining("Camera to copy from must not be null"));
    }
    EXPECT_FLOAT_EQ(71.0f, target->get_fieldOfView());

    // The copy takes in the transform as well as the settings, so the target also moves to the
    // source's position.
    target->CopyFrom(source);
    EXPECT_FLOAT_EQ(33.0f, target->get_fieldOfView());
    EXPECT_FLOAT_EQ(3.0f, target->get_transform()->get_position().z);
}

TEST_F(ScriptCameraTest, EventRaysUseTheCameraMasksAndSkipEmptyRays)
{
    ScriptCamera* camera = MakeCamera("cam");
    GameObject* target = Make("target");
    auto* nativeTarget = static_cast<Orvix::GameObject*>(target->m_CachedPtr);
    // Length 2 on purpose, so that the recorded direction shows whether it was normalised on the
    // way.
    const Ray forward{Vector3{0, 0, 0}, Vector3{0, 0, 2}};

    EXPECT_EQ(nullptr, camera->RaycastTry(forward, 10.0f, -1)) << "no raycast module";
    FakeRaycast raycast;
    raycast.answer = nativeTarget;
    SetIRaycast(&raycast);
    // With the event mask of 0x1B on the next line, the two have 0x0B in common: binary 01111 and
    // 11011 give 01011. Layer 1, used for the first hit, is in that set.
    camera->set_cullingMask(0x0F);
    camera->set_eventMask(0x1B);

    // Neither this call nor the next, whose direction is too short to normalise, may reach the
    // module, although both masks would let a query through.
    EXPECT_EQ(nullptr, camera->RaycastTry(forward, 0.0f, -1));
    EXPECT_EQ(nullptr, camera->RaycastTry(Ray{Vector3{}, Vector3{0, 0, 0.000001f}}, 10.0f, -1));
    EXPECT_TRUE(raycast.queries.empty()) << "no query for a zero distance or direction";

    nativeTarget->SetLayer(1);
    // Had the last argument been used as a mask, 0 would have excluded every layer and the target
    // could not be returned.
    EXPECT_EQ(target, camera->RaycastTry(forward, 10.0f, 0));
    ASSERT_EQ(1u, raycast.queries.size());
    EXPECT_EQ(0x0Bu, raycast.queries[0].mask)
        << "culling AND event AND NOT layer 2; the argument is unused";
    EXPECT_EQ(0, raycast.queries[0].queryFlags);
    EXPECT_FLOAT_EQ(1.0f, raycast.queries[0].direction.z) << "the direction arrives normalized";
    EXPECT_FLOAT_EQ(10.0f, raycast.queries[0].distance);

    // Both masks now allow every layer, so the miss can come from nothing but the camera's own
    // exclusion of layer 2.
    camera->set_cullingMask(-1);
    camera->set_eventMask(-1);
    nativeTarget->SetLayer(2);
    EXPECT_EQ(nullptr, camera->RaycastTry(forward, 10.0f, -1)) << "layer 2 is never hit";

    FakePhysics2D physics;
    physics.answer = nativeTarget;
    SetIPhysics2D(&physics);
    // This miss is still recorded as the first 2D query, since the fake records before it tests
    // the mask.
    EXPECT_EQ(nullptr, camera->RaycastTry2D(forward, 10.0f, -1));
    nativeTarget->SetLayer(4);
    // A zero distance makes no query. Two entries are therefore expected after the next call, and
    // that call's entry is at index 1.
    EXPECT_EQ(nullptr, camera->RaycastTry2D(forward, 0.0f, -1));
    EXPECT_EQ(target, camera->RaycastTry2D(forward, 10.0f, 0));
    ASSERT_EQ(2u, physics.queries.size());
    // All bits set but the one for layer 2, whose value is 4.
    EXPECT_EQ(~4u, physics.queries[1].mask);
    // Cleared while the fake is still alive, so that the last call can show the result without a
    // module.
    SetIPhysics2D(nullptr);
    EXPECT_EQ(nullptr, camera->RaycastTry2D(forward, 10.0f, -1)) << "no 2D module";
}

// The engine fires the slots by name through the common class table.
TEST_F(ScriptCameraTest, RenderCallbacksRunEveryCombinedHandlerInOrder)
{
    ScriptCamera* camera = MakeCamera("cam");
    ::Camera& native = Native(camera);
    // No handler is set yet: firing an event with an empty slot must do nothing and must not fail.
    InvokeManagedCameraEvent(native, ManagedCameraEvent::kPreRender);

    std::vector<std::string> calls;
    // The handlers copy this pointer, so calls has to outlive every event fired below. TearDown
    // empties the slots once the test is over.
    std::vector<std::string>* log = &calls;
    using Callback = ScriptCamera::CameraCallback;
    // Combining keeps both handlers and runs them from left to right. A question mark in the log
    // means a handler was given some camera other than this one.
    ScriptCamera::onPreRender = ScriptDelegateCombine(
        ScriptLambda<Callback>([log, camera](ScriptCamera* seen)
                               { log->push_back(seen == camera ? "a" : "a?"); }),
        ScriptLambda<Callback>([log, camera](ScriptCamera* seen)
                               { log->push_back(seen == camera ? "b" : "b?"); }));
    ScriptCamera::onPreCull =
        ScriptLambda<Callback>([log](ScriptCamera*) { log->push_back("cull"); });
    ScriptCamera::onPostRender =
        ScriptLambda<Callback>([log](ScriptCamera*) { log->push_back("post"); });

    // Each event must run its own slot and no other: a crossed slot or a lost handler would change
    // the log.
    InvokeManagedCameraEvent(native, ManagedCameraEvent::kPreCull);
    InvokeManagedCameraEvent(native, ManagedCameraEvent::kPreRender);
    InvokeManagedCameraEvent(native, ManagedCameraEvent::kPostRender);
    EXPECT_EQ((std::vector<std::string>{"cull", "a", "b", "post"}), calls);
}
// Every binding the Behaviour and Camera members call, by the full name they
// resolve.
TEST(ScriptCameraBindings, EveryNameTheClassesAskForHasABody)
{
    // These names include the full parameter list, and an & marks a parameter passed by reference.
    // They have to match exactly what the members ask for. The names split over two lines are
    // joined by the compiler with nothing in between.
    const char* const names[] = {
        "OrvixEngine.Behaviour::get_enabled()",
        "OrvixEngine.Behaviour::set_enabled(System.Boolean)",
        "OrvixEngine.Behaviour::get_isActiveAndEnabled()",
        "OrvixEngine.Camera::get_fieldOfView()",
        "OrvixEngine.Camera::set_fieldOfView(System.Single)",
        "OrvixEngine.Camera::get_nearClipPlane()",
        "OrvixEngine.Camera::set_nearClipPlane(System.Single)",
        "OrvixEngine.Camera::get_farClipPlane()",
        "OrvixEngine.Camera::set_farClipPlane(System.Single)",
        "OrvixEngine.Camera::get_hdr()",
        "OrvixEngine.Camera::get_orthographicSize()",
        "OrvixEngine.Camera::set_orthographicSize(System.Single)",
        "OrvixEngine.Camera::get_orthographic()",
        "OrvixEngine.Camera::set_orthographic(System.Boolean)",
        "OrvixEngine.Camera::get_transparencySortMode()",
        "OrvixEngine.Camera::set_transparencySortMode(OrvixEngine.TransparencySortMode)",
        "OrvixEngine.Camera::get_depth()",
        "OrvixEngine.Camera::set_depth(System.Single)",
        "OrvixEngine.Camera::get_aspect()",
        "OrvixEngine.Camera::get_cullingMask()",
        "OrvixEngine.Camera::set_cullingMask(System.Int32)",
        "OrvixEngine.Camera::get_eventMask()",
        "OrvixEngine.Camera::set_eventMask(System.Int32)",
        "OrvixEngine.Camera::INTERNAL_get_backgroundColor(OrvixEngine.Color&)",
        "OrvixEngine.Camera::INTERNAL_set_backgroundColor(OrvixEngine.Color&)",
        "OrvixEngine.Camera::INTERNAL_get_rect(OrvixEngine.Rect&)",
        "OrvixEngine.Camera::INTERNAL_set_rect(OrvixEngine.Rect&)",
        "OrvixEngine.Camera::INTERNAL_get_pixelRect(OrvixEngine.Rect&)",
        "OrvixEngine.Camera::get_targetTexture()",
        "OrvixEngine.Camera::set_targetTexture(OrvixEngine.RenderTexture)",
        "OrvixEngine.Camera::INTERNAL_get_worldToCameraMatrix(OrvixEngine.Matrix4x4&)",
        "OrvixEngine.Camera::INTERNAL_get_projectionMatrix(OrvixEngine.Matrix4x4&)",
        "OrvixEngine.Camera::INTERNAL_set_projectionMatrix(OrvixEngine.Matrix4x4&)",
        "OrvixEngine.Camera::INTERNAL_CALL_ResetProjectionMatrix(OrvixEngine.Camera)",
        "OrvixEngine.Camera::get_clearFlags()",
        "OrvixEngine.Camera::set_clearFlags(OrvixEngine.CameraClearFlags)",
        "OrvixEngine.Camera::INTERNAL_CALL_WorldToScreenPoint(OrvixEngine.Camera,OrvixEngine."
        "Vector3&)",
        "OrvixEngine.Camera::INTERNAL_CALL_WorldToViewportPoint(OrvixEngine.Camera,OrvixEngine."
        "Vector3&)",
        "OrvixEngine.Camera::INTERNAL_CALL_ViewportToWorldPoint(OrvixEngine.Camera,OrvixEngine."
        "Vector3&)",
        "OrvixEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint(OrvixEngine.Camera,OrvixEngine."
        "Vector3&)",
        "OrvixEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint(OrvixEngine.Camera,OrvixEngine."
        "Vector3&)",
        "OrvixEngine.Camera::INTERNAL_CALL_ScreenPointToRay(OrvixEngine.Camera,OrvixEngine.Vector3&"
        ")",
        "OrvixEngine.Camera::get_main()",
        "OrvixEngine.Camera::get_current()",
        "OrvixEngine.Camera::get_allCamerasCount()",
        "OrvixEngine.Camera::GetAllCameras(OrvixEngine.Camera[])",
        "OrvixEngine.Camera::RenderWithShader(OrvixEngine.Shader,System.String)",
        "OrvixEngine.Camera::CopyFrom(OrvixEngine.Camera)",
        "OrvixEngine.Camera::get_depthTextureMode()",
        "OrvixEngine.Camera::set_depthTextureMode(OrvixEngine.DepthTextureMode)",
        "OrvixEngine.Camera::INTERNAL_CALL_RaycastTry(OrvixEngine.Camera,OrvixEngine.Ray&,System."
        "Single,System.Int32,OrvixEngine.QueryTriggerInteraction)",
        "OrvixEngine.Camera::INTERNAL_CALL_RaycastTry2D(OrvixEngine.Camera,OrvixEngine.Ray&,System."
        "Single,System.Int32)",
    };
    // A name that cannot be resolved is reported whether the lookup raises or returns null: Raised
    // gives an empty string when nothing was thrown, and the inner check covers null. The loop
    // continues either way, so one run reports every missing name.
    for (const char* name : names)
        EXPECT_EQ("", Raised([&] { EXPECT_NE(nullptr, ScriptResolveBinding(name)) << name; }))
            << name;
}
} // namespace
