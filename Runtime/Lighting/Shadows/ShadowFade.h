// Where a camera's shadows end and how they fade out: the stable-fit shadow
// sphere placed in front of the camera, and the fade vectors the receiver
// shaders read. Main thread.
#pragma once

class Camera;
struct Vector3f;
struct Vector4f;

// Whether the quality level fits shadows to a sphere; when it does, centre
// and radius receive the sphere ahead of the camera covering its shadow
// distance. Otherwise nothing is written.
bool CalculateShadowSphere(const Camera& camera, Vector3f& center, float& radius);
// How far ahead, as a share of the shadow distance, the sphere's centre sits.
float GetShadowSphereOffset(const Camera& camera);
// (1 - strength, far / shadowDistance, fade scale, fade offset); a fade
// distance of 0 or less turns the fade off.
void CalculateShadowFadeParams(const Camera& camera, Vector4f& out, float strength, float shadowDistance,
                               float fadeDistance);
// The fade centre (the camera or the sphere's centre) and 1 when the sphere
// is used; both distances start at the camera's shadow distance, and the fade
// distance becomes the sphere's radius with a sphere.
bool CalculateShadowFadeCenterAndType(const Camera& camera, Vector4f& out, float& shadowDistance,
                                      float& fadeDistance);
