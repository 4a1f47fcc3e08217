// The Light's stored form, node version 6, after the Behaviour fields: type,
// colour, intensity, range, spot angle, cookie size, shadow settings, cookie,
// halo and lightmapped flags (then alignment), flare, render mode, culling
// mask, lightmapping role and bounce intensity. The converting reader brings
// older data up: version 2 and older had no cookie size (twice the spot
// angle), version 5 and older stored half the intensity, in linear terms
// when the project renders in linear space.
#include "Runtime/Lighting/Light/Light.h"

#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Core/Transfer/TransferBitField.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"

#include <type_traits>

namespace
{
// Editor-facing marks the type tree carries.
constexpr TransferMetaFlags kHideInInspector = 0x800;
constexpr TransferMetaFlags kNotEditableHidden = 0x800001;
} // namespace

template <class TransferFunction> void ShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Type, "m_Type", kHideInInspector);
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_Strength, "m_Strength");
    transfer.Transfer(m_Bias, "m_Bias");
    transfer.Transfer(m_NormalBias, "m_NormalBias");
}

template <class TransferFunction> void Light::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(6);
    transfer.Transfer(m_Type, "m_Type", kHideInInspector);
    transfer.Transfer(m_Color, "m_Color", kHideInInspector);
    transfer.Transfer(m_Intensity, "m_Intensity");
    transfer.Transfer(m_Range, "m_Range", kHideInInspector);
    transfer.Transfer(m_SpotAngle, "m_SpotAngle", kHideInInspector);
    transfer.Transfer(m_CookieSize, "m_CookieSize");
    transfer.Transfer(m_Shadows, "m_Shadows");
    transfer.Transfer(m_Cookie, "m_Cookie");
    transfer.Transfer(m_DrawHalo, "m_DrawHalo", kHideInInspector);
    transfer.Transfer(m_ActuallyLightmapped, "m_ActuallyLightmapped", kNotEditableHidden);
    transfer.Align();
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    StoredBitField cullingMask{m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(m_BounceIntensity, "m_BounceIntensity");

    if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
    {
        if (transfer.IsOldVersion(2))
            m_CookieSize = 2.0f * m_SpotAngle;
        if (transfer.IsOldVersion(5))
        {
            m_Intensity *= 2.0f;
            if (GetActiveColorSpace() == 1)
                m_Intensity = LinearToGammaSpace(m_Intensity);
        }
    }
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(Light, Behaviour)
