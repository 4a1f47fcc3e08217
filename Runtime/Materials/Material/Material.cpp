/*
 * Keeps a material's values in two forms and feeds them to shader passes. The saved maps hold
 * values as given, keyed by property id. The property sheet holds what passes read: the shader's
 * defaults with the saved values laid over them, made linear where flagged. Setters write the
 * sheet, and the saved entry where one exists; SetPass refreshes a stale state key and applies the
 * pass with the material's keywords added. The sheet is built on demand and can be missing, so its
 * users call EnsureProperties and still test for null.
 */
#include "Runtime/Materials/Material/Material.h"

#include "Runtime/Materials/Material/MaterialInstanceHooks.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "Runtime/Textures/Texture/Texture.h"

#include <algorithm>
#include <cmath>

using Glintform::FastPropertyName;
using Glintform::PropertySheet;

namespace Orvix
{
namespace
{
constexpr int kInternalHideFlags = 61;
// Materials made from code share the shader system's label.
constexpr MemoryLabel kMaterialMemoryLabel = kMemShader;

// Shared materials, made on first request. These are plain pointers, so both the destructor and
// the class clean-up clear them; otherwise the getters would hand out a destroyed object.
Material* s_DefaultMaterial = nullptr;
Material* s_ShaderlessMaterial = nullptr;

// Asked at each conversion and not cached. A getter undoes a setter's conversion only while the
// colour space is the one the sheet was written under.
bool IsLinearSpace()
{
    return ShaderServices::GetActiveColorSpace() == 1;
}

// Searches only the index range of the given kind. An unknown name counts as not flagged, so its
// value is stored unconverted.
bool IsGammaFlagged(const PropertySheet& sheet, int kind, FastPropertyName name)
{
    for (int i = sheet.GetKindBegin(kind); i < sheet.GetKindEnd(kind); ++i)
    {
        if (sheet.GetPropertyName(i) == name)
            return (sheet.GetFlags(i) & Glintform::kShaderPropFlagGamma) != 0;
    }
    return false;
}

// Alpha passes through unchanged; GetColor and SetColorComponent keep to the same rule.
ColorRGBAf ToLinear(const ColorRGBAf& c)
{
    return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
}

float& ComponentOf(ColorRGBAf& c, int component)
{
    return component == 0 ? c.r : component == 1 ? c.g : component == 2 ? c.b : c.a;
}

float& ComponentOf(Vector4f& v, int component)
{
    return component == 0 ? v.x : component == 1 ? v.y : component == 2 ? v.z : v.w;
}

Vector4f AsVector(const ColorRGBAf& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

Object* CreateMaterialObject(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Material>(label, mode);
}

void InvalidateMaterialPassCaches()
{
    Material::InvalidateAllPassCaches();
}

// Only marks the keys. Each one is recomputed when its material next sets a pass or rebuilds its
// sheet.
void MarkAllMaterialsStateKeyDirty()
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    ListObjectsOfClass(Material::kClassID, materials, false);
    for (Object* object : materials)
        static_cast<Material*>(object)->SetStateKeyDirty();
}

void RegisterMaterialClass()
{
    // The parent class has to be registered before it is named as the base below.
    EnsureClassRegistered(NamedObject::kClassID);
    RegisterClassInfo(Material::kClassID, NamedObject::kClassID, "Material", sizeof(Material),
                      &CreateMaterialObject, false);
}

void InitializeMaterialClass()
{
    // Shader code reaches materials through these two function pointers.
    ShaderMaterialHooks hooks;
    hooks.invalidateAllPassCaches = &InvalidateMaterialPassCaches;
    hooks.markAllMaterialsStateKeyDirty = &MarkAllMaterialsStateKeyDirty;
    SetShaderMaterialHooks(hooks);
}

// Forgets the shared materials without deleting them, and installs empty hooks so that shader code
// no longer calls into this class.
void CleanupMaterialClass()
{
    s_DefaultMaterial = nullptr;
    s_ShaderlessMaterial = nullptr;
    SetShaderMaterialHooks(ShaderMaterialHooks());
}

const EngineClassRegistration s_MaterialClass(Material::kClassID, &RegisterMaterialClass, &InitializeMaterialClass,
                                              nullptr, &CleanupMaterialClass);
} // namespace

Material::Material(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

Material::~Material()
{
    if (s_DefaultMaterial == this)
        s_DefaultMaterial = nullptr;
    if (s_ShaderlessMaterial == this)
        s_ShaderlessMaterial = nullptr;
    ReleaseSheet();
}

void Material::ReleaseSheet()
{
    if (m_PropertySheet != nullptr)
    {
        // The sheet is released, not deleted, so its pointer back to this material is cleared
        // first in case the sheet is still held elsewhere.
        m_PropertySheet->SetOwner(nullptr);
        m_PropertySheet->Release();
        m_PropertySheet = nullptr;
    }
}

std::size_t Material::GetMemoryFootprint() const
{
    return sizeof(Material) + (m_PropertySheet != nullptr ? m_PropertySheet->GetMemoryUsage() : 0);
}

// Reset runs before OnAfterLoad, so the load step starts from cleared values. With no shader set
// yet, the sheet comes from the error shader if there is one; callers that assign a shader
// afterwards must build it again.
Material* Material::NewMaterial(int awakeMode, MemoryLabel label)
{
    Material* material =
        static_cast<Material*>(Object::CreateByClassID(kClassID, kInstanceIDNone, label, kCreateObjectDefault));
    if (material == nullptr)
        return nullptr;
    material->Reset();
    material->OnAfterLoad(awakeMode);
    return material;
}

// A null shader gives an empty name and the error shader's sheet. Unlike SetShader, this leaves
// the custom queue at -1, so GetRenderQueue keeps following the shader.
Material* Material::CreateMaterial(Shader* shader, int hideFlags)
{
    Material* material = NewMaterial(kAfterLoadCreatedAtRuntime, kMaterialMemoryLabel);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(shader != nullptr ? shader->GetName() : "");
    material->m_Shader = PPtr<Shader>(shader);
    // Assigning m_Shader does not touch the sheet left by NewMaterial, so it is rebuilt here.
    material->BuildProperties();
    return material;
}

// Carries over saved values, not the sheet: what the source holds only in its sheet, such as a
// matrix, is not copied. GetInstanceForRenderer copies the sheet as well.
Material* Material::CreateMaterialCopy(const Material& source, int hideFlags)
{
    Material* material = NewMaterial(kAfterLoadCreatedAtRuntime, kMaterialMemoryLabel);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    // Merged before the build, because BuildProperties lays the saved values over the shader's
    // defaults.
    material->MergeSavedProperties(source);
    material->BuildProperties();
    material->CopySettings(source);
    return material;
}

Shader* Material::ResolvedShader() const
{
    return m_Shader.Get();
}

// Never returns the error shader without need: ResolvedShader is tried first. UpdateStateHashes
// asks ResolvedShader instead, so a material that has fallen back to the error shader gets zero
// hashes.
Shader* Material::GetShader() const
{
    Shader* shader = ResolvedShader();
    return shader != nullptr ? shader : Shader::GetErrorShader();
}

void Material::SetShader(Shader* shader)
{
    // A null shader only clears the reference; the sheet, the saved values and the queue stay as
    // they were.
    if (shader == nullptr)
    {
        m_Shader = PPtr<Shader>();
        return;
    }
    m_Shader = PPtr<Shader>(shader);
    BuildProperties();
    // Replaces any custom queue with the new shader's own, or with -1, meaning none, when the
    // shader has no runtime data.
    m_CustomRenderQueue = shader->GetRuntimeShader() != nullptr ? shader->GetRuntimeShader()->GetQueue() : -1;
    ReleasePassCache();
}

// Starts the sheet as a copy of the shader's defaults, adds defaults not yet saved to the saved
// maps, then writes the saved values over the sheet. The order lets a saved value win over a
// default. Without a usable shader the old sheet is gone and none replaces it.
void Material::BuildProperties()
{
    ReleaseSheet();
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return;
    const PropertySheet* defaults = shader->GetRuntimeShader()->GetDefaultProperties();
    m_PropertySheet = defaults != nullptr ? PropertySheet::CreateCopy(GetMemoryLabel(), *defaults)
                                          : PropertySheet::Create(GetMemoryLabel());
    m_PropertySheet->SetOwner(this);
    if (defaults != nullptr)
        AddDefaultsFromShader(*defaults);
    ApplySavedProperties(*m_PropertySheet);
    // The hashes are computed from the sheet's contents, so they come last.
    UpdateStateHashes();
}

void Material::EnsureProperties()
{
    if (m_PropertySheet == nullptr)
        BuildProperties();
}

// Marks the properties as changed before the caller has written anything. Writes through the
// pointer bypass the setters and their saved values, so a rebuild of the sheet loses them. Null
// when no shader can supply a sheet.
Glintform::PropertySheet* Material::GetWritablePropertySheet()
{
    EnsureProperties();
    m_PropertiesChanged = true;
    return m_PropertySheet;
}

// The next EnsureProperties rebuilds the sheet from defaults and saved values. Matrices and
// compute buffers are stored only in the sheet and are lost here.
void Material::ReleaseProperties()
{
    ReleaseSheet();
    m_PropertiesChanged = true;
}

// Adds the shader's defaults to the saved maps without replacing an entry already there, since
// emplace does nothing for an existing id. Returns whether at least one was added. The setters
// update existing saved entries only, so this is what makes a shader's own properties savable.
bool Material::AddDefaultsFromShader(const PropertySheet& defaults)
{
    bool added = false;
    for (int i = defaults.GetKindBegin(Glintform::kShaderPropFloat); i < defaults.GetKindEnd(Glintform::kShaderPropFloat);
         ++i)
        added |= m_SavedProperties.m_Floats
                     .emplace(defaults.GetPropertyName(i).index, defaults.GetFloatAt(defaults.GetValueOffset(i)))
                     .second;
    for (int i = defaults.GetKindBegin(Glintform::kShaderPropVector);
         i < defaults.GetKindEnd(Glintform::kShaderPropVector); ++i)
    {
        // A texture's companion vectors must not become saved colours, or ApplySavedProperties
        // would write those copies back over them.
        if ((defaults.GetFlags(i) & Glintform::kShaderPropFlagTextureCompanion) != 0)
            continue;
        const Vector4f v = defaults.GetVectorAt(defaults.GetValueOffset(i));
        added |= m_SavedProperties.m_Colors.emplace(defaults.GetPropertyName(i).index, ColorRGBAf(v.x, v.y, v.z, v.w))
                     .second;
    }
    for (int i = defaults.GetKindBegin(Glintform::kShaderPropTexture);
         i < defaults.GetKindEnd(Glintform::kShaderPropTexture); ++i)
    {
        const std::int32_t id = defaults.GetPropertyName(i).index;
        if (m_SavedProperties.m_TexEnvs.count(id) != 0)
            continue;
        // Only scale and offset are taken from the default; the entry names no texture.
        OrvixTexEnv entry;
        if (const Glintform::TexEnv* texEnv = defaults.GetTextureEntry(defaults.GetValueOffset(i)).texEnv)
        {
            entry.m_Scale = Vector2f(texEnv->GetScaleX(), texEnv->GetScaleY());
            entry.m_Offset = Vector2f(texEnv->GetOffsetX(), texEnv->GetOffsetY());
        }
        m_SavedProperties.m_TexEnvs.emplace(id, entry);
        added = true;
    }
    return added;
}

// Writes a saved value only if the sheet already has that property. Values left from an earlier
// shader therefore stay saved but do not reach the sheet. Conversion happens on the way in, and
// the saved value keeps its original form.
void Material::ApplySavedProperties(PropertySheet& sheet)
{
    const bool linear = IsLinearSpace();
    for (const auto& [id, value] : m_SavedProperties.m_Floats)
    {
        const FastPropertyName name{id};
        const int offset = sheet.FindFloat(name);
        if (offset < 0)
            continue;
        const bool convert = linear && IsGammaFlagged(sheet, Glintform::kShaderPropFloat, name);
        sheet.SetFloat(name, convert ? GammaToLinearSpace(value) : value);
    }
    for (const auto& [id, color] : m_SavedProperties.m_Colors)
    {
        const FastPropertyName name{id};
        if (sheet.FindVector(name) < 0)
            continue;
        const bool convert = linear && IsGammaFlagged(sheet, Glintform::kShaderPropVector, name);
        sheet.SetVector(name, AsVector(convert ? ToLinear(color) : color));
    }
    for (const auto& [id, entry] : m_SavedProperties.m_TexEnvs)
    {
        const FastPropertyName name{id};
        if (sheet.FindTexture(name) < 0)
            continue;
        sheet.SetTextureWithPlacement(name, entry.m_Texture.Get(), entry.m_Scale.x, entry.m_Scale.y, entry.m_Offset.x,
                                      entry.m_Offset.y);
    }
}

// Entries already present here win, because insert does not overwrite.
void Material::MergeSavedProperties(const Material& source)
{
    for (const auto& entry : source.m_SavedProperties.m_Floats)
        m_SavedProperties.m_Floats.insert(entry);
    for (const auto& entry : source.m_SavedProperties.m_Colors)
        m_SavedProperties.m_Colors.insert(entry);
    for (const auto& entry : source.m_SavedProperties.m_TexEnvs)
        m_SavedProperties.m_TexEnvs.insert(entry);
}

// The keyword string and the keyword set are two forms of one value and must be copied together.
// The state key is not marked stale here; that is left to the caller.
void Material::CopySettings(const Material& source)
{
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_ShaderKeywordSet = source.m_ShaderKeywordSet;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    if (&source != this)
        m_StringTagMap = source.m_StringTagMap;
    m_LightmapFlags = source.m_LightmapFlags;
}

// Clears the hashes and the stale mark before the checks, so a material without a usable shader or
// sheet ends with zeros and is not tried again at each pass.
void Material::UpdateStateHashes()
{
    m_ShadowCasterHash = 0;
    m_StateKey = 0;
    m_StateKeyDirty = false;
    Shader* shader = ResolvedShader();
    if (shader == nullptr || m_PropertySheet == nullptr || shader->GetRuntimeShader() == nullptr)
        return;
    const GlobalShaderState& global = GetGlobalShaderState();
    int passIndex = 0;
    // A shader without a shadow caster pass leaves the caster hash at zero.
    if (Glintform::Pass* caster = shader->GetShadowCasterPass(shader->GetActiveSubShaderIndex(), passIndex))
        m_ShadowCasterHash = ProgramParameterHash(*caster, m_ShaderKeywordSet, m_PropertySheet, global, shader);
    Glintform::ShaderRuntime& runtime = *shader->GetRuntimeShader();
    m_StateKey = StatePropertyHash(runtime.GetStateProperties(), m_PropertySheet, global);
    // The device states are prepared under the key just computed, the same key that
    // SetPassWithShaderPass hands to the pass.
    runtime.PrepareDeviceStates(m_StateKey, m_PropertySheet, global);
}

// Marks the hashes stale only if the property feeds one of them: either the shadow caster pass
// refers to it, or it is among the shader's state properties. Other changes leave the key valid
// and avoid recomputing it.
void Material::OnPropertyChanged(std::int32_t id)
{
    Shader* shader = ResolvedShader();
    if (shader == nullptr || m_PropertySheet == nullptr || shader->GetRuntimeShader() == nullptr)
        return;
    int passIndex = 0;
    if (Glintform::Pass* caster = shader->GetShadowCasterPass(shader->GetActiveSubShaderIndex(), passIndex))
    {
        // The caster's references are kept by name, so the id is turned into its name; the state
        // properties below are compared by id.
        if (caster->GetReferencedProperties().names.count(FastPropertyName::GetName(id)) != 0)
        {
            m_StateKeyDirty = true;
            return;
        }
    }
    const std::vector<std::int32_t>& stateProperties = shader->GetRuntimeShader()->GetStateProperties();
    if (std::find(stateProperties.begin(), stateProperties.end(), id) != stateProperties.end())
        m_StateKeyDirty = true;
}

// The saved entry gets the value as given and the sheet gets the converted one. An id with no
// saved entry is written to the sheet alone, so it does not survive a rebuild.
void Material::SetFloat(std::int32_t id, float value)
{
    EnsureProperties();
    m_PropertiesChanged = true;
    const auto saved = m_SavedProperties.m_Floats.find(id);
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    if (m_PropertySheet == nullptr)
        return;
    const FastPropertyName name{id};
    const bool convert = m_PropertySheet->FindFloat(name) >= 0 && IsLinearSpace() &&
                         IsGammaFlagged(*m_PropertySheet, Glintform::kShaderPropFloat, name);
    m_PropertySheet->SetFloat(name, convert ? GammaToLinearSpace(value) : value);
    OnPropertyChanged(id);
}

// Reads the sheet and undoes the conversion made by SetFloat. A property the sheet lacks reads as
// 0.
float Material::GetFloat(std::int32_t id)
{
    EnsureProperties();
    const FastPropertyName name{id};
    const int offset = m_PropertySheet != nullptr ? m_PropertySheet->FindFloat(name) : -1;
    if (offset < 0)
        return 0.0f;
    const float value = m_PropertySheet->GetFloatAt(offset);
    return IsLinearSpace() && IsGammaFlagged(*m_PropertySheet, Glintform::kShaderPropFloat, name)
               ? LinearToGammaSpace(value)
               : value;
}

// Follows SetFloat, with red, green and blue converted and alpha left alone.
void Material::SetColor(std::int32_t id, const ColorRGBAf& color)
{
    EnsureProperties();
    m_PropertiesChanged = true;
    const auto saved = m_SavedProperties.m_Colors.find(id);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = color;
    if (m_PropertySheet == nullptr)
        return;
    const FastPropertyName name{id};
    const bool convert = m_PropertySheet->FindVector(name) >= 0 && IsLinearSpace() &&
                         IsGammaFlagged(*m_PropertySheet, Glintform::kShaderPropVector, name);
    m_PropertySheet->SetVector(name, AsVector(convert ? ToLinear(color) : color));
    OnPropertyChanged(id);
}

// Changes one channel and keeps the other three. Component 2, for example, is blue in the saved
// colour and z in the sheet's vector; a component outside 0..3 changes nothing.
void Material::SetColorComponent(std::int32_t id, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    EnsureProperties();
    m_PropertiesChanged = true;
    const auto saved = m_SavedProperties.m_Colors.find(id);
    if (saved != m_SavedProperties.m_Colors.end())
        ComponentOf(saved->second, component) = value;
    if (m_PropertySheet == nullptr)
        return;
    const FastPropertyName name{id};
    const int offset = m_PropertySheet->FindVector(name);
    // A property new to the sheet starts from zeros: setting component 1 to 0.5 stores (0, 0.5, 0,
    // 0).
    Vector4f vector(0.0f, 0.0f, 0.0f, 0.0f);
    float stored = value;
    if (offset >= 0)
    {
        // The other channels are already in the sheet's form, so only the new value is converted,
        // and never for alpha.
        vector = m_PropertySheet->GetVectorAt(offset);
        if (component < 3 && IsLinearSpace() && IsGammaFlagged(*m_PropertySheet, Glintform::kShaderPropVector, name))
            stored = GammaToLinearSpace(value);
    }
    ComponentOf(vector, component) = stored;
    m_PropertySheet->SetVector(name, vector);
    OnPropertyChanged(id);
}

// A missing property reads as four zeros, alpha included.
ColorRGBAf Material::GetColor(std::int32_t id)
{
    EnsureProperties();
    const FastPropertyName name{id};
    const int offset = m_PropertySheet != nullptr ? m_PropertySheet->FindVector(name) : -1;
    if (offset < 0)
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector4f v = m_PropertySheet->GetVectorAt(offset);
    if (IsLinearSpace() && IsGammaFlagged(*m_PropertySheet, Glintform::kShaderPropVector, name))
        return ColorRGBAf(LinearToGammaSpace(v.x), LinearToGammaSpace(v.y), LinearToGammaSpace(v.z), v.w);
    return ColorRGBAf(v.x, v.y, v.z, v.w);
}

// Matrices have no saved map, so the value lasts only as long as the sheet.
void Material::SetMatrix(std::int32_t id, const Matrix4x4f& matrix)
{
    EnsureProperties();
    m_PropertiesChanged = true;
    if (m_PropertySheet != nullptr)
        m_PropertySheet->SetMatrix(FastPropertyName{id}, matrix);
    OnPropertyChanged(id);
}

void Material::SetTexture(std::int32_t id, Texture* texture)
{
    // The saved entry is updated before the shader check, so the choice is kept for a later build
    // even while no shader is available.
    const auto saved = m_SavedProperties.m_TexEnvs.find(id);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = PPtr<Texture>(texture);
    Shader* shader = ResolvedShader();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return;
    EnsureProperties();
    m_PropertiesChanged = true;
    if (m_PropertySheet != nullptr)
        m_PropertySheet->SetTexture(FastPropertyName{id}, texture);
    OnPropertyChanged(id);
}

// Reads the saved entry, not the sheet. Building first gives the shader's own texture properties
// their entries; an id without one yields null.
Texture* Material::GetTexture(std::int32_t id)
{
    EnsureProperties();
    const auto saved = m_SavedProperties.m_TexEnvs.find(id);
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Texture.Get() : nullptr;
}

void Material::SetTextureOffset(std::int32_t id, const Vector2f& offset)
{
    EnsureProperties();
    m_PropertiesChanged = true;
    const auto saved = m_SavedProperties.m_TexEnvs.find(id);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Offset = offset;
    if (m_PropertySheet != nullptr)
        m_PropertySheet->SetTextureOffset(FastPropertyName{id}, offset.x, offset.y);
    OnPropertyChanged(id);
}

void Material::SetTextureScale(std::int32_t id, const Vector2f& scale)
{
    EnsureProperties();
    m_PropertiesChanged = true;
    const auto saved = m_SavedProperties.m_TexEnvs.find(id);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Scale = scale;
    if (m_PropertySheet != nullptr)
        m_PropertySheet->SetTextureScale(FastPropertyName{id}, scale.x, scale.y);
    OnPropertyChanged(id);
}

// Components 0 and 1 are scale x and y, 2 and 3 are offset x and y. Component 3 thus picks the
// offset, since 3 is not below 2, and its y, since 3 is odd.
void Material::SetTextureScaleOffsetComponent(std::int32_t id, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    EnsureProperties();
    m_PropertiesChanged = true;
    const auto saved = m_SavedProperties.m_TexEnvs.find(id);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        Vector2f& pair = component < 2 ? saved->second.m_Scale : saved->second.m_Offset;
        (component % 2 == 0 ? pair.x : pair.y) = value;
    }
    if (m_PropertySheet != nullptr)
        m_PropertySheet->SetTextureScaleOffsetComponent(FastPropertyName{id}, component, value);
    OnPropertyChanged(id);
}

// Prefers the sheet's value, then the saved entry, then zero.
Vector2f Material::GetTextureOffset(std::int32_t id)
{
    EnsureProperties();
    const int offset = m_PropertySheet != nullptr ? m_PropertySheet->FindTexture(FastPropertyName{id}) : -1;
    if (offset >= 0)
    {
        if (const Glintform::TexEnv* texEnv = m_PropertySheet->GetTextureEntry(offset).texEnv)
            return Vector2f(texEnv->GetOffsetX(), texEnv->GetOffsetY());
    }
    const auto saved = m_SavedProperties.m_TexEnvs.find(id);
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Offset : Vector2f(0.0f, 0.0f);
}

// The handle is kept only in the sheet, as with matrices, and the state key is not marked stale.
void Material::SetComputeBuffer(std::int32_t id, std::int32_t handle)
{
    EnsureProperties();
    m_PropertiesChanged = true;
    if (m_PropertySheet != nullptr)
        m_PropertySheet->SetComputeBuffer(FastPropertyName{id}, handle);
}

// Tests the sheet, so a value saved for an earlier shader does not count unless the present sheet
// has that property too.
bool Material::HasProperty(std::int32_t id)
{
    EnsureProperties();
    return m_PropertySheet != nullptr && m_PropertySheet->FindPropertyIndex(FastPropertyName{id}) >= 0;
}

// The set and its string form change together, since Reset and OnAfterLoad parse the set back from
// the string. A negative index, or a keyword already on, changes nothing.
void Material::EnableKeyword(const std::string& name)
{
    const int index = ShaderKeywordMap::GetOrCreate(name.c_str());
    if (index < 0 || m_ShaderKeywordSet.IsEnabled(index))
        return;
    m_ShaderKeywordSet.Enable(index);
    ShaderKeywordSet::ToString(m_ShaderKeywordSet, m_ShaderKeywords);
    // The shadow caster hash depends on the keyword set.
    m_StateKeyDirty = true;
}

void Material::DisableKeyword(const std::string& name)
{
    const int index = ShaderKeywordMap::GetOrCreate(name.c_str());
    if (index < 0 || !m_ShaderKeywordSet.IsEnabled(index))
        return;
    m_ShaderKeywordSet.Disable(index);
    ShaderKeywordSet::ToString(m_ShaderKeywordSet, m_ShaderKeywords);
    m_StateKeyDirty = true;
}

std::vector<std::string> Material::GetShaderKeywords() const
{
    std::vector<std::string> names;
    ShaderKeywordSet::GetNames(m_ShaderKeywordSet, names);
    return names;
}

// Tag values are ids as well; a negative one means the tag was not found and gives the caller's
// default.
std::string Material::GetTag(const std::string& tag, bool activeSubShaderOnly, const std::string& defaultValue)
{
    const int value = GetTagValueID(ShaderTagRegistry::GetOrCreate(tag.c_str()), activeSubShaderOnly);
    return value < 0 ? defaultValue : ShaderTagRegistry::GetName(value);
}

// The material's own tag wins over the shader's. A negative own value counts as not set and falls
// through to the shader.
int Material::GetTagValueID(int tag, bool activeSubShaderOnly) const
{
    const auto own = m_StringTagMap.find(tag);
    if (own != m_StringTagMap.end() && own->second >= 0)
        return own->second;
    Shader* shader = ResolvedShader();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return -1;
    const Glintform::ShaderRuntime& runtime = *shader->GetRuntimeShader();
    if (activeSubShaderOnly)
        return runtime.GetTag(tag);
    // Subshaders are searched in order, and the first that has the tag decides.
    for (int i = 0; i < runtime.GetSubShaderCount(); ++i)
    {
        const Glintform::ShaderTagMap& tags = runtime.GetSubShader(i)->GetTags();
        const auto found = tags.find(tag);
        if (found != tags.end())
            return found->second;
    }
    return -1;
}

int Material::GetOwnTagValueID(int tag) const
{
    const auto own = m_StringTagMap.find(tag);
    return own != m_StringTagMap.end() ? own->second : -1;
}

// A custom queue of 0 or more wins, so 0 is a valid choice and -1 means to use the shader's.
int Material::GetRenderQueue() const
{
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Shader* shader = GetShader();
    return shader != nullptr && shader->GetRuntimeShader() != nullptr ? shader->GetRuntimeShader()->GetQueue()
                                                                      : kDefaultRenderQueue;
}

// Counts the passes of the active subshader; SetPass takes its subshader index from the caller.
int Material::GetPassCount() const
{
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr ||
        shader->GetRuntimeShader()->GetSubShaderCount() == 0)
        return 0;
    const Glintform::ShaderRuntime& runtime = *shader->GetRuntimeShader();
    return runtime.GetSubShader(runtime.GetActiveSubShaderIndex())->GetPassCount();
}

