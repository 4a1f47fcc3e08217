// The falloff profile of point and spot lights over their normalised
// distance, from which the attenuation texture is built. Any thread.
#pragma once

// 1 / (1 + 25 t), faded linearly to 0 from t = 0.64 to 1; 0 above 1. Single
// precision; the constants are those the attenuation texture was tuned with.
float LightAttenuationCurve(float t);
