/*
 * Manages what all textures have in common: their device IDs, their sampling settings and the
 * process-wide limits that shape those settings. Setters on a texture store a value and send the
 * settings to the device at once, while the static operations change shared state and may then
 * walk the live textures to re-apply or reload them. The ID map exists between class
 * initialisation and cleanup, so code that uses it allows for null. The same two steps connect and
 * disconnect the device reload callback and the quality settings' access to this state.
 */
#include "Runtime/Textures/Texture/Texture.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/DeviceResourceReload.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Services/Settings/TextureSettingsInterface.h"

#include <algorithm>
#include <new>

namespace
{
constexpr int kForcedMinimumAniso = 9;
constexpr int kMaximumAniso = 16;

// The starting mode and limits agree with each other: mode 1 goes with limits 1 and 16, so asking
// for mode 1 at start-up can return early without leaving wrong limits behind.
int s_AnisotropicMode = 1;
int s_MinimumAniso = 1;
int s_MaximumAniso = kMaximumAniso;
int s_MasterTextureLimit = 0;
TextureIdMapType* s_TextureIdMap = nullptr;
TextureReloadHooks s_ReloadHooks;

void ListTextures(dynamic_array<Object*>& textures, bool sorted)
{
    ListObjectsOfClass(Texture::kClassID, textures, sorted);
}

// The flags reach only the procedural material hook. The sprite hook takes none and runs after any
// reload, even one that only unloads.
void RunReloadHooks(bool unload, bool upload)
{
    if (s_ReloadHooks.reloadAllProceduralMaterials != nullptr)
        s_ReloadHooks.reloadAllProceduralMaterials(unload, upload);
    if (s_ReloadHooks.markAllSpriteRenderDataDirty != nullptr)
        s_ReloadHooks.markAllSpriteRenderDataDirty();
}
} // namespace

void ReportTextureError(const Object& texture, const char* message)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, texture.GetInstanceID());
}

Texture::Texture(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // The ID is taken at construction, but the map does not learn of it until RegisterTextureID is
    // called.
    m_TextureID = NewTextureID();
}

