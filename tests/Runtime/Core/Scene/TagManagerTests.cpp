/*
 * Checks how tags, layers and sorting layers are numbered and looked up by name, both on the
 * TagManager and through free functions that use the installed global manager. The fixture creates
 * and resets a manager, installs it and clears the log, so each test starts from the built-in
 * names and counts only its own messages. Several tests register names that are already taken, to
 * show that lookups by name and by number can then disagree.
 */
#include "Runtime/Core/Scene/Tags/TagManager.h"

#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "SceneTestSupport.h"

#include <string>
#include <vector>

namespace
{
class TagManagerTest : public SceneTest
{
protected:
    void SetUp() override
    {
        // The base set-up must run first: it creates the registry the manager is made in, and it
        // clears the global manager pointers.
        SceneTest::SetUp();
        m_Tags = static_cast<TagManager*>(Object::CreateByClassID(
            TagManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Tags->Reset();
        SetGlobalManager(kManagerTagManager, m_Tags);
        m_Log.Clear();
    }
    // 32 layer names with the given ones set.
    static std::vector<std::string> Layers(std::vector<std::pair<int, std::string>> named)
    {
        // Layers not named stay empty strings. The index is not checked, so it must lie within 0
        // to 31.
        std::vector<std::string> layers(32);
        for (const auto& [layer, name] : named)
            layers[static_cast<std::size_t>(layer)] = name;
        return layers;
    }

    TagManager* m_Tags = nullptr;
};
} // namespace

TEST_F(TagManagerTest, ResetEntersTheBuiltInNames)
{
    EXPECT_EQ(0, TagNameToNumber("Untagged"));
    EXPECT_EQ(5, TagNameToNumber("MainCamera"));
    EXPECT_EQ(6, TagNameToNumber("Player"));
    EXPECT_EQ("GameController", TagNumberToName(7));
    EXPECT_EQ("", TagNumberToName(4));
    EXPECT_EQ(-1, TagNameToNumber("Enemy"));
    EXPECT_EQ("Ignore Raycast", LayerToName(2));
    EXPECT_EQ("", LayerToName(3));
    EXPECT_EQ(5, LayerNameToIndex("UI"));
    // Straight after Reset the empty name finds nothing; once stored layers are registered it can
    // find a free user layer.
    EXPECT_EQ(-1, LayerNameToIndex(""));
    EXPECT_TRUE(m_Tags->IsReachabilityLeaf());
    // The empty part counts every message, so this has to come before the lookup below, which logs
    // one.
    EXPECT_EQ(0, m_Log.CountContaining(""));

    // 32 is one past the last layer, 31.
    EXPECT_EQ("", LayerToName(32));
    EXPECT_EQ(1, m_Log.CountContaining("Layer index out of bounds"));
}

TEST_F(TagManagerTest, StoredTagsAreNumberedFromTwentyThousandSkippingEmptyNames)
{
    // The empty entry uses up no number: Enemy gets 20000, Pickup 20001 and Player 20002. Player
    // already has 6, so its name still leads to 6 while 20002 also leads to Player.
    m_Tags->RegisterStoredTags({"Enemy", "", "Pickup", "Player"});
    EXPECT_EQ(20000, TagNameToNumber("Enemy"));
    EXPECT_EQ(20001, TagNameToNumber("Pickup"));
    EXPECT_EQ(6, TagNameToNumber("Player")) << "the first registration wins";
    EXPECT_EQ("Player", TagNumberToName(20002));
    EXPECT_EQ(1, m_Log.CountContaining("Default GameObject Tag: Player already registered"));
    EXPECT_EQ(kLogModeLog, SceneLogCapture::Messages().back().mode);
    EXPECT_EQ(m_Tags->GetInstanceID(), SceneLogCapture::Messages().back().instanceID);
    EXPECT_EQ(std::vector<std::string>({"Enemy", "Pickup", "Player"}), m_Tags->GetStoredTagNames());
}

TEST_F(TagManagerTest, StoredLayersNameOnlyUserLayers)
{
    // Layer 3 lies below the first user layer, 8, and is ignored. Water already names layer 4, so
    // layer 12 shows that name but the name still leads to 4.
    m_Tags->RegisterStoredLayers(Layers({{3, "Three"}, {9, "Nine"}, {12, "Water"}}));
    EXPECT_EQ("", LayerToName(3));
    EXPECT_EQ(-1, LayerNameToIndex("Three"));
    EXPECT_EQ(9, LayerNameToIndex("Nine"));
    EXPECT_EQ("Water", LayerToName(12));
    EXPECT_EQ(4, LayerNameToIndex("Water"));
    EXPECT_EQ(1, m_Log.CountContaining("Default GameObject BitMask: Water already registered"));
    EXPECT_EQ(8, LayerNameToIndex("")) << "the lowest unnamed user layer";

    m_Tags->Reset();
    std::vector<std::string> all(32);
    // Names every user layer, 8 to 31, so the empty name has no free layer left to find.
    for (int layer = 8; layer < 32; ++layer)
        all[static_cast<std::size_t>(layer)] = "L" + std::to_string(layer);
    m_Tags->RegisterStoredLayers(all);
    EXPECT_EQ(-1, LayerNameToIndex(""));
    EXPECT_EQ(31, LayerNameToIndex("L31"));
}

TEST_F(TagManagerTest, SortingLayerValuesCountFromDefault)
{
    // A value is the position in the list minus the position of Default: Back 0 - 1 = -1, Front 2
    // - 1 = 1. An unknown ID such as 99 gives 0, the same as Default.
    m_Tags->SetSortingLayers({{"Back", 5}, {"Default", 0}, {"Front", 7}});
    EXPECT_EQ(-1, m_Tags->GetSortingLayerValue(5));
    EXPECT_EQ(0, m_Tags->GetSortingLayerValue(0));
    EXPECT_EQ(1, m_Tags->GetSortingLayerValue(7));
    EXPECT_EQ(0, m_Tags->GetSortingLayerValue(99));
    EXPECT_EQ(7u, SortingLayerNameToUniqueID("Front"));
    EXPECT_EQ(0u, SortingLayerNameToUniqueID(""));
    EXPECT_EQ(0u, SortingLayerNameToUniqueID("Missing"));
    EXPECT_TRUE(IsValidSortingLayerID(0));
    EXPECT_TRUE(IsValidSortingLayerID(5));
    EXPECT_FALSE(IsValidSortingLayerID(6));

    // Without a Default entry, one is put in front, so two layers become three and First counts as
    // 1.
    m_Tags->SetSortingLayers({{"First", 3}, {"Second", 4}});
    ASSERT_EQ(3u, m_Tags->GetSortingLayers().size());
    EXPECT_EQ("Default", m_Tags->GetSortingLayers()[0].name);
    EXPECT_EQ(1, m_Tags->GetSortingLayerValue(3));
    EXPECT_EQ(2, m_Tags->GetSortingLayerValue(4));
}

TEST_F(TagManagerTest, NameLookupsWithoutATagManagerAreReported)
{
    SetGlobalManager(kManagerTagManager, nullptr);
    // Each of the two lookups returns its "not found" result and logs once, which makes the 2
    // below.
    EXPECT_EQ(-1, TagNameToNumber("Player"));
    EXPECT_EQ("", LayerToName(0));
    EXPECT_EQ(2, m_Log.CountContaining("there is no TagManager"));
}
