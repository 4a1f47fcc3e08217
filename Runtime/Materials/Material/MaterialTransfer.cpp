// The serialized form of a material: "Material" version 6 with the tag map
// stored by names and the saved properties ("OrvixPropertySheet" version 2)
// stored by property names, written sorted by the names' bytes so the file
// does not depend on the order ids were registered in.
#include "Runtime/Materials/Material/Material.h"

#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "Runtime/Textures/Texture/Texture.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
// Moves a material's fields through a transfer, turning its id-keyed maps into lists of records
// and back. TransferFields handles the plain fields, then TransferTagMap and
// TransferSavedProperties fill temporary lists, pass them to the transfer and, when reading,
// rebuild the member maps from them. The same templates serve every kind of transfer; compile-time
// branches on IsWriting and IsReading pick the work, with special cases for ConvertingReader and
// PPtrRemapper. A property id becomes a name, and a name an id, in StoredPropertyName alone, so
// the lists themselves carry ids.
struct StoredTagPair
{
    std::string first;
    std::string second;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

struct StoredTagMap : std::vector<StoredTagPair>
{
};

// A property named by its text: "name". The id changes only when the name
// was read (a converted element lacking it keeps the previous id).
struct StoredPropertyName
{
    // Stays -1 until FillStored copies a map key in or a read resolves a name.
    std::int32_t id = -1;

    static const char* GetTypeString() { return "FastPropertyName"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // A transfer that neither reads nor writes passes this empty string through and leaves id
        // alone, so the id still finds its map entry afterwards.
        std::string name;
        if constexpr (TransferFunction::IsWriting())
            name = Glintform::FastPropertyName::GetName(id);
        transfer.Transfer(name, "name");
        if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
        {
            // Has to follow the name's transfer directly, because it reports on the last field
            // only. Without the test a missing name would replace the id with that of an empty
            // string.
            if (transfer.DidReadLastField())
                id = GetPropertyNameID(name.c_str());
        }
        else if constexpr (TransferFunction::IsReading())
            id = GetPropertyNameID(name.c_str());
    }
};

struct StoredTexEnv
{
    Orvix::OrvixTexEnv value;

