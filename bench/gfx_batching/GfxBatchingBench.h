// What the batching benchmark's cases share: one headless GLES device on
// Mesa for the whole program, with the small test program bound, identity
// view and projection and no culling.
#pragma once

#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "tests/Support/SimpleProgramGLES.h"

// Null when no headless context could be made (the cases then skip).
GfxDeviceGLES* GetBatchingBenchDevice();
// The program the device draws with; valid while the device is.
SimpleProgramGLES& GetBatchingBenchProgram();
// Binds the program and resets the matrices and raster state before a case.
void PrepareBatchingBenchDevice(GfxDeviceGLES& device);
