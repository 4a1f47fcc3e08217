// Character controllers: an upright capsule moved by collide-and-slide
// instead of by forces. A controller owns a kinematic actor with one capsule
// shape in its manager's scene, so bodies collide with it and queries find
// it; move() sweeps it through the scene's query shapes, climbs steps up to
// the step offset, stops at slopes steeper than the slope limit, and reports
// every blocking touch to the hit callback before it returns.
#pragma once

#include "Platform/PhysX/PxQueryFiltering.h"
#include "Platform/PhysX/characterkinematic/PxExtended.h"
#include "Platform/PhysX/foundation/PxFlags.h"

namespace physx
{
class PxController;
class PxMaterial;
class PxObstacleContext;
class PxRigidActor;
class PxRigidDynamic;
class PxScene;
class PxShape;

struct PxControllerShapeType
{
    enum Enum
    {
        eBOX = 0,
        eCAPSULE = 1,
    };
};

// What a move touched: bit 1 sides, 2 above, 4 below.
struct PxControllerCollisionFlag
{
    enum Enum
    {
        eCOLLISION_SIDES = 1 << 0,
        eCOLLISION_UP = 1 << 1,
        eCOLLISION_DOWN = 1 << 2,
    };
};
typedef PxFlags<PxControllerCollisionFlag::Enum, PxU8> PxControllerCollisionFlags;
PX_FLAGS_OPERATORS(PxControllerCollisionFlag::Enum, PxU8)

struct PxControllerNonWalkableMode
{
    enum Enum
    {
        // Steeper slopes are not climbed; the character stands on them.
        ePREVENT_CLIMBING = 0,
        // Kept; behaves as ePREVENT_CLIMBING.
        ePREVENT_CLIMBING_AND_FORCE_SLIDING = 1,
    };
};

struct PxCapsuleClimbingMode
{
    enum Enum
    {
        // Kept; behaves as eCONSTRAINED.
        eEASY = 0,
        // The capsule climbs no higher than the step offset.
        eCONSTRAINED = 1,
    };
};

// One touch of a move, in world space.
struct PxControllerHit
{
    PxController* controller = nullptr;
    // The contact point on the touched object.
    PxExtendedVec3 worldPos;
    // From the touched object towards the controller.
    PxVec3 worldNormal{0.0f};
    // The direction and length of the sweep that touched.
    PxVec3 dir{0.0f};
    PxReal length = 0.0f;
};

struct PxControllerShapeHit : public PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 triangleIndex = 0xFFFFFFFF;
};

struct PxControllersHit : public PxControllerHit
{
    PxController* other = nullptr;
};

struct PxControllerObstacleHit : public PxControllerHit
{
    const void* userData = nullptr;
};

// Called during move(), after the final position is known and before move
// returns; a touched shape is reported once per move.
class PxUserControllerHitReport
{
public:
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
    // Never called: obstacles are not modelled.
    virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;

protected:
    virtual ~PxUserControllerHitReport() {}
};

// Whether two controllers block each other.
class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() {}
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

// How a move picks the shapes it collides with: the actor kinds (eSTATIC,
// eDYNAMIC), the query callback's pre-filter (ePREFILTER) handed mFilterData,
// and the controller-pair filter for other controllers' shapes. Trigger
// shapes never block.
struct PxControllerFilters
{
    PxControllerFilters(const PxFilterData* filterData = nullptr, PxQueryFilterCallback* cb = nullptr,
                        PxControllerFilterCallback* cctFilterCb = nullptr)
        : mFilterData(filterData), mFilterCallback(cb),
          mFilterFlags(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER),
          mCCTFilterCallback(cctFilterCb)
    {
    }
    const PxFilterData* mFilterData;
    PxQueryFilterCallback* mFilterCallback;
    PxQueryFlags mFilterFlags;
    PxControllerFilterCallback* mCCTFilterCallback;
};

// Kept; no behaviour callbacks are asked.
class PxControllerBehaviorCallback
{
public:
    virtual ~PxControllerBehaviorCallback() {}
};

class PxControllerDesc
{
public:
    virtual ~PxControllerDesc() {}
    PxControllerShapeType::Enum getType() const { return m_Type; }
    virtual bool isValid() const;
    virtual void setToDefault();

    // The capsule's centre.
    PxExtendedVec3 position;
    PxVec3 upDirection{0.0f, 1.0f, 0.0f};
    // Cosine of the steepest walkable slope; 0 walks on anything.
    PxReal slopeLimit = 0.707f;
    // Kept; not modelled.
    PxReal invisibleWallHeight = 0.0f;
    PxReal maxJumpHeight = 0.0f;
    // The skin: the capsule stops this far from what it touches.
    PxReal contactOffset = 0.1f;
    PxReal stepOffset = 0.5f;
    // Kept; the actor is kinematic.
    PxReal density = 10.0f;
    PxReal scaleCoeff = 0.8f;
    PxReal volumeGrowth = 1.5f;
    PxUserControllerHitReport* reportCallback = nullptr;
    PxControllerBehaviorCallback* behaviorCallback = nullptr;
    PxControllerNonWalkableMode::Enum nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    PxMaterial* material = nullptr;
    // Kept; controllers never cache touched shapes.
    bool registerDeletionListener = true;
    void* userData = nullptr;

protected:
    explicit PxControllerDesc(PxControllerShapeType::Enum type) : m_Type(type) {}

private:
    PxControllerShapeType::Enum m_Type;
};

class PxController
{
public:
    virtual PxControllerShapeType::Enum getType() const = 0;
    // Releases the controller with its actor and shape.
    virtual void release() = 0;
    // Moves by disp (world space). Each sweep stops at the first blocking
    // touch and slides on; a remaining distance under minDist ends the
    // sideways slide. elapsedTime is kept (no moving obstacles here);
    // obstacles are not modelled.
    virtual PxControllerCollisionFlags move(const PxVec3& disp, PxF32 minDist, PxF32 elapsedTime,
                                            const PxControllerFilters& filters,
                                            const PxObstacleContext* obstacles = nullptr) = 0;
    // Teleports the centre without collision; false for a non-finite one.
    virtual bool setPosition(const PxExtendedVec3& position) = 0;
    virtual const PxExtendedVec3& getPosition() const = 0;
    virtual PxRigidDynamic* getActor() const = 0;
    virtual void setStepOffset(PxF32 offset) = 0;
    virtual PxF32 getStepOffset() const = 0;
    virtual PxF32 getContactOffset() const = 0;
    virtual void setContactOffset(PxF32 offset) = 0;
    virtual PxVec3 getUpDirection() const = 0;
    virtual PxF32 getSlopeLimit() const = 0;
    virtual void setSlopeLimit(PxF32 slopeLimit) = 0;
    // Nothing is cached between moves: a no-op kept for callers.
    virtual void invalidateCache() = 0;
    virtual PxScene* getScene() = 0;
    virtual void* getUserData() const = 0;
    virtual void setUserData(void* userData) = 0;

protected:
    PxController() {}
    virtual ~PxController() {}
};
} // namespace physx
