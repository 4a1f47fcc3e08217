/*
 * Turns a shader asset's text into a runtime shader and replaces it when the text, the device or
 * the support verdict changes. Loading, text changes, pending parses and device reloads all go
 * through Parse, and a failed conversion leaves the shader on one default runtime shader taken
 * from the error shader. Because that one is shared, code that frees a runtime shader first
 * compares it with the default. Passes can queue a shader for a recheck or for the default, and
 * ProcessQueuedFallbacks applies both later. The cached shadow caster points into the runtime
 * shader, so the two are reset together.
 */
#include "Runtime/Shaders/Shader/Shader.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/GfxDevice/Core/DeviceResourceReload.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderBuiltinValues.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Glintform/GlintformRecords.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"

#include <atomic>
#include <type_traits>

namespace
{
constexpr const char* kErrorShaderName = "Internal-ErrorShader.shader";
constexpr const char* kClearShaderName = "Internal-Clear.shader";

// Shaders are also destroyed on the batch-delete thread, whose destructors
// compare themselves with these.
std::atomic<Shader*> s_ErrorShader{nullptr};
std::atomic<Shader*> s_ClearShader{nullptr};
// Set by GetErrorShader and shared by the shaders that failed to convert. ReleaseRuntimeShader
// leaves it alone; CleanupShaderSystem deletes it.
Glintform::ShaderRuntime* s_DefaultRuntime = nullptr;
ShaderMaterialHooks s_MaterialHooks;

// The lists hold IDs, not pointers: a shader may be destroyed while it waits, and
// ProcessQueuedFallbacks skips an ID that finds no shader.
typedef dynamic_array<InstanceID> ShaderIDList;
ShaderIDList* s_FallbackList = nullptr;
ShaderIDList* s_RecheckList = nullptr;

void RunMaterialUpdate()
{
    if (s_MaterialHooks.invalidateAllPassCaches != nullptr)
        s_MaterialHooks.invalidateAllPassCaches();
}

// Takes the list pointer by reference because it may have to create the list, so queueing also
// works before StartShaderSystem and after FreeLists.
void AppendToList(ShaderIDList*& list, Shader* shader)
{
    if (list == nullptr)
        list = new ShaderIDList(kMemShader);
    list->push_back(shader != nullptr ? shader->GetInstanceID() : kInstanceIDNone);
}

void FreeLists()
{
    delete s_FallbackList;
    s_FallbackList = nullptr;
    delete s_RecheckList;
    s_RecheckList = nullptr;
}

Shader* ShaderOfID(InstanceID instanceID)
{
    return dynamic_cast<Shader*>(FindObjectInInstanceIDMap(instanceID));
}

const Glintform::ShaderRuntime* ErrorRuntimeForPasses()
{
    Shader* error = Shader::GetErrorShader();
    return error != nullptr ? error->GetRuntimeShader() : nullptr;
}

// The two queue hooks only record the shader, so a pass can report a problem without its runtime
// shader being changed under it.
void InstallPassHooks()
{
    Glintform::PassShaderHooks hooks;
    hooks.getErrorShader = &ErrorRuntimeForPasses;
    hooks.queueSubShaderRecheck = &Shader::QueueSubShaderRecheck;
    hooks.queueFallbackToDefault = &Shader::QueueFallbackToDefault;
    Glintform::SetPassShaderHooks(hooks);
}

void StartShaderSystem(void*)
{
    s_FallbackList = new ShaderIDList(kMemShader);
    s_RecheckList = new ShaderIDList(kMemShader);
    InstallPassHooks();
    // A recreated device context took every shader's programs with it.
    GlobalCallbackList<DeviceResourceCallbackFunction>& reload =
        GetDeviceResourceCallbacks().reloadShaders;
    // Without this test a second start could register the callback again and parse all shaders
    // twice per reload.
    if (!reload.Contains(&Shader::ReloadAllShaders))
        reload.Register(&Shader::ReloadAllShaders);
}

void StopShaderSystem(void*)
{
    GetDeviceResourceCallbacks().reloadShaders.Unregister(&Shader::ReloadAllShaders);
    Glintform::SetPassShaderHooks(Glintform::PassShaderHooks());
    FreeLists();
}

const StartupShutdownRegistrar s_ShaderSystem(&StartShaderSystem, &StopShaderSystem);

Object* CreateShader(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Shader>(label, mode);
}

void RegisterShaderClass()
{
    // The base class goes first, since the shader's entry refers to it by class ID.
    EnsureClassRegistered(TextAsset::kClassID);
    RegisterClassInfo(Shader::kClassID, TextAsset::kClassID, "Shader", sizeof(Shader), &CreateShader, false);
}

const EngineClassRegistration s_ShaderClass(Shader::kClassID, &RegisterShaderClass, nullptr, nullptr, nullptr);

bool IsShadowCasterTag(const Glintform::ShaderTagMap& tags)
{
    const auto found = tags.find(kShaderTagLightMode);
    return found != tags.end() && found->second == ShaderTagRegistry::GetOrCreate("SHADOWCASTER");
}
} // namespace

