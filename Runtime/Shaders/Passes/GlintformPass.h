// Passes, subshaders and the runtime shader: how a pass is applied for a draw
// (a normal pass sets state and programs, a grab pass copies the screen into
// a texture), how passes and subshaders the device cannot run are removed,
// and how the runtime shader picks its active subshader and the subshader of
// each render path. Main thread only.
#pragma once

#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/Shaders/Passes/PassState.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class Texture;

namespace Glintform
{
class PropertySheet;

enum PassKind : std::int32_t
{
    kPassNormal = 0,
    kPassUse = 1,
    kPassGrab = 2,
};

typedef std::map<int, int> ShaderTagMap;

class Pass
{
public:
    explicit Pass(PassKind kind);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void Retain() { ++m_RefCount; }
    // At zero the pass is destroyed.
    void Release();
    int GetRefCount() const { return m_RefCount; }

    const ChannelAssigns* Apply(std::uint32_t key, const PropertySheet* material, const GlobalShaderState& global,
                                Shader* shader);
    bool IsSupported() const;
    void EvaluateTags();

    PassState& GetState() { return m_State; }
    const PassState& GetState() const { return m_State; }
    PassKind GetKind() const { return m_Kind; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    ShaderTagMap& GetTags() { return m_Tags; }
    const ShaderTagMap& GetTags() const { return m_Tags; }
    int GetLightMode() const { return m_State.m_LightMode; }
    bool RequiresSoftVegetation() const { return m_RequiresSoftVegetation; }
    std::int32_t GetGrabTextureName() const { return m_GrabTextureName; }
    void SetGrabTextureName(std::int32_t name) { m_GrabTextureName = name; }
    GpuProgramPropertyNameCollector& GetReferencedProperties() { return m_ReferencedProperties; }

private:
    ~Pass() = default;
    void ApplyGrab();

    PassState m_State;
    std::string m_Name;
    PassKind m_Kind;
    int m_RefCount = 1;
    bool m_RequiresSoftVegetation = false;
    ShaderTagMap m_Tags;
    std::int32_t m_GrabTextureName = -1;
    GpuProgramPropertyNameCollector m_ReferencedProperties;
};

class SubShader
{
public:
    SubShader() = default;
    // A fall-back copy: same passes (each retained), tags, LOD, casts-shadows
    // flag and shadow-caster index.
    SubShader(const SubShader& other);
    SubShader& operator=(const SubShader&) = delete;
    ~SubShader();

    // Takes over the caller's reference.
    void AddPass(Pass* pass);
    void EvaluateTags();
    bool RemoveUnsupportedPasses();
    int FindShadowCasterPass() const;
    void FindPassesByName(const std::string& name, std::vector<Pass*>& output) const;

    int GetPassCount() const { return m_PassCount; }
    Pass* GetPass(int index) const { return m_Passes[static_cast<std::size_t>(index)]; }
    ShaderTagMap& GetTags() { return m_Tags; }
    const ShaderTagMap& GetTags() const { return m_Tags; }
    int GetLOD() const { return m_LOD; }
    // The device shader level its passes' programs need (0: none), raised by
    // every pass added.
    int GetShaderLevel() const { return m_ShaderLevel; }
    void SetLOD(int lod) { m_LOD = lod; }
    std::uint32_t GetRenderPathMask() const { return m_RenderPathMask; }
    bool HasForwardAddPass() const { return m_HasForwardAddPass; }
    bool ForwardAddShadows() const { return m_ForwardAddShadows; }
    bool ServesLitPaths() const { return m_ServesLitPaths; }
    bool CastsShadows() const { return m_CastsShadows; }
    int GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int GetQueue() const { return m_Queue; }

private:
    void RemovePassAt(std::size_t index);

    std::vector<Pass*> m_Passes;
    int m_PassCount = 0;
    ShaderTagMap m_Tags;
    int m_LOD = 0;
    int m_ShaderLevel = 0;
    std::uint32_t m_RenderPathMask = 0;
    bool m_HasForwardAddPass = false;
    bool m_ForwardAddShadows = false;
    bool m_ServesLitPaths = false;
    bool m_CastsShadows = true;
    int m_ShadowCasterPass = -1;
    int m_Queue = -1;
};

enum : int
{
    kRenderPathSubShaderCount = 5,
};

class ShaderRuntime
{
public:
    ShaderRuntime() = default;
    ShaderRuntime(const ShaderRuntime&) = delete;
    ShaderRuntime& operator=(const ShaderRuntime&) = delete;
    ~ShaderRuntime();

