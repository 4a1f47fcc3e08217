// The RenderTexture serialized form through every transfer kind: the
// description only (the depth format before the colour format), then the
// sampling settings. Volume depth, dimension and surfaces are not stored.
#include "Runtime/Textures/RenderTexture/RenderTexture.h"

#include "Runtime/Core/Transfer/TransferKinds.h"

#include <type_traits>

template <class TransferFunction> void RenderTexture::TransferFields(TransferFunction& transfer)
{
    // A render texture references no objects: the remapper has nothing to visit.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
        transfer.Transfer(m_DepthFormat, "m_DepthFormat");
        transfer.Transfer(m_ColorFormat, "m_ColorFormat");
        transfer.Transfer(m_MipMap, "m_MipMap");
        transfer.Transfer(m_GenerateMips, "m_GenerateMips");
        transfer.Transfer(m_SRGB, "m_SRGB");
        transfer.Align();
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    }
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(RenderTexture, Texture)
