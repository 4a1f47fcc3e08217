// Sample.CollisionCounter2D: the sample's 2D crate script. It counts the
// "OnCollisionEnter2D" messages its GameObject receives and logs each, so a
// run shows the crate landing on the 2D ground. Its handler takes no
// parameter: the script needs no managed Collision2D.
//
//   namespace Sample {
//   public class CollisionCounter2D : MonoBehaviour {
//       int m_Enters;
//       void OnCollisionEnter2D() {
//           ++m_Enters;
//           Debug.Log("CollisionCounter2D enter " + m_Enters);
//       }
//   }
//   }
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Sample
{
struct CollisionCounter2D : OrvixEngine::MonoBehaviour
{
    std::int32_t m_Enters;

    void Ctor() {}
    void OnCollisionEnter2D();
};
} // namespace Sample
