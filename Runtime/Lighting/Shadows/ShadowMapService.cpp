/*
 * Keeps one plain pointer, null until set; storing a new one deletes nothing.
 */
#include "Runtime/Lighting/Shadows/ShadowMapService.h"

namespace
{
ShadowMapService* s_ShadowMapService = nullptr;
}

ShadowMapService* GetShadowMapService()
{
    return s_ShadowMapService;
}

void SetShadowMapService(ShadowMapService* service)
{
    s_ShadowMapService = service;
}
