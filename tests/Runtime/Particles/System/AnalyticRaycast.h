// A small world for particle collision tests: planes and spheres with the
// collider and body instance IDs their hits report. Queries only read the
// shapes, so jobs of several systems may ask at once; the batch log is kept
// under a lock.
#pragma once

#include "Runtime/Core/Callbacks/IRaycast.h"

#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

// Answers ray queries by running Cast on the shapes one after another and keeping the nearest hit
// in front of the ray's start. Intersect logs its batch first and casts afterwards; Raycast
// handles a single ray, and RaycastAll is built on it. The mask has no effect on the result.
// Shapes are read without the lock, so they have to be added before the first query and left alone
// while jobs run.
class AnalyticRaycast : public IRaycast
{
public:
    struct Shape
    {
        bool sphere = false;
        // Plane: a point and the unit normal; sphere: centre and radius.
        Vector3f point{0.0f, 0.0f, 0.0f};
        Vector3f normal{0.0f, 1.0f, 0.0f};
        float radius = 0.0f;
        std::int32_t colliderID = 0;
        std::int32_t targetID = 0;
    };
    std::vector<Shape> shapes;

    void AddPlane(const Vector3f& point, const Vector3f& normal, std::int32_t collider, std::int32_t target)
    {
        Shape shape;
        shape.point = point;
        shape.normal = normal;
        shape.colliderID = collider;
        shape.targetID = target;
        shapes.push_back(shape);
    }
    void AddSphere(const Vector3f& centre, float radius, std::int32_t collider, std::int32_t target)
    {
        Shape shape;
        shape.sphere = true;
        shape.point = centre;
        shape.radius = radius;
        shape.colliderID = collider;
        shape.targetID = target;
        shapes.push_back(shape);
    }

    // One entry per batch: the rays as given and the cache flag.
    struct Batch
    {
        std::vector<CollisionRay> rays;
        bool staticOnly = false;
    };
    std::vector<Batch> Batches()
    {
        // The log is copied while the lock is held, so the caller can walk the result while other
        // jobs append batches.
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Batches;
    }
    void ClearBatches()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Batches.clear();
    }

    std::size_t Intersect(const CollisionRay* rays, std::size_t count, CollisionHit* hits, std::uint32_t,
                          bool staticOnly, int) override
    {
        {
            // The inner scope releases the lock before any casting, so parallel jobs wait for each
            // other just for the log entry. Their batches appear in the order in which they took
            // the lock.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Batches.push_back(Batch{std::vector<CollisionRay>(rays, rays + count), staticOnly});
        }
        std::size_t written = 0;
        for (std::size_t r = 0; r < count; ++r)
        {
            const Vector3f segment = rays[r].end - rays[r].start;
            const float length = Magnitude(segment);
            // A ray without length has no direction to divide out, so it yields no hit.
            if (length <= 1e-6f)
                continue;
            const Vector3f direction = segment / length;
            float nearest = length;
            const Shape* hitShape = nullptr;
            Vector3f hitNormal;
            for (const Shape& shape : shapes)
            {
                float t = 0.0f;
                Vector3f normal;
                // The start itself does not count as a hit, the end of the segment does. At equal
                // distance the shape added later wins.
                if (!Cast(shape, rays[r].start, direction, t, normal) || t <= 0.0f || t > nearest)
                    continue;
                nearest = t;
                hitShape = &shape;
                hitNormal = normal;
            }
            if (hitShape == nullptr)
                continue;
            // Hits are packed: if rays 0 and 2 of three hit, they fill hits[0] and hits[1], and
            // rayIndex leads back to the ray. The array needs room for count entries.
            CollisionHit& hit = hits[written++];
            hit.rayIndex = static_cast<std::int32_t>(r);
            hit.point = rays[r].start + direction * nearest;
            hit.normal = hitNormal;
            hit.colliderInstanceID = hitShape->colliderID;
            hit.targetInstanceID = hitShape->targetID;
        }
        return written;
    }
    bool Raycast(const Vector3f& origin, const Vector3f& direction, std::uint32_t, int, RaycastHit* hit,
                 float maxDistance) override
    {
        float nearest = maxDistance;
        bool found = false;
        for (const Shape& shape : shapes)
        {
            float t = 0.0f;
            Vector3f normal;
            // Here a hit at distance 0 counts, unlike in Intersect. The direction must have unit
            // length for t to be a distance.
            if (!Cast(shape, origin, direction, t, normal) || t < 0.0f || t > nearest)
                continue;
            nearest = t;
            found = true;
            if (hit != nullptr)
            {
                hit->point = origin + direction * t;
                hit->normal = normal;
                hit->distance = t;
            }
        }
        return found;
    }
    void RaycastAll(const Vector3f& origin, const Vector3f& direction, std::uint32_t mask, int flags,
                    dynamic_array<RaycastHit>& hits, float maxDistance) override
    {
        RaycastHit hit;
        if (Raycast(origin, direction, mask, flags, &hit, maxDistance))
            hits.push_back(hit);
    }
    Orvix::GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }

private:
    static bool Cast(const Shape& shape, const Vector3f& origin, const Vector3f& direction, float& t,
                     Vector3f& normal)
    {
        if (!shape.sphere)
        {
            const float h = Dot(shape.normal, direction);
            // Planes are one-sided: a ray running along the plane or out through its front never
            // hits, which also keeps h from being zero below.
            if (h >= 0.0f)
                return false;
            t = Dot(shape.normal, shape.point - origin) / h;
            normal = shape.normal;
            return true;
        }
        const Vector3f m = origin - shape.point;
        const float b = Dot(m, direction);
        const float c = Dot(m, m) - shape.radius * shape.radius;
        const float discriminant = b * b - c;
        // A start inside the sphere (c below 0) or a line that passes it by gives no hit.
        if (c < 0.0f || discriminant < 0.0f)
            return false;
        // The smaller root is the entry point. From y 0.015 straight down onto a unit sphere
        // centred at y -1, b is -1.015 and the discriminant 1, so t is 0.015. A sphere behind the
        // start gives a negative t, which the callers reject.
        t = -b - std::sqrt(discriminant);
        normal = Normalize(origin + direction * t - shape.point);
        return true;
    }

    std::mutex m_Mutex;
    std::vector<Batch> m_Batches;
};
