/*
 * Maps tag and layer names to numbers and back, orders the sorting layers, and loads and stores
 * all three. Reset empties the tables and enters the builtin names; reading starts with Reset and
 * then adds the stored user tags and layers, so a builtin entry wins over a stored one that
 * collides with it. Sorting layers are replaced as a whole, after which EnsureDefaultSortingLayer
 * must run, because sorting values are counted from the default entry's index. The free functions
 * at the end forward to the global TagManager and give the not-found answer when there is none.
 */
#include "Runtime/Core/Scene/Tags/TagManager.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/Internal/SceneTransfer.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"

#include <type_traits>

namespace
{
struct BuiltinName
{
    int number;
    const char* name;
};

// In registration order.
constexpr BuiltinName kBuiltinTags[] = {
    {0, "Untagged"},   {1, "Respawn"},        {2, "Finish"}, {3, "EditorOnly"},
    {5, "MainCamera"}, {7, "GameController"}, {6, "Player"},
};
// The numbers have a gap: 3 is not listed, so that slot of m_LayerNames stays empty after Reset.
// Tag number 4 is likewise left out above.
constexpr BuiltinName kBuiltinLayers[] = {
    {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"},
};
} // namespace

void TagManager::Reset()
{
    GlobalGameManager::Reset();
    // All tables are emptied before the builtin names go in. Otherwise a second Reset would find
    // each name taken and log it as already registered.
    m_TagByName.clear();
    m_NameByTag.clear();
    m_LayerByName.clear();
    for (std::string& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear();
    // Unique ID 0 marks the default sorting layer throughout this class.
    m_SortingLayers.push_back({"Default", 0});
    m_DefaultSortingLayerIndex = 0;
    for (const BuiltinName& tag : kBuiltinTags)
        RegisterDefaultTag(tag.number, tag.name);
    for (const BuiltinName& layer : kBuiltinLayers)
        RegisterDefaultLayer(layer.number, layer.name);
}

// The two maps are filled independently and emplace never overwrites, so the first entry stays. If
// a stored tag is called "Player", the name keeps leading to 6, while the new number also gets the
// name "Player"; the clash is logged.
void TagManager::RegisterDefaultTag(int tag, const std::string& name)
{
    if (!m_TagByName.emplace(name, tag).second && !name.empty())
    {
        const std::string message = "Default GameObject Tag: " + name + " already registered";
        ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeLog, GetInstanceID());
    }
    if (!m_NameByTag.emplace(tag, name).second)
    {
        const std::string message =
            "Default GameObject Tag for name: " + name + " already registered";
        ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeLog, GetInstanceID());
    }
}

void TagManager::RegisterDefaultLayer(int layer, const std::string& name)
{
    ORVIX_PRECONDITION(layer >= 0 && layer < kLayerCount, ,
                       "RegisterDefaultLayer: layer %d is out of range", layer);
    // Unnamed layers all arrive with the same empty name, so a repeat of it is expected and not
    // logged.
    if (!m_LayerByName.emplace(name, layer).second && !name.empty())
    {
        const std::string message = "Default GameObject BitMask: " + name + " already registered";
        ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeLog, GetInstanceID());
    }
    std::string& slot = m_LayerNames[layer];
    // A slot that already has a name keeps it; the newcomer is only logged.
    if (!slot.empty())
    {
        const std::string message =
            "Default GameObject BitMask for name: " + name + " already registered";
        ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeLog, GetInstanceID());
        return;
    }
    slot = name;
}

int TagManager::TagNameToNumber(const std::string& name) const
{
    const auto found = m_TagByName.find(name);
    // Tag 0 is a real tag ("Untagged"), so a missing name needs -1 as its answer.
    return found != m_TagByName.end() ? found->second : -1;
}

std::string TagManager::TagNumberToName(int tag) const
{
    const auto found = m_NameByTag.find(tag);
    return found != m_NameByTag.end() ? found->second : std::string();
}

int TagManager::LayerNameToIndex(const std::string& name) const
{
    const auto found = m_LayerByName.find(name);
    return found != m_LayerByName.end() ? found->second : -1;
}

