/*
 * CameraFacer picks its camera in Start and then turns its transform towards it either there or in
 * every Update, depending on one flag. ClickSpawner keeps no state between frames: each Update
 * builds a ray through the mouse position and, on a press that hits, instantiates the prefab
 * there. The blocks at the end register both classes with the script runtime.
 */
#include "Scripts/Game/Utility/Dialect/SceneScripts.h"

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/Game/Utility/Dialect/DialectImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Physics.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor::Dialect
{
using OrvixEngine::Object;

void CameraFacer::Start_Impl()
{
    // A camera assigned beforehand is kept, and the main camera is only the fallback. The lookup
    // is done only here, so a later change of main camera is not followed.
    if (!Object::op_Implicit(viewCamera))
        viewCamera = OrvixEngine::Camera::get_main();
    if (aimOnceAtStart)
        AimAtCamera();
}

void CameraFacer::Update_Impl()
{
    if (!aimOnceAtStart)
        AimAtCamera();
}

void CameraFacer::AimAtCamera_Impl()
{
    get_transform()->LookAt(ScriptNullCheck(viewCamera)->get_transform());
}

void ClickSpawner::Update_Impl()
{
    const OrvixEngine::Ray ray = ScriptNullCheck(OrvixEngine::Camera::get_main())
                                     ->ScreenPointToRay(OrvixEngine::Input::get_mousePosition());
    OrvixEngine::RaycastHit hit{};
    // The button test comes first, so the raycast runs only on a press. The ray above is built
    // every frame, so a main camera is needed even without a click.
    if (!OrvixEngine::Input::GetMouseButtonDown(UtilityNames::kPrimaryButton) ||
        !OrvixEngine::Physics::Raycast(ray, hit, kRayLength))
        return;
    Object* spawn =
        Object::Instantiate(spawnPrefab, hit.get_point(), OrvixEngine::Quaternion::get_identity());
    // An exact class test, as the dialect's cast of the result is.
    if (spawn != nullptr && spawn->m_Class != ScriptClassOf<OrvixEngine::GameObject>())
        ScriptRaiseInvalidCast(spawn->m_Class, ScriptClassOf<OrvixEngine::GameObject>());
    Object::Destroy(spawn, kLifetimeSeconds);
}

namespace
{
ORVIX_SCRIPT_CLASS(CameraFacer, kDialectImage, kDialectNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(viewCamera, aimOnceAtStart);
    ORVIX_CONSTRUCTOR();
    ORVIX_VIRTUALS(Start, Update, AimAtCamera);
}
ORVIX_SCRIPT_CLASS(ClickSpawner, kDialectImage, kDialectNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(spawnPrefab);
    ORVIX_CONSTRUCTOR();
    ORVIX_VIRTUALS(Update);
}
} // namespace
} // namespace Kelvandor::Dialect
