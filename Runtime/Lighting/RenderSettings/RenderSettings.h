// RenderSettings (class 104, global manager slot 22): a scene's fog, ambient
// light and ambient probe, skybox material, halo and flare strengths, default
// spot cookie, default reflection and sun. OnAfterLoad turns them into what
// shaders read: the fog keywords, the fog built-in vectors, two global
// textures, the ambient spherical harmonics and the reflection-probe
// manager's default reflection. Its class creates and destroys the
// reflection-probe manager and the light list, and answers the lights'
// questions about the spot cookie and halo strength. Main thread.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/SphericalHarmonics/SphericalHarmonicsL2.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>

class Cubemap;
class Light;
class Texture2D;
namespace Orvix
{
class Material;
}

class RenderSettings : public LevelGameManager
{
public:
    static constexpr int kClassID = 104;

    enum FogMode
    {
        kFogDisabled = 0,
        kFogLinear = 1,
        kFogExp = 2,
        kFogExp2 = 3,
    };
    enum AmbientMode
    {
        kAmbientSkybox = 0,
        kAmbientTrilight = 1,
        kAmbientFlat = 3,
        kAmbientCustom = 4,
    };

    RenderSettings(MemoryLabel label, ObjectCreationMode mode);
    int GetClassID() const override { return kClassID; }
    void OnAfterLoad(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Stores m_Fog and re-applies the fog.
    void SetUseFog(bool fog);
    // The fog keywords, the fog built-in vectors of the device.
    void ApplyFog() const;
    // "glstate_lightmodel_ambient", "orvix_AmbientSky", "orvix_AmbientEquator"
    // and "orvix_AmbientGround" of the device.
    void SetupAmbient() const;
    // "_HaloFalloff" of the global sheet: m_HaloTexture, else "OrvixHalo".
    void ApplyHaloTexture() const;
    // Rebuilds the ambient probe used for rendering.
    void UpdateAmbientSH();

    // Half the scaled sky colour, in the active colour space.
    ColorRGBAf GetLightModelAmbient() const;
    // m_AmbientSkyColor times m_AmbientIntensity, all four, unconverted; the
    // equator and ground colours the same way.
    ColorRGBAf GetAmbientSkyColorScaled() const;
    ColorRGBAf GetAmbientEquatorColorScaled() const;
    ColorRGBAf GetAmbientGroundColorScaled() const;
    // 1 - exp(-density^2 d^2) while fog is on, whatever its mode; else 0.
    float CalcFogFactor(float distance) const;
    // Null when m_SpotCookie does not resolve.
    Texture2D* GetSpotCookie() const;
    // m_Sun, or when it does not resolve the brightest directional light of
    // the light list; null when there is none.
    Light* GetSun() const;
    // For every live light: kind 0 cookie, halo and flare; 1 the halo; 2 the
    // flare.
    static void UpdateAllLights(int kind);
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbeForRendering; }

    bool GetUseFog() const { return m_Fog; }
    int GetFogMode() const { return m_FogMode; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }

    bool m_Fog = false;
    ColorRGBAf m_FogColor{0.5f, 0.5f, 0.5f, 1.0f};
    std::int32_t m_FogMode = kFogExp2;
    float m_FogDensity = 0.01f;
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    ColorRGBAf m_AmbientSkyColor{0.212f, 0.227f, 0.259f, 1.0f};
    ColorRGBAf m_AmbientEquatorColor{0.114f, 0.125f, 0.133f, 1.0f};
    ColorRGBAf m_AmbientGroundColor{0.047f, 0.043f, 0.035f, 1.0f};
    float m_AmbientIntensity = 1.0f;
    std::int32_t m_AmbientMode = kAmbientSkybox;
    PPtr<Orvix::Material> m_SkyboxMaterial;
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    float m_FlareFadeSpeed = 3.0f;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Texture2D> m_SpotCookie;
    std::int32_t m_DefaultReflectionMode = 0;
    std::int32_t m_DefaultReflectionResolution = 128;
    std::int32_t m_ReflectionBounces = 1;
    float m_ReflectionIntensity = 1.0f;
    PPtr<Cubemap> m_CustomReflection;
    SphericalHarmonicsL2 m_AmbientProbe;
    SphericalHarmonicsL2 m_AmbientProbeInGamma;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;

private:
    // Written only by UpdateAmbientSH.
    SphericalHarmonicsL2 m_AmbientProbeForRendering;
};

// Slot 22 of the global manager table; null when it is empty.
RenderSettings* GetRenderSettings();
