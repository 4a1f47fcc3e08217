// How a renderer's instance of a material of another class is made: that
// class's library installs a clone that answers its own materials (null for
// any other), and GetInstanceForRenderer fills the copy it makes. Main thread.
#pragma once

namespace Orvix
{
class Material;

struct MaterialInstanceHooks
{
    // The blank copy of the source for a renderer, or null when the source is
    // not of the installer's class.
    Material* (*cloneForInstance)(Material& source) = nullptr;
};
MaterialInstanceHooks& GetMaterialInstanceHooks();
} // namespace Orvix
