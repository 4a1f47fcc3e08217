// The real-time global illumination module's interface as other subsystems
// reach it through GetIEnlighten (null while no such module is registered).
// Main thread.
#pragma once

class Object;
struct ColorRGBAf;

class IEnlighten
{
public:
    virtual ~IEnlighten() = default;
    // The renderer's emission in the real-time lighting follows this colour.
    virtual void UpdateRendererEmission(Object& renderer, const ColorRGBAf& emission) = 0;
};
