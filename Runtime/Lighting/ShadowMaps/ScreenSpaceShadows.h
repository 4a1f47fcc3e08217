// Collecting a directional light's shadow map into a screen-sized mask:
// one full-screen quad with the hidden collector shader reads the camera's
// depth texture and the map, so receivers sample one 8-bit texture at their
// screen position ("SHADOWS_SCREEN") instead of the cascades. Main thread.
#pragma once

class Camera;
class GlobalShaderState;
class Light;
class RenderTexture;

// Draws, with the collector shader (the mapped one, else the engine's
// built-in), the mask of the camera's view from the light's map (after the
// camera's depth texture) and returns it as a temporary texture the caller
// releases; null when the pool gives none. The map goes back to the pool
// unless the camera renders in stereo (the second eye reads it again).
// Leaves "SHADOWS_SCREEN" set for the receivers. Runs the light's command
// buffers for events 2 (before the quad) and 3 (after it).
RenderTexture* ResolveScreenShadowMask(Camera& camera, Light& light, RenderTexture* shadowMap, int shadowType,
                                       GlobalShaderState& passContext);
