// The textures the real-time GI writes its results into: a 2D texture and a
// cube map, both made from code, hidden, zero-filled and uploaded once.
// Main thread.
#pragma once

#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"

class Cubemap;
class Texture2D;

// width x height of the format, one level; null (nothing left behind) when
// the size or format is refused.
Texture2D* CreateGITexture2D(int width, int height, TextureFormat format, int usageMode,
                             const char* name);
// Six faces of size x size, named "Orvix GI cubemap", bilinear-trilinear
// filtering (mode 2); null when the size or format is refused.
Cubemap* CreateGICubemap(int size, TextureFormat format, int usageMode, bool mipmaps);
