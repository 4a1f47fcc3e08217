/*
 * Resolves shader names to loaded shaders through a table of shader references and names that is
 * stored with the manager. Adding a shader or reading stored data changes the reference-to-name
 * map first, and the name index is then rebuilt from it, so lookups see the change only after that
 * rebuild. A name the index lacks is tried once more under its replacement from a fixed rename
 * table. Dependency lookups build on this, parsing the shader they find and recording it in the
 * caller's list, or search that list alone. Registration of the two engine classes happens through
 * namespace-scope objects.
 */
#include "Runtime/Shaders/Shader/ScriptMapper.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Shaders/Glintform/GlintformRecords.h"
#include "Runtime/Shaders/Passes/GlintformProgram.h"
#include "Runtime/Shaders/Shader/Shader.h"

#include <cstring>
#include <vector>

namespace
{
// One rename, matched by exact text. The table is scanned from the top, so if an old name were
// entered twice, the upper row would win.
struct LegacyShaderName
{
    const char* oldName;
    const char* newName;
};

// Several old names begin with a blank; they are kept as they were stored.
const LegacyShaderName kLegacyShaderNames[] = {
    {"Diffuse", "Legacy Shaders/Diffuse"},
    {"Bumped Specular", "Legacy Shaders/Bumped Specular"},
    {"Bumped Diffuse", "Legacy Shaders/Bumped Diffuse"},
    {"VertexLit", "Legacy Shaders/VertexLit"},
    {"Parallax Specular", "Legacy Shaders/Parallax Specular"},
    {"Parallax Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"Specular", "Legacy Shaders/Specular"},
    {"Diffuse Detail", "Legacy Shaders/Diffuse Detail"},
    {"Decal", "Legacy Shaders/Decal"},
    {"Reflective/Bumped Diffuse", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/VertexLit", "Legacy Shaders/Reflective/VertexLit"},
    {"Reflective/Parallax Specular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Reflective/Parallax Diffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"Reflective/Specular", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Diffuse", "Legacy Shaders/Reflective/Diffuse"},
    {"Reflective/Bumped VertexLit", "Legacy Shaders/Reflective/Bumped VertexLit"},
    {"Reflective/Bumped Specular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"Reflective/Bumped Unlit", "Legacy Shaders/Reflective/Bumped Unlit"},
    {"Self-Illumin/Bumped Diffuse", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/Parallax Specular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {"Self-Illumin/Parallax Diffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"Self-Illumin/Specular", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Diffuse", "Legacy Shaders/Self-Illumin/Diffuse"},
    {"Self-Illumin/Bumped Specular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"Self-Illumin/VertexLit", "Legacy Shaders/Self-Illumin/VertexLit"},
    {"Transparent/Bumped Diffuse", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Transparent/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Transparent/Parallax Specular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Transparent/Parallax Diffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"Transparent/Specular", "Legacy Shaders/Transparent/Specular"},
    {"Transparent/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Transparent/Bumped Specular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"Transparent/Cutout/VertexLit", "Legacy Shaders/Transparent/Cutout/VertexLit"},
    {"Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit"},
    {"Transparent/Cutout/Specular", "Legacy Shaders/Transparent/Cutout/Specular"},
    {"Transparent/Cutout/Diffuse", "Legacy Shaders/Transparent/Cutout/Diffuse"},
    {"Transparent/Cutout/Bumped Specular", "Legacy Shaders/Transparent/Cutout/Bumped Specular"},
    {"Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Bumped Diffuse"},
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
    {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
    {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};

// One stored (reference, name) pair of the map.
struct StoredShaderName
{
    // The reference leads the pair because the stored map is keyed by shader, not by name. Two
    // shaders may therefore share one name.
    PPtr<Shader> first;
    std::string second;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// A type of its own rather than a plain vector, so that the SerializeTraits specialization below
// applies to this list alone and can store it as a "map". Being a vector, it can hold the same
// reference twice until the pairs are written back.
struct StoredShaderNames : std::vector<StoredShaderName>
{
};

// The stored map's "m_ObjectToName" node.
struct StoredNameToObjectMap
{
    StoredShaderNames entries;

    static const char* GetTypeString() { return "NameToObjectMap"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(entries, "m_ObjectToName");
    }
};

Object* CreateScriptMapper(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<ScriptMapper>(label, mode);
}

// The base class is registered first, because the class info that follows names it as the parent.
void RegisterScriptMapperClass()
{
    EnsureClassRegistered(GlobalGameManager::kClassID);
    RegisterClassInfo(ScriptMapper::kClassID, GlobalGameManager::kClassID, "ScriptMapper", sizeof(ScriptMapper),
                      &CreateScriptMapper, false);
}

Object* CreateCGProgram(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<CGProgram>(label, mode);
}

void RegisterCGProgramClass()
{
    EnsureClassRegistered(TextAsset::kClassID);
    RegisterClassInfo(CGProgram::kClassID, TextAsset::kClassID, "CGProgram", sizeof(CGProgram), &CreateCGProgram,
                      false);
}

// Constructed at namespace scope, so the class ID and its registration function are handed over
// without an explicit call in this code.
const EngineClassRegistration s_ScriptMapperClass(ScriptMapper::kClassID, &RegisterScriptMapperClass, nullptr,
                                                  nullptr, nullptr);
const EngineClassRegistration s_CGProgramClass(CGProgram::kClassID, &RegisterCGProgramClass, nullptr, nullptr,
                                               nullptr);
} // namespace

// Stands outside the unnamed namespace because a specialization has to belong to the namespace of
// its primary template, and ahead of TransferFields, which uses it.
template <> struct SerializeTraits<StoredShaderNames>
{
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction> static void Transfer(StoredShaderNames& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data, kMetaFlagNone);
    }
    [[maybe_unused]] static constexpr bool kIsBasicType = false;
    // True because each pair carries a PPtr to a shader.
    static constexpr bool kMightContainPPtr = true;
};

// Compares whole names with case and leading blanks counting: " Glossy" gives "Legacy
// Shaders/Specular", while "Glossy" has no row and gives null. A null name also gives null. The
// result points to a string literal, so the caller may keep it and must not free it.
const char* FindLegacyShaderName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const LegacyShaderName& row : kLegacyShaderNames)
    {
        if (std::strcmp(row.oldName, name) == 0)
            return row.newName;
    }
    return nullptr;
}

// Chooses among all live shaders of one name. The first one is taken whatever its flags, and a
// later one replaces it unless it carries the full internal mask. With internal A, ordinary B and
// ordinary C in that order, C is returned; with internal shaders alone, the first stays. Null is
// looked up as the empty name.
Shader* NameToObjectMap::Find(const char* name) const
{
    Shader* result = nullptr;
    const auto range = m_NameToObject.equal_range(name != nullptr ? name : "");
    for (auto entry = range.first; entry != range.second; ++entry)
    {
        // A reference may no longer lead to a shader; such entries are passed over so that they
        // cannot hide a live one of the same name.
        Shader* shader = entry->second.Get();
        if (shader == nullptr)
            continue;
        // The whole mask is compared, so a shader with just part of these flags set counts as
        // ordinary.
        if (result == nullptr ||
            (shader->GetHideFlags() & kInternalShaderHideFlags) != kInternalShaderHideFlags)
            result = shader;
    }
    return result;
}

// Derives the name index entirely from m_ObjectToName. Code that edits that map directly has to
// call this afterwards, or Find keeps answering from the old names.
void NameToObjectMap::Rebuild()
{
    m_NameToObject.clear();
    for (const auto& entry : m_ObjectToName)
        m_NameToObject.emplace(entry.second, PPtr<Shader>(entry.first));
}

void NameToObjectMap::Add(InstanceID shader, const std::string& name)
{
    // emplace does not overwrite, so a shader already listed keeps its earlier name and the index
    // is left alone. Each new shader costs a rebuild of the whole index.
    if (m_ObjectToName.emplace(shader, name).second)
        Rebuild();
}

template <class TransferFunction> void ScriptMapper::TransferFields(TransferFunction& transfer)
{
    // In the unused-asset sweep the map is shown only when m_PreloadShaders is set; otherwise its
    // references stay out of that pass and do not count as uses of the shaders. Every other
    // transfer includes it.
    const bool present = (transfer.GetFlags() & kTransferUnusedAssetSweep) == 0 || m_PreloadShaders;
    if (present)
    {
        // Filled on every pass, not just when writing: the remapping pass works on the references
        // already present, and an empty list would wipe the map at the write-back below.
        StoredNameToObjectMap stored;
        for (const auto& entry : m_Shaders.GetObjectToName())
            stored.entries.push_back({PPtr<Shader>(entry.first), entry.second});
        transfer.Transfer(stored, "m_Shaders");
        if constexpr (!TransferFunction::IsWriting())
        {
            // Readers and the remapping pass write the pairs back; a
            // reference met twice keeps its first name.
            NameToObjectMap::ObjectToName& objects = m_Shaders.GetObjectToName();
            // Cleared first because emplace keeps existing entries, which would let old names
            // survive over the transferred ones.
            objects.clear();
            for (const StoredShaderName& entry : stored.entries)
                objects.emplace(entry.first.GetInstanceID(), entry.second);
            // The map was edited directly, without Add, so the index has to be renewed here.
            m_Shaders.Rebuild();
        }
    }
    // Transferred on every pass, the sweep included, and after the map. The test above therefore
    // uses the value held before this transfer.
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(ScriptMapper, GlobalGameManager)

Shader* ScriptMapper::FindShader(const char* name) const
{
    // The name as given goes first, so a shader really called "Diffuse" wins over the renamed
    // "Legacy Shaders/Diffuse".
    if (Shader* shader = m_Shaders.Find(name))
        return shader;
    // Reached only when the direct lookup fails: "RenderFX/Skybox" is then sought as "Skybox/6
    // Sided". The replacement is not translated again.
    if (const char* newName = FindLegacyShaderName(name))
        return m_Shaders.Find(newName);
    return nullptr;
}

// Lists the shader under the name passed in, which is not checked against the shader's own. A null
// shader is ignored.
void ScriptMapper::AddShader(Shader* shader, const std::string& name)
{
    if (shader != nullptr)
        m_Shaders.Add(shader->GetInstanceID(), name);
}

// With listOnly the search stays within the given dependencies and leaves them unchanged; name
// must then be non-null, as it is compared with a std::string. Otherwise the script mapper is
// asked, and a shader it finds is added to the list. Either way the returned shader has been
// through EnsureParsed.
Shader* ScriptMapper::FindShaderForDependency(const char* name, ShaderDependencyList& dependencies, bool listOnly)
{
    std::string& currentName = GetGlintformParserGlobals().currentShaderName;
    // Copied by value, since currentName refers to the parser's global, which parsing another
    // shader below may overwrite while the caller is still working on its own.
    const std::string savedName = currentName;
    // The name the conversion's pass messages print, restored likewise.
    const std::string savedPassName = GetCurrentShaderName();
    Shader* found = nullptr;
    if (listOnly)
    {
        const char* newName = FindLegacyShaderName(name);
        // Old and new names count equally here, and list order decides. For "Diffuse", a list of
        // "Legacy Shaders/Diffuse" then "Diffuse" gives the former, whereas FindShader would
        // prefer the latter.
        for (const PPtr<Shader>& reference : dependencies)
        {
            Shader* shader = reference.Get();
            if (shader == nullptr)
                continue;
            // Has to come before GetParsedName, which reports the name obtained by parsing.
            Shader::EnsureParsed(shader);
            const std::string declared = shader->GetParsedName();
            if (declared == name || (newName != nullptr && declared == newName))
            {
                found = shader;
                break;
            }
        }
    }
    else if (ScriptMapper* mapper = GetScriptMapper())
        found = mapper->FindShader(name);
    // Needed for shaders that came from the mapper; those matched in the list were already put
    // through this call.
    if (found != nullptr)
        Shader::EnsureParsed(found);
    // Restored before the null return, so a failed search also leaves the caller's names as they
    // were, even if it parsed several candidates.
    currentName = savedName;
    SetCurrentShaderName(savedPassName.c_str());
    if (found == nullptr)
        return nullptr;
    if (!listOnly)
    {
        // References are compared before adding, so asking for the same shader repeatedly, or by
        // both its old and new name, lists it once.
        const PPtr<Shader> reference(found);
        bool listed = false;
        for (const PPtr<Shader>& existing : dependencies)
            listed = listed || existing == reference;
        if (!listed)
            dependencies.push_back(reference);
    }
    return found;
}

// May yield null, which the dependency lookup above treats as a shader not found.
ScriptMapper* GetScriptMapper()
{
    return GetGlobalManagerAs<ScriptMapper>(kManagerScriptMapper);
}