std::string TagManager::LayerToName(int layer) const
{
    // The cast turns negative values into very large ones, so one comparison covers both ends: -1
    // becomes 4294967295 with a 32-bit int and is refused.
    if (static_cast<unsigned>(layer) >= static_cast<unsigned>(kLayerCount))
    {
        ReportLogMessage("Layer index out of bounds", 0, "", __LINE__, kLogModeError, 0);
        return std::string();
    }
    return m_LayerNames[layer];
}

// The value is the distance from the default layer in list order. With Background, Default, Front
// the default index is 1, so Background gives 0 - 1 = -1, Default 0 and Front 2 - 1 = 1. An ID
// that isn't in the list gives 0 and so sorts like the default layer.
int TagManager::GetSortingLayerValue(std::uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (std::size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return static_cast<int>(i) - m_DefaultSortingLayerIndex;
    }
    return 0;
}

std::uint32_t TagManager::SortingLayerNameToUniqueID(const std::string& name) const
{
    if (name.empty())
        return 0;
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.name == name)
            return entry.uniqueID;
    }
    // 0 is also the default layer's ID, so the result alone doesn't tell an unknown name from the
    // default one.
    return 0;
}

bool TagManager::IsValidSortingLayerID(std::uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.uniqueID == uniqueID)
            return true;
    }
    return false;
}

// Numbers are given out consecutively and empty names use none up: "A", "", "B" become
// kFirstUserTag and kFirstUserTag + 1. A tag's number can thus differ from its position in the
// list.
void TagManager::RegisterStoredTags(const std::vector<std::string>& names)
{
    int registered = 0;
    for (const std::string& name : names)
    {
        if (name.empty())
            continue;
        RegisterDefaultTag(kFirstUserTag + registered, name);
        ++registered;
    }
}

void TagManager::RegisterStoredLayers(const std::vector<std::string>& names)
{
    // Here position is the number, unlike with tags, so empty entries keep their place. Entries
    // below kFirstUserLayer are ignored, which leaves the builtin layers as Reset set them, and a
    // list that is too short falls back on the current names.
    for (int layer = kFirstUserLayer; layer < kLayerCount; ++layer)
    {
        const std::size_t index = static_cast<std::size_t>(layer);
        RegisterDefaultLayer(layer, index < names.size() ? names[index] : m_LayerNames[layer]);
    }
}

void TagManager::SetSortingLayers(std::vector<SortingLayerEntry> layers)
{
    m_SortingLayers = std::move(layers);
    // The old default index belonged to the replaced list, so it has to be found anew.
    EnsureDefaultSortingLayer();
}

std::vector<std::string> TagManager::GetStoredTagNames() const
{
    std::vector<std::string> names;
    // The map is ordered by number, so the names come out in the order in which RegisterStoredTags
    // numbers them again on reading. Tags below kFirstUserTag are left out.
    for (auto it = m_NameByTag.lower_bound(kFirstUserTag);
         it != m_NameByTag.end() && it->first <= kLastUserTag; ++it)
        names.push_back(it->second);
    return names;
}

// Keeps the rule that the list has an entry with ID 0 and that m_DefaultSortingLayerIndex points
// to the first such entry.
void TagManager::EnsureDefaultSortingLayer()
{
    for (std::size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == 0)
        {
            m_DefaultSortingLayerIndex = static_cast<int>(i);
            return;
        }
    }
    // Put in front, the new entry leaves the order of the others unchanged and gives them positive
    // values: A, B becomes Default 0, A 1, B 2.
    m_SortingLayers.insert(m_SortingLayers.begin(), SortingLayerEntry{"Default", 0});
    m_DefaultSortingLayerIndex = 0;
}

