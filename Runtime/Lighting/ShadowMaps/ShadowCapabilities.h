// Whether the device and the current quality level allow real-time shadows,
// asked by the render loops before they plan any shadow map.
#pragma once

struct DeviceCaps;
struct QualitySetting;

// Render-to-texture, render-to-cube-map, native shadow-map comparison and
// non-power-of-two render textures, with shadows on in the quality level
// (and, when asked, a positive shadow distance).
bool ShadowsUsable(const DeviceCaps& caps, const QualitySetting& quality, bool requirePositiveDistance);
// Soft shadows: never at the OpenGL ES 2.0 level; otherwise the quality
// level's hard-and-soft setting with a positive shadow distance.
bool SoftShadowsUsable(const DeviceCaps& caps, const QualitySetting& quality);

// The same for the process's device and current quality level (false
// without quality settings).
bool ShadowsUsable(bool requirePositiveDistance);
bool SoftShadowsUsable();
