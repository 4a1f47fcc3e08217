// Command buffers executed on the recording device inside the camera render
// tests' world: target resolution, temporaries, globals, the stream walk's
// stops and messages, what is restored afterwards, and the event points of a
// real camera render.
#include "Runtime/Lighting/CommandBuffers/CommandBufferExecution.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/RenderEvents/RenderEventLists.h"
#include "Runtime/Camera/RenderEvents/RenderingCommandBuffer.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "tests/Runtime/Lighting/Rendering/CameraRenderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Glintform::FastPropertyName;

// The log hook and the plug-in callback are plain function pointers with no user data, so what
// they record has to live at file scope. SetUp empties both vectors, which keeps one test's
// entries out of the next.
std::vector<std::string> s_Logged;
std::vector<int> s_PluginEvents;

// Keeps the message text and drops the other arguments, so a test can compare the whole list of
// lines: a message nobody expected then fails it as surely as a missing one.
void CaptureEveryMessage(const char* message, std::string&, std::string&, int, std::string&, int&, int,
                         std::int32_t)
{
    s_Logged.emplace_back(message);
}

void RecordPluginEvent(int eventID)
{
    s_PluginEvents.push_back(eventID);
}

// Compares bits, with no tolerance: the matrices in force after a run must be exactly those from
// before it. 0.0 and -0.0 would count as different here.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}

// Gives the same index for the same name on every call, so a test can look a name up again instead
// of keeping its ID. This index is what the records and the buffer's temporaries list store.
int NameID(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

// Owns one reference; the test's lists take their own.
struct Buffer
{
    // Create hands over the first reference and the destructor gives it up. Declared in a test
    // body, the buffer outlives the objects which that test destroys by hand at its end.
    RenderingCommandBuffer* buffer;
    explicit Buffer(const char* name) : buffer(RenderingCommandBuffer::Create(name)) {}
    ~Buffer() { buffer->Release(); }
    RenderingCommandBuffer* operator->() const { return buffer; }
    RenderingCommandBuffer& operator*() const { return *buffer; }
};

class CommandBufferTest : public CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        // The hook goes in after the base class has built its world. The once-only record is
        // cleared so that a message already said by an earlier test in the same process is logged
        // again here.
        SetLogMessageHook(&CaptureEveryMessage);
        ClearLogMessagesOnce();
        s_Logged.clear();
        s_PluginEvents.clear();
    }
    void TearDown() override
    {
        // The hook comes out before the world is torn down, so messages raised during the teardown
        // are not collected.
        SetLogMessageHook(nullptr);
        CameraRenderTest::TearDown();
    }

    static int CountLogged(const std::string& text)
    {
        int count = 0;
        for (const std::string& line : s_Logged)
            count += line == text ? 1 : 0;
        return count;
    }

    // Sets the size and nothing else. The test that asks for a texture destroys it itself with
    // DestroyObjectNow, once whatever points at it has been cleared.
    RenderTexture& MakeTexture(int size)
    {
        RenderTexture& texture = *NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
        texture.SetWidth(size);
        texture.SetHeight(size);
        return texture;
    }

    static void Run(RenderingCommandBuffer& buffer) { ExecuteCommandBuffer(buffer, GetGlobalShaderState()); }
};
} // namespace

