// The serialized forms of the scene classes in the six transfer kinds, against
// the hand-written byte fixtures in Fixtures/ (little- and big-endian).
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "Runtime/Core/Scene/Internal/SceneTransfer.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "SceneTestSupport.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
typedef std::vector<std::uint8_t> Bytes;

// Reads the whole of stored into the object with a plain or swapped reader.
template <class Reader>
void Read(Object& object, const Bytes& stored, TransferFlags flags = kTransferNoFlags)
{
    const dynamic_array<std::uint8_t> bytes = ToByteArray(stored);
    MemoryCacheReader cache(bytes);
    Reader reader(flags, kMemBaseObject);
    reader.BeginReading(cache, 0, bytes.size());
    object.Transfer(reader);
    // The end position must equal the stored size: fewer bytes mean a field was missed, more mean
    // the reader ran past the data.
    EXPECT_EQ(bytes.size(), reader.EndReading());
    EXPECT_FALSE(reader.GetWindow().IsOutOfBounds());
}

// Reads through the stored type tree, which lets the data have another layout than the class has
// now. Unlike Read it does not compare the number of bytes consumed. The tree must describe the
// stored bytes, as the tests arrange by editing the result of TreeOf.
void ReadConverting(Object& object, const Bytes& stored, const TypeTree& storedTree,
                    TransferFlags flags = kTransferNoFlags)
{
    const dynamic_array<std::uint8_t> bytes = ToByteArray(stored);
    MemoryCacheReader cache(bytes);
    ConvertingReader reader(flags, kMemBaseObject);
    reader.BeginReading(cache, storedTree.Root(), 0, bytes.size());
    TransferObjectConverting(object, reader);
    reader.EndReading();
}

// Builds the tree of what the object would write with these flags. The caller gets its own copy
// and may change versions or names in it to imitate older data.
TypeTree TreeOf(Object& object, TransferFlags flags = kTransferNoFlags)
{
    TypeTree tree;
    GenerateTypeTree(object, tree, flags);
    return tree;
}

// Copies the half-open range from begin up to but not including end. Both offsets must lie within
// the bytes, with begin not above end, since nothing checks them.
Bytes Slice(const Bytes& bytes, std::size_t begin, std::size_t end)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                 bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

// Records every reference it is shown; maps the IDs of the table when asked.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        // Recorded before mapping, so the list shows the IDs as the object held them, in visiting
        // order.
        seen.push_back({instanceID, metaFlags});
        const auto found = mapping.find(instanceID);
        // An ID without an entry is returned unchanged, so a test lists only the references it
        // wants redirected.
        return found != mapping.end() ? found->second : instanceID;
    }
    std::vector<std::pair<std::int32_t, TransferMetaFlags>> seen;
    std::map<std::int32_t, std::int32_t> mapping;
};

// The stored layout of a version-1 TagManager: one string field per layer.
struct TagManagerVersion1
{
    std::vector<std::string> tags;
    std::string layers[32];
    std::vector<SortingLayerEntry> sortingLayers;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tags, "tags", kSceneValueMetaFlags);
        for (int layer = 0; layer < 32; ++layer)
        {
            // Layer 7 becomes "Builtin Layer 7" and layer 8 "User Layer 8". These strings become
            // field names in the stored tree, by which the converting reader finds the data, so
            // their spelling must not change.
            const std::string name =
                (layer < 8 ? "Builtin Layer " : "User Layer ") + std::to_string(layer);
            transfer.Transfer(layers[layer], name.c_str());
        }
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }
};

