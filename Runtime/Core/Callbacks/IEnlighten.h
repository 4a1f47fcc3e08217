// The real-time global-illumination module's interface as other subsystems
// reach it through GetIEnlighten (null while no such module is registered):
// the lightmap settings hand it each scene's GI data, renderer animation its
// emission colours. Main thread.
#pragma once

#include <string>

class Object;
struct ColorRGBAf;

class IEnlighten
{
public:
    virtual ~IEnlighten() = default;

    // A scene's lightmaps were installed or merged: load its GI data.
    virtual void LoadSceneGIData(int sceneHandle) = 0;
    // Rebuilds the GI runtime from the data at the path; an empty path after an
    // unload removed mapped systems.
    virtual void UpdateGIData(const std::string& dataPath) = 0;
    // The renderer's emission in the real-time lighting follows this colour.
    virtual void UpdateRendererEmission(Object& renderer, const ColorRGBAf& emission) = 0;
};