// Uses GetShader, so a material whose shader is missing draws with the error shader's passes. A
// refused index returns null before any state is touched.
const ChannelAssigns* Material::SetPass(int passIndex, GlobalShaderState& state, int subShaderIndex)
{
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return nullptr;
    // The indices come from callers and shader data alike: refuse any that
    // would read past the shader's arrays instead of applying a stray pass.
    const Glintform::ShaderRuntime& runtime = *shader->GetRuntimeShader();
    ORVIX_CHECK(subShaderIndex >= 0 && subShaderIndex < runtime.GetSubShaderCount(), nullptr,
                "Material '%s': subshader %d out of range (shader '%s' has %d); pass not set", GetName(),
                subShaderIndex, shader->GetName(), runtime.GetSubShaderCount());
    const Glintform::SubShader& subShader = *runtime.GetSubShader(subShaderIndex);
    ORVIX_CHECK(passIndex >= 0 && passIndex < subShader.GetPassCount(), nullptr,
                "Material '%s': pass %d out of range (subshader %d of shader '%s' has %d); pass not set", GetName(),
                passIndex, subShaderIndex, shader->GetName(), subShader.GetPassCount());
    return SetPassWithShaderPass(subShader.GetPass(passIndex), state, shader, passIndex);
}

const ChannelAssigns* Material::SetPassWithShaderPass(Glintform::Pass* pass, GlobalShaderState& state, Shader* shader,
                                                      int passIndex)
{
    // Restored on the single way out below; nothing in between unwinds.
    const ShaderKeywordSet saved = state.m_Keywords;
    // The material's keywords are added to the global ones for this pass only. They must be in
    // place before the pass is applied and are taken back out afterwards, or they would affect the
    // next material.
    state.m_Keywords |= m_ShaderKeywordSet;
    // Comes before the stale check, because building a sheet also refreshes the hashes and clears
    // the mark.
    EnsureProperties();
    if (m_StateKeyDirty)
        UpdateStateHashes();
    if (m_PropertiesChanged)
        ReleasePassCache();
    GetGfxDevice().IncrementSetPassCalls();
    // Given the sheet as it stands, which can be null here.
    const ChannelAssigns* channels = pass != nullptr ? pass->Apply(m_StateKey, m_PropertySheet, state, shader) : nullptr;
    state.m_Keywords = saved;
    return channels;
}

