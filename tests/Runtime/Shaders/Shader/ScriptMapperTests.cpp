// The shader name map: the hide-flag rule, old names, dependency lookups, and
// the serialized form against hand-written fixtures; CGProgram's name.
#include "ShaderTestSupport.h"

#include "Runtime/Core/Transfer/TransferFlags.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <algorithm>

namespace
{
// Tests the map in two ways. Shaders built from text and added by Named are looked up through the
// fixture's m_Mapper, and separate mappers are filled from byte fixtures and destroyed by the test
// that made them. Shaders from Named are left to the base fixture, since MakeShader records their
// IDs for teardown. Collector notes each ID it is handed and returns it unchanged, so a walk over
// the map can be observed without altering it.
struct Collector : GenerateIDFunctor
{
    std::vector<InstanceID> visited;
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags) override
    {
        visited.push_back(instanceID);
        return instanceID;
    }
};

class ScriptMapperTest : public ShaderTest
{
protected:
    // The shader's text carries the name it is mapped under, and the flags are in place before
    // AddShader runs. Two calls with one name give two objects sharing a map name.
    Shader* Named(const std::string& name, int hideFlags)
    {
        Shader* shader = MakeShader("Shader \"" + name + "\" { SubShader { " + TestPass("") + " } }");
        shader->SetHideFlags(hideFlags);
        m_Mapper->AddShader(shader, name);
        return shader;
    }
};
} // namespace

TEST_F(ScriptMapperTest, LaterVisibleShaderWinsOverInternalOne)
{
    // With flags 61 then 0 the second entry wins, with 0 then 61 the first one stays, and with 0
    // and 0 the later one wins, so order decides when the flags do not.
    const struct
    {
        int firstFlags;
        int secondFlags;
        bool secondWins;
    } cases[] = {
        {61, 0, true},
        {0, 61, false},
        {0, 0, true},
    };
    int round = 0;
    for (const auto& c : cases)
    {
        // Shaders from earlier rounds stay mapped until teardown, so each round needs its own
        // name: Same0, Same1, Same2.
        const std::string name = "Same" + std::to_string(round++);
        Shader* a = Named(name, 0);
        Shader* b = Named(name, 0);
        // The map walks a name's entries in ascending instance ID.
        Shader* first = a->GetInstanceID() < b->GetInstanceID() ? a : b;
        Shader* second = first == a ? b : a;
        // The flags change after both shaders are mapped, so the lookup has to go by the flags as
        // they stand when it runs.
        first->SetHideFlags(c.firstFlags);
        second->SetHideFlags(c.secondFlags);
        EXPECT_EQ(c.secondWins ? second : first, m_Mapper->FindShader(name.c_str())) << name;
    }
}

