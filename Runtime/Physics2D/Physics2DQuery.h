// Queries against the 2D world: ray casts and point overlaps within a layer
// mask and a depth range (the world z of the colliders' Transforms), and a
// 3D ray cast against the 2D colliders. They never change the world and
// never fail (no world: nothing found). Main thread.
#pragma once

#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Math/Vector3f.h"

#include <vector>

class Collider2D;

// Also the record the script side receives (the collider as its wrapper).
struct RaycastHit2D
{
    Vector2f centroid = Vector2f(0.0f, 0.0f);
    Vector2f point = Vector2f(0.0f, 0.0f);
    Vector2f normal = Vector2f(0.0f, 0.0f);
    float distance = 0.0f;
    float fraction = 0.0f;
    Collider2D* collider = nullptr;
};

namespace Physics2DQuery
{
// Infinite ray lengths are cast this far.
constexpr float kInfiniteCastLength = 100000.0f;

// At most capacity hits, nearest first; fractions of an infinite ray are
// distances.
int Raycast(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask, RaycastHit2D* hits,
            int capacity, float minDepth, float maxDepth);
int RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask,
               std::vector<RaycastHit2D>& hits, float minDepth, float maxDepth);
// Colliders under the start first (when asked or the settings say so),
// then one hit per collider at its nearest crossing, by fraction.
int RaycastSegment(const Vector2f& start, const Vector2f& end, int layerMask, bool forceStartInColliders,
                   std::vector<RaycastHit2D>& hits, float minDepth, float maxDepth);
Collider2D* OverlapPoint(const Vector2f& point, int layerMask, float minDepth, float maxDepth);
// Sorted by depth, smallest first.
int OverlapPointAll(const Vector2f& point, int layerMask, std::vector<Collider2D*>& colliders, float minDepth,
                    float maxDepth);
// Hits on the colliders' planes, nearest depth along the ray first.
int Raycast3D(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask,
              std::vector<RaycastHit2D>& hits);

// Infinities become the largest finite floats; a minimum not below the
// maximum is swapped with it.
void NormalizeDepthRange(float& minDepth, float& maxDepth);
} // namespace Physics2DQuery