    // Takes ownership.
    void AddSubShader(SubShader* subShader) { m_SubShaders.push_back(subShader); }
    void Evaluate();
    void RemoveUnsupportedSubShaders();
    void PrepareDeviceStates(std::uint32_t key, const PropertySheet* material, const GlobalShaderState& global);
    PropertySheet* CreatePropertySheet(int memoryLabel) const;
    // The value id of a tag of the active subshader, -1 when absent.
    int GetTag(int tagName) const;

    int GetSubShaderCount() const { return static_cast<int>(m_SubShaders.size()); }
    SubShader* GetSubShader(int index) const { return m_SubShaders[static_cast<std::size_t>(index)]; }
    const SubShader* GetActiveSubShader() const;
    int GetActiveSubShaderIndex() const { return m_ActiveSubShader; }
    int GetRenderPathSubShader(int renderPath) const { return m_RenderPathSubShaders[renderPath]; }
    int GetQueue() const { return m_Queue; }
    int GetMaximumLOD() const { return m_MaximumLOD; }
    void SetMaximumLOD(int lod) { m_MaximumLOD = lod; }
    bool IgnoresProjector() const { return m_IgnoreProjector; }
    int GetBatchingMode() const { return m_BatchingMode; }
    bool ServesLitPaths() const { return m_ServesLitPaths; }
    std::vector<std::int32_t>& GetStateProperties() { return m_StateProperties; }
    const PropertySheet* GetDefaultProperties() const { return m_DefaultProperties; }
    // Takes over the caller's reference.
    void SetDefaultProperties(PropertySheet* sheet);

    std::string m_CustomEditorName;
    std::string m_FallbackName;
    std::vector<std::pair<std::string, std::string>> m_Dependencies;

private:
    std::vector<SubShader*> m_SubShaders;
    int m_RenderPathSubShaders[kRenderPathSubShaderCount] = {-1, -1, -1, -1, -1};
    int m_ActiveSubShader = 0;
    int m_Queue = 2000;
    int m_MaximumLOD = -1;
    bool m_IgnoreProjector = false;
    int m_BatchingMode = 0;
    bool m_ServesLitPaths = false;
    std::vector<std::int32_t> m_StateProperties;
    PropertySheet* m_DefaultProperties = nullptr;
};

// What grab passes need of the camera and texture code. Without a current
// camera a grab pass does nothing; unset entries count as absent.
struct GrabPassServices
{
    // The current camera (null when none is rendering).
    const void* (*getCurrentCamera)() = nullptr;
    bool (*getCameraHDR)(const void* camera) = nullptr;
    // The camera's screen viewport rectangle and the rectangle it renders
    // into (x, y, width, height).
    void (*getScreenViewportRect)(const void* camera, float rect[4]) = nullptr;
    void (*getRenderRect)(const void* camera, float rect[4]) = nullptr;
    // The bound render texture's size; false when none is bound.
    bool (*getActiveRenderTextureSize)(int& width, int& height) = nullptr;
    Texture* (*acquireTemporary)(int width, int height, int depth, int format, int flags, int antiAliasing) = nullptr;
    void (*releaseTemporary)(Texture* texture) = nullptr;
    void (*setTextureName)(Texture* texture, const char* name) = nullptr;
    void (*grabPixels)(Texture* texture, int x, int y, int width, int height) = nullptr;
    void (*setUVFlip)(Texture* texture, bool flip) = nullptr;
    void (*setFilterMode)(Texture* texture, int mode) = nullptr;
    // Render textures usable (capability, global switch and player setting).
    bool (*supportsRenderTextures)() = nullptr;
};
void SetGrabPassServices(const GrabPassServices& services);
// The installed table, for providers that fill only their own entries.
GrabPassServices& GetGrabPassServices();

} // namespace Glintform

// Every camera calls it when it has finished rendering.
void ReleaseGrabTextures();
// Engine clean-up, after the temporary texture pool is gone.
void ForgetGrabTextures();