// Covers the shader reference, the keywords and the saved values. The queue, the tags, the
// lightmap flags and values held only in the sheet do not change the result. Each value is
// preceded by its id, so the same number under another property gives different input.
std::uint32_t Material::ComputeCRC() const
{
    std::uint32_t crc = CRC32Begin();
    const InstanceID shader = m_Shader.GetInstanceID();
    crc = CRC32Update(crc, &shader, sizeof(shader));
    const std::uint64_t keywords[2] = {m_ShaderKeywordSet.GetWord(0), m_ShaderKeywordSet.GetWord(1)};
    crc = CRC32Update(crc, keywords, sizeof(keywords));
    for (const auto& [id, entry] : m_SavedProperties.m_TexEnvs)
    {
        const InstanceID texture = entry.m_Texture.GetInstanceID();
        crc = CRC32Update(crc, &id, sizeof(id));
        crc = CRC32Update(crc, &entry.m_Scale, sizeof(entry.m_Scale));
        crc = CRC32Update(crc, &entry.m_Offset, sizeof(entry.m_Offset));
        crc = CRC32Update(crc, &texture, sizeof(texture));
    }
    for (const auto& [id, value] : m_SavedProperties.m_Floats)
    {
        crc = CRC32Update(crc, &id, sizeof(id));
        crc = CRC32Update(crc, &value, sizeof(value));
    }
    for (const auto& [id, color] : m_SavedProperties.m_Colors)
    {
        crc = CRC32Update(crc, &id, sizeof(id));
        crc = CRC32Update(crc, &color, sizeof(color));
    }
    return CRC32Finish(crc);
}