TEST_F(CommandBufferTest, TargetsResolveThroughTheCurrentCameraTemporariesAndReferences)
{
    Camera& camera = MakeCamera("Main");
    // Built-in target types are looked up through the current camera, so it has to be in place
    // before anything is resolved.
    GetCameraRegistry().SetCurrentCamera(&camera);
    RenderTexture& slotTexture = MakeTexture(8);
    // Only slot 5 is filled. Type 5 in the table finds this texture, while type 6 has nothing
    // behind it and takes the failing path with its warning.
    RenderLoop::SetTemporaryTexture(*camera.GetRenderLoop(), 5, &slotTexture);
    RenderTexture& reference = MakeTexture(8);
    RenderTexture& temporary = MakeTexture(8);
    Buffer buffer("Resolve");
    // Entered by hand, without the pool, so the lookup by name can be checked without running a
    // stream first.
    buffer->GetTemporaries().push_back({NameID("_Blur"), &temporary});

    struct Case
    {
        int type;
        const char* name;
        bool resolves;
        Texture* expected;
        const char* warning;
    };
    // For type 0 the name decides: a real name ID is searched for among the buffer's temporaries,
    // and -1 leaves the reference passed in as the answer. A null texture with resolves set to
    // true stands for the back buffer and is not a failure.
    const Case cases[] = {
        {2, nullptr, true, nullptr, nullptr}, // a back-buffer camera's target
        {1, nullptr, true, nullptr, nullptr}, // no active render texture: the back buffer
        {5, nullptr, true, &slotTexture, nullptr},
        {6, nullptr, false, nullptr,
         "CommandBuffer: built-in render texture type 6 not found while executing Resolve (Blit source)"},
        {0, "_Blur", true, &temporary, nullptr},
        {0, "_Missing", false, nullptr,
         "CommandBuffer: temporary render texture _Missing not found while executing Resolve (Blit source)"},
        {0, nullptr, true, &reference, nullptr}, // name -1: the reference itself
        {15, nullptr, true, &reference, nullptr}, // past the built-in types: not one
    };
    for (const Case& c : cases)
    {
        s_Logged.clear();
        // The argument works both ways: it carries the referenced texture in and the resolved
        // target out. It is set anew for each case so that one result can't leak into the next.
        Texture* texture = &reference;
        const bool resolved = ResolveCommandTarget(*buffer, c.type, c.name != nullptr ? NameID(c.name) : -1,
                                                   "Blit source", texture);
        EXPECT_EQ(resolved, c.resolves) << c.type << " " << (c.name ? c.name : "");
        // After a failure the return value is what counts; the test fixes nothing about what is
        // left in the texture pointer.
        if (c.resolves)
        {
            EXPECT_EQ(texture, c.expected) << c.type << " " << (c.name ? c.name : "");
        }
        EXPECT_EQ(s_Logged, c.warning != nullptr ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    }
    // The slot is emptied before its texture is destroyed, so the render loop isn't left pointing
    // at a deleted object.
    RenderLoop::SetTemporaryTexture(*camera.GetRenderLoop(), 5, nullptr);
    // The buffer lists the texture as a pool temporary it would give back at
    // its release; it is none, and goes first, so the list lets go of it.
    buffer->GetTemporaries().clear();
    DestroyObjectNow(&slotTexture);
    DestroyObjectNow(&reference);
    DestroyObjectNow(&temporary);
}

TEST_F(CommandBufferTest, TemporariesComeFromThePoolBecomeGlobalsAndGoBackOnce)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    Buffer buffer("Temporaries");
    const int blur = NameID("_Blur");
    buffer->GetTemporaryRT(blur, 16, 8, 0, 24, 1, 0, 1);
    buffer->GetTemporaryRT(NameID("_Other"), 4, 4, 0, 0, 0, 0, 1);
    // By the end of the stream _Blur has been taken and given back, while _Other is still out, so
    // one temporary is expected below.
    buffer->ReleaseTemporaryRT(blur);
    buffer->ReleaseTemporaryRT(blur); // finds nothing: ignored
    Run(*buffer);

    // A temporary that the stream doesn't release stays in the buffer's list after the run, and
    // the pool counts it as in use until then. The check must stop the test on failure because the
    // next line reads entry 0.
    ASSERT_EQ(buffer->GetTemporaries().size(), 1u);
    RenderTexture* other = buffer->GetTemporaries()[0].texture;
    EXPECT_EQ(pool.GetInUseCount(), 1u);
    EXPECT_EQ(other->GetWidth(), 4);
    Glintform::PropertySheet& sheet = *GetGlobalShaderState().GetProperties();
    // Getting a temporary also sets it as a global texture under its own name. The lookup gives an
    // offset, negative when the sheet has no such property.
    EXPECT_GE(sheet.FindTexture(FastPropertyName{NameID("_Other")}), 0);
    EXPECT_TRUE(s_Logged.empty());

    // Temporaries are handed back by walking event lists, so the buffer is put in one. Add takes a
    // second reference, which DestroyRenderEventLists drops before the handle gives up the first.
    RenderEventLists* lists = CreateRenderEventLists(kCameraRenderEventCount);
    lists->Add(3, buffer.buffer);
    ReleaseCommandBufferTemporaries(*lists);
    EXPECT_TRUE(buffer->GetTemporaries().empty());
    EXPECT_EQ(pool.GetInUseCount(), 0u);
    DestroyRenderEventLists(lists);
}

