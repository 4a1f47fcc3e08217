/*
 * Tests the table of built-in resources, which turns a class ID and a name into an instance ID;
 * the object behind it is loaded from the resource file, or made by a registered factory, when
 * first needed. The fixture creates the table on top of SceneLoadTest and destroys it before that
 * base is taken down. WriteResourceFile puts meshes at chosen path IDs, and Refusals counts the
 * logged failures for one name. Each test initializes the table itself, after any file or factory
 * it needs is in place.
 */
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Core/SerializedFile/SerializedFileWriter.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "tests/Runtime/Services/SceneManager/SceneLoadTestSupport.h"

#include <cstring>
#include <filesystem>

namespace
{
constexpr int kMaterial = 21;
constexpr int kTexture2D = 28;
constexpr int kMesh = 43;
constexpr int kShader = 48;
constexpr int kFont = 128;

class BuiltinResourcesTest : public SceneLoadTest
{
protected:
    void SetUp() override
    {
        SceneLoadTest::SetUp();
        CreateBuiltinResources();
    }
    void TearDown() override
    {
        DestroyBuiltinResources();
        SceneLoadTest::TearDown();
    }
    // The resource file with meshes at the given path IDs.
    void WriteResourceFile(const std::vector<std::pair<std::int64_t, const char*>>& meshes)
    {
        std::filesystem::create_directories(PathOf("Library"));
        std::vector<Object*> objects;
        SerializedFileWriter writer{SerializedFileWriterSettings()};
        for (const auto& [pathID, name] : meshes)
        {
            TestMesh& mesh = MakeMesh(name);
            ASSERT_TRUE(writer.AddObject(mesh, pathID));
            objects.push_back(&mesh);
        }
        ASSERT_TRUE(writer.WriteToFile(PathOf(BuiltinResources::kResourceFile).c_str()));
        // The originals must go once they are written, or a test could not tell a mesh loaded from
        // the file from one still in memory.
        for (Object* object : objects)
            DestroyObjectNow(object);
    }
    int Refusals(const char* name) const
    {
        return m_Log.CountContaining(std::string("The resource ") + name +
                                     " could not be loaded from the resource file!");
    }
};

TEST_F(BuiltinResourcesTest, LookupsMatchNameAndClassExactly)
{
    BuiltinResources& resources = GetBuiltinResources();
    InitializeBuiltinResources();
    EXPECT_EQ(75u, resources.GetEntries().size());
    const std::vector<BuiltinResourceEntry>& entries = resources.GetEntries();
    for (std::size_t i = 1; i < entries.size(); ++i)
    {
        // Ordered by name byte for byte, then by class ID, so the three "Arial.ttf" entries stand
        // as 21, 28, 128. The strict comparison also rules out two entries with the same name and
        // class.
        const int order = std::strcmp(entries[i - 1].name, entries[i].name);
        EXPECT_TRUE(order < 0 || (order == 0 && entries[i - 1].classID < entries[i].classID));
    }

    struct Case
    {
        int classID;
        const char* name;
        std::int64_t pathID; // 0: no entry
    };
    // One name can stand for several resources: "Arial.ttf" is 10102 as a font, 10100 as a
    // material and 10103 as a texture, but nothing as a shader. "slidert humb hover.png" is
    // spelled as the table has it, and the tidier spelling finds no entry. "cube.fbx" fails
    // because case counts.
    for (const Case& c : {Case{kFont, "Arial.ttf", 10102}, Case{kMaterial, "Arial.ttf", 10100},
                          Case{kTexture2D, "Arial.ttf", 10103}, Case{kShader, "Arial.ttf", 0},
                          Case{kTexture2D, "GameSkin/slidert humb hover.png", 11012},
                          Case{kTexture2D, "GameSkin/slider thumb hover.png", 0},
                          Case{kTexture2D, "GameSkin/textfield hover.png", 11026},
                          Case{kMesh, "Cube.fbx", 10202}, Case{kMesh, "cube.fbx", 0},
                          Case{kMaterial, "Font.mat", 0}, Case{kShader, "UI/UI-Default.shader", 10770}})
    {
        // The expected ID is the one the persistent manager gives for the file and path ID, so a
        // lookup must agree with references that point into the resource file.
        const InstanceID expected =
            c.pathID == 0 ? kInstanceIDNone
                          : GetPersistentManager().PathAndPathIDToInstanceID(
                                BuiltinResources::kResourceFile, c.pathID);
        EXPECT_EQ(expected, resources.GetResourceInstanceID(c.classID, c.name)) << c.name;
    }
}

TEST_F(BuiltinResourcesTest, BeforeInitializationOnlySixNamesAreLookedUp)
{
    BuiltinResources& resources = GetBuiltinResources();
    EXPECT_EQ(nullptr, resources.GetResource(kTexture2D, "Soft.psd"));
    // The refusal tells the two null results apart. "Soft.psd" was found and a load was tried,
    // which fails as this test writes no file; "Cube.fbx" leaves no refusal, so its lookup ended
    // before any load.
    EXPECT_EQ(1, Refusals("Soft.psd"));
    EXPECT_EQ(nullptr, resources.GetResource(kMesh, "Cube.fbx"));
    EXPECT_EQ(0, Refusals("Cube.fbx"));

    InitializeBuiltinResources();
    for (const char* name : {"UI/UI-Default.shader", "UI/UI-DefaultFont.shader",
                             "Normal-Diffuse.shader"})
    {
        EXPECT_EQ(nullptr, resources.GetResource(kShader, name));
        EXPECT_EQ(1, Refusals(name));
    }
}

TEST_F(BuiltinResourcesTest, ResourcesLoadOnFirstUseAndUnloadAllEmptiesTheTable)
{
    // The second mesh sits at 10100, the path ID that the table gives to the material "Arial.ttf",
    // to provoke a class mismatch.
    WriteResourceFile({{10202, "cube"}, {10100, "not a material"}});
    BuiltinResources& resources = GetBuiltinResources();
    InitializeBuiltinResources();
    const InstanceID cubeID = resources.GetResourceInstanceID(kMesh, "Cube.fbx");
    // Asking for the ID alone must not load the object.
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(cubeID));

