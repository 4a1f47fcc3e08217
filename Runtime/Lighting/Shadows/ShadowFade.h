// Where a camera's shadows end and how they fade out: the fade vectors the
// receiver shaders read, around the camera or its stable-fit shadow sphere
// (Camera/ShadowSphere.h). Main thread.
#pragma once

class Camera;
struct Vector4f;

// (1 - strength, far / shadowDistance, fade scale, fade offset); a fade
// distance of 0 or less turns the fade off.
void CalculateShadowFadeParams(const Camera& camera, Vector4f& out, float strength, float shadowDistance,
                               float fadeDistance);
// The fade centre (the camera or the sphere's centre) and 1 when the sphere
// is used; both distances start at the camera's shadow distance, and the fade
// distance becomes the sphere's radius with a sphere.
bool CalculateShadowFadeCenterAndType(const Camera& camera, Vector4f& out, float& shadowDistance,
                                      float& fadeDistance);
