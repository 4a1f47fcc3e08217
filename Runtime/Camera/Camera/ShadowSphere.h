// The stable-fit shadow sphere: with the quality level's stable-fit
// projection, shadows cover a sphere placed ahead of the camera rather than
// its view frustum. Read by the cull's shadow record and by the receivers'
// fade. Main thread.
#pragma once

class Camera;
struct Vector3f;

// Whether the quality level fits shadows to a sphere; when it does, centre
// and radius receive the sphere ahead of the camera covering its shadow
// distance. Otherwise nothing is written.
bool CalculateShadowSphere(const Camera& camera, Vector3f& center, float& radius);
// How far ahead, as a share of the shadow distance, the sphere's centre sits.
float GetShadowSphereOffset(const Camera& camera);
