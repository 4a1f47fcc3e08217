// The shader keywords a camera render switches (-1 before the Camera class
// is initialised).
#pragma once

int GetCameraHDRKeyword();
int GetCameraGammaKeyword();