template <class TransferFunction> void TagManager::TransferFields(TransferFunction& transfer)
{
    constexpr bool kReading = TransferFunction::IsReading();
    constexpr bool kConverting = std::is_same_v<TransferFunction, ConvertingReader>;
    transfer.SetVersion(2);
    // Must precede the first field: it removes the previous contents and enters the builtin names
    // before the stored ones are registered on top.
    if constexpr (kReading)
        Reset();

    std::vector<std::string> tags;
    // The local list carries the tags both ways: filled from the maps for the other transfer
    // kinds, left empty for a reader to fill.
    if constexpr (!kReading)
        tags = GetStoredTagNames();
    transfer.Transfer(tags, "tags", kSceneValueMetaFlags);
    if constexpr (kConverting)
    {
        // The converting reader may meet data without this field, so it asks before registering.
        if (transfer.DidReadLastField())
            RegisterStoredTags(tags);
    }
    else if constexpr (kReading)
    {
        RegisterStoredTags(tags);
    }

    bool layersRead = false;
    if constexpr (kConverting)
    {
        // Version 1 stored one string field per layer.
        if (transfer.IsVersion(1))
        {
            for (int layer = 0; layer < kLayerCount; ++layer)
            {
                // The string is the field's name in that older layout, for example "Builtin Layer
                // 0". Builtin values are transferred too but then dropped, so the names from Reset
                // remain.
                const std::string name = layer < kFirstUserLayer
                                             ? FormatString("Builtin Layer %d", layer)
                                             : FormatString("User Layer %d", layer);
                std::string value = m_LayerNames[layer];
                transfer.Transfer(value, name.c_str());
                if (layer >= kFirstUserLayer && transfer.DidReadLastField())
                    RegisterDefaultLayer(layer, value);
            }
            layersRead = true;
        }
    }
    // Skipped when the per-layer fields have been read, since registering the layers a second time
    // would collide with the names just entered.
    if (!layersRead)
    {
        std::vector<std::string> layers(std::begin(m_LayerNames), std::end(m_LayerNames));
        transfer.Transfer(layers, "layers", kSceneValueMetaFlags);
        if constexpr (kReading)
            RegisterStoredLayers(layers);
    }

    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    // Stored data may lack a default entry or have it anywhere in the list, and the index itself
    // is not transferred.
    if constexpr (kReading)
        EnsureDefaultSortingLayer();
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(TagManager, GlobalGameManager)

TagManager* GetTagManager()
{
    return GetGlobalManagerAs<TagManager>(kManagerTagManager);
}

int TagNameToNumber(const std::string& name)
{
    const TagManager* manager = GetTagManager();
    // Without a manager the caller gets the same -1 as for an unknown name; the other forwarding
    // functions below follow this pattern with their own not-found values.
    ORVIX_CHECK(manager != nullptr, -1, "TagNameToNumber: there is no TagManager");
    return manager->TagNameToNumber(name);
}

std::string TagNumberToName(int tag)
{
    const TagManager* manager = GetTagManager();
    ORVIX_CHECK(manager != nullptr, std::string(), "TagNumberToName: there is no TagManager");
    return manager->TagNumberToName(tag);
}

int LayerNameToIndex(const std::string& name)
{
    const TagManager* manager = GetTagManager();
    ORVIX_CHECK(manager != nullptr, -1, "LayerNameToIndex: there is no TagManager");
    return manager->LayerNameToIndex(name);
}

std::string LayerToName(int layer)
{
    const TagManager* manager = GetTagManager();
    ORVIX_CHECK(manager != nullptr, std::string(), "LayerToName: there is no TagManager");
    return manager->LayerToName(layer);
}

std::uint32_t SortingLayerNameToUniqueID(const std::string& name)
{
    const TagManager* manager = GetTagManager();
    ORVIX_CHECK(manager != nullptr, 0u, "SortingLayerNameToUniqueID: there is no TagManager");
    return manager->SortingLayerNameToUniqueID(name);
}

bool IsValidSortingLayerID(std::uint32_t uniqueID)
{
    const TagManager* manager = GetTagManager();
    // ID 0 stays valid even without a manager, in line with the member function, which accepts it
    // without looking at the list.
    ORVIX_CHECK(manager != nullptr, uniqueID == 0, "IsValidSortingLayerID: there is no TagManager");
    return manager->IsValidSortingLayerID(uniqueID);
}