    Object* cube = resources.GetResource(kMesh, "Cube.fbx");
    ASSERT_NE(nullptr, cube);
    EXPECT_STREQ("cube", cube->GetName());
    EXPECT_EQ(cubeID, cube->GetInstanceID());
    EXPECT_EQ(cube, resources.GetResource(kMesh, "Cube.fbx"));
    EXPECT_EQ(cubeID, resources.GetResourceInstanceID(kMesh, "Cube.fbx"));

    // The file's object at the material's path ID is a mesh: refused, kept.
    EXPECT_EQ(nullptr, resources.GetResource(kMaterial, "Arial.ttf"));
    EXPECT_EQ(1, Refusals("Arial.ttf"));
    EXPECT_NE(nullptr, FindObjectInInstanceIDMap(
                           GetPersistentManager().PathAndPathIDToInstanceID(
                               BuiltinResources::kResourceFile, 10100)));

    resources.UnloadAllResources();
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(cubeID));
    EXPECT_TRUE(resources.GetEntries().empty());
    EXPECT_EQ(nullptr, resources.GetResource(kMesh, "Cube.fbx"));
    // Unlike a lookup before initialization, one in the emptied table is logged as a refusal.
    EXPECT_EQ(1, Refusals("Cube.fbx"));
}

// Makes the mesh under the instance ID it is given, so that references already holding that ID
// resolve to it. The name tells it from a mesh read from the file.
Object* MakeCodeCube(int, InstanceID instanceID)
{
    Object* object = Object::CreateByClassID(TestMesh::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault);
    object->SetName("made in code");
    return object;
}

TEST_F(BuiltinResourcesTest, AReferenceToAResourceMadeInCodeIsMadeWhenFirstDereferenced)
{
    RegisterBuiltinResourceFactory(kMesh, "Cube.fbx", &MakeCodeCube);
    InitializeBuiltinResources();
    const InstanceID cubeID = GetBuiltinResources().GetResourceInstanceID(kMesh, "Cube.fbx");
    // What a material's reference into the resource file resolves to.
    EXPECT_EQ(cubeID, GetPersistentManager().PathAndPathIDToInstanceID(BuiltinResources::kResourceFile,
                                                                       GetBuiltinResourcePathID(kMesh, "Cube.fbx")));
    Object* cube = DereferencePPtr(cubeID);
    ASSERT_NE(nullptr, cube);
    EXPECT_STREQ("made in code", cube->GetName());
    // The same pointer again: the object made the first time is found, and no second one is made.
    EXPECT_EQ(cube, DereferencePPtr(cubeID));
    // Entries without a factory still come only from the file.
    EXPECT_EQ(nullptr, DereferencePPtr(GetBuiltinResources().GetResourceInstanceID(kMesh, "Sphere.fbx")));
    // A null function takes the factory back; otherwise a later test that asks for "Cube.fbx"
    // could get the mesh made in code.
    RegisterBuiltinResourceFactory(kMesh, "Cube.fbx", nullptr);
}
} // namespace
