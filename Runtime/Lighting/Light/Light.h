// Light (class 108): the scene component that lights geometry. Holds the
// stored light description and the values the render loops read every frame
// (final colour, world-to-light matrix, spot constants, light texture and
// keyword, vertex-light block), and stays in the LightManager's list while it
// is enabled on an active GameObject. Main thread.
#pragma once

#include "Runtime/Base/Containers/ListElement.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Scene/Behaviours/Behaviour.h"
#include "Runtime/Textures/LightAttenuation/LightAttenuation.h"
#include "Runtime/Textures/Texture/Texture.h"

#include <cstdint>

class RenderEventLists;

enum LightType : int
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

enum LightShadows : int
{
    kShadowsNone = 0,
    kShadowsHard = 1,
    kShadowsSoft = 2,
};

// m_RenderMode values.
enum LightRenderMode : int
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2,
};

// How "_LightMatrix0" is built for the light's texture.
enum LightTextureMatrixMode : int
{
    kLightMatrixSpot = 0,
    kLightMatrixPoint = 1,
    kLightMatrixDirectionalCookie = 2,
    kLightMatrixNone = 3,
};

// Indices of the first five built-in keywords.
enum LightKeyword : int
{
    kLightKeywordSpot = 0,
    kLightKeywordDirectional = 1,
    kLightKeywordDirectionalCookie = 2,
    kLightKeywordPoint = 3,
    kLightKeywordPointCookie = 4,
};

struct ShadowSettings
{
    int m_Type = kShadowsNone;
    // -1: the current quality level's shadow resolution.
    int m_Resolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;

