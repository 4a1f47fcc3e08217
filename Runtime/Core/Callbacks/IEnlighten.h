// The real-time global-illumination module as the lightmap settings reach it
// through GetIEnlighten (null while no such module is registered). Main
// thread.
#pragma once

#include <string>

class IEnlighten
{
public:
    virtual ~IEnlighten() = default;

    // A scene's lightmaps were installed or merged: load its GI data.
    virtual void LoadSceneGIData(int sceneHandle) = 0;
    // Rebuilds the GI runtime from the data at the path; an empty path after an
    // unload removed mapped systems.
    virtual void UpdateGIData(const std::string& dataPath) = 0;
};
