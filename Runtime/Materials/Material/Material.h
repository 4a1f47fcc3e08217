// Orvix::Material (class 21): binds a shader to property values and shader
// keywords and sets up a pass of the shader for each draw. It keeps the saved
// values (what the asset stores; they survive a change of shader) and a
// property sheet built from the shader's defaults with the saved values on
// top (what drawing reads). Main thread; the sheet reaches a render thread
// only through its reference count.
#pragma once

#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ChannelAssigns;
class GlobalShaderState;
class Shader;
class Texture;
namespace Glintform
{
class Pass;
}

namespace Orvix
{
struct OrvixTexEnv
{
    Vector2f m_Scale = Vector2f(1.0f, 1.0f);
    Vector2f m_Offset = Vector2f(0.0f, 0.0f);
    PPtr<Texture> m_Texture;
};

// The saved values, each map ordered by property id.
struct SavedProperties
{
    std::map<std::int32_t, OrvixTexEnv> m_TexEnvs;
    std::map<std::int32_t, float> m_Floats;
    std::map<std::int32_t, ColorRGBAf> m_Colors;
};

class Material : public NamedObject, public Glintform::PropertySheetOwner
{
public:
    static constexpr int kClassID = 21;

    Material(MemoryLabel label, ObjectCreationMode mode);
    ~Material() override;

    void PrepareForDelete() override {}
    void OnAfterLoad(int mode) override;
    void Reset() override;
    std::size_t GetMemoryFootprint() const override;
    int GetClassID() const override { return kClassID; }
    // "Material" version 6: name, shader, keyword text, lightmap flags,
    // queue, tag map by names, saved properties by names (written sorted).
    ORVIX_DECLARE_OBJECT_TRANSFER

    void SetPropertiesChanged() override { m_PropertiesChanged = true; }

    // Created as the engine creates objects from code (run-time ID, Reset,
    // after-load with the mode).
    static Material* NewMaterial(int awakeMode, MemoryLabel label);
    static Material* CreateMaterial(Shader* shader, int hideFlags);
    static Material* CreateMaterialCopy(const Material& source, int hideFlags);
    // The material itself when it already is the renderer's instance, else a
    // copy named "<name> (Instance)" owned by that renderer.
    static Material* GetInstanceForRenderer(Material* material, const Object& renderer);
    static Material* GetDefaultMaterial();
    static Material* GetShaderlessMaterial();
    // The shader system's pending update after runtime shaders changed.
    static void InvalidateAllPassCaches();

    void SetShader(Shader* shader);
    // The shader, or the error shader when none resolves.
    Shader* GetShader() const;
    InstanceID GetShaderInstanceID() const { return m_Shader.GetInstanceID(); }

    void BuildProperties();
    void ReleaseProperties();
    bool AddDefaultsFromShader(const Glintform::PropertySheet& defaults);
    void MergeSavedProperties(const Material& source);
    void CopySettings(const Material& source);
    void CopyPropertiesFromMaterial(Material& source);
    void UpdateStateHashes();

    void SetFloat(std::int32_t id, float value);
    float GetFloat(std::int32_t id);
    void SetColor(std::int32_t id, const ColorRGBAf& color);
    void SetColorComponent(std::int32_t id, int component, float value);
    ColorRGBAf GetColor(std::int32_t id);
    void SetMatrix(std::int32_t id, const Matrix4x4f& matrix);
    void SetTexture(std::int32_t id, Texture* texture);
    Texture* GetTexture(std::int32_t id);
    void SetTextureOffset(std::int32_t id, const Vector2f& offset);
    void SetTextureScale(std::int32_t id, const Vector2f& scale);
    void SetTextureScaleOffsetComponent(std::int32_t id, int component, float value);
    Vector2f GetTextureOffset(std::int32_t id);
    void SetComputeBuffer(std::int32_t id, std::int32_t handle);
    bool HasProperty(std::int32_t id);

    void EnableKeyword(const std::string& name);
    void DisableKeyword(const std::string& name);
    std::vector<std::string> GetShaderKeywords() const;
    const std::string& GetShaderKeywordText() const { return m_ShaderKeywords; }
    const ShaderKeywordSet& GetShaderKeywordSet() const { return m_ShaderKeywordSet; }
    void SetShaderKeywordText(const std::string& text) { m_ShaderKeywords = text; }

    std::string GetTag(const std::string& tag, bool activeSubShaderOnly, const std::string& defaultValue);
    int GetTagValueID(int tag, bool activeSubShaderOnly) const;
    int GetOwnTagValueID(int tag) const;
    std::map<std::int32_t, std::int32_t>& GetStringTagMap() { return m_StringTagMap; }

    int GetRenderQueue() const;
    void SetRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    int GetPassCount() const;

    // Apply a pass with the material's keywords added to the global set for
    // the call; the vertex program's channel bindings, or null.
    const ChannelAssigns* SetPass(int passIndex, GlobalShaderState& state, int subShaderIndex);
    const ChannelAssigns* SetPassWithShaderPass(Glintform::Pass* pass, GlobalShaderState& state, Shader* shader,
                                                int passIndex);

    std::uint32_t ComputeCRC() const;

    const Glintform::PropertySheet* GetPropertySheet() const { return m_PropertySheet; }
    // The sheet, built when missing (null without a usable shader); the
    // caller's changes count as property changes.
    Glintform::PropertySheet* GetWritablePropertySheet();
    SavedProperties& GetSavedProperties() { return m_SavedProperties; }
    const SavedProperties& GetSavedProperties() const { return m_SavedProperties; }
    std::uint32_t GetStateKey() const { return m_StateKey; }
    std::uint32_t GetShadowCasterHash() const { return m_ShadowCasterHash; }
    bool IsStateKeyDirty() const { return m_StateKeyDirty; }
    void SetStateKeyDirty() { m_StateKeyDirty = true; }
    bool ArePropertiesChanged() const { return m_PropertiesChanged; }
    InstanceID GetOwnerRendererID() const { return m_OwnerRendererID; }
    std::uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(std::uint32_t flags) { m_LightmapFlags = flags; }

private:
    template <class TransferFunction> void TransferTagMap(TransferFunction& transfer);
    template <class TransferFunction> void TransferSavedProperties(TransferFunction& transfer);

    void EnsureProperties();
    void ReleaseSheet();
    void ApplySavedProperties(Glintform::PropertySheet& sheet);
    void OnPropertyChanged(std::int32_t id);
    void ReleasePassCache() { m_PropertiesChanged = false; }
    Shader* ResolvedShader() const;

    PPtr<Shader> m_Shader;
    Glintform::PropertySheet* m_PropertySheet = nullptr;
    bool m_PropertiesChanged = false;
    int m_CustomRenderQueue = -1;
    InstanceID m_OwnerRendererID = kInstanceIDNone;
    SavedProperties m_SavedProperties;
    std::string m_ShaderKeywords;
    ShaderKeywordSet m_ShaderKeywordSet;
    std::uint32_t m_ShadowCasterHash = 0;
    std::uint32_t m_StateKey = 0;
    std::uint32_t m_LightmapFlags = 5;
    bool m_StateKeyDirty = false;
    std::map<std::int32_t, std::int32_t> m_StringTagMap;
};

// Colour-space conversion of one channel value: the engine's one pair.
using ::GammaToLinearSpace;
using ::LinearToGammaSpace;
} // namespace Orvix