// Gives a renderer its own copy, so that changes do not reach others using the same material. A
// null material stands for the default one; null is returned only if no material could be made.
Material* Material::GetInstanceForRenderer(Material* material, const Object& renderer)
{
    if (material == nullptr)
        material = GetDefaultMaterial();
    if (material == nullptr)
        return nullptr;
    // Already this renderer's copy: returning it keeps repeated calls from copying a copy.
    if (material->m_OwnerRendererID == renderer.GetInstanceID())
        return material;
    // Ensures the source has its sheet, if it can have one, before it is cloned and copied.
    material->EnsureProperties();
    const MaterialInstanceHooks& hooks = GetMaterialInstanceHooks();
    Material* copy = hooks.cloneForInstance != nullptr ? hooks.cloneForInstance(*material) : nullptr;
    if (copy == nullptr)
        copy = NewMaterial(kAfterLoadCreatedAtRuntime, material->GetMemoryLabel());
    if (copy == nullptr)
        return nullptr;
    copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_OwnerRendererID = renderer.GetInstanceID();
    // Drops the sheet that creation may have built, so that the source's can take its place.
    copy->ReleaseSheet();
    if (material->m_PropertySheet != nullptr)
    {
        copy->m_PropertySheet = PropertySheet::CreateCopy(copy->GetMemoryLabel(), *material->m_PropertySheet);
        copy->m_PropertySheet->SetOwner(copy);
    }
    copy->CopySettings(*material);
    copy->m_SavedProperties = material->m_SavedProperties;
    // Shader, sheet and keywords match the source's, so its hashes and stale mark are taken over
    // without recomputing.
    copy->m_ShadowCasterHash = material->m_ShadowCasterHash;
    copy->m_StateKey = material->m_StateKey;
    copy->m_StateKeyDirty = material->m_StateKeyDirty;
    return copy;
}

