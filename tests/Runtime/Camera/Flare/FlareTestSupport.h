// The flare tests' world: the camera tests' world with a stand-in for the
// flare-layer camera component (class 124, not registered by the engine),
// flare records the manager resolves by ID, and a raycast that records its
// rays.
#pragma once

#include "Runtime/Camera/Flare/FlareManager.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "tests/Runtime/Camera/Camera/CameraTestSupport.h"

#include <map>
#include <vector>

class FlareLayerStandIn : public Behaviour
{
public:
    static constexpr int kClassID = 124;
    FlareLayerStandIn(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassID() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Once the classes are up: recorded, then the class table is rebuilt so
    // that derivation queries know the class.
    static void Register()
    {
        RegisterEngineClass(
            kClassID,
            []
            {
                EnsureClassRegistered(Behaviour::kClassID);
                RegisterClassInfo(
                    kClassID, Behaviour::kClassID, "FlareLayer", sizeof(FlareLayerStandIn),
                    [](MemoryLabel label, ObjectCreationMode mode) -> Object*
                    { return NewObjectOfClass<FlareLayerStandIn>(label, mode); },
                    false);
            },
            nullptr, nullptr, nullptr);
        InitializeAllClasses();
    }
};

class RecordingRaycast : public IRaycast
{
public:
    struct Ray
    {
        Vector3f origin;
        Vector3f direction;
        std::uint32_t mask;
        float distance;
    };
    bool blocked = false;
    std::vector<Ray> rays;
    bool Raycast(const Vector3f& origin, const Vector3f& direction, std::uint32_t layerMask, int,
                 RaycastHit*, float maxDistance) override
    {
        rays.push_back(Ray{origin, direction, layerMask, maxDistance});
        return blocked;
    }
    // Only the single ray query is exercised here.
    std::size_t Intersect(const CollisionRay*, std::size_t, CollisionHit*, std::uint32_t, bool, int) override
    {
        return 0;
    }
    void RaycastAll(const Vector3f&, const Vector3f&, std::uint32_t, int, dynamic_array<RaycastHit>&,
                    float) override
    {
    }
    Orvix::GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
};

// Flare records by ID; the resolver installed for the test's life.
inline std::map<InstanceID, Flare>& FlareRecords()
{
    static std::map<InstanceID, Flare> records;
    return records;
}

inline Flare* ResolveFlareRecord(InstanceID id)
{
    const auto found = FlareRecords().find(id);
    return found != FlareRecords().end() ? &found->second : nullptr;
}

class FlareTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        FlareLayerStandIn::Register();
        FlareRecords().clear();
        SetFlareResolver(&ResolveFlareRecord);
    }
    void TearDown() override
    {
        SetIRaycast(nullptr);
        SetFlareResolver(nullptr);
        DestroyFlareManager();
        CameraTest::TearDown();
    }

    FlareLayerStandIn& AddFlareLayer(Camera& camera)
    {
        auto& layer = *static_cast<FlareLayerStandIn*>(Object::CreateByClassID(
            FlareLayerStandIn::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        layer.Reset();
        AttachComponent(*camera.GetGameObjectPtr(), layer);
        return layer;
    }
};
