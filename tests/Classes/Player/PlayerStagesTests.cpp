// Engine clean-up order: materials give their device data back while every
// object they might use is still alive, before any destroy pass; the text
// mesh cache is flushed before that.
#include "Classes/Player/PlayerStages.h"
#include "Runtime/Base/Strings/UTF16String.h"
#include "Runtime/Core/Callbacks/ITextRendering.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/CloneObject.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "tests/Runtime/Services/Time/ManagerTestSupport.h"

namespace
{
// The class ID is a template parameter, so each typedef below is a distinct type with its own
// kClassID, as registration and creation by ID need.
template <int ClassID> class TestAsset : public NamedObject
{
public:
    static constexpr int kClassID = ClassID;
    TestAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassID() const override { return kClassID; }
};
typedef TestAsset<21> TestMaterial;
typedef TestAsset<49> TestTextAsset;

// Instantiated once per class, which gives RegisterClassInfo a plain function pointer with the
// concrete type built in.
template <class T> Object* Create(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<T>(label, mode);
}
// Class 130 is ensured before class 21 refers to it, so the two register functions do not rely on
// each other's order.
void RegisterMaterial()
{
    EnsureClassRegistered(130);
    RegisterClassInfo(21, 130, "Material", sizeof(TestMaterial), &Create<TestMaterial>, false);
}
void RegisterTextAsset()
{
    EnsureClassRegistered(130);
    RegisterClassInfo(49, 130, "TextAsset", sizeof(TestTextAsset), &Create<TestTextAsset>, false);
}
// Static objects, constructed before the tests run, so CreateByClassID can find IDs 21 and 49
// without set-up in the fixture.
const EngineClassRegistration s_Material(21, &RegisterMaterial, nullptr, nullptr, nullptr);
const EngineClassRegistration s_TextAsset(49, &RegisterTextAsset, nullptr, nullptr, nullptr);

// Globals because the release callback is a plain function that receives only the material.
std::vector<InstanceID> s_Released;
InstanceID s_Watched = kInstanceIDNone;
bool s_WatchedAliveAtRelease = false;

void RecordRelease(Object& material)
{
    s_Released.push_back(material.GetInstanceID());
    // Looks the ID up instead of keeping a pointer, so the check is valid even if the watched
    // object is already gone.
    s_WatchedAliveAtRelease = FindObjectInInstanceIDMap(s_Watched) != nullptr;
}

class CleanupEngineTest : public ManagerTest
{
protected:
    void TearDown() override
    {
        // Removed before the base class tears down, so objects destroyed there are no longer
        // recorded.
        SetReleaseGpuDataFunction(nullptr);
        ManagerTest::TearDown();
    }
};

TEST_F(CleanupEngineTest, MaterialsReleaseDeviceDataBeforeAnyObjectIsDestroyed)
{
    Object* material =
        Object::CreateByClassID(21, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
    Object* text =
        Object::CreateByClassID(49, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, material);
    ASSERT_NE(nullptr, text);
    // IDs are copied now because both pointers dangle once CleanupEngine has run.
    const InstanceID materialID = material->GetInstanceID();
    s_Watched = text->GetInstanceID();
    s_Released.clear();
    SetReleaseGpuDataFunction(&RecordRelease);

    CleanupEngine();

    // Exactly one entry: the material is released once, and the text asset not at all.
    EXPECT_EQ(std::vector<InstanceID>{materialID}, s_Released);
    EXPECT_TRUE(s_WatchedAliveAtRelease)
        << "an object was destroyed before the material released its data";
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(materialID));
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(s_Watched));
    EXPECT_EQ(0u, GetRegisteredObjectCount());
}

// Counts flushes and which objects were alive at the first one.
class FlushRecordingTextRendering : public TextRendering::ITextRendering
{
public:
    TextRenderingPrivate::TextMeshGenerator* GetTextMeshGenerator(const UTF16String&, TextRenderingPrivate::Font*,
                                                                  int, int, bool, bool, ColorRGBA32, int, float,
                                                                  float, float, float, int) override
    {
        return nullptr;
    }
    Vector2f GetCursorPosition(const TextRenderingPrivate::TextMeshGenerator&, const Rectf&, int) override
    {
        return Vector2f();
    }
    int GetCursorIndexAtPosition(const TextRenderingPrivate::TextMeshGenerator&, const Rectf&,
                                 const Vector2f&) override
    {
        return 0;
    }
    void FlushTextMeshGenerators() override
    {
        // Only the first flush takes the sample. A later one, after the destroy passes, would
        // otherwise overwrite true with false.
        if (flushes++ == 0)
            watchedAlive = FindObjectInInstanceIDMap(s_Watched) != nullptr;
    }
    int GetCharacterIndexAtWidth(TextRenderingPrivate::Font&, const std::uint16_t*, int, int, int, float) override
    {
        return 0;
    }
    int flushes = 0;
    bool watchedAlive = false;
};

TEST_F(CleanupEngineTest, TextMeshCacheIsFlushedBeforeAnyObjectIsDestroyed)
{
    // The text asset is only a witness: any registered object would show whether destruction had
    // begun when the flush came.
    Object* text = Object::CreateByClassID(49, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, text);
    s_Watched = text->GetInstanceID();
    FlushRecordingTextRendering textRendering;
    SetITextRendering(&textRendering);

    CleanupEngine();
    // The interface object lives on this test's stack, so it is unregistered before it goes out of
    // scope.
    SetITextRendering(nullptr);

    EXPECT_EQ(1, textRendering.flushes);
    EXPECT_TRUE(textRendering.watchedAlive);
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(s_Watched));
}

// Instantiated objects' components have lower instance IDs than their
// GameObject; the destroy passes must still take each hierarchy through its
// GameObject, never refuse a Transform on its own.
TEST_F(CleanupEngineTest, InstantiatedHierarchiesAreDestroyedWithoutAnError)
{
    Orvix::GameObject* racer = CreateGameObjectWithComponents("Racer", {"Transform"});
    Orvix::GameObject* wheel = CreateGameObjectWithComponents("Wheel", {"Transform"});
    ASSERT_NE(nullptr, racer);
    ASSERT_NE(nullptr, wheel);
    // Gives the source of the clone a child, so the clean-up meets nested Transforms as well as a
    // root.
    ASSERT_TRUE(wheel->GetTransform()->SetParent(racer->GetTransform()));
    Object* clone = CloneObject(*racer);
    ASSERT_NE(nullptr, clone);
    const InstanceID cloneID = clone->GetInstanceID();
    const InstanceID cloneTransformID =
        static_cast<Orvix::GameObject*>(clone)->GetTransform()->GetInstanceID();
    // Guards the premise. If IDs were handed out the other way round, the test would pass without
    // ever meeting a component numbered below its GameObject.
    ASSERT_LT(cloneTransformID, cloneID) << "the case this test is about";

    // Capture starts after the hierarchy is built, so only messages from the clean-up count.
    LogCapture log;
    CleanupEngine();

    EXPECT_EQ(0, log.Count("Can't destroy")) << (log.Messages().empty() ? "" : log.Messages().front());
    // Stricter than the check above: a message of whatever kind fails. The streamed text is
    // evaluated only on failure, when the list has a first element.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(cloneID));
    // Covers the originals, the clone and their Transforms together, without looking up each ID.
    EXPECT_EQ(0u, GetRegisteredObjectCount());
}
} // namespace
