// Registration of Sample.Walker (image "Sample.dll").
#include "Scripts/Sample/Walker.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Physics.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"

// Walks a character towards a named object while it falls under gravity. Ctor sets the defaults,
// Start resolves the controller and the target, and Update joins the horizontal walk and the
// vertical fall into one Move per frame. m_FallSpeed carries the fall from frame to frame until
// the controller touches ground.
void Sample::Walker::Ctor()
{
    speed = 1.5f;
    target = ScriptStringNew("Crate");
}

void Sample::Walker::Start()
{
    m_Controller = OrvixEngine::GetComponentThroughFastPath<OrvixEngine::CharacterController>(*this);
    // If no object has that name, m_Target stays null and Update only applies the fall.
    if (OrvixEngine::GameObject* found = OrvixEngine::GameObject::Find(target))
        m_Target = found->get_transform();
}

void Sample::Walker::Update()
{
    if (m_Controller == nullptr)
        return;
    const float dt = OrvixEngine::Time::get_deltaTime();
    m_FallSpeed += OrvixEngine::Physics::get_gravity().y * dt;
    OrvixEngine::Vector3 step{0.0f, 0.0f, 0.0f};
    if (m_Target != nullptr)
    {
        OrvixEngine::Vector3 to = m_Target->get_position() - ScriptNullCheck(get_transform())->get_position();
        to.y = 0.0f;
        // At 1.5 m/s and a 0.02 s frame the step is at most 0.03 m; a shorter remaining distance
        // is taken whole, so the walker does not overshoot.
        step = OrvixEngine::Vector3::ClampMagnitude(to, speed * dt);
    }
    // Set after the clamp, so the walking speed does not limit the fall.
    step.y = m_FallSpeed * dt;
    const auto flags = static_cast<std::int32_t>(m_Controller->Move(step));
    // Landing clears the built-up speed; otherwise it would keep growing on the ground and the
    // next drop would start too fast.
    if ((flags & static_cast<std::int32_t>(OrvixEngine::CollisionFlags::Below)) != 0)
        m_FallSpeed = 0.0f;
}

void Sample::Walker::OnControllerColliderHit(OrvixEngine::ControllerColliderHit*)
{
    if (++m_Hits == 1)
        OrvixEngine::Debug::Log(System::String::Concat("Walker first hit"));
}

namespace
{
ORVIX_SCRIPT_CLASS(Sample::Walker, "Sample.dll", "Sample")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(speed, target, m_Controller, m_Target, m_FallSpeed, m_Hits);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update, OnControllerColliderHit);
}
} // namespace
