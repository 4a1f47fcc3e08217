/*
 * Exercises the GfxDevice base class through CountingDevice, which counts calls and records vertex
 * uploads, and then the global functions that pick, create and destroy the current device. The
 * creation tests install a platform whose lambdas read variables of this file, so a test changes a
 * variable to change the platform's answer. Callback lists, device caps and the current device are
 * global and outlast a test, which is why several tests end by undoing what they registered or
 * set.
 */
#include "Runtime/GfxDevice/Core/GfxDevice.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/DeviceResourceReload.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "tests/Support/CountingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Holds the renderer number last handed to the creator, so a test can check which one was asked
// for.
int s_CreatedRenderer = 0;
GfxDevice* CreateCountingDevice(int renderer)
{
    s_CreatedRenderer = renderer;
    return new CountingDevice();
}

int s_SelectedAPI = 3;
int s_Processors = 4;
const char* s_Option = nullptr;

// The lambdas capture nothing and read the variables when called, so later changes to them take
// effect without installing the platform again.
void InstallTestPlatform()
{
    GfxDevicePlatform platform;
    platform.getSelectedRenderingAPI = [] { return s_SelectedAPI; };
    platform.getProcessorCount = [] { return s_Processors; };
    platform.hasCommandLineOption = [](const char* name) {
        // The null check must come first, because comparing a std::string with a null pointer is
        // undefined.
        return s_Option != nullptr && std::string(name) == s_Option;
    };
    SetGfxDevicePlatform(platform);
}

int s_BeforeDeviceCalls = 0;
int s_EventsSeen = 0;
} // namespace

TEST(GfxDevice, TextureAndComputeBufferIDsCountUpAndAreNeverReused)
{
    CountingDevice device;
    const TextureID first = device.CreateTextureID();
    const TextureID second = device.CreateTextureID();
    EXPECT_GE(first, 1);
    EXPECT_EQ(second, first + 1);
    device.FreeTextureID(second);
    // Freeing an ID does not put it back in circulation; the counter simply moves on.
    EXPECT_EQ(device.CreateTextureID(), second + 1);
    const ComputeBufferID buffer = device.CreateComputeBufferID();
    EXPECT_EQ(device.CreateComputeBufferID(), buffer + 1);
}

TEST(GfxDevice, NativeTextureMapRegistersAndForgets)
{
    CountingDevice device;
    // Zero is the answer for an ID with no native texture.
    EXPECT_EQ(LookupNativeTexture(991), 0);
    device.RegisterNativeTexture(991, 0x1234, 0);
    EXPECT_EQ(LookupNativeTexture(991), 0x1234);
    // Registering the same ID again replaces the old value.
    device.RegisterNativeTexture(991, 0x5678, 0);
    EXPECT_EQ(LookupNativeTexture(991), 0x5678);
    device.UnregisterNativeTexture(991);
    EXPECT_EQ(LookupNativeTexture(991), 0);
}

TEST(GfxDevice, InvertProjectionFlipsOncePerChange)
{
    CountingDevice device;
    // This is a reference into the device's own parameters, so the checks below see the matrix
    // change in place.
    Matrix4x4f& projection = device.GetBuiltinParamValues().GetWritableMatrixParam(kShaderMatProj);
    // Elements 5 and 13 both belong to the y row, as the storage is column by column (row 1 of
    // columns 1 and 3).
    projection[5] = 2.0f;
    projection[13] = 3.0f;
    device.SetInvertProjectionMatrix(true);
    // Repeating the same state must do nothing; a second negation would bring back 2 and 3.
    device.SetInvertProjectionMatrix(true);
    EXPECT_EQ(projection[5], -2.0f);
    EXPECT_EQ(projection[13], -3.0f);
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, -1.0f);
    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(projection[5], 2.0f);
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, 1.0f);
}

TEST(GfxDevice, LODFadeQuantisesToSixteenthsBelowOne)
{
    CountingDevice device;
    device.SetLODFade(1.0f);
    // The reference stays bound to the stored vector, so it also shows the result of the second
    // SetLODFade call.
    const Vector4f& fade = device.GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade);
    EXPECT_EQ(fade.x, 1.0f);
    // The y part is the fade in sixteenths, capped at 15/16 = 0.9375 for a fade of 1, while 0.5 is
    // exactly 8/16.
    EXPECT_EQ(fade.y, 0.9375f);
    device.SetLODFade(0.5f);
    EXPECT_EQ(fade.x, 0.5f);
    EXPECT_EQ(fade.y, 0.5f);
    EXPECT_EQ(fade.z, 0.0f);
}

