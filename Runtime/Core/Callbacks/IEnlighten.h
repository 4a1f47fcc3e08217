// The real-time global-illumination module's interface as other subsystems
// reach it through GetIEnlighten (null while no such module is registered):
// the lightmap settings hand it each scene's GI data, renderer animation its
// emission colours. Main thread.
#pragma once

#include <cstdint>
#include <string>

class Object;
struct ColorRGBAf;

class IEnlighten
{
public:
    virtual ~IEnlighten() = default;

    // The renderer's emission in the real-time lighting follows this colour;
    // false when the colour was not taken.
    virtual bool WriteRendererEmissionColor(Object& renderer, const ColorRGBAf& emission) = 0;
    // The albedo and emission of the renderer's system are to be rendered
    // again (the renderer by instance ID); false when it belongs to no system.
    virtual bool QueueRendererSystemForAlbedo(std::int32_t rendererInstanceID) = 0;
    // A scene's lightmaps were installed or merged: load its GI data.
    virtual void LoadSceneGIData(int sceneHandle) = 0;
    // Rebuilds the GI runtime from the data at the path; an empty path after an
    // unload removed mapped systems.
    virtual void UpdateGIData(const std::string& dataPath) = 0;
    // Every system's albedo and emission are to be rendered again.
    virtual void QueueAllSystemsForAlbedo() = 0;
};
