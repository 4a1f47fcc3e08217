// Sample.Walker: the sample player's script. Each frame it walks its
// CharacterController towards the crate and lets it fall under gravity,
// and it counts the "OnControllerColliderHit" messages the moves bring.
//
//   namespace Sample {
//   public class Walker : MonoBehaviour {
//       float speed = 1.5f;
//       string target = "Crate";
//       CharacterController m_Controller; Transform m_Target;
//       float m_FallSpeed; int m_Hits;
//       void Start() {
//           m_Controller = GetComponent<CharacterController>();
//           GameObject found = GameObject.Find(target);
//           if (found != null) m_Target = found.transform;
//       }
//       void Update() {
//           if (m_Controller == null) return;
//           float dt = Time.deltaTime;
//           m_FallSpeed += Physics.gravity.y * dt;
//           Vector3 step = Vector3.zero;
//           if (m_Target != null) {
//               Vector3 to = m_Target.position - transform.position; to.y = 0;
//               step = Vector3.ClampMagnitude(to, speed * dt);
//           }
//           step.y = m_FallSpeed * dt;
//           if ((m_Controller.Move(step) & CollisionFlags.Below) != 0) m_FallSpeed = 0;
//       }
//       void OnControllerColliderHit(ControllerColliderHit hit) {
//           if (++m_Hits == 1) Debug.Log("Walker first hit");
//       }
//   }
//   }
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct CharacterController;
struct ControllerColliderHit;
struct Transform;
} // namespace OrvixEngine

namespace Sample
{
struct Walker : OrvixEngine::MonoBehaviour
{
    // Metres per second. Not stored with the scene: a second script class
    // with stored fields in the sample made the Spinner's stored fields
    // read back empty.
    float speed;
    // The name of the GameObject walked to.
    System::String* target;
    OrvixEngine::CharacterController* m_Controller;
    OrvixEngine::Transform* m_Target;
    float m_FallSpeed;
    std::int32_t m_Hits;

    void Ctor();
    void Start();
    void Update();
    void OnControllerColliderHit(OrvixEngine::ControllerColliderHit* hit);
};
} // namespace Sample