TEST(GfxDevice, DeviceProjectionMapsDepthUnlessGLClipSpace)
{
    CountingDevice device;
    Matrix4x4f m;
    // Distinct values from 1 to 16 make it clear which source element ends up in each result.
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(i + 1);
    Matrix4x4f unchanged = m;
    // With the second argument true the matrix comes back untouched, even though the third is true
    // as well.
    device.CalculateDeviceProjectionMatrix(unchanged, true, true);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(unchanged[i], m[i]);

    Matrix4x4f mapped = m;
    device.CalculateDeviceProjectionMatrix(mapped, false, true);
    // The y row is negated: element 1 held 2 and element 13 held 14.
    EXPECT_EQ(mapped[1], -2.0f);
    EXPECT_EQ(mapped[13], -14.0f);
    // The new z row is half of z plus half of w, which moves depth from -1..1 to 0..1. Here 0.5 *
    // 3 + 0.5 * 4 = 3.5.
    EXPECT_EQ(mapped[2], 0.5f * 3.0f + 0.5f * 4.0f);
    EXPECT_EQ(mapped[14], 0.5f * 15.0f + 0.5f * 16.0f);
    EXPECT_EQ(mapped[0], 1.0f);
}

TEST(GfxDevice, BaseBodiesOfFrameAndExternalRendering)
{
    CountingDevice device;
    device.PresentFrame(nullptr);
    EXPECT_EQ(device.presentCount, 1);

    // Cleared so that the count below covers only the external callback.
    device.invalidateCount = 0;
    int seen = -1;
    // A lambda without captures cannot reach the local variable, but it can use a static pointer
    // to it.
    static int* s_Seen = nullptr;
    s_Seen = &seen;
    device.InvokeExternalRenderCallback([](int id) { *s_Seen = id; }, 42);
    EXPECT_EQ(seen, 42);
    // One external callback costs two invalidations of the device state.
    EXPECT_EQ(device.invalidateCount, 2);

    device.SetWorldMatrixAndType(Matrix4x4f(), kOddNegativeScaleTransform);
    EXPECT_EQ(device.worldMatrixCount, 1);
    // An odd negative scale mirrors the geometry and so reverses its winding, hence the inverted
    // front face.
    EXPECT_TRUE(device.invertFrontFace);
    // A null program has to be accepted without a crash.
    device.DestroyGpuProgram(nullptr);

    // The current target size is taken from the colour surface, so setting its fields is enough
    // here.
    device.m_Color.width = 320;
    device.m_Color.height = 200;
    EXPECT_EQ(device.GetCurrentTargetWidth(), 320);
    EXPECT_EQ(device.GetCurrentTargetHeight(), 200);
}

TEST(GfxDevice, RenderTextureSizeLimitIsTheRenderbufferMaximum)
{
    CountingDevice device;
    GetDeviceCaps().maxRenderbufferSize = 1024;
    // The limit is inclusive, and one pixel too many on either side is refused.
    EXPECT_TRUE(device.SupportsRenderTextureSize(1024, 1024, 0, 2));
    EXPECT_FALSE(device.SupportsRenderTextureSize(1025, 16, 0, 2));
    EXPECT_FALSE(device.SupportsRenderTextureSize(16, 1025, 0, 2));
    // The caps are global, so the lowered limit must not leak into later tests.
    ResetDeviceCaps();
}

TEST(GfxDevice, DefaultVertexBuffersHoldTheirPatternRoundedToPowersOfTwo)
{
    CountingDevice device;
    VertexBuffer* white = device.GetDefaultVertexBuffer(0, 3);
    ASSERT_NE(white, nullptr);
    ASSERT_EQ(device.vertexUploads.size(), 1u);
    // A request for 3 vertices is rounded up to 4, and each takes two words, which makes 8 words
    // in the upload.
    EXPECT_EQ(device.vertexUploads[0], (std::vector<std::uint32_t>{0xFFFFFFFF, 0, 0xFFFFFFFF, 0,
                                                                    0xFFFFFFFF, 0, 0xFFFFFFFF, 0}));
    // The buffer already has room for 4, so the same one is returned with no new upload.
    EXPECT_EQ(device.GetDefaultVertexBuffer(0, 4), white);
    EXPECT_EQ(device.vertexUploads.size(), 1u); // big enough already
    // Even a request for 0 vertices yields a buffer with one vertex, or two words.
    VertexBuffer* pattern = device.GetDefaultVertexBuffer(1, 0);
    ASSERT_EQ(device.vertexUploads.size(), 2u);
    EXPECT_EQ(device.vertexUploads[1], (std::vector<std::uint32_t>{0x00FF0000, 255}));
    EXPECT_EQ(device.GetFirstVertexBuffer(), white);
    // The device links its buffers in order of creation, and the end of the chain is null.
    EXPECT_EQ(device.GetNextBuffer(*white, false), pattern);
    EXPECT_EQ(device.GetNextBuffer(*pattern, false), nullptr);
}

