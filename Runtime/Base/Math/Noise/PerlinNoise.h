// Two-dimensional improved gradient noise in the plane z = 0, mirrored about
// both axes and periodic with period 256. Pure; the permutation is constant.
#pragma once

// About -0.69..0.79; 0 at every integer lattice point. Any finite input is
// valid (huge values land on lattice points); an infinite coordinate gives 0,
// a NaN gives NaN.
float PerlinNoise2D(float x, float y);