TEST_F(ScriptMapperTest, OldNamesFindTheirNewNames)
{
    Shader* diffuse = Named("Legacy Shaders/Diffuse", 0);
    Shader* fast = Named("Legacy Shaders/Diffuse Fast", 0);
    // Old names match exactly, case and leading space included: " Diffuse (fast)" leads to Legacy
    // Shaders/Diffuse Fast, but the same text without the space finds nothing.
    const struct
    {
        const char* name;
        Shader* expected;
    } cases[] = {
        {"Diffuse", diffuse},
        {" Diffuse", diffuse},
        {" Diffuse (fast)", fast},
        {"Diffuse Fast", fast},
        {"diffuse", nullptr},
        {"Diffuse (fast)", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, m_Mapper->FindShader(c.name)) << "'" << c.name << "'";
    Shader* exact = Named("diffuse", 0);
    EXPECT_EQ(exact, m_Mapper->FindShader("diffuse"));
}

TEST_F(ScriptMapperTest, DependencyLookupsAndTheList)
{
    Shader* legacy = Named("Legacy Shaders/VertexLit", 0);
    ShaderDependencyList list;
    // The first lookup appends the shader to the empty list and the next two must not append it
    // again, so three calls leave one entry.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(legacy, ScriptMapper::FindShaderForDependency("VertexLit", list, false));
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(legacy->GetInstanceID(), list[0].GetInstanceID());

    // Only the list is searched, by declared name (or the new name of an
    // old one), and it is never changed.
    Shader* unlisted = Named("Elsewhere", 0);
    EXPECT_EQ(legacy, ScriptMapper::FindShaderForDependency(" VertexLit", list, true));
    EXPECT_EQ(nullptr, ScriptMapper::FindShaderForDependency("Elsewhere", list, true));
    EXPECT_NE(nullptr, unlisted);
    EXPECT_EQ(1u, list.size());
}

TEST_F(ScriptMapperTest, SerializedFormMatchesTheFixturesInBothByteOrders)
{
    const std::vector<std::uint8_t> plain = ReadHexFixture("Fixtures/ScriptMapper.hex");
    // Both rounds expect the same content: swapped input must read to the same map, and writing it
    // back gives the plain bytes.
    for (bool swap : {false, true})
    {
        ScriptMapper* mapper = static_cast<ScriptMapper*>(
            Object::CreateByClassID(ScriptMapper::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        ASSERT_TRUE(swap ? ReadSwapped(*mapper, ReadHexFixture("Fixtures/ScriptMapperSwapped.hex"))
                         : ReadPlain(*mapper, plain));
        EXPECT_TRUE(mapper->GetPreloadShaders());
        const NameToObjectMap::ObjectToName expected = {{5, "Diffuse"}, {9, "Skin"}};
        EXPECT_EQ(expected, mapper->GetShaders().GetObjectToName());
        // The name index is checked apart from the ID map because a read has to fill both
        // directions.
        EXPECT_EQ(1u, mapper->GetShaders().GetNameToObject().count("Skin"));
        EXPECT_EQ(plain, Written(*mapper));
        DestroyObjectNow(mapper);
    }
}

TEST_F(ScriptMapperTest, StoredDuplicateKeepsItsFirstName)
{
    ScriptMapper* mapper = static_cast<ScriptMapper*>(
        Object::CreateByClassID(ScriptMapper::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    ASSERT_TRUE(ReadPlain(*mapper, ReadHexFixture("Fixtures/ScriptMapperDuplicate.hex")));
    // One entry is expected, so a repeated record for ID 5 must neither replace the name First nor
    // add another.
    const NameToObjectMap::ObjectToName expected = {{5, "First"}};
    EXPECT_EQ(expected, mapper->GetShaders().GetObjectToName());
    EXPECT_FALSE(mapper->GetPreloadShaders());
    DestroyObjectNow(mapper);
}

TEST_F(ScriptMapperTest, UnusedAssetWalkSkipsTheMapUnlessShadersArePreloaded)
{
    Shader* shader = Named("Walked", 0);
    // With preloading off the sweep must not report the mapped shader, so being in the map does
    // not count as a use; with it on, the shader's ID must turn up.
    for (bool preload : {false, true})
    {
        m_Mapper->SetPreloadShaders(preload);
        Collector collector;
        PPtrRemapper remapper(kTransferUnusedAssetSweep | kTransferCompareLayout, collector, false);
        m_Mapper->Transfer(remapper);
        EXPECT_EQ(preload, std::find(collector.visited.begin(), collector.visited.end(), shader->GetInstanceID()) != collector.visited.end())
            << preload;
    }
}

TEST_F(ScriptMapperTest, CGProgramAnswersItsOwnName)
{
    Object* object = Object::CreateByClassID(CGProgram::kClassID, kInstanceIDNone, kMemTextAsset, kCreateObjectDefault);
    // The cast gives null for an object of another class, so it proves what the class ID created.
    CGProgram* program = dynamic_cast<CGProgram*>(object);
    ASSERT_NE(nullptr, program);
    EXPECT_TRUE(program->IsDerivedFrom(TextAsset::kClassID));
    EXPECT_EQ("", program->GetParsedName());
    DestroyObjectNow(program);
}
