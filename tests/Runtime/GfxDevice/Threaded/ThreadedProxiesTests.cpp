#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "tests/Runtime/GfxDevice/Threaded/ThreadedTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class OpenDeclarationCache : public ThreadedVertexDeclarationCache
{
public:
    using ThreadedVertexDeclarationCache::DestroyVertexDeclaration;
};

VertexChannelLayout PositionLayout(std::uint8_t dimension)
{
    VertexChannelLayout layout;
    // Only channel 0 is filled, so two results differ in nothing but the dimension.
    layout.channels[0] = {0, 0, kVertexFormatFloat, dimension};
    return layout;
}
} // namespace

TEST(ThreadedProxies, IdenticalLayoutsShareOneDeclarationMadeOnceOnTheRealDevice)
{
    GfxDeviceClient client(false, false);
    // Startup is given just a renderer type, so the device it should make has to be installed
    // first.
    InstallRecordingThreadableDevice();
    GfxThreadableDevice* real = client.GetWorker()->Startup(kGfxRendererOpenGLES3x, false, 0);
    client.SetRealDevice(real);

    VertexDeclaration* first = client.GetVertexDeclaration(PositionLayout(3));
    VertexDeclaration* second = client.GetVertexDeclaration(PositionLayout(3));
    VertexDeclaration* other = client.GetVertexDeclaration(PositionLayout(2));
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    auto* threaded = static_cast<ThreadedVertexDeclaration*>(first);
    // Already true although the test pumps no commands.
    EXPECT_TRUE(threaded->created);
    // The counting device makes no declarations: the real one stays null.
    EXPECT_EQ(threaded->realDeclaration, nullptr);
}

TEST(ThreadedProxies, DestroyingANullDeclarationDoesNothing)
{
    OpenDeclarationCache cache;
    cache.DestroyVertexDeclaration(nullptr);
    EXPECT_NE(cache.GetVertexDeclaration(PositionLayout(3)), nullptr);
    cache.Clear();
}

TEST(ThreadedProxies, PoseBufferAnswersNoBonesBeforeItsFirstUpdate)
{
    ThreadedGPUSkinPoseBuffer pose;
    EXPECT_EQ(pose.GetBoneCapacity(), 0);
    EXPECT_EQ(pose.realBuffer, nullptr);
    // realBuffer is still null, so the 17 can only come from the proxy's own count.
    pose.boneCount = 17;
    EXPECT_EQ(pose.GetBoneCapacity(), 17);
}

// A vertex format that drew through the real device first asks the client
// again once the client is the main device, and gets the client's own.
TEST(ThreadedProxies, VertexFormatsForgetTheRealDevicesDeclarationsWhenAClientTakesOver)
{
    GfxDeviceClient client(false, false);
    InstallRecordingThreadableDevice();
    GfxThreadableDevice* real = client.GetWorker()->Startup(kGfxRendererOpenGLES3x, false, 0);
    client.SetRealDevice(real);
    CountingDevice direct;
    GfxDevice* previous = GetGfxDevicePtr();

    VertexFormat format(1, PositionLayout(3), false);
    SetGfxDevice(&direct);
    EXPECT_EQ(format.GetVertexDeclaration(1, nullptr), nullptr);
    SetGfxDevice(&client);
    VertexDeclaration* declaration = format.GetVertexDeclaration(1, nullptr);
    ASSERT_NE(declaration, nullptr);
    // Asking with the declaration's own layout finds the same shared entry, even if the format
    // adjusted the layout it was given.
    EXPECT_EQ(declaration, client.GetVertexDeclaration(declaration->GetLayout()));
    // The global pointer must stop naming direct and client before these locals are destroyed.
    SetGfxDevice(previous);
}
