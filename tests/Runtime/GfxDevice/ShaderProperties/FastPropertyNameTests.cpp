/*
 * Checks how property names become integer ids and how ids lead back to names. User names get
 * consecutive indices from the registry, while built-in names have fixed ids whose top two bits
 * select a table and whose low bits are the index in it. Names can also be queued with
 * FastPropertyName::Init while no registry exists; Create then writes their ids through the stored
 * pointers. The registry is shared by the tests and not reset between them, apart from the one
 * that destroys and recreates it.
 */
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"

#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Glintform::FastPropertyName;

namespace
{
class PropertyNames : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineBaseForTests(); }
};
} // namespace

TEST_F(PropertyNames, SameNameGivesSameIdAndOnlyUserNamesTakeIndices)
{
    // Other tests may have registered names already, so the count is compared with this starting
    // value and not with a fixed number.
    const int before = PropertyNameRegistry::GetUserPropertyCount();
    const std::int32_t first = GetPropertyNameID("_SameNameTwice");
    EXPECT_EQ(GetPropertyNameID("_SameNameTwice"), first);
    EXPECT_EQ(PropertyNameRegistry::GetUserPropertyCount(), before + 1);
    // User ids are dense and start at 0, so a new name gets the old count as its id.
    EXPECT_EQ(first, before);
    EXPECT_STREQ(FastPropertyName::GetName(first), "_SameNameTwice");

    struct Case
    {
        const char* name;
        std::uint32_t id;
    };
    // The prefixes 0x40000000, 0x80000000 and 0xC0000000 mark vectors, matrices and textures.
    // _Time is thus entry 70 of the vector table.
    const Case builtins[] = {
        {"_Time", 0x40000000u + 70},
        {"glstate_light2_position", 0x40000000u + 10},
        {"orvix_MatrixV", 0x80000000u},
        {"orvix_World2Shadow0", 0x80000000u + 5},
        {"white", 0xC0000000u},
        {"orvix_SpecCube1", 0xC0000000u + 20},
    };
    for (const Case& c : builtins)
    {
        const FastPropertyName name{GetPropertyNameID(c.name)};
        EXPECT_EQ(static_cast<std::uint32_t>(name.index), c.id) << c.name;
        EXPECT_TRUE(name.IsBuiltin()) << c.name;
    }
    EXPECT_EQ(PropertyNameRegistry::GetUserPropertyCount(), before + 1);
    // Case-sensitive: "White" is a user property.
    EXPECT_FALSE(FastPropertyName{GetPropertyNameID("White")}.IsBuiltin());

    EXPECT_STREQ(FastPropertyName::GetName(0x40000000 + 70), "_Time");
    EXPECT_STREQ(FastPropertyName::GetName(static_cast<std::int32_t>(0xC0000000u)), "white");
    EXPECT_STREQ(FastPropertyName::GetName(-1), "<noninit>");
    EXPECT_STREQ(FastPropertyName::GetName(PropertyNameRegistry::GetUserPropertyCount() + 3), "<noninit>");
}

TEST_F(PropertyNames, HashIsMaskedCrc32AndFindsTheRegisteredName)
{
    // The standard CRC-32 check value for this text is 0xCBF43926; masking turns its top byte 0xCB
    // into 0x0B.
    EXPECT_EQ(PropertyNameHash("123456789"), 0x0BF43926u);
    EXPECT_EQ(PropertyNameHash(""), 0u);
    const std::int32_t id = GetPropertyNameID("_HashedColor");
    EXPECT_EQ(FindPropertyIDByHash(PropertyNameHash("_HashedColor")), id);
    EXPECT_EQ(FindPropertyIDByHash(PropertyNameHash("_NeverRegisteredName")), -1);
}

// Static initialisers of other modules register before the registry exists;
// more than the 500 the queue used to hold must all arrive, in order.
TEST_F(PropertyNames, NamesQueuedBeforeTheRegistryGetIdsInQueueOrder)
{
    // Drops every id given out so far, so numbering starts at 0 again after Create.
    PropertyNameRegistry::Destroy();
    ASSERT_FALSE(PropertyNameRegistry::Exists());

    // Init receives pointers into both vectors, and Create writes through them later. Both are
    // therefore brought to full size before the first Init call, since growing them would move
    // their elements.
    static std::vector<std::string> names;
    static std::vector<std::int32_t> ids;
    names.clear();
    for (int i = 0; i < 600; ++i)
        names.push_back("_Queued" + std::to_string(i));
    // Two slots more than names: 600 takes a repeated name and 601 a built-in one.
    ids.assign(names.size() + 2, -1);
    for (std::size_t i = 0; i < names.size(); ++i)
        FastPropertyName::Init(&ids[i], names[i].c_str());
    FastPropertyName::Init(&ids[600], "_Queued7");
    FastPropertyName::Init(&ids[601], "_Time");
    EXPECT_EQ(ids[0], -1);

    // Asking for an id without a registry queues nothing that could dangle.
    EXPECT_EQ(GetPropertyNameID("_AskedTooEarly"), -1);

    PropertyNameRegistry::Create();
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(ids[i], static_cast<std::int32_t>(i)) << names[i];
    // The duplicate resolves to the id of the first _Queued7 and uses up no index. That leaves 600
    // free for the next new name, _AskedTooEarly, which would have taken it already had the early
    // request been queued.
    EXPECT_EQ(ids[600], 7);
    EXPECT_EQ(ids[601], 0x40000000 + 70);
    EXPECT_EQ(GetPropertyNameID("_AskedTooEarly"), 600);
}
