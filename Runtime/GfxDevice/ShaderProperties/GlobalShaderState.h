// The values set for all shaders at once: globally enabled keywords and the
// global property sheet that render loops, command buffers and scripts fill.
// Created and destroyed by the engine's start-up and shut-down; main thread.
#pragma once

#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"

#include <cstdint>

namespace Glintform
{
class PropertySheet;
}

class GlobalShaderState
{
public:
    std::int32_t m_Reserved = 0;
    ShaderKeywordSet m_Keywords;

    Glintform::PropertySheet* GetProperties() const { return m_Properties; }
    void SetProperties(Glintform::PropertySheet* sheet) { m_Properties = sheet; }

    // Creates the global sheet (label Shader); a second call does nothing.
    static void Create();
    static void Destroy();

private:
    Glintform::PropertySheet* m_Properties = nullptr;
};

// The one instance; its sheet is null outside start-up and shut-down.
GlobalShaderState& GetGlobalShaderState();