void SetShaderMaterialHooks(const ShaderMaterialHooks& hooks)
{
    s_MaterialHooks = hooks;
}

Shader::Shader(MemoryLabel label, ObjectCreationMode mode) : TextAsset(label, mode)
{
    if (s_DefaultRuntime == nullptr)
        InitShaderValueDefaults();
    // A new shader starts on the default, which is null until GetErrorShader has stored one.
    // Either way it counts as unsupported until it has been parsed.
    m_Runtime = s_DefaultRuntime;
    // On the loading thread the search is left to OnAfterLoad, which does it after Parse.
    if (mode != kCreateObjectFromLoadingThread)
        FindShadowCasterPass();
}

Shader::~Shader()
{
    // A failed compare_exchange writes the stored value into self, so self is set again before the
    // second call. Comparing first keeps a cached pointer to some other shader intact.
    Shader* self = this;
    s_ErrorShader.compare_exchange_strong(self, nullptr);
    self = this;
    s_ClearShader.compare_exchange_strong(self, nullptr);
}

template <class TransferFunction> void Shader::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    if constexpr (std::is_same_v<TransferFunction, BinaryWriter>)
    {
        // Whatever the field holds, a written list is complete.
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
    }
    else
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
    transfer.Align();
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(Shader, TextAsset)

void Shader::ReleaseRuntimeShader()
{
    if (m_Runtime != nullptr && m_Runtime != s_DefaultRuntime)
        delete m_Runtime;
    m_Runtime = nullptr;
}

// The default must survive the deletion of a shader that uses it, the error shader included.
void Shader::PrepareForDelete()
{
    if (m_Runtime != s_DefaultRuntime)
        ReleaseRuntimeShader();
}

void Shader::OnAfterLoad(int)
{
    Parse(m_Script.data(), m_Script.size());
    FindShadowCasterPass();
}

// Leaves a shader with a runtime shader of its own untouched. Otherwise the shared pointer is
// dropped without a delete, and the next EnsureParsed tries the stored text again.
void Shader::ResetIfUnsupported()
{
    if (m_Runtime != s_DefaultRuntime)
        return;
    m_Runtime = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    m_NeedsParse = true;
}

bool Shader::SetScriptText(const std::string& text, int mode)
{
    // Runs before Parse deletes the old runtime shader, while its passes still exist.
    RunMaterialUpdate();
    TextAsset::SetScriptText(text, mode);
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    Parse(m_Script.data(), m_Script.size());
    FindShadowCasterPass();
    return IsSupported();
}

void Shader::Parse(const char* text, std::size_t length)
{
    // Cleared before the conversion: if A falls back to B and B to A, a nested EnsureParsed for
    // this shader returns at once instead of recursing.
    m_NeedsParse = false;
    if (m_Runtime != s_DefaultRuntime)
        ReleaseRuntimeShader();

    ShaderMessageSet messages;
    Glintform::ParserShader* parsed = nullptr;
    Glintform::ShaderRuntime* runtime =
        ParseAndConvertShader(text, length, m_Dependencies, m_ShaderIsBaked, &parsed, messages,
                              static_cast<int>(GetGfxDevice().GetRenderer()), this);
    // The parsed records belong to this method even when the conversion failed.
    delete parsed;

    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    // Other shaders may have been parsed during the conversion. EnsureParsed restores the global
    // name after each, so it is this shader's name again here.
    m_ParsedName = GetGlintformParserGlobals().currentShaderName;
    if (runtime == nullptr)
    {
        ConsolePrint("WARNING: Shader ");
        ConsolePrint("Unsupported: '%s' - Setting to default shader.\n", m_ParsedName.c_str());
        runtime = s_DefaultRuntime;
    }
    m_Runtime = runtime;
}