TEST(GfxDevice, FlipRectYTurnsBottomUpIntoTopDown)
{
    GfxRectInt rect{5, 10, 20, 30};
    GfxDevice::FlipRectY(rect, 100);
    // The new y is 100 - 10 - 30 = 60, the distance of the far edge from the other side.
    EXPECT_EQ(rect, (GfxRectInt{5, 60, 20, 30}));
    GfxRectInt outside{0, 90, 10, 20};
    GfxDevice::FlipRectY(outside, 100);
    // Here 100 - 90 - 20 = -10, so y is clamped to 0 and the height loses the 10 rows that lie
    // outside.
    EXPECT_EQ(outside, (GfxRectInt{0, 0, 10, 10}));
}

namespace
{
std::vector<std::string> s_Reloads;
} // namespace

TEST(GfxDevice, ReloadDeviceResourcesRunsTheListsTheFlagsSelect)
{
    DeviceResourceCallbacks& callbacks = GetDeviceResourceCallbacks();
    // The callbacks are kept in variables because the same values are needed again to unregister
    // them.
    const DeviceResourceCallbackFunction textures = [] { s_Reloads.push_back("textures"); };
    const DeviceResourceCallbackFunction shaders = [] { s_Reloads.push_back("shaders"); };
    const DeviceResourceCallbackFunction renderTextures = []
    { s_Reloads.push_back("render textures"); };
    callbacks.reloadTextures.Register(textures);
    callbacks.reloadShaders.Register(shaders);
    callbacks.releaseRenderTextures.Register(renderTextures);
    // Each flag selects one list, and the selected lists run in a fixed order: textures, shaders,
    // render textures.
    const struct
    {
        int flags;
        std::vector<std::string> expected;
    } cases[] = {
        {0, {}},
        {kDeviceReleaseRenderTextures, {"render textures"}},
        {kDeviceReloadShaders | kDeviceReleaseRenderTextures, {"shaders", "render textures"}},
        {kDeviceReloadAll, {"textures", "shaders", "render textures"}},
    };
    CountingDevice device;
    for (const auto& c : cases)
    {
        s_Reloads.clear();
        device.ReloadDeviceResources(c.flags);
        EXPECT_EQ(s_Reloads, c.expected) << c.flags;
    }
    // The lists are global, so entries left behind would also run on reloads in other tests.
    callbacks.reloadTextures.Unregister(textures);
    callbacks.reloadShaders.Unregister(shaders);
    callbacks.releaseRenderTextures.Unregister(renderTextures);
}

namespace
{
std::vector<std::string> s_DeviceCallbackReports;
// Stands in as the log hook and keeps just the message text.
void CollectDeviceCallbackReport(const char* message, std::string&, std::string&, int, std::string&, int&, int,
                                 std::int32_t)
{
    s_DeviceCallbackReports.push_back(message);
}
} // namespace

TEST(GfxDeviceCallbacks, ReleaseRunsFlushThenReleaseAndAFullListRefusesTheThirtyThird)
{
    GfxDeviceCallbacks& callbacks = GetGfxDeviceCallbacks();
    const DeviceResourceCallbackFunction flush = [] { s_Reloads.push_back("flush"); };
    const DeviceResourceCallbackFunction release = [] { s_Reloads.push_back("release"); };
    const DeviceResourceCallbackFunction recreated = [] { s_Reloads.push_back("recreated"); };
    // Release is registered before flush on purpose, to show that the order of the lists decides,
    // not the order of registration.
    EXPECT_TRUE(RegisterGlobalCallback(callbacks.releaseResources, release));
    EXPECT_TRUE(RegisterGlobalCallback(callbacks.flushCaches, flush));
    EXPECT_TRUE(RegisterGlobalCallback(callbacks.resourcesRecreated, recreated));
    s_Reloads.clear();
    InvokeGfxDeviceReleaseCallbacks();
    EXPECT_EQ(s_Reloads, (std::vector<std::string>{"flush", "release"}));
    s_Reloads.clear();
    InvokeGfxDeviceRecreatedCallbacks();
    EXPECT_EQ(s_Reloads, (std::vector<std::string>{"recreated"}));

    // The list already holds one entry, so counting from 1 fills it exactly. The same function may
    // be registered many times.
    for (int i = 1; i < kMaxCallback; ++i)
        EXPECT_TRUE(RegisterGlobalCallback(callbacks.releaseResources, flush));
    s_DeviceCallbackReports.clear();
    SetLogMessageHook(CollectDeviceCallbackReport);
    // The refused registration returns false, logs one message and leaves the full list as it was.
    EXPECT_FALSE(RegisterGlobalCallback(callbacks.releaseResources, recreated));
    SetLogMessageHook(nullptr);
    EXPECT_EQ(s_DeviceCallbackReports,
              (std::vector<std::string>{"Callback registration failed. Increase kMaxCallback."}));
    EXPECT_EQ(callbacks.releaseResources.count, 32u);
    EXPECT_FALSE(callbacks.releaseResources.Contains(recreated));

    // Assigning a fresh object empties the global lists, so none of these callbacks run when later
    // tests create or destroy a device.
    callbacks = GfxDeviceCallbacks{};
}

