// The ProceduralTexture serialized form: the output it shows, its sampling
// settings and the baked pixels with their parameters. Records come from
// bundles too: the baked pixels are checked against their parameters before
// any upload (UploadBakedData), and array counts against the bytes present by
// the readers.
#include "Runtime/Materials/Procedural/ProceduralTexture.h"

#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Materials/Procedural/ProceduralMaterial.h"

template <class TransferFunction> void ProceduralTexture::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_SubstanceMaterial, "m_SubstanceMaterial");
    transfer.Transfer(m_Output.substanceTextureUID, "m_SubstanceTextureUID");
    transfer.Transfer(m_Output.type, "Type");
    transfer.Transfer(m_Output.alphaSource, "AlphaSource");
    transfer.Transfer(m_Output.alphaSourceUID, "m_AlphaSourceUID");
    transfer.Transfer(m_Output.alphaSourceIsGrayscale, "AlphaSourceIsGrayscale");
    transfer.Transfer(m_Output.alphaSourceIsInverted, "m_AlphaSourceIsInverted");
    transfer.Align();
    transfer.Transfer(m_Output.mipmaps, "m_Mipmaps");
    transfer.Transfer(m_Output.format, "Format");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    transfer.Align();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    if (m_Output.format > 3)
        m_Output.format = 0;
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(ProceduralTexture, Texture)
