/*
 * Holds the state shared by everything drawable and recomputes world bounds lazily, only when a
 * dirty flag is set at the time they are asked for.
 */
#include "Runtime/Camera/RendererScene/BaseRenderer.h"

#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"

BaseRenderer::BaseRenderer(RendererType type)
    : m_LightmapScaleOffset(1.0f, 1.0f, 0.0f, 0.0f), m_DynamicLightmapScaleOffset(1.0f, 1.0f, 0.0f, 0.0f),
      m_RendererType(type)
{
}

BaseRenderer::~BaseRenderer()
{
    delete m_CustomProperties;
}

void BaseRenderer::GetWorldAABB(AABB& result)
{
    if (m_TransformDirty != 0 || m_BoundsDirty != 0)
    {
        UpdateTransformInfo();
        // Cleared only after the update, so an UpdateTransformInfo override can still see which
        // flag was set.
        m_TransformDirty = 0;
        m_BoundsDirty = 0;
    }
    result = m_TransformInfo.worldAABB;
}

int BaseRenderer::GetLightmapIndex(int which) const
{
    // Any value other than 0 selects the dynamic index.
    const std::uint16_t index = which == 0 ? m_LightmapIndex : m_DynamicLightmapIndex;
    return index == kNoLightmapIndex ? -1 : index;
}

void BaseRenderer::SetLightmapScaleOffset(const Vector4f& scaleOffset, int which)
{
    (which == 0 ? m_LightmapScaleOffset : m_DynamicLightmapScaleOffset) = scaleOffset;
}
