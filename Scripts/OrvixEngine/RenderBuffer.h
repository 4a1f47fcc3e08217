// OrvixEngine.RenderBuffer: one colour or depth buffer of a render target or
// display: the render texture's instance ID (0 for a display) and the
// engine's buffer handle.
#pragma once

#include <cstdint>

namespace OrvixEngine
{
struct RenderBuffer
{
    std::int32_t m_RenderTextureInstanceID;
    void* m_BufferPtr;

    void* GetNativeRenderBufferPtr() { return m_BufferPtr; }
};
} // namespace OrvixEngine
