/*
 * Keeps a light's serialized settings and turns them into the values rendering reads: final
 * colour, spot cone terms, light texture, keyword and texture matrix. Setters, loading and
 * transform changes lead to one recalculation step, which also brings the light's halo and flare
 * up to date. World position and matrix are cached, so they have to be refreshed before that step.
 * Vertex-light data is only marked dirty and rebuilt later by its user. Render settings are
 * reached through replaceable callbacks with built-in defaults.
 */
#include "Runtime/Lighting/Light/Light.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Camera/Flare/FlareManager.h"
#include "Runtime/Camera/Halo/HaloManager.h"
#include "Runtime/Camera/RenderEvents/RenderEventLists.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Lighting/Light/LightManager.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"

#include <algorithm>
#include <cmath>

namespace
{
// Its callbacks may be null; each getter at the end of the file then returns its own default.
LightRenderSettingsQueries s_RenderSettings;

constexpr int kLinearColorSpace = 1;

bool IsLinearColorSpace()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

// Single bit among bits 0-2 of the whole word.
bool IsValidLightmapping(int lightmapping)
{
    return lightmapping == 1 || lightmapping == 2 || lightmapping == 4;
}

void ReportAgainst(const Light& light, const char* message)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, light.GetInstanceID());
}
} // namespace

Light::Light(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_WorldToLightMatrix.SetIdentity();
    // The light owns these lists from here on and frees them in its destructor.
    m_RenderEvents = CreateRenderEventLists(kLightRenderEventCount);
}

Light::~Light()
{
    DestroyRenderEventLists(m_RenderEvents);
}

bool Light::IsActiveAndEnabled() const
{
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    return GetEnabled() && gameObject != nullptr && gameObject->IsActive();
}

// Without a transform the last cached values stay.
void Light::RefreshWorldMatrices()
{
    const Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    // The matrix leaves out the object's scale, so scaling the object does not change the light's
    // range or cone.
    m_WorldToLightMatrix = transform->GetWorldToLocalMatrixNoScale();
    m_WorldPosition = transform->GetPosition();
}

Vector3f Light::GetWorldDirection() const
{
    const Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f))
                                : Vector3f(0.0f, 0.0f, 1.0f);
}

void Light::Reset()
{
    Behaviour::Reset();
    m_Type = kLightPoint;
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    m_Shadows.Reset();
    m_Cookie = PPtr<Texture>();
    m_DrawHalo = false;
    m_ActuallyLightmapped = false;
    m_Flare = FlareReference();
    m_RenderMode = kLightRenderModeAuto;
    m_CullingMask = 0xFFFFFFFFu;
    m_Lightmapping = 4;
    m_BounceIntensity = 1.0f;
}

// The matrices are refreshed before Precalc, because Precalc hands the cached world position to
// the halo and the flare.
void Light::OnAfterLoad(int mode)
{
    Behaviour::OnAfterLoad(mode);
    if ((mode & 1) == 0 && IsActiveAndEnabled())
        RefreshWorldMatrices();
    m_VertexLightDirty = true;
    Precalc();
}

void Light::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (Texture* cookie = m_Cookie.Get())
    {
        const bool isCube = cookie->IsDerivedFrom(Cubemap::kClassID);
        // Point lights need a cubemap cookie and other types a flat one. A mismatch, for instance
        // after the light's type was changed, drops the cookie without a message.
        if (isCube != (m_Type == kLightPoint))
        {
            m_Cookie = PPtr<Texture>();
        }
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            m_Cookie = PPtr<Texture>();
            ReportAgainst(*this, "Spotlight cookies must be square (width and height must be equal)");
        }
    }
    m_Type = std::clamp(m_Type, 0, 3);
    if (!IsValidLightmapping(m_Lightmapping))
        m_Lightmapping = 4;
    // Stored values that are not numbers would pass the clamps below (every
    // comparison with NaN is false) and reach the culling maths: they read as
    // the defaults. An infinite range or intensity has no use either.
    if (!std::isfinite(m_Intensity))
        m_Intensity = 1.0f;
    if (!std::isfinite(m_Range))
        m_Range = 10.0f;
    if (std::isnan(m_SpotAngle))
        m_SpotAngle = 30.0f;
    m_Range = std::max(m_Range, 0.0f);
    // The limits keep Precalc finite: a half angle of 0 would divide by sin = 0, and one of 90
    // degrees by cos = 0. At 179 the half angle is 89.5.
    m_SpotAngle = std::max(std::min(m_SpotAngle, 179.0f), 1.0f);
    m_CookieSize = std::max(m_CookieSize, 0.0f);
    m_Shadows.m_Bias = std::max(std::min(m_Shadows.m_Bias, 10.0f), 0.0f);
    m_Shadows.m_NormalBias = std::max(std::min(m_Shadows.m_NormalBias, 3.0f), 0.0f);
}

