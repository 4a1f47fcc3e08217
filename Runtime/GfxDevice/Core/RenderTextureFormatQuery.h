// The render-texture format of the engine texture behind a texture ID. The
// device layer cannot name texture classes, so the render-texture library
// installs the query at start-up; back ends ask it before binding a texture
// as a shader-writable image. Main thread (the thread that owns the device).
#pragma once

#include "Runtime/GfxDevice/TextureFormats/RenderTextureFormat.h"

#include <cstdint>

typedef std::int32_t TextureID;

// False when no render texture owns the ID.
typedef bool (*RenderTextureFormatQuery)(TextureID texture, RenderTextureFormat& format);

// Null uninstalls.
void SetRenderTextureFormatQuery(RenderTextureFormatQuery query);
RenderTextureFormatQuery GetRenderTextureFormatQuery();
// False when nothing is installed or no render texture owns the ID.
bool QueryRenderTextureFormat(TextureID texture, RenderTextureFormat& format);
