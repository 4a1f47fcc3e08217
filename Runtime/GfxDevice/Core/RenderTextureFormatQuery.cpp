#include "Runtime/GfxDevice/Core/RenderTextureFormatQuery.h"

namespace
{
// Constant-initialised: installed by a start-up hook, never by a static
// constructor.
RenderTextureFormatQuery s_RenderTextureFormatQuery = nullptr;
} // namespace

void SetRenderTextureFormatQuery(RenderTextureFormatQuery query)
{
    s_RenderTextureFormatQuery = query;
}

RenderTextureFormatQuery GetRenderTextureFormatQuery()
{
    return s_RenderTextureFormatQuery;
}

bool QueryRenderTextureFormat(TextureID texture, RenderTextureFormat& format)
{
    return s_RenderTextureFormatQuery != nullptr && s_RenderTextureFormatQuery(texture, format);
}
