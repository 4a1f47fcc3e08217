/*
 * Holds the single global shader state and ties its property sheet to engine start-up and
 * shut-down, so readers reach that sheet through one accessor.
 */
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"

namespace
{
GlobalShaderState s_GlobalShaderState;

StartupShutdownRegistrar s_GlobalShaderStateRegistrar([](void*) { GlobalShaderState::Create(); },
                                                      [](void*) { GlobalShaderState::Destroy(); }, 1);
} // namespace

GlobalShaderState& GetGlobalShaderState()
{
    return s_GlobalShaderState;
}

void GlobalShaderState::Create()
{
    if (s_GlobalShaderState.m_Properties == nullptr)
        s_GlobalShaderState.m_Properties = Glintform::PropertySheet::Create(kMemShader);
}

void GlobalShaderState::Destroy()
{
    // Releases whichever sheet is current, including one put in through SetProperties. The null
    // written afterwards lets a later Create build a new sheet.
    if (s_GlobalShaderState.m_Properties != nullptr)
        s_GlobalShaderState.m_Properties->Release();
    s_GlobalShaderState.m_Properties = nullptr;
    s_GlobalShaderState.m_Keywords.Reset();
}