// Returns the record by reference, so whoever installs a clone hook writes straight into it.
MaterialInstanceHooks& GetMaterialInstanceHooks()
{
    static MaterialInstanceHooks s_Hooks;
    return s_Hooks;
}

// Takes over saved values, sheet and settings but keeps this material's own shader.
void Material::CopyPropertiesFromMaterial(Material& source)
{
    if (&source != this)
        m_SavedProperties = source.m_SavedProperties;
    source.EnsureProperties();
    // Copied before the old sheet is released: when the source is this material, the other order
    // would lose the values.
    PropertySheet* copy = source.m_PropertySheet != nullptr
                              ? PropertySheet::CreateCopy(GetMemoryLabel(), *source.m_PropertySheet)
                              : nullptr;
    ReleaseSheet();
    m_PropertySheet = copy;
    if (m_PropertySheet != nullptr)
        m_PropertySheet->SetOwner(this);
    m_PropertiesChanged = true;
    CopySettings(source);
    // The key still describes the old sheet and keywords.
    m_StateKeyDirty = true;
}

// Uses the "Standard" shader, or the error shader if that cannot be found. A failed creation
// leaves the pointer null, so the next call tries again.
Material* Material::GetDefaultMaterial()
{
    if (s_DefaultMaterial != nullptr)
        return s_DefaultMaterial;
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapper())
        shader = mapper->FindShader("Standard");
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    s_DefaultMaterial = CreateMaterial(shader, kInternalHideFlags);
    return s_DefaultMaterial;
}