void Light::AddToManager()
{
    // OnTransformChanged skips the matrices while the light is in no list, so moves made in that
    // time are caught up here, before the halo and flare use the position.
    RefreshWorldMatrices();
    if (LightManager* manager = GetLightManagerPtr())
        manager->AddLight(*this);
    SetupHalo();
    SetupFlare();
}

void Light::RemoveFromManager()
{
    if (LightManager* manager = GetLightManagerPtr())
        manager->RemoveLight(*this);
    else
        ListElement::RemoveFromList();
    RemoveHalo();
    RemoveFlare();
}

void Light::OnTransformChanged()
{
    if (ListElement::IsInList())
    {
        RefreshWorldMatrices();
        Precalc();
    }
    // Marked even outside the list, because vertex data is rebuilt on demand and would otherwise
    // keep the old position.
    m_VertexLightDirty = true;
}

// Has to run after any change to colour, intensity, type, range, angle or cookie; the rendering
// getters read only its results.
void Light::Precalc()
{
    const bool linear = IsLinearColorSpace();
    float channels[3] = {m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity};
    if (linear)
    {
        // Intensity is applied before the conversion, so it acts in gamma space: 0.5 at intensity
        // 2 becomes 1.0 and stays 1.0 in linear space, while converting first would give about
        // 0.43. Alpha is not converted.
        for (float& channel : channels)
            channel = GammaToLinearSpace(channel);
    }
    m_FinalColor = ColorRGBAf(channels[0], channels[1], channels[2], m_Color.a * m_Intensity);

    // Half the cone angle in radians. 60 degrees gives 0.5236, a cotangent of 1.732 and an inverse
    // cosine of 1.155.
    const float halfAngle = m_SpotAngle * 0.5f / 360.0f * 2.0f * 3.1415927f;
    m_CotanHalfSpotAngle = std::cos(halfAngle) / std::sin(halfAngle);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(halfAngle);

    SetupCookie();
    SetupHalo();
    SetupFlare();
}

// Picks texture, matrix mode and keyword together, since the shader variant expects the matching
// texture and matrix. Area lights keep what was set before.
void Light::SetupCookie()
{
    Texture* cookie = m_Cookie.Get();
    switch (m_Type)
    {
    case kLightPoint:
        if (cookie != nullptr)
        {
            m_LightTextureID = cookie->GetInstanceID();
            m_LightKeyword = kLightKeywordPointCookie;
        }
        else
        {
            // Without a cookie the point light uses the shared attenuation texture, so the same
            // slot holds its falloff.
            Texture2D* attenuation = GetAttenuationTexture();
            m_LightTextureID = attenuation != nullptr ? attenuation->GetInstanceID() : kInstanceIDNone;
            m_LightKeyword = kLightKeywordPoint;
        }
        m_TextureMatrixMode = kLightMatrixPoint;
        break;
    case kLightDirectional:
        m_LightTextureID = cookie != nullptr ? cookie->GetInstanceID() : kInstanceIDNone;
        m_TextureMatrixMode = cookie != nullptr ? kLightMatrixDirectionalCookie : kLightMatrixNone;
        m_LightKeyword = cookie != nullptr ? kLightKeywordDirectionalCookie : kLightKeywordDirectional;
        break;
    case kLightSpot:
        if (cookie == nullptr && IsActiveAndEnabled())
            cookie = GetRenderSettingsSpotCookie();
        m_LightTextureID = cookie != nullptr ? cookie->GetInstanceID() : kInstanceIDNone;
        m_TextureMatrixMode = kLightMatrixSpot;
        m_LightKeyword = kLightKeywordSpot;
        break;
    default:
        break;
    }
}

