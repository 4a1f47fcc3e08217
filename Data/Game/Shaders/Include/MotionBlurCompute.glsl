// The compute-capable device's reconstruction (GLES 3.1), by COMPUTE_PASS:
// 0 the tile maxima, 1 the neighbour maxima, 2 the reconstruction along the
// neighbourhood's velocity, the neighbour maxima read by integer fetches.
#if COMPUTE_PASS == 0
#define MOTION_PASS 2
#elif COMPUTE_PASS == 1
#define MOTION_PASS 3
#else
#define MOTION_PASS 8
#endif
#include "MotionBlur.glsl"