// No shader is assigned, so GetShader supplies the error shader when this material is drawn.
Material* Material::GetShaderlessMaterial()
{
    if (s_ShaderlessMaterial != nullptr)
        return s_ShaderlessMaterial;
    s_ShaderlessMaterial = NewMaterial(kAfterLoadCreatedAtRuntime, kMaterialMemoryLabel);
    if (s_ShaderlessMaterial != nullptr)
        s_ShaderlessMaterial->SetHideFlags(kInternalHideFlags);
    return s_ShaderlessMaterial;
}

void Material::InvalidateAllPassCaches()
{
    // Materials keep no pass cache and join no list, so nothing is pending.
}

// Clears the saved values and the custom queue but keeps the shader if it resolves, along with the
// keyword string.
void Material::Reset()
{
    m_CustomRenderQueue = -1;
    ReleaseSheet();
    m_PropertiesChanged = true;
    m_SavedProperties = SavedProperties();
    // A reference that does not resolve is dropped for good here, whereas OnAfterLoad keeps it and
    // waits.
    if (ResolvedShader() == nullptr)
    {
        m_Shader = PPtr<Shader>();
        if (Shader::GetErrorShader() == nullptr)
            return;
    }
    ShaderKeywordSet::Parse(m_ShaderKeywords.c_str(), m_ShaderKeywordSet);
    BuildProperties();
}

void Material::OnAfterLoad(int)
{
    // The string is the stored form, so the set is derived from it again after loading.
    ShaderKeywordSet::Parse(m_ShaderKeywords.c_str(), m_ShaderKeywordSet);
    ReleaseSheet();
    m_PropertiesChanged = true;
    // A stored shader not reachable yet (read later in the same load) would
    // leave the error shader's sheet for good: the sheet waits for first use.
    if (ResolvedShader() == nullptr && m_Shader.GetInstanceID() != kInstanceIDNone)
        return;
    BuildProperties();
}
} // namespace Orvix
