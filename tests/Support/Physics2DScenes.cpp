/*
 * Brings up the object model, the 2D module and a settings object registered as its global
 * manager, then adds GameObjects to that state by component name. StartPhysics2DScene has to run
 * before MakeBox2D, and StopPhysics2DScene ends what it started.
 */
#include "tests/Support/Physics2DScenes.h"

#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "tests/Support/EngineClasses.h"

namespace Physics2DScenes
{
Physics2DSettings& StartPhysics2DScene()
{
    StartEngineObjectsForTest();
    CreatePhysics2DModule();
    auto* settings = static_cast<Physics2DSettings*>(Object::CreateByClassID(
        Physics2DSettings::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    // No file is loaded here, so the defaults come from Reset, and OnAfterLoad is called by hand
    // once the manager is registered.
    settings->Reset();
    SetGlobalManager(kManagerPhysics2DSettings, settings);
    settings->OnAfterLoad(0);
    return *settings;
}

void StopPhysics2DScene()
{
    // The objects go first, while the 2D module still exists.
    StopEngineObjectsForTest();
    DestroyPhysics2DModule();
}

BoxCollider2D& MakeBox2D(const char* name, const Vector3f& position, Body2D body, bool trigger)
{
    Orvix::GameObject& gameObject = *CreateGameObjectWithComponents(name, {"Transform"});
    gameObject.GetTransform()->SetPosition(position);
    // kDynamic and kKinematic both add a body and differ only in the flag; kNone leaves the
    // collider without one.
    if (body != Body2D::kNone)
    {
        auto* rigidbody = static_cast<Rigidbody2D*>(AddComponentByName(gameObject, "Rigidbody2D", nullptr));
        rigidbody->SetIsKinematic(body == Body2D::kKinematic);
    }
    auto* box = static_cast<BoxCollider2D*>(AddComponentByName(gameObject, "BoxCollider2D", nullptr));
    box->SetIsTrigger(trigger);
    return *box;
}
} // namespace Physics2DScenes