    static const char* GetTypeString() { return "OrvixTexEnv"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the stored order: texture, scale, offset. It differs from
        // the member order in OrvixTexEnv, so reordering the struct is harmless but reordering
        // these lines changes the format.
        transfer.Transfer(value.m_Texture, "m_Texture");
        transfer.Transfer(value.m_Scale, "m_Scale", kMetaFlagCompactValue);
        transfer.Transfer(value.m_Offset, "m_Offset", kMetaFlagCompactValue);
    }
};

template <class Value> struct StoredPropertyPair
{
    StoredPropertyName first;
    // Value-initialised, so a float that no element has supplied yet is 0 and not an indeterminate
    // value.
    Value second{};

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// One saved-property map as stored: "map" of "pair" elements. Readers set
// wasRead when the stored data has the map.
template <class Value> struct StoredPropertyMap : std::vector<StoredPropertyPair<Value>>
{
    bool wasRead = false;
};

typedef StoredPropertyMap<StoredTexEnv> StoredTexEnvMap;
typedef StoredPropertyMap<float> StoredFloatMap;
typedef StoredPropertyMap<ColorRGBAf> StoredColorMap;

// Converted data reuses one element record for every element, so a field an
// element lacks keeps the previous element's value.
template <class Value> void ReadConvertedElements(StoredPropertyMap<Value>& data, ConvertingReader& transfer)
{
    std::int32_t size = 0;
    // On failure wasRead stays false, which makes TransferSavedProperties keep the material's
    // current map.
    if (!transfer.ConvertingReadBeginArray("Array", "Array", size))
        return;
    data.clear();
    data.wasRead = true;
    // Declared outside the loop on purpose. If the first element stores 0.5 and the second has a
    // name but no value, the second is also saved as 0.5; a record made inside the loop would give
    // 0.
    StoredPropertyPair<Value> record;
    for (std::int32_t i = 0; i < size; ++i)
    {
        transfer.Transfer(record, "data");
        data.push_back(record);
    }
    transfer.ConvertingReadEndArray();
}
} // namespace

template <> struct SerializeTraits<StoredTagMap>
{
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction> static void Transfer(StoredTagMap& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data, kMetaFlagNone);
    }
    [[maybe_unused]] static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

template <class Value> struct SerializeTraits<StoredPropertyMap<Value>>
{
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction>
    static void Transfer(StoredPropertyMap<Value>& data, TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
            ReadConvertedElements(data, transfer);
        else
        {
            transfer.TransferArray(data, kMetaFlagNone);
            // Set even when the stored map has no elements, so an empty map in the data empties
            // the saved one.
            if constexpr (TransferFunction::IsReading())
                data.wasRead = true;
        }
    }
    [[maybe_unused]] static constexpr bool kIsBasicType = false;
    // Of the three value types only the texture entry holds a PPtr; floats and colours have no
    // references to visit.
    static constexpr bool kMightContainPPtr = std::is_same_v<Value, StoredTexEnv>;
};

namespace Orvix
{
namespace
{
// Stored records from a saved map: in id order, or sorted by name for files.
template <class Value, class Map, class Convert>
void FillStored(StoredPropertyMap<Value>& stored, const Map& map, bool sortByName, Convert convert)
{
    for (const auto& [id, value] : map)
    {
        StoredPropertyPair<Value> record;
        record.first.id = id;
        record.second = convert(value);
        stored.push_back(record);
    }
    // With id 3 named "_MainTex" and id 7 named "_Color", the loop above yields 3, 7 and the sort
    // turns that into 7, 3.
    if (sortByName)
        std::stable_sort(stored.begin(), stored.end(),
                         [](const StoredPropertyPair<Value>& a, const StoredPropertyPair<Value>& b) {
                             return std::strcmp(Glintform::FastPropertyName::GetName(a.first.id),
                                                Glintform::FastPropertyName::GetName(b.first.id)) < 0;
                         });
}

// The first entry of an id wins.
template <class Value, class Map, class Convert>
void ReplaceFromStored(const StoredPropertyMap<Value>& stored, Map& map, Convert convert)
{
    // Old entries go first, because emplace leaves an existing key untouched and would otherwise
    // keep the old values. For the same reason, a list with one id at 0.5 and again at 0.8 ends up
    // as 0.5.
    map.clear();
    for (const StoredPropertyPair<Value>& record : stored)
        map.emplace(record.first.id, convert(record.second));
}

struct SavedPropertiesNode
{
    SavedProperties& saved;
    StoredTexEnvMap texEnvs;
    StoredFloatMap floats;
    StoredColorMap colors;