// Keeps the first tagged pass in sub-shader order. The stored index counts within that pass's
// sub-shader, and which sub-shader it was is not kept.
void Shader::FindShadowCasterPass()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_Runtime == nullptr)
        return;
    m_Runtime->Evaluate();
    for (int s = 0; s < m_Runtime->GetSubShaderCount(); ++s)
    {
        const Glintform::SubShader* subShader = m_Runtime->GetSubShader(s);
        for (int p = 0; p < subShader->GetPassCount(); ++p)
        {
            if (IsShadowCasterTag(subShader->GetPass(p)->GetTags()))
            {
                m_ShadowCasterPass = subShader->GetPass(p);
                m_ShadowCasterPassIndex = p;
                return;
            }
        }
    }
}

void Shader::EnsureParsed(Shader* shader)
{
    if (shader == nullptr || !shader->m_NeedsParse)
        return;
    // This parse can run in the middle of another shader's, and both use the same global name.
    // Restoring it lets the outer Parse store the right one.
    const std::string savedName = GetGlintformParserGlobals().currentShaderName;
    shader->Parse(shader->m_Script.data(), shader->m_Script.size());
    shader->FindShadowCasterPass();
    GetGlintformParserGlobals().currentShaderName = savedName;
}

// Tests only for the shared default. The error shader therefore answers false, and a shader whose
// runtime shader was dropped answers true while a default exists.
bool Shader::IsSupported() const
{
    return m_Runtime != s_DefaultRuntime;
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_Runtime != nullptr ? m_Runtime->GetActiveSubShaderIndex() : 0;
}