    void Reset() { *this = ShadowSettings(); }
    static const char* GetTypeString() { return "ShadowSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// What the vertex-lit setup reads of a light, computed for the recorded type.
struct VertexLightData
{
    // (world position, 1) for point and spot lights, (direction, 0) for
    // directional ones.
    Vector4f position{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4f spotDirection{1.0f, 0.0f, 0.0f, 0.0f};
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 0.0f};
    float range = 0.0f;
    float quadraticAttenuation = 0.0f;
    // -1 for all but spot lights.
    float spotAngle = -1.0f;
    int type = kLightPoint;
};

// The stored flare reference; no flare asset class exists in this player,
// so it resolves only through the flare manager's resolver.
struct FlareReference
{
    InstanceID instanceID = kInstanceIDNone;
    static const char* GetTypeString() { return "PPtr<Flare>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};

class Light : public Behaviour, public ListElement
{
public:
    static constexpr int kClassID = 108;

    Light(MemoryLabel label, ObjectCreationMode mode);
    ~Light() override;

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    int GetClassID() const override { return kClassID; }
    void AddToManager() override;
    void RemoveFromManager() override;
    // Node version 6; see LightTransfer.cpp.
    ORVIX_DECLARE_OBJECT_TRANSFER

    // The message handler: refreshes the derived values while listed.
    void OnTransformChanged();

    // Derived values from the stored ones: final colour, spot constants,
    // cookie, halo and flare.
    void Precalc();
    void SetupCookie();
    void SetupHalo();
    void SetupFlare();
    // "_LightMatrix0"; out is left unchanged for matrix mode 3.
    void GetLightTextureMatrix(Matrix4x4f& out) const;
    void UpdateVertexLightData();

    // Script-facing setters.
    void SetColor(const ColorRGBAf& color);
    void SetIntensity(float intensity);
    float GetShadowStrength() const { return m_Shadows.m_Strength; }
    void SetShadowStrength(float strength) { m_Shadows.m_Strength = strength; }
    void SetShadowBias(float bias) { m_Shadows.m_Bias = bias; }

    // Stored values.
    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    float GetIntensity() const { return m_Intensity; }
    float GetRange() const { return m_Range; }
    void SetRange(float range) { m_Range = range; }
    float GetSpotAngle() const { return m_SpotAngle; }
    void SetSpotAngle(float angle) { m_SpotAngle = angle; }
    float GetCookieSize() const { return m_CookieSize; }
    void SetCookieSize(float size) { m_CookieSize = size; }
    const ShadowSettings& GetShadowSettings() const { return m_Shadows; }
    ShadowSettings& GetShadowSettings() { return m_Shadows; }
    int GetShadows() const { return m_Shadows.m_Type; }
    void SetShadows(int type) { m_Shadows.m_Type = type; }
    // The cookie when it resolves.
    Texture* GetCookie() const { return m_Cookie.Get(); }
    void SetCookie(Texture* cookie) { m_Cookie = PPtr<Texture>(cookie); }
    bool GetDrawHalo() const { return m_DrawHalo; }
    void SetDrawHalo(bool draw) { m_DrawHalo = draw; }
    bool GetActuallyLightmapped() const { return m_ActuallyLightmapped; }
    void SetActuallyLightmapped(bool lightmapped) { m_ActuallyLightmapped = lightmapped; }
    InstanceID GetFlareInstanceID() const { return m_Flare.instanceID; }
    // Stores the reference and adds, updates or removes the flare entry.
    void SetFlare(InstanceID flare);
    int GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode) { m_RenderMode = mode; }
    std::uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(std::uint32_t mask) { m_CullingMask = mask; }
    int GetLightmapping() const { return m_Lightmapping; }
    void SetLightmapping(int lightmapping) { m_Lightmapping = lightmapping; }
    float GetBounceIntensity() const { return m_BounceIntensity; }
    void SetBounceIntensity(float intensity) { m_BounceIntensity = intensity; }

    // Queries of the render loops and the shadow pass.
    int GetShadowResolution() const;
    bool IsValidToRender() const;
    int GetLightmappingForBake() const;
    // 0.3 r + 0.59 g + 0.11 b of the colour, times the intensity.
    float GetLuminance() const;

    // Derived values.
    const ColorRGBAf& GetFinalColor() const { return m_FinalColor; }
    const Matrix4x4f& GetWorldToLightMatrix() const { return m_WorldToLightMatrix; }
    const Vector3f& GetWorldPosition() const { return m_WorldPosition; }
    // The world direction of the light's local +Z.
    Vector3f GetWorldDirection() const;
    float GetCotanHalfSpotAngle() const { return m_CotanHalfSpotAngle; }
    float GetInvCosHalfSpotAngle() const { return m_InvCosHalfSpotAngle; }
    InstanceID GetLightTextureID() const { return m_LightTextureID; }
    int GetLightTextureMatrixMode() const { return m_TextureMatrixMode; }
    int GetLightKeyword() const { return m_LightKeyword; }
    const VertexLightData& GetVertexLightData() const { return m_VertexLightData; }
    bool IsVertexLightDataDirty() const { return m_VertexLightDirty; }
    void ClearVertexLightDataDirty() { m_VertexLightDirty = false; }
    // The command buffers of the light's four events (0 shadow map started,
    // 2 and 3 around the screen-space shadow collection); freed with the light.
    RenderEventLists& GetRenderEvents() { return *m_RenderEvents; }

    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }

private:
    // Enabled on a GameObject active in the hierarchy.
    bool IsActiveAndEnabled() const;
    void RefreshWorldMatrices();
    void RemoveHalo();
    void RemoveFlare();

    RenderEventLists* m_RenderEvents = nullptr;
    int m_Type = kLightPoint;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    ShadowSettings m_Shadows;
    PPtr<Texture> m_Cookie;
    bool m_DrawHalo = false;
    bool m_ActuallyLightmapped = false;
    FlareReference m_Flare;
    int m_RenderMode = kLightRenderModeAuto;
    std::uint32_t m_CullingMask = 0xFFFFFFFFu;
    int m_Lightmapping = 4;
    float m_BounceIntensity = 1.0f;

    Matrix4x4f m_WorldToLightMatrix;
    Vector3f m_WorldPosition{0.0f, 0.0f, 0.0f};
    ColorRGBAf m_FinalColor{1.0f, 1.0f, 1.0f, 1.0f};
    float m_CotanHalfSpotAngle = 0.0f;
    float m_InvCosHalfSpotAngle = 0.0f;
    InstanceID m_LightTextureID = kInstanceIDNone;
    int m_TextureMatrixMode = kLightMatrixNone;
    int m_LightKeyword = kLightKeywordDirectional;
    VertexLightData m_VertexLightData;
    bool m_VertexLightDirty = true;
    int m_HaloHandle = 0;
    int m_FlareHandle = -1;
};

// 1 / (1 + 25 d2 / range^2).
float LightAttenuationAtSqrDistance(const Light& light, float sqrDistance);

// What a light reads of the scene's render settings; installed by the render
// settings. Until then (null entries) there is no spot cookie, the halo
// strength is 0.5, the flare strength 1 and the flare fade speed 3.
struct LightRenderSettingsQueries
{
    Texture* (*getSpotCookie)() = nullptr;
    float (*getHaloStrength)() = nullptr;
    float (*getFlareStrength)() = nullptr;
    float (*getFlareFadeSpeed)() = nullptr;
};
void SetLightRenderSettingsQueries(const LightRenderSettingsQueries& queries);
Texture* GetRenderSettingsSpotCookie();
float GetRenderSettingsHaloStrength();
float GetRenderSettingsFlareStrength();
float GetRenderSettingsFlareFadeSpeed();