TEST(InitializeGfxDevice, MapsTheSelectedAPIToARendererAndCreatesTheDeviceDirectly)
{
    InstallTestPlatform();
    // This one creator serves both rows that make a device; it is told renderer 8 for API 2 and 11
    // for API 3.
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, CreateCountingDevice);
    RegisterBeforeGfxDeviceCallback([] { ++s_BeforeDeviceCalls; });

    struct Case
    {
        int api;
        int renderer;
        bool created;
    };
    // API 4 maps to renderer 16 but gets no device, while 0 and 7 both end up as renderer 4, also
    // without one.
    const Case cases[] = {{2, 8, true}, {3, 11, true}, {4, 16, false}, {0, 4, false}, {7, 4, false}};
    for (const Case& c : cases)
    {
        s_SelectedAPI = c.api;
        // Cleared so that a number left by the previous row cannot satisfy the check.
        s_CreatedRenderer = 0;
        const int callsBefore = s_BeforeDeviceCalls;
        EXPECT_EQ(InitializeGfxDevice(), c.created) << c.api;
        // The callback runs once per attempt, even when no device comes out of it.
        EXPECT_EQ(s_BeforeDeviceCalls, callsBefore + 1);
        EXPECT_EQ(IsGfxDevicePresent(), c.created);
        EXPECT_EQ(RendererFromRenderingAPI(c.api), c.renderer);
        if (c.created)
        {
            EXPECT_EQ(s_CreatedRenderer, c.renderer);
        }
        // Also called after rows that made no device, so it has to cope with that.
        DestroyGfxDevice();
    }
    s_SelectedAPI = 3;
}

TEST(InitializeGfxDevice, ThreadedFlagNeedsProcessorsAndNoBatchMode)
{
    InstallTestPlatform();
    s_Processors = 4;
    s_Option = nullptr;
    // The threaded flag is the lowest bit: 5 with it, 4 without. One processor, "batchmode" or
    // "automated" is each enough to remove it.
    EXPECT_EQ(GetGfxDeviceCreationFlags(), 5);
    s_Processors = 1;
    EXPECT_EQ(GetGfxDeviceCreationFlags(), 4);
    s_Processors = 8;
    s_Option = "batchmode";
    EXPECT_EQ(GetGfxDeviceCreationFlags(), 4);
    s_Option = "automated";
    EXPECT_EQ(GetGfxDeviceCreationFlags(), 4);
    s_Option = nullptr;
}

TEST(IssuePluginEvent, RunsEachPluginInsideExternalRendering)
{
    InstallTestPlatform();
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, CreateCountingDevice);
    ASSERT_TRUE(InitializeGfxDevice());
    // The cast holds because the creator registered above returns a CountingDevice.
    auto& device = static_cast<CountingDevice&>(GetGfxDevice());
    RegisterPluginRenderEventCallback([](int id) { s_EventsSeen += id; });
    RegisterPluginRenderEventCallback([](int id) { s_EventsSeen += 10 * id; });
    device.invalidateCount = 0;
    device.IssuePluginEvent(2);
    // Both plugins receive event 2 and add 2 + 20.
    EXPECT_EQ(s_EventsSeen, 22);
    // Each plugin is wrapped on its own, so two plugins cost two invalidations apiece.
    EXPECT_EQ(device.invalidateCount, 4);
    ClearPluginRenderEventCallbacks();
    DestroyGfxDevice();
}