// A sub-shader that casts no shadows gives null. Otherwise its own caster is used if the index is
// in range, and failing that the pass from FindShadowCasterPass, which may lie in another
// sub-shader; passIndex then counts within that one.
Glintform::Pass* Shader::GetShadowCasterPass(int subShaderIndex, int& passIndex) const
{
    passIndex = 0;
    if (m_Runtime == nullptr || subShaderIndex < 0 || subShaderIndex >= m_Runtime->GetSubShaderCount())
        return nullptr;
    const Glintform::SubShader* subShader = m_Runtime->GetSubShader(subShaderIndex);
    if (!subShader->CastsShadows())
        return nullptr;
    const int own = subShader->GetShadowCasterPass();
    if (own >= 0 && own < subShader->GetPassCount())
    {
        passIndex = own;
        return subShader->GetPass(own);
    }
    passIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

int Shader::FindSubShaderWithTag(int tagName, int tagValue) const
{
    if (m_Runtime == nullptr)
        return -1;
    for (int s = 0; s < m_Runtime->GetSubShaderCount(); ++s)
    {
        const Glintform::ShaderTagMap& tags = m_Runtime->GetSubShader(s)->GetTags();
        const auto found = tags.find(tagName);
        if (found != tags.end() && found->second == tagValue)
            return s;
    }
    return -1;
}

// Mode 1 disables batching outright, mode 2 only during a fade: a lodFade of 0.5 gives true, 0
// gives false. Without a runtime shader batching stays on.
bool Shader::IsBatchingDisabled(float lodFade) const
{
    const int mode = m_Runtime != nullptr ? m_Runtime->GetBatchingMode() : 0;
    if (mode == 1)
        return true;
    if (mode == 2)
        return lodFade != 0.0f;
    return false;
}

// Gives a new sheet in both cases, empty when there are no defaults, so the caller can change it
// without touching the runtime shader's values.
Glintform::PropertySheet* Shader::CreatePropertySheet(MemoryLabel label) const
{
    if (m_Runtime == nullptr || m_Runtime->GetDefaultProperties() == nullptr)
        return Glintform::PropertySheet::Create(label);
    return Glintform::PropertySheet::CreateCopy(label, *m_Runtime->GetDefaultProperties());
}

// A failed load caches null, so the next call tries again.
Shader* Shader::GetErrorShader()
{
    if (Shader* known = s_ErrorShader.load())
        return known;
    Shader* shader =
        dynamic_cast<Shader*>(GetBuiltinResources().GetResource(kClassID, kErrorShaderName));
    s_ErrorShader = shader;
    // A default already in place is kept, since other shaders may point at it.
    if (shader != nullptr && s_DefaultRuntime == nullptr)
        s_DefaultRuntime = shader->m_Runtime;
    return shader;
}

Shader* Shader::GetClearShader()
{
    if (s_ClearShader.load() == nullptr)
        s_ClearShader = dynamic_cast<Shader*>(GetBuiltinResources().GetResource(kClassID, kClearShaderName));
    return s_ClearShader.load();
}

Glintform::ShaderRuntime* Shader::GetDefaultRuntimeShader()
{
    return s_DefaultRuntime;
}

int Shader::GetGlobalMaximumLOD()
{
    return GetGlobalMaximumShaderLOD();
}

void Shader::SetGlobalMaximumLOD(int lod)
{
    SetGlobalMaximumShaderLOD(lod);
}

void Shader::QueueFallbackToDefault(Shader* shader)
{
    AppendToList(s_FallbackList, shader);
}

void Shader::QueueSubShaderRecheck(Shader* shader)
{
    AppendToList(s_RecheckList, shader);
}

void Shader::ProcessQueuedFallbacks()
{
    const bool anyFallback = s_FallbackList != nullptr && !s_FallbackList->empty();
    const bool anyRecheck = s_RecheckList != nullptr && !s_RecheckList->empty();
    if (!anyFallback && !anyRecheck)
        return;
    // Rechecks come first: a shader left without sub-shaders joins the fallback list, which the
    // next loop empties in the same call.
    if (anyRecheck)
    {
        for (InstanceID instanceID : *s_RecheckList)
        {
            Shader* shader = ShaderOfID(instanceID);
            if (shader == nullptr || shader->m_Runtime == s_DefaultRuntime || shader->m_Runtime == nullptr)
                continue;
            shader->m_Runtime->RemoveUnsupportedSubShaders();
            if (shader->m_Runtime->GetSubShaderCount() == 0)
                AppendToList(s_FallbackList, shader);
        }
        s_RecheckList->clear();
    }
    if (s_FallbackList != nullptr)
    {
        for (InstanceID instanceID : *s_FallbackList)
        {
            Shader* shader = ShaderOfID(instanceID);
            // Also covers duplicates: at its second entry the shader is already on the default.
            if (shader == nullptr || shader->m_Runtime == s_DefaultRuntime)
                continue;
            shader->ReleaseRuntimeShader();
            shader->m_Runtime = s_DefaultRuntime;
            shader->m_ShadowCasterPass = nullptr;
            shader->m_ShadowCasterPassIndex = 0;
        }
        s_FallbackList->clear();
    }
    RunMaterialUpdate();
}

// Works in two rounds. All runtime shaders except the default are released and marked as pending
// before any text is parsed, so a shader converted early cannot take passes from one that belongs
// to the old device. Shaders on the default are parsed too and may become supported.
void Shader::ReloadAllShaders()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(kClassID, objects, false);
    for (Object* object : objects)
    {
        Shader* shader = static_cast<Shader*>(object);
        if (shader->m_Runtime == s_DefaultRuntime)
            continue;
        shader->ReleaseRuntimeShader();
        shader->m_ShadowCasterPass = nullptr;
        shader->m_ShadowCasterPassIndex = 0;
        shader->m_NeedsParse = true;
    }
    RunMaterialUpdate();
    for (Object* object : objects)
    {
        Shader* shader = static_cast<Shader*>(object);
        // The first round left the default in place; a new parse could move the error shader to a
        // runtime shader other than the one the rest share.
        if (shader == s_ErrorShader)
            continue;
        shader->Parse(shader->m_Script.data(), shader->m_Script.size());
        shader->FindShadowCasterPass();
    }
    if (s_MaterialHooks.markAllMaterialsStateKeyDirty != nullptr)
        s_MaterialHooks.markAllMaterialsStateKeyDirty();
}

// Pointers to the default are cleared before the delete. A stale one would no longer equal
// s_DefaultRuntime, and PrepareForDelete would delete it a second time.
void Shader::CleanupShaderSystem()
{
    if (s_DefaultRuntime != nullptr)
    {
        // Every shader on the default runtime shader points at nothing now.
        Shader* error = s_ErrorShader.load();
        if (error != nullptr && error->m_Runtime == s_DefaultRuntime)
            error->m_Runtime = nullptr;
        dynamic_array<Object*> objects(kMemTempAlloc);
        ListObjectsOfClass(kClassID, objects, false);
        for (Object* object : objects)
        {
            Shader* shader = static_cast<Shader*>(object);
            if (shader->m_Runtime == s_DefaultRuntime)
                shader->m_Runtime = nullptr;
        }
        delete s_DefaultRuntime;
        s_DefaultRuntime = nullptr;
    }
    CleanupShaderValueDefaults();
    CleanupGlintformShaderName();
}
