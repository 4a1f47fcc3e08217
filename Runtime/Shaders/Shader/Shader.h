// Shader (class 48): the asset holding one Glintform shader. Its text is
// parsed and converted into a runtime shader on load and whenever the text
// changes; a shader that cannot be used shares the error shader's runtime
// shader (the default runtime shader) instead of staying empty. Main thread.
#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Mono/TextAsset/TextAsset.h"
#include "Runtime/Shaders/Shader/ShaderConversion.h"

#include <string>
#include <vector>

namespace Glintform
{
class Pass;
class PropertySheet;
class ShaderRuntime;
} // namespace Glintform

// Hide flags of the shaders the engine keeps for itself: hidden and kept.
constexpr int kInternalShaderHideFlags = 61;

class Shader : public TextAsset
{
public:
    static constexpr int kClassID = 48;

    Shader(MemoryLabel label, ObjectCreationMode mode);
    ~Shader() override;

    void PrepareForDelete() override;
    // Parses the stored text and finds the shadow caster.
    void OnAfterLoad(int mode) override;
    // The parsed name (empty before the first parse), not the object name.
    const char* GetName() const override { return m_ParsedName.c_str(); }
    int GetClassID() const override { return kClassID; }
    // Inherited fields, then "m_Dependencies" (references, 12 bytes each)
    // and "m_ShaderIsBaked" (written as 1), aligned to 4.
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Replaces the text and parses it; whether the shader is supported.
    bool SetScriptText(const std::string& text, int mode) override;
    std::string GetParsedName() const override { return m_ParsedName; }

    // Drops a runtime shader that is the default one, so a later dependency
    // lookup parses the text again.
    void ResetIfUnsupported();
    void Parse(const char* text, std::size_t length);
    void FindShadowCasterPass();
    // Parses when a parse is pending.
    static void EnsureParsed(Shader* shader);

    bool IsSupported() const;
    int GetActiveSubShaderIndex() const;
    Glintform::Pass* GetShadowCasterPass(int subShaderIndex, int& passIndex) const;
    int FindSubShaderWithTag(int tagName, int tagValue) const;
    bool IsBatchingDisabled(float lodFade) const;
    // A copy of the default properties (null without a runtime shader).
    Glintform::PropertySheet* CreatePropertySheet(MemoryLabel label) const;

    Glintform::ShaderRuntime* GetRuntimeShader() const { return m_Runtime; }
    bool NeedsParse() const { return m_NeedsParse; }
    ShaderDependencyList& GetDependencies() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    void SetBaked(bool baked) { m_ShaderIsBaked = baked; }

    static Shader* GetErrorShader();
    static Shader* GetClearShader();
    // The error shader's runtime shader; null until it has been loaded.
    static Glintform::ShaderRuntime* GetDefaultRuntimeShader();
    static int GetGlobalMaximumLOD();
    static void SetGlobalMaximumLOD(int lod);

    static void QueueFallbackToDefault(Shader* shader);
    static void QueueSubShaderRecheck(Shader* shader);
    static void ProcessQueuedFallbacks();
    static void ReloadAllShaders();
    static void CleanupShaderSystem();

private:
    void ReleaseRuntimeShader();

    Glintform::ShaderRuntime* m_Runtime = nullptr;
    Glintform::Pass* m_ShadowCasterPass = nullptr;
    int m_ShadowCasterPassIndex = 0;
    std::string m_ParsedName;
    ShaderDependencyList m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_NeedsParse = false;
};

// What the shader system asks of the material code, which lives above it.
// Unset entries do nothing.
struct ShaderMaterialHooks
{
    // The pending material update after runtime shaders changed.
    void (*invalidateAllPassCaches)() = nullptr;
    // Every live material recomputes its state hashes at its next pass set-up.
    void (*markAllMaterialsStateKeyDirty)() = nullptr;
};
void SetShaderMaterialHooks(const ShaderMaterialHooks& hooks);

// The shaders' built-in texts, served by the built-in resources when the
// resource file does not hold them.
const std::string& GetInternalErrorShaderText();
const std::string& GetInternalClearShaderText();
