// LightManager: the one global list of lights that are enabled on an active
// GameObject, in the order they were added. Lights link themselves through
// their AddToManager / RemoveFromManager hooks; light culling and the render
// settings walk it. Main thread only, never while a cull's jobs run.
#pragma once

#include "Runtime/Base/Containers/ListElement.h"

class Light;

class LightManager
{
public:
    LightManager() { m_Lights.InitializeAsHead(); }
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Moves the light to the end of this list (unlinking it from wherever it
    // was linked).
    void AddLight(Light& light);
    void RemoveLight(Light& light);

    // Walking: for (Light* l = First(); l != nullptr; l = Next(*l)).
    Light* First() const;
    Light* Next(const Light& light) const;
    int Count() const;

private:
    ListElement m_Lights;
};

// Null before CreateLightManager and after DestroyLightManager.
LightManager* GetLightManagerPtr();
LightManager& GetLightManager();
// The owner of the list (the render settings' class) creates it at its class
// initialisation and destroys it at its clean-up; destroying unlinks every
// light still listed.
void CreateLightManager();
void DestroyLightManager();