    static const char* GetTypeString() { return "OrvixPropertySheet"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version of the nested property sheet, separate from the 6 that TransferFields sets
        // for the material.
        transfer.SetVersion(2);
        transfer.Transfer(texEnvs, "m_TexEnvs");
        transfer.Transfer(floats, "m_Floats");
        transfer.Transfer(colors, "m_Colors");
    }
};
} // namespace
} // namespace Orvix

template <> struct SerializeTraits<Orvix::SavedPropertiesNode>
{
    static const char* GetTypeString() { return "OrvixPropertySheet"; }
    template <class TransferFunction>
    static void Transfer(Orvix::SavedPropertiesNode& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
    [[maybe_unused]] static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;
};

namespace Orvix
{
template <class TransferFunction> void Material::TransferTagMap(TransferFunction& transfer)
{
    StoredTagMap stored;
    if constexpr (TransferFunction::IsWriting())
    {
        // Keyed by text so that the pairs come out in name order, whatever numbers the tags were
        // given in this run.
        std::map<std::string, std::string> byName;
        for (const auto& [key, value] : m_StringTagMap)
            byName[ShaderTagRegistry::GetName(key)] = ShaderTagRegistry::GetName(value);
        for (const auto& [key, value] : byName)
            stored.push_back({key, value});
    }
    // A transfer that neither reads nor writes sees an empty list here. Tags are plain strings
    // without references, so a reference visit misses nothing.
    transfer.Transfer(stored, "stringTagMap");
    if constexpr (TransferFunction::IsReading())
    {
        std::map<std::string, std::string> byName;
        // As with saved properties, the first pair of a repeated name wins.
        for (const StoredTagPair& pair : stored)
            byName.emplace(pair.first, pair.second);
        // There is no wasRead test for tags: whenever the list comes back empty, the material ends
        // up without own tags.
        m_StringTagMap.clear();
        for (const auto& [key, value] : byName)
        {
            // Taken in a statement of its own so that the value's name is registered before the
            // key's, in a fixed order.
            const int valueID = ShaderTagRegistry::GetOrCreate(value.c_str());
            m_StringTagMap[ShaderTagRegistry::GetOrCreate(key.c_str())] = valueID;
        }
    }
}

template <class TransferFunction> void Material::TransferSavedProperties(TransferFunction& transfer)
{
    constexpr bool kWriting = TransferFunction::IsWriting();
    SavedPropertiesNode node{m_SavedProperties, {}, {}, {}};
    // Filled for reference visits as well as for writing, since the textures are reached through
    // these lists. A reader starts with empty lists.
    if constexpr (!TransferFunction::IsReading())
    {
        const auto asTexEnv = [](const OrvixTexEnv& value) { return StoredTexEnv{value}; };
        const auto same = [](const auto& value) { return value; };
        // Sorting matters just for written data; other transfers take the cheaper id order.
        FillStored(node.texEnvs, m_SavedProperties.m_TexEnvs, kWriting, asTexEnv);
        FillStored(node.floats, m_SavedProperties.m_Floats, kWriting, same);
        FillStored(node.colors, m_SavedProperties.m_Colors, kWriting, same);
    }
    transfer.Transfer(node, "m_SavedProperties");
    // Only textures are copied back, as they alone hold references. The list was filled from this
    // same map and its ids are unchanged, so the subscript finds existing entries and adds none.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        // The visited references may have been written back.
        for (const auto& record : node.texEnvs)
            m_SavedProperties.m_TexEnvs[record.first.id].m_Texture = record.second.value.m_Texture;
    }
    if constexpr (TransferFunction::IsReading())
    {
        const auto fromTexEnv = [](const StoredTexEnv& value) { return value.value; };
        const auto same = [](const auto& value) { return value; };
        // Each map is replaced on its own. Data that has floats but no colours replaces the floats
        // and leaves the colours as they were.
        if (node.texEnvs.wasRead)
            ReplaceFromStored(node.texEnvs, m_SavedProperties.m_TexEnvs, fromTexEnv);
        if (node.floats.wasRead)
            ReplaceFromStored(node.floats, m_SavedProperties.m_Floats, same);
        if (node.colors.wasRead)
            ReplaceFromStored(node.colors, m_SavedProperties.m_Colors, same);
    }
}

template <class TransferFunction> void Material::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(6);
    if constexpr (TransferFunction::IsWriting())
    {
        // A material never built is written with its shader's defaults.
        Shader* shader = ResolvedShader();
        // Runs before TransferSavedProperties, which copies the saved maps out; added later, the
        // defaults would miss the written data. A material that already has a sheet skips this.
        if (m_PropertySheet == nullptr && shader != nullptr && shader->GetRuntimeShader() != nullptr &&
            shader->GetRuntimeShader()->GetDefaultProperties() != nullptr)
            AddDefaultsFromShader(*shader->GetRuntimeShader()->GetDefaultProperties());
    }
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
    TransferTagMap(transfer);
    TransferSavedProperties(transfer);
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(Material, NamedObject)
} // namespace Orvix
