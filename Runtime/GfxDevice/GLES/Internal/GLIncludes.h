// The OpenGL ES headers, for this library's .cpp and Internal files only.
// No prototypes: every entry point is reached through the function table.
#pragma once

#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>