TEST_F(CommandBufferTest, ABufferDroppedWithTemporariesStillGivesThemBack)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create("Dropped");
    buffer->GetTemporaryRT(NameID("_Kept"), 8, 8, 0, 0, 0, 0, 1);
    Run(*buffer);
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 1u);
    // This is the last reference, so the buffer is deleted here. No event list has handed the
    // temporary back, so the deletion itself has to, or the pool would go on counting it as in
    // use.
    buffer->Release();
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0u);
}

// A record names the objects it uses by instance ID and holds nothing that
// needs freeing (its name IDs are the process's interned property names):
// clearing or releasing a buffer leaves what it named alive, and objects
// destroyed under a recorded buffer are skipped when it runs, never reached.
TEST_F(CommandBufferTest, RecordsHoldObjectIDsOnlySoNothingIsKeptAliveOrFreedWithTheBuffer)
{
    RenderTexture& texture = MakeTexture(8);
    // The IDs are read while the objects are alive; after DestroyObjectNow the C++ references must
    // not be touched.
    const InstanceID textureID = texture.GetInstanceID();
    Mesh& mesh = *static_cast<Mesh*>(Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone,
                                                             kMemBaseObject, kCreateObjectDefault));
    const InstanceID meshID = mesh.GetInstanceID();
    Orvix::Material& material =
        *Orvix::Material::NewMaterial(kAfterLoadCreatedAtRuntime, kMemShader);
    const InstanceID materialID = material.GetInstanceID();
    Matrix4x4f identity;
    identity.SetIdentity();
    // Three records that name objects differently: a draw with mesh and material, a draw with a
    // material alone, and a target identifier made from a texture ID.
    const auto record = [&](RenderingCommandBuffer& buffer)
    {
        buffer.DrawMesh(identity, meshID, materialID, 0, -1);
        buffer.DrawProcedural(identity, materialID, -1, 0, 3, 1);
        buffer.SetGlobalTexture(NameID("_Named"), RenderTargetIdentifier::Texture(textureID));
    };

    RenderingCommandBuffer* cleared = RenderingCommandBuffer::Create("Cleared");
    record(*cleared);
    cleared->ClearStream();
    EXPECT_EQ(cleared->GetStreamSize(), 0u);
    // Recorded again so that Release, too, meets a stream with records in it and not the one just
    // emptied.
    record(*cleared);
    cleared->Release();
    EXPECT_EQ(FindObjectInInstanceIDMap(textureID), &texture);
    EXPECT_EQ(FindObjectInInstanceIDMap(meshID), &mesh);
    EXPECT_EQ(FindObjectInInstanceIDMap(materialID), &material);

    Buffer outlived("Outlived");
    record(*outlived);
    // Copied before the objects die, to show at the end that running a stream only reads it and
    // doesn't strike out records whose objects are gone.
    const std::vector<std::uint8_t> stream(outlived->GetStreamData(),
                                           outlived->GetStreamData() + outlived->GetStreamSize());
    DestroyObjectNow(&mesh);
    DestroyObjectNow(&material);
    DestroyObjectNow(&texture);
    // A run of any records puts the device's matrices back once.
    Buffer empty("Globals only");
    empty->SetGlobalFloat(NameID("_Unrelated"), 1.0f);
    // The buffer with nothing but a global float shows what putting the matrices back costs. If
    // the second run raises the counter by the same amount, its draws set no world matrix of their
    // own.
    int worldMatrices = m_RenderDevice.worldMatrixCount;
    Run(*empty);
    const int restored = m_RenderDevice.worldMatrixCount - worldMatrices;
    worldMatrices = m_RenderDevice.worldMatrixCount;
    Run(*outlived);
    EXPECT_EQ(m_RenderDevice.worldMatrixCount - worldMatrices, restored)
        << "no draw reached a destroyed object";
    EXPECT_TRUE(s_Logged.empty()) << ::testing::PrintToString(s_Logged);
    EXPECT_EQ(std::vector<std::uint8_t>(outlived->GetStreamData(),
                                        outlived->GetStreamData() + outlived->GetStreamSize()),
              stream);
}

