// Conversions of one colour channel between gamma (sRGB-encoded) and linear
// space, as materials and property blocks store colours: authored in gamma,
// converted only when the player renders in linear space. Alpha is never
// passed through these. Pure; any thread.
#pragma once

// v <= 0.04045: v / 12.92; below 1: ((v + 0.055) / 1.055)^2.4; else v^2.2.
float GammaToLinearSpace(float value);
// v <= 0: 0; v <= 0.0031308: 12.92 v; below 1: 1.055 v^0.41666 - 0.055;
// else v^0.45454547.
float LinearToGammaSpace(float value);