// out is left untouched when the light has no texture matrix, so the caller must not count on it
// being written.
void Light::GetLightTextureMatrix(Matrix4x4f& out) const
{
    Matrix4x4f m;
    switch (m_TextureMatrixMode)
    {
    case kLightMatrixSpot:
    {
        // w = 2 tan(h) z, so the cone's edge lands on +-0.5 after the divide.
        Matrix4x4f projection;
        projection.SetIdentity();
        // For a 60 degree cone and range 10, an edge point at depth 5 has x = 2.887. Scaled by the
        // range that is x = 0.289 and z = 0.5, so w = 0.577 and x / w = 0.5.
        projection.Get(3, 2) = 2.0f / m_CotanHalfSpotAngle;
        projection.Get(3, 3) = 0.0f;
        Matrix4x4f scale;
        const float inverseRange = 1.0f / m_Range;
        scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
        MulMatrix4x4(projection, scale, m);
        break;
    }
    case kLightMatrixPoint:
    {
        const float inverseRange = 1.0f / m_Range;
        // A point at the light's range ends up at length 1 from the origin.
        m.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
        break;
    }
    case kLightMatrixDirectionalCookie:
    {
        const float inverseSize = 1.0f / m_CookieSize;
        Matrix4x4f scale;
        // With cookie size 10, x from -5 to 5 becomes -0.5 to 0.5, and the translation moves it to
        // 0..1. Depth is flattened to 0, as the cookie looks the same at every distance.
        scale.SetScale(Vector3f(inverseSize, inverseSize, 0.0f));
        Matrix4x4f translation;
        translation.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        MulMatrix4x4(translation, scale, m);
        break;
    }
    default:
        return;
    }
    // The world-to-light matrix stands on the right, so it is applied to a point first and the
    // mode's mapping afterwards.
    MulMatrix4x4(m, m_WorldToLightMatrix, out);
}

// Copies the cached position and final colour, so RefreshWorldMatrices and Precalc must have run
// since the last change. It does not clear the dirty flag; the caller does.
void Light::UpdateVertexLightData()
{
    VertexLightData& data = m_VertexLightData;
    const float quadratic = 25.0f / (m_Range * m_Range);
    switch (m_Type)
    {
    case kLightSpot:
    {
        const Vector3f direction = GetWorldDirection();
        data.position = Vector4f(m_WorldPosition.x, m_WorldPosition.y, m_WorldPosition.z, 1.0f);
        data.spotDirection = Vector4f(direction.x, direction.y, direction.z, 0.0f);
        data.spotAngle = m_SpotAngle;
        data.quadraticAttenuation = quadratic;
        break;
    }
    case kLightDirectional:
    {
        const Vector3f direction = GetWorldDirection();
        // Holds the shining direction in place of a position; SetVertexLightParams turns it round
        // to point at the light.
        data.position = Vector4f(direction.x, direction.y, direction.z, 0.0f);
        data.spotAngle = -1.0f;
        data.quadraticAttenuation = 0.0f;
        data.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        break;
    }
    case kLightPoint:
        data.position = Vector4f(m_WorldPosition.x, m_WorldPosition.y, m_WorldPosition.z, 1.0f);
        data.spotAngle = -1.0f;
        data.quadraticAttenuation = quadratic;
        data.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        break;
    case kLightArea:
        break;
    default:
        ReportAgainst(*this, "Unsupported light type");
        break;
    }
    data.type = m_Type;
    data.color = m_FinalColor;
    data.range = m_Range;
}

// Creates, updates or removes the halo to match the current state, so it can be called after any
// change. A handle of 0 means there is none.
void Light::SetupHalo()
{
    HaloManager* halos = GetHaloManager();
    if (!m_DrawHalo || !IsActiveAndEnabled() || halos == nullptr)
    {
        RemoveHalo();
        return;
    }
    const float strength = GetRenderSettingsHaloStrength();
    const float scale = m_Intensity * LinearToGammaSpace(strength);
    const ColorRGBA32 color = ConvertColorToRGBA32(
        ColorRGBAf(m_Color.r * scale, m_Color.g * scale, m_Color.b * scale, m_Color.a * scale));
    if (m_HaloHandle == 0)
        m_HaloHandle = halos->AddHalo();
    // IsActiveAndEnabled above has already made sure of the game object, so the pointer is valid
    // here.
    const std::int32_t layerMask = std::int32_t(GetGameObjectPtr()->GetLayerMask());
    // The size grows with the range: the default strength 0.5 and range 10 give 5.
    halos->UpdateHalo(m_HaloHandle, color, layerMask, m_WorldPosition, strength * m_Range);
}

void Light::RemoveHalo()
{
    if (m_HaloHandle == 0)
        return;
    if (HaloManager* halos = GetHaloManager())
        halos->RemoveHalo(m_HaloHandle);
    // Cleared even when the manager is gone, so a later SetupHalo asks for a new halo and does not
    // use a stale handle.
    m_HaloHandle = 0;
}