TEST_F(CommandBufferTest, UnknownAndTruncatedRecordsStopTheWalkWithOneMessageEach)
{
    const int name = NameID("_Reached");
    Glintform::PropertySheet& sheet = *GetGlobalShaderState().GetProperties();
    auto reached = [&] { return sheet.FindFloat(FastPropertyName{name}) >= 0; };

    // Command 15, then a float that must not be set.
    Buffer unknown("Unknown");
    // The walk stops at the first word, 15, so neither the zeros nor the float after them are read
    // as records. With no command before it, the message gives 15 as the previous command as well.
    const std::int32_t words[] = {15, 0, 0};
    unknown->SetStream(words, sizeof(words));
    unknown->SetGlobalFloat(name, 1.0f);
    // Run twice on purpose: a single line is expected, so a damaged buffer that is executed every
    // frame doesn't fill the log.
    Run(*unknown);
    Run(*unknown);
    EXPECT_EQ(s_Logged, std::vector<std::string>{"Unknown RenderingCommandBuffer command: 15 (previous command: 15) "
                                                 "in Unknown"});
    EXPECT_FALSE(reached());

    // A float record cut short after a whole one.
    s_Logged.clear();
    Buffer truncated("Truncated");
    truncated->SetGlobalFloat(NameID("_First"), 2.0f);
    truncated->SetGlobalFloat(name, 1.0f);
    std::vector<std::uint8_t> bytes(truncated->GetStreamData(), truncated->GetStreamData() + truncated->GetStreamSize());
    // A float record is three words, or 12 bytes: command, name, value. Two of them make 24 bytes;
    // cutting 4 leaves 20, so the second has its command and name but no value.
    bytes.resize(bytes.size() - 4);
    truncated->SetStream(bytes.data(), bytes.size());
    Run(*truncated);
    EXPECT_EQ(s_Logged, std::vector<std::string>{"RenderingCommandBuffer: truncated command 10 (previous command: "
                                                 "10) in Truncated"});
    // Records ahead of the damaged one keep their effect; stopping the walk undoes nothing.
    EXPECT_GE(sheet.FindFloat(FastPropertyName{NameID("_First")}), 0);
    EXPECT_FALSE(reached());

    // A property entry pointing past the block's data words.
    s_Logged.clear();
    Buffer overrun("Overrun");
    // The last field is the entry's first data word. Four floats from word 2 would need words 2 to
    // 5, but the block holds only words 0 to 3.
    const ShaderPropertyBlockDesc desc{1, 1, 4, 0, 0, 1, 2};
    const std::uint32_t values[4] = {};
    overrun->DrawMesh(Matrix4x4f(), 1, 2, 0, 0, {&desc, 1, values, 4});
    Run(*overrun);
    EXPECT_EQ(s_Logged, std::vector<std::string>{"RenderingCommandBuffer: truncated command 1 (previous command: 15) "
                                                 "in Overrun"});
}

