// Start-up shared by benchmarks that draw scene objects on Mesa's headless
// GLES context: the engine base and a fresh object registry with the engine
// classes, the GLES device on a default surface of the given size, files,
// built-in resources, shader tags and the global shader state. Null (nothing
// after the engine classes made) when no OpenGL ES 3 context can be created.
#pragma once

class GfxDeviceGLES;

GfxDeviceGLES* StartMesaSceneForBench(int width, int height);