template <class TransferFunction> void Texture::TransferFields(TransferFunction&)
{
    // The texture level adds nothing to the name; each subclass writes its own fields.
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(Texture, NamedObject)

void Texture::PrepareForDelete()
{
    FreeTextureID(m_TextureID);
    // Zero means no ID, so clearing the field makes a second call harmless.
    m_TextureID = 0;
}

void Texture::FreeTextureID(TextureID textureID)
{
    if (textureID == 0)
        return;
    if (s_TextureIdMap != nullptr)
    {
        // Registration keeps the first texture recorded under an ID, so the entry may belong to
        // another texture and is erased only when it points to this one.
        auto found = s_TextureIdMap->find(textureID);
        if (found != s_TextureIdMap->end() && found->second == this)
            s_TextureIdMap->erase(found);
    }
    // The ID goes back to the device after its map entry is gone; otherwise a reused ID could
    // still lead to this texture.
    ReleaseTextureID(textureID);
}

void Texture::CheckConsistency()
{
    m_TextureSettings.CheckConsistency();
}

void Texture::Reset()
{
    // Filter, anisotropy, bias and wrap are not touched here; GLTextureSettings sets their
    // defaults in its own constructor.
    m_UsageMode = 0;
    m_ColorSpace = 0;
}

void Texture::ApplySettings()
{
    // Both calls are virtual, so a subclass can supply a different ID or its own answer about mip
    // levels.
    ApplySettingsToID(GetTextureID(), HasMipMap());
}

void Texture::ApplySettingsToID(TextureID textureID, bool hasMips)
{
    // The process-wide limits are read at the moment of applying, so a texture keeps its earlier
    // anisotropy until its settings are applied again.
    m_TextureSettings.Apply(GetGfxDevice(), textureID, GetDimension(), hasMips,
                            GetUploadColorSpace(), s_MinimumAniso, s_MaximumAniso);
}

int Texture::GetUploadColorSpace() const
{
    return ShaderServices::GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetUsageMode(int mode)
{
    if (m_UsageMode == mode)
        return;
    m_UsageMode = mode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int space)
{
    if (m_ColorSpace == space)
        return;
    // The new value reaches the device through GetUploadColorSpace, which passes 0 instead while
    // the active colour space is not 1.
    m_ColorSpace = space;
    ApplySettings();
}

void Texture::SetUVFlip(bool upright)
{
    if (GetDeviceCaps().renderTargetsNeedNoFlip)
        return;
    // Working from the magnitude makes repeated calls harmless: 0.01 and -0.01 both become 0.01
    // when upright and -0.01 otherwise.
    const float magnitude = m_TexelSizeY < 0.0f ? -m_TexelSizeY : m_TexelSizeY;
    m_TexelSizeY = upright ? magnitude : -magnitude;
}

void Texture::SetAnisoLimits(int minimum, int maximum)
{
    // The limits are stored as given, and the checks below only log. Live textures are not updated
    // here; SetAnisotropicMode does that itself after calling this.
    s_MinimumAniso = minimum;
    s_MaximumAniso = maximum;
    if (minimum <= 0)
        ReportLogMessage("gUserMinAniso < 1", 0, __FILE__, __LINE__, kLogModeError, 0);
    if (maximum > kMaximumAniso)
        ReportLogMessage("gUserMaxAniso > 16", 0, __FILE__, __LINE__, kLogModeError, 0);
}

void Texture::GetAnisoLimits(int& minimum, int& maximum)
{
    minimum = s_MinimumAniso;
    maximum = s_MaximumAniso;
}

void Texture::SetAnisotropicMode(int mode, bool force)
{
    if (mode == s_AnisotropicMode && !force)
        return;
    s_AnisotropicMode = mode;
    // For a texture asking for level 4 with a filter other than point, mode 2 gives 9, mode 0
    // gives 1 and any other mode gives 4.
    if (mode == 2)
        SetAnisoLimits(kForcedMinimumAniso, kMaximumAniso);
    else if (mode == 0)
        SetAnisoLimits(1, 1);
    else
        SetAnisoLimits(1, kMaximumAniso);

    dynamic_array<Object*> textures;
    ListTextures(textures, false);
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySettings();
}

int Texture::GetAnisotropicMode()
{
    return s_AnisotropicMode;
}

void Texture::SetMasterTextureLimit(int limit, bool reload)
{
    if (limit == s_MasterTextureLimit)
        return;
    // Stored before the reload so that the uploads below see the new limit. Without a reload, it
    // counts only for uploads made later.
    s_MasterTextureLimit = limit;
    if (!reload)
        return;
    dynamic_array<Object*> textures;
    ListTextures(textures, false);
    for (Object* object : textures)
    {
        if (object->GetClassID() == kProceduralTextureClassID)
            continue;
        Texture* texture = static_cast<Texture*>(object);
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
    RunReloadHooks(true, true);
}

int Texture::GetMasterTextureLimit()
{
    return s_MasterTextureLimit;
}

void Texture::ReloadAll(bool unload, bool upload, bool forceUnloadAll)
{
    dynamic_array<InstanceID> instanceIDs;
    ListInstanceIDsOfClass(kClassID, instanceIDs, true);
    for (InstanceID instanceID : instanceIDs)
    {
        // Looked up again: an earlier texture's unload may have destroyed another.
        Object* object = FindObjectInInstanceIDMap(instanceID);
        if (object == nullptr)
            object = InstanceIDToObject(instanceID);
        if (object == nullptr || object->GetClassID() == kProceduralTextureClassID)
            continue;
        // Each texture is unloaded and uploaded before the next one is handled, so a full reload
        // does not empty the device of all textures at once.
        Texture* texture = static_cast<Texture*>(object);
        if (unload)
            texture->UnloadFromGfxDevice(forceUnloadAll);
        if (upload)
            texture->UploadToGfxDevice();
    }
    RunReloadHooks(unload, upload);
}

void SetTextureReloadHooks(const TextureReloadHooks& hooks)
{
    s_ReloadHooks = hooks;
}

TextureReloadHooks& GetTextureReloadHooks()
{
    return s_ReloadHooks;
}

TextureIdMapType* Texture::GetTextureIdMap()
{
    return s_TextureIdMap;
}

Texture* Texture::FindTextureByID(TextureID textureID)
{
    if (s_TextureIdMap == nullptr)
        return nullptr;
    auto found = s_TextureIdMap->find(textureID);
    return found == s_TextureIdMap->end() ? nullptr : found->second;
}

void Texture::RegisterTextureID(TextureID textureID, Texture* texture)
{
    // Without a map the call does nothing, and FindTextureByID then returns null for that texture.
    if (s_TextureIdMap != nullptr)
        s_TextureIdMap->emplace(textureID, texture);
}

namespace
{
class TextureSettings final : public TextureSettingsInterface
{
public:
    // Not forced, so choosing the current mode again does not re-apply settings to the textures.
    void SetGlobalAnisotropicMode(int mode) override { Texture::SetAnisotropicMode(mode, false); }
    void SetTextureMipSkipLimit(int limit, bool reload) override
    {
        Texture::SetMasterTextureLimit(limit, reload);
    }
    void GetGlobalAnisotropyRange(int& minimum, int& maximum) const override
    {
        Texture::GetAnisoLimits(minimum, maximum);
    }
    void SetGlobalAnisotropyRange(int minimum, int maximum) override
    {
        // This leaves the anisotropic mode as it is. The next mode change that is not skipped as a
        // repeat replaces these limits with its own.
        Texture::SetAnisoLimits(minimum, maximum);
    }
};

TextureSettings s_TextureSettings;

void RegisterTextureClass()
{
    // The base class must be known before this one is registered with it as parent, whatever order
    // registrations run in.
    EnsureClassRegistered(NamedObject::kClassID);
    RegisterClassInfo(Texture::kClassID, NamedObject::kClassID, "Texture", sizeof(Texture),
                      nullptr, true);
}

// A recreated device context took every texture with it; textures whose
// pixels are gone stay as they are.
void ReloadTexturesOnDevice()
{
    Texture::ReloadAll(true, true, false);
}

void InitializeTextureClass()
{
    GlobalCallbackList<DeviceResourceCallbackFunction>& reload =
        GetDeviceResourceCallbacks().reloadTextures;
    // The checks here and on the map make a second initialisation harmless: the callback is not
    // added twice and existing entries are kept.
    if (!reload.Contains(&ReloadTexturesOnDevice))
        reload.Register(&ReloadTexturesOnDevice);
    if (s_TextureIdMap == nullptr)
    {
        // The map is built in memory charged to the texture label, so cleanup has to run its
        // destructor by hand and free it under the same label. If the allocation fails, the map
        // stays null and lookups find nothing.
        void* memory = MemoryAllocate(sizeof(TextureIdMapType), kMemTexture,
                                      alignof(TextureIdMapType), __FILE__, __LINE__);
        if (memory != nullptr)
            s_TextureIdMap = ::new (memory) TextureIdMapType();
    }
    InstallTextureSettings();
}

void CleanupTextureClass()
{
    GetDeviceResourceCallbacks().reloadTextures.Unregister(&ReloadTexturesOnDevice);
    RemoveTextureSettings();
    if (s_TextureIdMap != nullptr)
    {
        s_TextureIdMap->~TextureIdMapType();
        MemoryFree(s_TextureIdMap, kMemTexture);
        // Set to null so that a texture freed after cleanup skips the map and still releases its
        // device ID.
        s_TextureIdMap = nullptr;
    }
}

const EngineClassRegistration s_Texture(Texture::kClassID, &RegisterTextureClass,
                                        &InitializeTextureClass, nullptr, &CleanupTextureClass);
} // namespace

void InstallTextureSettings()
{
    SetTextureSettingsInterface(&s_TextureSettings);
}

void RemoveTextureSettings()
{
    // Removed only while it is still the installed one, so an interface put in place by someone
    // else survives.
    if (GetTextureSettingsInterface() == &s_TextureSettings)
        SetTextureSettingsInterface(nullptr);
}
