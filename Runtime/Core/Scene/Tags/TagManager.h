// TagManager: the global manager (slot 2) that names tags, layers and sorting
// layers. GameObjects store only numbers (a 16-bit tag, a layer 0..31);
// renderers store a sorting layer's unique ID. Reset enters the built-in
// names; reading the project's data adds its tags (numbered from 20,000),
// names layers 8..31 and replaces the sorting layers, which always keep a
// "Default" layer of unique ID 0. Duplicate names and numbers are logged and
// the first registration wins. Main thread.
#pragma once

#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SortingLayerEntry
{
    std::string name;
    // 0 is the "Default" sorting layer.
    std::uint32_t uniqueID = 0;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
    }
};

class TagManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 78;
    static constexpr int kLayerCount = 32;
    // Tags the project defines are numbered from here on.
    static constexpr int kFirstUserTag = 20000;
    static constexpr int kLastUserTag = 30000;
    // Layers below this one are built in and keep their names.
    static constexpr int kFirstUserLayer = 8;

    TagManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // Empties every table, adds the "Default" sorting layer and the built-in
    // tags and layers.
    void Reset() override;
    bool IsReachabilityLeaf() const override { return true; }
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    void RegisterDefaultTag(int tag, const std::string& name);
    void RegisterDefaultLayer(int layer, const std::string& name);

    int TagNameToNumber(const std::string& name) const;
    // Empty when the number is not defined.
    std::string TagNumberToName(int tag) const;
    int LayerNameToIndex(const std::string& name) const;
    // Empty when unnamed; reported for 32 and above.
    std::string LayerToName(int layer) const;

    // Index of the entry minus the index of "Default": layers drawn before
    // "Default" are negative. 0 for ID 0 and for an unknown ID.
    int GetSortingLayerValue(std::uint32_t uniqueID) const;
    std::uint32_t SortingLayerNameToUniqueID(const std::string& name) const;
    bool IsValidSortingLayerID(std::uint32_t uniqueID) const;
    const std::vector<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }
    int GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }

    // The reading steps shared by every transfer kind: the stored tag names
    // (empty names skipped), the 32 stored layer names (only layers 8..31
    // taken) and the stored sorting layers.
    void RegisterStoredTags(const std::vector<std::string>& names);
    void RegisterStoredLayers(const std::vector<std::string>& names);
    void SetSortingLayers(std::vector<SortingLayerEntry> layers);
    // The names of tags 20,000..30,000 in ascending number order (written).
    std::vector<std::string> GetStoredTagNames() const;
    const std::string& GetLayerName(int layer) const { return m_LayerNames[layer]; }

private:
    // Inserts "Default" (unique ID 0) at the front when no entry has ID 0,
    // then finds the default index.
    void EnsureDefaultSortingLayer();

    std::map<std::string, int> m_TagByName;
    std::map<int, std::string> m_NameByTag;
    std::map<std::string, int> m_LayerByName;
    std::string m_LayerNames[kLayerCount];
    std::vector<SortingLayerEntry> m_SortingLayers;
    int m_DefaultSortingLayerIndex = 0;
};

// The TagManager of the global manager table, or null.
TagManager* GetTagManager();

// Through GetTagManager; without a TagManager they report and answer as for
// an undefined name.
int TagNameToNumber(const std::string& name);
std::string TagNumberToName(int tag);
int LayerNameToIndex(const std::string& name);
std::string LayerToName(int layer);
std::uint32_t SortingLayerNameToUniqueID(const std::string& name);
bool IsValidSortingLayerID(std::uint32_t uniqueID);
