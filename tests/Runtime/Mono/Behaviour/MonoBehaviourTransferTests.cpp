// The stored form of a script component: hand-written fixtures in both byte
// orders with the script's own fields (Sample.Spinner).
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "BehaviourTestSupport.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "Runtime/Core/Transfer/Kinds/GenerateIDFunctor.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Scripts/Sample/Spinner.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr InstanceID kSpinnerScriptID = 2000;

class SpinnerTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Script = static_cast<MonoScript*>(Object::CreateByClassID(
            MonoScript::kClassID, kSpinnerScriptID, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Script);
        m_Script->Init(FindScriptingClass("Sample.dll", "Sample", "Spinner"));
        m_Script->RebuildClass();
        ASSERT_NE(nullptr, m_Script->GetClass());
    }
    void TearDown() override
    {
        for (MonoBehaviour* behaviour : m_Behaviours)
            DestroyObjectNow(behaviour);
        DestroyObjectNow(m_Script);
    }

    MonoBehaviour* NewBehaviour()
    {
        auto* behaviour = static_cast<MonoBehaviour*>(Object::CreateByClassID(
            MonoBehaviour::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Behaviours.push_back(behaviour);
        return behaviour;
    }
    static Sample::Spinner* SpinnerOf(MonoBehaviour& behaviour)
    {
        return reinterpret_cast<Sample::Spinner*>(behaviour.GetInstance());
    }

    MonoScript* m_Script = nullptr;
    std::vector<MonoBehaviour*> m_Behaviours;
};

TEST_F(SpinnerTransferTest, MatchesItsFixturesInBothByteOrdersWithTheScriptFields)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/SpinnerBehaviour.hex");
    const std::vector<std::uint8_t> swapped =
        ReadHexFixture("Fixtures/SpinnerBehaviourSwapped.hex");
    ASSERT_EQ(fixture.size(), swapped.size());

    MonoBehaviour* source = NewBehaviour();
    source->SetScript(kSpinnerScriptID);
    ASSERT_NE(nullptr, SpinnerOf(*source));
    source->SetName("Spinner");
    SpinnerOf(*source)->speed = 90.0f;
    SpinnerOf(*source)->label = ScriptStringNew("hello");
    EXPECT_EQ(fixture, WriteObject(*source)) << "written byte for byte";

    for (const bool isSwapped : {false, true})
    {
        SCOPED_TRACE(isSwapped ? "swapped" : "native");
        MonoBehaviour* read = NewBehaviour();
        const std::size_t end = isSwapped ? ReadObject<SwappedBinaryReader>(*read, swapped)
                                          : ReadObject<BinaryReader>(*read, fixture);
        EXPECT_EQ(fixture.size(), end);
        EXPECT_EQ(kSpinnerScriptID, read->GetScriptInstanceID());
        ASSERT_NE(nullptr, SpinnerOf(*read)) << "the script read first makes the instance";
        EXPECT_EQ(90.0f, SpinnerOf(*read)->speed);
        EXPECT_EQ("hello", ScriptStringToUTF8(SpinnerOf(*read)->label));
        EXPECT_STREQ("Spinner", read->GetName());
        EXPECT_EQ(fixture, WriteObject(*read)) << "round trip";
    }
}

TEST_F(SpinnerTransferTest, AFixtureNamingAMissingScriptReadsWithoutInstanceAndWarns)
{
    std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/SpinnerBehaviour.hex");
    // m_Script names 2001, which does not exist; the script fields are then
    // not part of what is read.
    fixture[16] = 0xd1;
    fixture.resize(fixture.size() - 16);
    ReportCapture reports;
    MonoBehaviour* read = NewBehaviour();
    EXPECT_EQ(fixture.size(), ReadObject<BinaryReader>(*read, fixture));
    EXPECT_EQ(nullptr, read->GetInstance());
    EXPECT_EQ(1, reports.CountContaining("The referenced script on this Behaviour is missing!"));
}

TEST_F(SpinnerTransferTest, TheRemappingPassKeepsTheScriptAndItsInstance)
{
    MonoBehaviour* behaviour = NewBehaviour();
    behaviour->SetScript(kSpinnerScriptID);
    ASSERT_NE(nullptr, SpinnerOf(*behaviour));

    // The remapping pass keeps the script reference; a pass that writes back
    // re-applies it, keeping the instance.
    class Identity : public GenerateIDFunctor
    {
    public:
        std::int32_t GenerateInstanceID(std::int32_t id, TransferMetaFlags) override
        {
            seen.push_back(id);
            return id;
        }
        std::vector<std::int32_t> seen;
    } identity;
    PPtrRemapper remapper(kTransferNoFlags, identity, true);
    behaviour->Transfer(remapper);
    EXPECT_NE(std::find(identity.seen.begin(), identity.seen.end(), kSpinnerScriptID), identity.seen.end());
    EXPECT_NE(nullptr, SpinnerOf(*behaviour));
}

} // namespace