TEST_F(CommandBufferTest, TargetsAndMatricesComeBackAfterTargetCommandsAndGlobalsPersist)
{
    Camera& camera = MakeCamera("Main");
    GetCameraRegistry().SetCurrentCamera(&camera);
    RenderTexture& target = MakeTexture(16);
    ASSERT_TRUE(SetBackBufferActive(0, -1, 0));
    Matrix4x4f view;
    // A translation that no command in the buffer sets, so finding it again after the run means it
    // was put back and not merely left at a default.
    view.SetTranslate(Vector3f(1, 2, 3));
    m_RenderDevice.SetViewMatrix(view);
    const Matrix4x4f projection = m_RenderDevice.projection;
    const std::size_t bindingsBefore = m_RenderDevice.boundTargets.size();

    Buffer buffer("Targets");
    buffer->SetRenderTarget(RenderTargetIdentifier::Texture(target.GetInstanceID()));
    const RenderTargetIdentifier colors[1] = {RenderTargetIdentifier::Texture(target.GetInstanceID())};
    buffer->SetRenderTargets(colors, 1, RenderTargetIdentifier::Texture(target.GetInstanceID()));
    // Built-in type 2 is the current camera's target, which is the back buffer here because this
    // camera has no target texture.
    buffer->Blit(RenderTargetIdentifier::Texture(target.GetInstanceID()), RenderTargetIdentifier::Builtin(2));
    buffer->SetGlobalFloat(NameID("_Persisting"), 3.5f);
    Run(*buffer);

    // Asks for at least three new bindings. Without this, a run that bound nothing at all would
    // also pass the checks on the final target.
    ASSERT_GT(m_RenderDevice.boundTargets.size(), bindingsBefore + 2);
    const RenderTargetSetup& last = m_RenderDevice.boundTargets.back();
    EXPECT_EQ(last.color[0], &m_BackBufferColor);
    EXPECT_EQ(last.depth, &m_BackBufferDepth);
    EXPECT_EQ(m_RenderDevice.GetActiveRenderTexture(0), nullptr);
    EXPECT_TRUE(SameMatrix(m_RenderDevice.view, view));
    EXPECT_TRUE(SameMatrix(m_RenderDevice.projection, projection));
    const Glintform::PropertySheet& sheet = *GetGlobalShaderState().GetProperties();
    const int offset = sheet.FindFloat(FastPropertyName{NameID("_Persisting")});
    // Has to end the test on failure, since the offset is used to read the sheet on the next line.
    ASSERT_GE(offset, 0);
    EXPECT_EQ(sheet.GetFloatAt(offset), 3.5f);
    // This world has no blit shader (said once); every target resolved.
    EXPECT_EQ(s_Logged, std::vector<std::string>{"Unable to use Blit. Shader is not yet initialized!"});
    DestroyObjectNow(&target);
}

TEST_F(CommandBufferTest, ACameraRenderRunsEveryBuiltEventPointInOrderAndReturnsTheTemporaries)
{
    Camera& camera = MakeCamera("Main");
    std::vector<RenderingCommandBuffer*> buffers;
    for (int event = 0; event < kCameraRenderEventCount; ++event)
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create("Event");
        // Left without a release in the stream, so that the camera render has to return it.
        buffer->GetTemporaryRT(NameID("_EventTemporary"), 8, 8, 0, 0, 0, 0, 1);
        // The event's own number serves as the plug-in event ID, so the recorded IDs tell both
        // which event points ran and in what order.
        buffer->IssuePluginEvent(&RecordPluginEvent, event);
        camera.GetRenderEvents().Add(event, buffer);
        buffers.push_back(buffer);
    }

    m_RenderDevice.BeginFrame();
    GetCameraRegistry().RenderOnscreenCameras();
    m_RenderDevice.EndFrame();

    // Of the event points 0 to 22, this camera's render reaches nine. Buffers at the others are
    // not executed, so they record no ID and take no temporary.
    EXPECT_EQ(s_PluginEvents, (std::vector<int>{10, 11, 12, 13, 16, 17, 18, 19, 20}));
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0u);
    // One reference is the creator's and one the camera list's; rendering must leave no extra one
    // behind.
    for (RenderingCommandBuffer* buffer : buffers)
        EXPECT_EQ(buffer->GetRefCount(), 2);

    // The camera's deletion lets go of every buffer.
    DestroyObjectNow(&camera);
    // Only the creator's reference is left once the camera is gone, so each Release below deletes
    // its buffer.
    for (RenderingCommandBuffer* buffer : buffers)
    {
        EXPECT_EQ(buffer->GetRefCount(), 1);
        buffer->Release();
    }
}
