// The one version the layer answers to (3.3.1 in the library's encoding).
#pragma once

#define PX_PHYSICS_VERSION 0x03030100
