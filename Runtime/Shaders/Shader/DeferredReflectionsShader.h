// Deferred shading's reflections shader: pass 0 draws one reflection (a
// probe's, or the scene's default) into the reflection buffer from the
// G-buffer, pass 1 adds the buffer to the lighting target. Served by the
// built-in resources under the name below.
#pragma once

constexpr const char* kDeferredReflectionsShaderResource = "Internal-DeferredReflections.shader";
constexpr const char* kDeferredReflectionsShaderName = "Hidden/Internal-DeferredReflections";

// Adds (or, with false, removes) the shader's resource factory.
void RegisterDeferredReflectionsShader(bool registered);
