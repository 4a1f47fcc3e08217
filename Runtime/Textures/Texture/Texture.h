// Texture (class 27): the abstract base of every texture asset. Owns the
// sampling settings, the device texture ID, the usage mode and colour space
// handed to every upload, the texel size and the mip count, and the
// process-wide texture state: anisotropy mode and limits, the master texture
// limit (top mip levels uploads leave out) and the ID-to-texture map.
// Main thread.
#pragma once

#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Textures/Texture/GLTextureSettings.h"

#include <cstdint>
#include <map>

class Texture;
typedef std::int32_t TextureID;

// Usage mode whose primary texture is the GL-sized, unscaled block: its image
// fills only the data-size corner, so blits scale their coordinates to it.
constexpr int kTextureUsagePaddedPrimary = 6;
typedef std::map<TextureID, Texture*> TextureIdMapType;

class Texture : public NamedObject
{
public:
    static constexpr int kClassID = 27;
    // Textures of this class are left alone by the reload operations.
    static constexpr int kProceduralTextureClassID = 186;

    Texture(MemoryLabel label, ObjectCreationMode mode);

    void PrepareForDelete() override;
    void CheckConsistency() override;
    void Reset() override;
    bool IsReachabilityLeaf() const override { return true; }
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    // 2 for 2D, 3 for 3D, 4 for cube.
    virtual int GetDimension() const = 0;
    virtual TextureID GetTextureID() const { return m_TextureID; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual bool IsNonPowerOfTwoUsable() const { return false; }
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int GetStoredMipCount() const { return m_MipCount; }
    virtual void ApplySettings();
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;

    // Each stores its field and re-applies the settings only on a change.
    void SetFilterMode(int mode);
    void SetAnisoLevel(int level);
    void SetMipMapBias(float bias);
    void SetWrapMode(int mode);
    void SetUsageMode(int mode);
    void SetStoredColorSpace(int space);
    // Before the first upload: stores without applying.
    void SetStoredColorSpaceNoApply(int space) { m_ColorSpace = space; }

    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    int GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    int GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }
    int GetWrapMode() const { return m_TextureSettings.m_WrapMode; }
    int GetUsageMode() const { return m_UsageMode; }
    int GetStoredColorSpace() const { return m_ColorSpace; }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    // Texel height made positive (upright) or negative, its magnitude kept;
    // nothing when the device's render targets need no vertical flip.
    void SetUVFlip(bool upright);

    // Process-wide state.
    static void SetAnisoLimits(int minimum, int maximum);
    static void GetAnisoLimits(int& minimum, int& maximum);
    // 0 disabled, 1 per texture, 2 forced on; re-applies every live texture.
    static void SetAnisotropicMode(int mode, bool force);
    static int GetAnisotropicMode();
    static void SetMasterTextureLimit(int limit, bool reload);
    static int GetMasterTextureLimit();
    // Unloads and/or uploads every live texture (device resources rebuilt).
    static void ReloadAll(bool unload, bool upload, bool forceUnloadAll);
    // Null outside the class's initialised lifetime.
    static TextureIdMapType* GetTextureIdMap();
    // The texture uploaded under an ID, or null.
    static Texture* FindTextureByID(TextureID textureID);

protected:
    // For the subclasses' uploads: records (ID, texture) unless the ID is known.
    static void RegisterTextureID(TextureID textureID, Texture* texture);
    // Removes the ID when it maps to this texture, then hands it back to the device.
    void FreeTextureID(TextureID textureID);
    // The settings applied to one device texture of this texture.
    void ApplySettingsToID(TextureID textureID, bool hasMips);
    // The colour space uploads pass: the stored one under a linear player, else 0.
    int GetUploadColorSpace() const;

    GLTextureSettings m_TextureSettings;
    TextureID m_TextureID = 0;
    // The subclass's shared image data; the base never reads it.
    void* m_ImageDataReference = nullptr;
    int m_UsageMode = 0;
    int m_ColorSpace = 0;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int m_MipCount = 1;
};

// An error about this texture, through the engine log with its instance ID.
void ReportTextureError(const Object& texture, const char* message);

// A texture created from code: allocated under the label, given a run-time
// instance ID, reset, then its after-load step with the mode. It has no
// pixels until its InitTexture. Null when the memory layer refuses.
template <class T> T* NewTextureObject(int mode, MemoryLabel label)
{
    T* texture = NewObjectOfClass<T>(label, kCreateObjectDefault);
    if (texture == nullptr)
        return nullptr;
    texture->AllocateInstanceID();
    texture->Reset();
    texture->OnAfterLoad(mode);
    return texture;
}

// What the reload operations run after the textures: procedural materials
// rebuilt and sprite render data marked dirty. Installed by those modules;
// either may stay null.
struct TextureReloadHooks
{
    void (*reloadAllProceduralMaterials)(bool unload, bool upload) = nullptr;
    void (*markAllSpriteRenderDataDirty)() = nullptr;
};
void SetTextureReloadHooks(const TextureReloadHooks& hooks);
// The installed record, so one library can fill its entry without wiping
// another's.
TextureReloadHooks& GetTextureReloadHooks();

// The process-wide texture state seen through the quality settings' seam;
// installed while the texture class is initialised.
void InstallTextureSettings();
void RemoveTextureSettings();