void Light::SetupFlare()
{
    if (ResolveFlare(m_Flare.instanceID) == nullptr || !IsActiveAndEnabled())
    {
        RemoveFlare();
        return;
    }
    FlareManager& flares = GetFlareManager();
    // For flares -1, not 0, means "none". An existing handle is reused, so repeated calls do not
    // pile up flares.
    if (m_FlareHandle == -1)
        m_FlareHandle = flares.AddFlare();
    const bool directional = m_Type == kLightDirectional;
    const ColorRGBAf color(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity,
                           m_Color.a * m_Intensity);
    // The occlusion ray passes through layers 1 and 2.
    constexpr std::int32_t kFlareIgnoreMask = 6;
    // A directional light has no place of its own, so its flare gets a direction in the position
    // argument; the flag tells the manager which one it is.
    flares.UpdateFlare(m_FlareHandle, m_Flare.instanceID, directional ? GetWorldDirection() : m_WorldPosition,
                       directional, color, std::int32_t(GetGameObjectPtr()->GetLayerMask()), kFlareIgnoreMask,
                       GetRenderSettingsFlareStrength(), GetRenderSettingsFlareFadeSpeed());
}

// An ID that resolves to no flare removes the one shown now.
void Light::SetFlare(InstanceID flare)
{
    m_Flare.instanceID = flare;
    SetupFlare();
}

void Light::RemoveFlare()
{
    if (m_FlareHandle == -1)
        return;
    if (FlareManager* flares = GetFlareManagerIfExists())
        flares->RemoveFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

void Light::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    m_VertexLightDirty = true;
    Precalc();
}

void Light::SetIntensity(float intensity)
{
    m_Intensity = std::max(std::min(intensity, 8.0f), 0.0f);
    m_VertexLightDirty = true;
    Precalc();
}

int Light::GetShadowResolution() const
{
    // -1 means "use the quality level's setting"; without quality settings the result is 0.
    if (m_Shadows.m_Resolution != -1)
        return m_Shadows.m_Resolution;
    const QualitySettings* quality = GetQualitySettingsIfExists();
    return quality != nullptr ? quality->GetCurrentLevel().shadowResolution : 0;
}

// The range is a divisor in the matrix and attenuation formulas, so point and spot lights with
// almost none are rejected. Other types pass unchecked.
bool Light::IsValidToRender() const
{
    if (m_Type == kLightPoint)
        return m_Range >= 1e-8f;
    if (m_Type == kLightSpot)
        return m_Range >= 0.001f && m_SpotAngle >= 0.001f;
    return true;
}

int Light::GetLightmappingForBake() const
{
    // Area lights report 2 whatever is stored; the stored value is not changed.
    return m_Type == kLightArea ? 2 : m_Lightmapping;
}

float Light::GetLuminance() const
{
    // The weights add up to 1, so a white light gives exactly its intensity. It uses the colour as
    // set, before any conversion to linear space.
    return m_Intensity * (0.3f * m_Color.r + 0.59f * m_Color.g + 0.11f * m_Color.b);
}

float LightAttenuationAtSqrDistance(const Light& light, float sqrDistance)
{
    const float range = light.GetRange();
    // Range 10 at distance 5 gives 1 / (1 + 25 * 25 / 100), about 0.14. At the range itself 1/26
    // is left, so the curve does not reach zero there.
    return 1.0f / (1.0f + 25.0f * sqrDistance / (range * range));
}

void SetLightRenderSettingsQueries(const LightRenderSettingsQueries& queries)
{
    // Replaces the whole set at once; a callback left null in queries returns to its default.
    s_RenderSettings = queries;
}

Texture* GetRenderSettingsSpotCookie()
{
    return s_RenderSettings.getSpotCookie != nullptr ? s_RenderSettings.getSpotCookie() : nullptr;
}

float GetRenderSettingsHaloStrength()
{
    return s_RenderSettings.getHaloStrength != nullptr ? s_RenderSettings.getHaloStrength() : 0.5f;
}

float GetRenderSettingsFlareStrength()
{
    return s_RenderSettings.getFlareStrength != nullptr ? s_RenderSettings.getFlareStrength() : 1.0f;
}

float GetRenderSettingsFlareFadeSpeed()
{
    return s_RenderSettings.getFlareFadeSpeed != nullptr ? s_RenderSettings.getFlareFadeSpeed() : 3.0f;
}