// Hero1 (10) with Transform 12 and MeshFilter 14, below Root (18, Transform
// 20, Camera 26) and above Kid (22, Transform 24); Panel (30) with
// RectTransform 32. Instance IDs are fixed so the fixtures can name them.
class SceneSerializationTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        root = &NewGameObject(18, "Root");
        rootTransform = &Attach<Transform>(*root, 20);
        camera = &Attach<TestCamera>(*root, 26);
        hero = &NewGameObject(10, "Hero1");
        heroTransform = &Attach<Transform>(*hero, 12);
        mesh = &Attach<TestComponent>(*hero, 14);
        kid = &NewGameObject(22, "Kid");
        kidTransform = &Attach<Transform>(*kid, 24);
        // The parents are linked before the local values are set below, so those values are the
        // final ones whatever linking does to a position.
        heroTransform->SetParent(rootTransform, Transform::kLocalPositionStays);
        kidTransform->SetParent(heroTransform, Transform::kLocalPositionStays);
        // 0.6 squared plus 0.8 squared is 1, so the rotation is already of unit length and can be
        // compared exactly after a round trip.
        heroTransform->SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
        heroTransform->SetLocalPosition(Vector3f(1, 2, 3));
        heroTransform->SetLocalScale(Vector3f(2, 2, 2));
        hero->SetLayer(5);
        hero->SetTag(7);
        // Activation waits until links, layer and tag are in place.
        for (GameObject* gameObject : {root, hero, kid})
            gameObject->Activate();

        panel = &NewGameObject(30, "Panel");
        rect = &Attach<RectTransform>(*panel, 32);
        panel->Activate();
        rect->SetAnchorMin(Vector2f(0, 0));
        rect->SetAnchorMax(Vector2f(1, 1));
        rect->SetAnchoredPosition(Vector2f(10, 20));
        rect->SetSizeDelta(Vector2f(-20, -40));
        // Drops whatever building the scene logged, so a test that fails on a logged message sees
        // only its own.
        m_Log.Clear();
    }

    // Creates a named GameObject under a chosen ID, which must not be in use. It gets no Transform
    // and is not activated; the caller does both where needed.
    GameObject& NewGameObject(InstanceID instanceID, const char* name)
    {
        GameObject& gameObject = *static_cast<GameObject*>(Object::CreateByClassID(
            GameObject::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
        gameObject.Reset();
        gameObject.SetName(name);
        return gameObject;
    }
    // Creates a component under a chosen ID, resets it and only then attaches it. The cast is
    // unchecked and relies on T::kClassID creating a T. Components are listed in the order of
    // these calls, which the fixtures and ExpectHero depend on.
    template <class T> T& Attach(GameObject& gameObject, InstanceID instanceID)
    {
        T& component = *static_cast<T*>(
            Object::CreateByClassID(T::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
        component.Reset();
        AttachComponent(gameObject, component);
        return component;
    }
    // Makes a separate manager with its defaults set by Reset. It is not installed as the global
    // one, so tests can hold several side by side.
    TagManager& NewTagManager()
    {
        TagManager& tags = *static_cast<TagManager*>(Object::CreateByClassID(
            TagManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        tags.Reset();
        return tags;
    }
    void ExpectHero()
    {
        // A wrong count ends this helper before the list is indexed. It does not end the calling
        // test, since a fatal assertion returns only from the function it is in.
        ASSERT_EQ(2, hero->GetComponentCount());
        EXPECT_EQ(heroTransform, hero->GetComponentPtrAtIndex(0));
        EXPECT_EQ(12, hero->GetComponentList()[0].componentID);
        EXPECT_EQ(mesh, hero->GetComponentPtrAtIndex(1));
        EXPECT_EQ(TestComponent::kClassID, hero->GetComponentClassIDAtIndex(1));
        EXPECT_EQ(5u, hero->GetLayer());
        EXPECT_STREQ("Hero1", hero->GetName());
        EXPECT_EQ(7, hero->GetTag());
        EXPECT_TRUE(hero->IsSelfActive());
    }
    // Changes every serialized value of the hero's GameObject and Transform
    // (the hierarchy links excepted).
    void Scramble()
    {
        // Empties the list only. The components themselves stay alive, so reading the stored IDs
        // can find them again.
        hero->GetComponentListInternal().clear();
        hero->SetLayer(0);
        hero->SetName("x");
        // Sets the flag alone rather than deactivating the object, so the components are left as
        // they were.
        hero->SetSelfActiveInternal(false);
        heroTransform->SetLocalPositionRotationScale(Vector3f(9, 9, 9), Quaternionf(),
                                                     Vector3f(1, 1, 1));
    }
    void ExpectHeroTransform()
    {
        EXPECT_EQ(hero, heroTransform->GetGameObjectPtr());
        EXPECT_EQ(Quaternionf(0, 0.6f, 0, 0.8f), heroTransform->GetLocalRotation());
        EXPECT_EQ(Vector3f(1, 2, 3), heroTransform->GetLocalPosition());
        EXPECT_EQ(Vector3f(2, 2, 2), heroTransform->GetLocalScale());
        // The scale type is not a stored field. It has to be worked out again from the scale (2,
        // 2, 2) after reading.
        EXPECT_EQ(kTransformScaleUniform, heroTransform->GetScaleType());
        // Scramble leaves the links alone, so a count of one also shows that reading replaces the
        // child list instead of appending to it.
        ASSERT_EQ(1, heroTransform->GetChildrenCount());
        EXPECT_EQ(kidTransform, &heroTransform->GetChild(0));
        EXPECT_EQ(rootTransform, heroTransform->GetParent());
    }

    // These pointers do not own their objects. They are set anew in SetUp for each test.
    GameObject* root = nullptr;
    GameObject* hero = nullptr;
    GameObject* kid = nullptr;
    GameObject* panel = nullptr;
    Transform* rootTransform = nullptr;
    Transform* heroTransform = nullptr;
    Transform* kidTransform = nullptr;
    TestComponent* mesh = nullptr;
    TestCamera* camera = nullptr;
    RectTransform* rect = nullptr;
};
} // namespace

TEST_F(SceneSerializationTest, GameObjectMatchesItsFixtureInEveryReader)
{
    const Bytes little = LoadHexFixture("gameobject_le.hex");
    // Writing is checked first, while the hero still has its values from SetUp; Scramble
    // overwrites them afterwards.
    EXPECT_EQ(little, WriteObject(*hero));

    Scramble();
    Read<BinaryReader>(*hero, little);
    ExpectHero();
    Scramble();
    Read<SwappedBinaryReader>(*hero, LoadHexFixture("gameobject_be.hex"));
    ExpectHero();
    // The tree is taken while the hero is restored, before the next Scramble, and describes the
    // same layout as the little-endian bytes.
    const TypeTree tree = TreeOf(*hero);
    Scramble();
    ReadConverting(*hero, little, tree);
    ExpectHero();
    // Reading valid data should log nothing, so each captured message is reported as a failure
    // with its text.
    for (const SceneLogCapture::Message& message : SceneLogCapture::Messages())
        ADD_FAILURE() << message.text;
}

TEST_F(SceneSerializationTest, TransformMatchesItsFixtureInEveryReader)
{
    const Bytes little = LoadHexFixture("transform_le.hex");
    EXPECT_EQ(little, WriteObject(*heroTransform));

    Scramble();
    Read<BinaryReader>(*heroTransform, little);
    ExpectHeroTransform();
    Scramble();
    Read<SwappedBinaryReader>(*heroTransform, LoadHexFixture("transform_be.hex"));
    ExpectHeroTransform();
    const TypeTree tree = TreeOf(*heroTransform);
    Scramble();
    ReadConverting(*heroTransform, little, tree);
    ExpectHeroTransform();
}

TEST_F(SceneSerializationTest, HierarchyOptionLeavesTheLinksOut)
{
    const Bytes gameObject = LoadHexFixture("gameobject_le.hex");
    const Bytes transform = LoadHexFixture("transform_le.hex");
    // The component list takes 36 bytes: a 4-byte count and two entries of 16 bytes, each a class
    // ID of 4 and a reference of 12. The rest must be identical.
    EXPECT_EQ(Slice(gameObject, 36, gameObject.size()),
              WriteObject(*hero, kTransferIgnoreHierarchy));
    // The first 12 bytes are the reference to the GameObject. Rotation, position and scale follow
    // with 16 + 12 + 12 = 40 bytes and end at 52, where the child list begins.
    EXPECT_EQ(Slice(transform, 12, 52), WriteObject(*heroTransform, kTransferIgnoreHierarchy));

    // Reading with the option keeps the links as they are.
    heroTransform->SetLocalPosition(Vector3f(0, 0, 0));
    Read<BinaryReader>(*heroTransform, Slice(transform, 12, 52), kTransferIgnoreHierarchy);
    ExpectHeroTransform();
    Read<BinaryReader>(*hero, Slice(gameObject, 36, gameObject.size()), kTransferIgnoreHierarchy);
    ExpectHero();

    const TypeTree tree = TreeOf(*heroTransform, kTransferIgnoreHierarchy);
    // The fields must be missing from the tree as well as from the bytes, or a converting reader
    // would look for data that was not written.
    EXPECT_TRUE(tree.Root().FindChildByPath("m_Children").IsNull());
    EXPECT_TRUE(tree.Root().FindChildByPath("m_GameObject").IsNull());
    EXPECT_FALSE(tree.Root().FindChildByPath("m_LocalScale").IsNull());
}

TEST_F(SceneSerializationTest, TypeTreesDescribeTheFields)
{
    struct Field
    {
        // Names from the root down, joined by dots. The elements of a vector or string are reached
        // through "Array.data".
        const char* path;
        const char* type;
        // -1 stands for a size that varies with the content. A fixed size is the sum of its parts:
        // the pair has 4 + 12 = 16, and a PPtr has 4 for the file ID and 8 for the path ID.
        int byteSize;
        TransferMetaFlags metaFlags;
    };
    const TypeTree gameObjectTree = TreeOf(*hero);
    EXPECT_STREQ("GameObject", gameObjectTree.Root().Type());
    EXPECT_EQ(4, gameObjectTree.Root().GetNode().m_Version);
    const Field gameObjectFields[] = {
        {"m_Component", "vector", -1, 0x10041},
        {"m_Component.Array.data", "pair", 16, 0x10041},
        {"m_Component.Array.data.first", "int", 4, 0x10041},
        {"m_Component.Array.data.second", "PPtr<Component>", 12, 0x10041},
        {"m_Component.Array.data.second.m_PathID", "SInt64", 8, 0x10041},
        {"m_Layer", "unsigned int", 4, 0},
        {"m_Name", "string", -1, 0x8000},
        {"m_Name.Array.data", "char", 1, 0x1},
        {"m_Tag", "UInt16", 2, 0},
        {"m_IsActive", "bool", 1, 0},
    };
    const TypeTree transformTree = TreeOf(*heroTransform);
    const Field transformFields[] = {
        {"m_GameObject", "PPtr<GameObject>", 12, 0x10041},
        {"m_LocalRotation", "Quaternionf", 16, 0x800},
        {"m_LocalRotation.w", "float", 4, 0x800},
        {"m_LocalPosition", "Vector3f", 12, 0x800},
        {"m_LocalScale", "Vector3f", 12, 0x800},
        {"m_Children", "vector", -1, 0x10041},
        {"m_Children.Array.data", "PPtr<Transform>", 12, 0x10041},
        {"m_Father", "PPtr<Transform>", 12, 0x10001},
        {"m_Father.m_FileID", "int", 4, 0x10001},
    };
    const TypeTree rectTree = TreeOf(*rect);
    const Field rectFields[] = {
        {"m_Father", "PPtr<Transform>", 12, 0x10001},
        {"m_AnchorMin", "Vector2f", 8, 0},
        {"m_AnchoredPosition", "Vector2f", 8, 0},
        {"m_Pivot.y", "float", 4, 0},
    };
    const TypeTree behaviourTree = TreeOf(*camera);
    const Field behaviourFields[] = {
        {"m_GameObject", "PPtr<GameObject>", 12, 0x10041},
        {"m_Enabled", "UInt8", 1, 0x4000},
    };
    TagManager& tags = NewTagManager();
    const TypeTree tagTree = TreeOf(tags);
    EXPECT_EQ(2, tagTree.Root().GetNode().m_Version);
    const Field tagFields[] = {
        {"tags", "vector", -1, 0x8800},
        {"tags.Array.data", "string", -1, 0x8800},
        {"layers", "vector", -1, 0x8800},
        {"m_SortingLayers.Array.data", "SortingLayerEntry", -1, 0x8000},
        {"m_SortingLayers.Array.data.uniqueID", "unsigned int", 4, 0},
    };
    // Copying the arrays into vectors gives lists of different lengths one type, so a single loop
    // can check them all.
    const std::pair<const TypeTree*, std::vector<Field>> trees[] = {
        {&gameObjectTree,
         std::vector<Field>(std::begin(gameObjectFields), std::end(gameObjectFields))},
        {&transformTree,
         std::vector<Field>(std::begin(transformFields), std::end(transformFields))},
        {&rectTree, std::vector<Field>(std::begin(rectFields), std::end(rectFields))},
        {&behaviourTree,
         std::vector<Field>(std::begin(behaviourFields), std::end(behaviourFields))},
        {&tagTree, std::vector<Field>(std::begin(tagFields), std::end(tagFields))},
    };
    for (const auto& [tree, fields] : trees)
    {
        for (const Field& field : fields)
        {
            const TypeTreeCursor node = tree->Root().FindChildByPath(field.path);
            // This has to stop the test, because the checks below read from the node.
            ASSERT_FALSE(node.IsNull()) << tree->Root().Type() << " " << field.path;
            EXPECT_STREQ(field.type, node.Type()) << field.path;
            EXPECT_EQ(field.byteSize, node.GetNode().m_ByteSize) << field.path;
            EXPECT_EQ(field.metaFlags, node.GetNode().m_MetaFlag) << field.path;
        }
    }
    // Field order of the Transform: the component's, then its own.
    std::vector<std::string> names;
    // The order matters as much as the names: the plain readers have no field names to go by and
    // take the bytes in sequence.
    for (TypeTreeCursor child = transformTree.Root().Children(); child; child = child.Next())
        names.push_back(child.Name());
    EXPECT_EQ(std::vector<std::string>({"m_GameObject", "m_LocalRotation", "m_LocalPosition",
                                        "m_LocalScale", "m_Children", "m_Father"}),
              names);
}

TEST_F(SceneSerializationTest, RemappingVisitsEveryReferenceAndResolvesTheNewOnes)
{
    RecordingFunctor recorder;
    // With false as the last argument the functor is shown the references but its answers are not
    // stored, which the unchanged hero below confirms.
    PPtrRemapper report(kTransferNoFlags, recorder, false);
    heroTransform->Transfer(report);
    // The GameObject comes first, then the child, then the parent: the order of the fields in the
    // type tree.
    EXPECT_EQ((std::vector<std::pair<std::int32_t, TransferMetaFlags>>{
                  {10, 0x10041}, {24, 0x10041}, {20, 0x10001}}),
              recorder.seen);
    ExpectHeroTransform();

    // Write-back: the kid's parent becomes the root, the hero's mesh another one.
    TestComponent& other = Attach<TestComponent>(*root, 50);
    RecordingFunctor mapper;
    // ID 12 is the hero's Transform and 14 its mesh. The kid's own GameObject, 22, has no entry
    // and so keeps its reference.
    mapper.mapping = {{12, 20}, {14, 50}};
    PPtrRemapper remapKid(kTransferNoFlags, mapper, true);
    kidTransform->Transfer(remapKid);
    // The new ID is resolved to a live object at once; the pointer changes and not just a stored
    // number.
    EXPECT_EQ(rootTransform, kidTransform->GetParent());
    PPtrRemapper remapHero(kTransferNoFlags, mapper, true);
    hero->Transfer(remapHero);
    EXPECT_EQ(&other, hero->GetComponentPtrAtIndex(1));
    // The list entry keeps an ID beside its pointer, and both must move to the new component.
    EXPECT_EQ(50, hero->GetComponentList()[1].componentID);
    EXPECT_EQ(rootTransform, hero->GetComponentPtrAtIndex(0)) << "12 was mapped to 20";

    // Put the scene back together for tear-down.
    hero->GetComponentListInternal()[0] = {Transform::kClassID, 12, heroTransform};
    hero->GetComponentListInternal()[1] = {TestComponent::kClassID, 14, mesh};
    // The remapping changed only the kid's side of the link, so only that side is put back; the
    // hero still lists the kid.
    kidTransform->SetParentInternal(heroTransform);
    // A TagManager has no references to other objects, so nothing is compared here; the transfer
    // only has to run through.
    PPtrRemapper tagRemap(kTransferNoFlags, recorder, true);
    NewTagManager().Transfer(tagRemap);
}

TEST_F(SceneSerializationTest, OldPrefabGameObjectsAreLoadedActive)
{
    // Version 3 data through the converting reader (without the hierarchy,
    // which is not the point here): a stored inactive flag.
    TypeTree tree = TreeOf(*hero, kTransferIgnoreHierarchy);
    // Node 0 is the root, whose version tells the converting reader how old the data is. The
    // layout below it stays as it is.
    tree.Nodes()[0].m_Version = 3;
    const Bytes gameObject = LoadHexFixture("gameobject_le.hex");
    Bytes stored = Slice(gameObject, 36, gameObject.size());
    // The active flag is the last field and one byte long, so the last byte of the data is the
    // flag.
    stored.back() = 0;

    GameObject& plain = NewGameObject(60, "plain");
    ReadConverting(plain, stored, tree, kTransferIgnoreHierarchy);
    // An object that is not persistent keeps the stored flag, even in version 3 data.
    EXPECT_FALSE(plain.IsSelfActive());
    EXPECT_STREQ("Hero1", plain.GetName());

    GameObject& prefab = NewGameObject(62, "prefab");
    prefab.SetPersistent(true);
    ReadConverting(prefab, stored, tree, kTransferIgnoreHierarchy);
    // The same bytes load as active once the object is persistent.
    EXPECT_TRUE(prefab.IsSelfActive());

    // Version 4 keeps the stored flag.
    tree.Nodes()[0].m_Version = 4;
    // The prefab is active at this point, so the false expected below can only come from the
    // stored byte.
    ReadConverting(prefab, stored, tree, kTransferIgnoreHierarchy);
    EXPECT_FALSE(prefab.IsSelfActive());
}

// The converting reader used to copy a stored bool byte into m_IsActive as it
// was: 6 became an invalid bool rather than true.
TEST_F(SceneSerializationTest, ActiveByteOtherThanOneReadsActiveThroughTheConvertingReader)
{
    // Stored without the component list, so the stored tree differs from the
    // one the class writes now.
    const TypeTree tree = TreeOf(*hero, kTransferIgnoreHierarchy);
    // Makes sure the flag is part of the tree before the last byte is changed in its place.
    ASSERT_FALSE(tree.Root().FindChildByPath("m_IsActive").IsNull());
    const Bytes gameObject = LoadHexFixture("gameobject_le.hex");
    Bytes stored = Slice(gameObject, 36, gameObject.size());
    stored.back() = 6;

    GameObject& read = NewGameObject(64, "read");
    ReadConverting(read, stored, tree);
    const bool active = read.IsSelfActive();
    std::uint8_t representation = 0;
    // Copies the raw byte of the bool. Comparing the bool itself could hide a wrong byte, as a
    // bool holding anything but 0 or 1 has no defined behaviour.
    std::memcpy(&representation, &active, 1);
    EXPECT_EQ(1, representation);
    // The name and the tag lie before the changed byte, so they must still read as stored.
    EXPECT_STREQ("Hero1", read.GetName());
    EXPECT_EQ(7, read.GetTag());
}

// Links as read are checked only when the scene awakes, and until then may
// disagree. Destroying such objects one at a time used to leave the links
// of the ones still alive pointing at freed Transforms, which the next
// destruction then followed.
TEST_F(SceneSerializationTest, HalfLoadedSceneDestroyedObjectByObjectKeepsNoLinkToFreedOnes)
{
    // A lists B and C; B names A; C names D, which does not list it.
    struct Order
    {
        const char* name;
        std::vector<int> objects; // 0-3: the GameObjects A-D, 4-7 their Transforms
    };
    // Each list holds every index from 0 to 7 once. In the third, 6 destroys C's Transform while A
    // still lists it; in the fourth, 7 destroys D's Transform while C still names it as parent.
    const Order orders[] = {
        {"ascending", {0, 4, 1, 5, 2, 6, 3, 7}},
        {"descending", {3, 7, 2, 6, 1, 5, 0, 4}},
        {"child before the parent listing it", {6, 4, 5, 7, 0, 1, 2, 3}},
        {"parent before the child naming it", {7, 6, 3, 2, 1, 0, 5, 4}},
    };
    for (const Order& order : orders)
    {
        SCOPED_TRACE(order.name);
        std::vector<Object*> objects;
        std::vector<Transform*> transforms;
        for (int i = 0; i < 4; ++i)
        {
            // GameObjects get the IDs 100 to 106 and their Transforms 120 to 126, even numbers
            // only, clear of those used in SetUp.
            GameObject& gameObject = NewGameObject(100 + 2 * i, "part");
            objects.push_back(&gameObject);
            transforms.push_back(&Attach<Transform>(gameObject, 120 + 2 * i));
        }
        // Added after all four GameObjects, so the Transform of object i has the index 4 + i that
        // the orders use.
        for (Transform* transform : transforms)
            objects.push_back(transform);
        Transform& a = *transforms[0];
        Transform& b = *transforms[1];
        Transform& c = *transforms[2];
        Transform& d = *transforms[3];
        // The internal accessors change one side of a link only. SetParent could not be used to
        // build links that disagree.
        a.GetChildrenInternal().push_back(&b);
        a.GetChildrenInternal().push_back(&c);
        b.SetParentInternal(&a);
        c.SetParentInternal(&d);
        // Stored that way, then read back as a loaded scene reads them.
        std::vector<Bytes> stored;
        for (Transform* transform : transforms)
            stored.push_back(WriteObject(*transform));
        // All four are written before any link is cleared. After this loop the links can come only
        // from the stored bytes.
        for (Transform* transform : transforms)
        {
            transform->GetChildrenInternal().clear();
            transform->SetParentInternal(nullptr);
        }
        for (std::size_t i = 0; i < transforms.size(); ++i)
            Read<BinaryReader>(*transforms[i], stored[i]);
        // Confirms that the disagreeing links survived the reading; without them the destruction
        // below would test nothing.
        ASSERT_EQ(&d, c.GetParent());
        ASSERT_EQ(2, a.GetChildrenCount());

        std::vector<InstanceID> ids;
        // IDs are kept because a pointer in the list may be dangling when its turn comes, whereas
        // an ID can be looked up without touching the object.
        for (Object* object : objects)
            ids.push_back(object->GetInstanceID());
        for (int index : order.objects)
        {
            DestroyObjectNow(FindObjectInInstanceIDMap(ids[index]));
            // Every link of a Transform still alive names a live Transform.
            dynamic_array<Object*> live(kMemTempAlloc);
            ListObjectsOfClass(Transform::kClassID, live, false);
            // Compares addresses only, so a link to a freed Transform is reported without being
            // followed.
            const auto isLive = [&live](const Transform* transform)
            { return std::find(live.begin(), live.end(), transform) != live.end(); };
            for (Object* object : live)
            {
                const Transform& transform = *static_cast<Transform*>(object);
                if (transform.GetParent() != nullptr)
                {
                    EXPECT_TRUE(isLive(transform.GetParent())) << "parent of " << index;
                }
                // An empty slot in a child list is accepted; only an address that is no longer
                // live is a failure.
                for (const Transform* child : transform.GetChildren())
                    EXPECT_TRUE(child == nullptr || isLive(child)) << "child of " << index;
            }
        }
        // The next order creates its objects under the same IDs, so none of these may be left.
        for (InstanceID instanceID : ids)
            EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(instanceID));
    }
}

TEST_F(SceneSerializationTest, RectTransformMatchesItsFixtureAndReadsTheOldPositionName)
{
    const Bytes little = LoadHexFixture("recttransform_le.hex");
    EXPECT_EQ(little, WriteObject(*rect));

    // Shared by the three readers. The pivot was never set in SetUp, so its 0.5 is the value from
    // Reset.
    const auto expectRect = [this]()
    {
        EXPECT_EQ(Vector2f(0, 0), rect->GetAnchorMin());
        EXPECT_EQ(Vector2f(1, 1), rect->GetAnchorMax());
        EXPECT_EQ(Vector2f(10, 20), rect->GetAnchoredPosition());
        EXPECT_EQ(Vector2f(-20, -40), rect->GetSizeDelta());
        EXPECT_EQ(Vector2f(0.5f, 0.5f), rect->GetPivot());
    };
    // Reset discards the anchors, position and size from SetUp, so a match below is the reader's
    // work.
    rect->Reset();
    Read<BinaryReader>(*rect, little);
    expectRect();
    rect->Reset();
    Read<SwappedBinaryReader>(*rect, LoadHexFixture("recttransform_be.hex"));
    expectRect();

    // Older data: the anchored position stored as "m_Position".
    TypeTree tree = TreeOf(*rect);
    // Only the name in the tree changes; the bytes are the same. The reader has to accept the old
    // name for the value to arrive.
    tree.SetName(tree.Root().FindChildByPath("m_AnchoredPosition"), "m_Position");
    rect->Reset();
    ReadConverting(*rect, little, tree);
    expectRect();
}

TEST_F(SceneSerializationTest, BehaviourMatchesItsFixture)
{
    const Bytes little = LoadHexFixture("behaviour_le.hex");
    EXPECT_EQ(little, WriteObject(*camera));
    for (const char* fixture : {"behaviour_le.hex", "behaviour_be.hex"})
    {
        // Disabled before each round, so the enabled state expected below must have been read.
        camera->SetEnabled(false);
        // Compared as a std::string, since comparing the two character pointers would compare
        // addresses instead of text.
        if (std::string(fixture) == "behaviour_le.hex")
            Read<BinaryReader>(*camera, little);
        else
            Read<SwappedBinaryReader>(*camera, LoadHexFixture(fixture));
        EXPECT_TRUE(camera->GetEnabled()) << fixture;
        EXPECT_EQ(root, camera->GetGameObjectPtr()) << fixture;
    }
}

TEST_F(SceneSerializationTest, TagManagerMatchesItsFixtureInEveryReader)
{
    TagManager& written = NewTagManager();
    written.RegisterStoredTags({"Enemy"});
    // One entry for each of the 32 layers. All but layer 8 are left empty, including the built-in
    // ones.
    std::vector<std::string> layers(32);
    layers[8] = "Ground";
    written.RegisterStoredLayers(layers);
    written.SetSortingLayers({{"Default", 0}, {"Front", 7}});
    const Bytes little = LoadHexFixture("tagmanager_le.hex");
    EXPECT_EQ(little, WriteObject(written));

    const auto expectRead = [](TagManager& tags)
    {
        // The first tag that is not built in gets number 20000. "Player" was never registered
        // here, so its number comes from the built-in tags.
        EXPECT_EQ(20000, tags.TagNameToNumber("Enemy"));
        EXPECT_EQ(6, tags.TagNameToNumber("Player"));
        EXPECT_EQ("Ground", tags.LayerToName(8));
        EXPECT_EQ(8, tags.LayerNameToIndex("Ground"));
        // "Water" is found although the registered list had an empty name at index 4: built-in
        // names are not overwritten.
        EXPECT_EQ(4, tags.LayerNameToIndex("Water"));
        EXPECT_EQ(9, tags.LayerNameToIndex("")) << "the first unnamed user layer";
        // The argument is the unique ID and the result is the position in the list: ID 7 belongs
        // to "Front", the second entry.
        EXPECT_EQ(1, tags.GetSortingLayerValue(7));
        EXPECT_EQ(0, tags.GetDefaultSortingLayerIndex());
    };
    // Each reader gets a new manager, so no name can be left over from the reading before.
    TagManager& plain = NewTagManager();
    Read<BinaryReader>(plain, little);
    expectRead(plain);
    TagManager& swapped = NewTagManager();
    Read<SwappedBinaryReader>(swapped, LoadHexFixture("tagmanager_be.hex"));
    expectRead(swapped);
    TagManager& converted = NewTagManager();
    ReadConverting(converted, little, TreeOf(written));
    expectRead(converted);
}

TEST_F(SceneSerializationTest, VersionOneTagManagerDataStoresOneFieldPerLayer)
{
    TagManagerVersion1 layout;
    TypeTree tree;
    TypeTreeGenerator generator(tree, kTransferNoFlags);
    // TagManagerVersion1 is not an Object, so TreeOf cannot be used. The root node is opened by
    // hand, given its version before the fields are added, and closed after them.
    generator.TypeTreeAddNode("Base", "TagManager", nullptr, kMetaFlagNone);
    generator.SetVersion(1);
    layout.Transfer(generator);
    generator.TypeTreeEndNode();

    TagManager& tags = NewTagManager();
    ReadConverting(tags, LoadHexFixture("tagmanager_v1_le.hex"), tree);
    EXPECT_EQ(20000, tags.TagNameToNumber("Enemy"));
    EXPECT_EQ("Default", tags.LayerToName(0)) << "built-in layers keep their names";
    // The name stored for a built-in layer is dropped altogether and cannot be looked up either.
    EXPECT_EQ(-1, tags.LayerNameToIndex("Zero"));
    EXPECT_EQ("Nine", tags.LayerToName(9));
    EXPECT_EQ(9, tags.LayerNameToIndex("Nine"));
    // Layer 8 has no name in this data, so the search for an empty name stops there, one earlier
    // than in the test above.
    EXPECT_EQ(8, tags.LayerNameToIndex(""));
    ASSERT_EQ(2u, tags.GetSortingLayers().size());
    EXPECT_EQ("Default", tags.GetSortingLayers()[0].name) << "inserted in front";
    // With "Default" placed in front, the layer with ID 5 has moved to position 1.
    EXPECT_EQ(1, tags.GetSortingLayerValue(5));
}
