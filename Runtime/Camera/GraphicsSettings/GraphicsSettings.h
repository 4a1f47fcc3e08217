// GraphicsSettings (class 30, global manager slot 6): the shaders of the
// built-in deferred steps, the shaders every build includes and the shader
// variant collections warmed up at graphics start-up. Its class's post-init
// creates the CameraRegistry and its clean-up destroys it. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Camera/Camera/StoredObjectReference.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"

#include <cstdint>

namespace Orvix
{
class Material;
}

struct ShaderReferenceName
{
    static constexpr const char* kTypeString = "PPtr<Shader>";
};
struct ShaderVariantCollectionReferenceName
{
    static constexpr const char* kTypeString = "PPtr<ShaderVariantCollection>";
};
typedef StoredObjectReference<ShaderReferenceName> ShaderReference;
typedef StoredObjectReference<ShaderVariantCollectionReferenceName>
    ShaderVariantCollectionReference;

// One built-in step's shader. In memory the shader comes first; stored, the
// mode does.
struct BuiltinShaderSettings
{
    ShaderReference m_Shader;
    // Carried through loading; nothing at run time reads it.
    std::int32_t m_Mode = 1;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Shader, "m_Shader");
    }
};

class GraphicsSettings : public GlobalGameManager
{
public:
    static constexpr int kClassID = 30;

    GraphicsSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    int GetClassID() const override { return kClassID; }
    // The three modes back to 1; shaders and lists stay.
    void ResetAndNotify() override;
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Each resolvable entry of m_PreloadedShaders, in order, through the
    // installed warm-up; unresolvable entries are skipped.
    void WarmUpPreloadedShaders();

    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_LegacyDeferred;
    dynamic_array<ShaderReference> m_AlwaysIncludedShaders{kMemManager};
    dynamic_array<ShaderVariantCollectionReference> m_PreloadedShaders{kMemManager};
};

// Keeps a render path's material slot in step with one of the built-in
// shader settings: creates the material on first use, switches it when the
// shader changed, and leaves the slot alone when the reference does not
// resolve to a shader or its active subshader has fewer than minPassCount
// passes (the latter logged). The material belongs to the caller's slot.
void SetupRenderPathMaterial(const ShaderReference& shader, Orvix::Material*& slot,
                             int minPassCount);

// How a shader variant collection is warmed up; installed by the shader
// code (nothing is warmed up until then).
typedef void (*ShaderVariantWarmUp)(Object& collection);
void SetShaderVariantWarmUp(ShaderVariantWarmUp warmUp);

// Both give slot 6 of the global manager table, null when none was loaded.
GraphicsSettings* GetGraphicsSettings();
GraphicsSettings* GetGraphicsSettingsIfExists();
