// Sample.LiftDriver: the script of the sample's "Lift". It counts its
// updates; at the 200th it sets the Animator's trigger "Hop" by name (the
// lift hops, then rises again), at the 260th it doubles the Animator's speed.
//
//   namespace Sample {
//   public class LiftDriver : MonoBehaviour {
//       int m_Updates; Animator m_Animator;
//       void Start() { m_Animator = GetComponent<Animator>(); }
//       void Update() {
//           ++m_Updates;
//           if (m_Animator == null) return;
//           if (m_Updates == 200) m_Animator.SetTrigger("Hop");
//           if (m_Updates == 260) m_Animator.speed = 2;
//       }
//   }
//   }
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct Animator;
}

namespace Sample
{
struct LiftDriver : OrvixEngine::MonoBehaviour
{
    static constexpr std::int32_t kHopUpdate = 200;
    static constexpr std::int32_t kFastUpdate = 260;

    std::int32_t m_Updates;
    OrvixEngine::Animator* m_Animator;

    void Ctor() {}
    void Start();
    void Update();
};
} // namespace Sample
