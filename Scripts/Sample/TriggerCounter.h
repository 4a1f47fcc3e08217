// Sample.TriggerCounter: the sample's gate script. It counts the trigger
// messages its GameObject receives and logs each, so a run shows the crate
// passing the gate. Its handlers take no parameter: the script needs no
// managed Collider.
//
//   namespace Sample {
//   public class TriggerCounter : MonoBehaviour {
//       int m_Enters, m_Exits;
//       void OnTriggerEnter() {
//           ++m_Enters;
//           Debug.Log("TriggerCounter enter " + m_Enters);
//       }
//       void OnTriggerExit() {
//           ++m_Exits;
//           Debug.Log("TriggerCounter exit " + m_Exits);
//       }
//   }
//   }
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Sample
{
struct TriggerCounter : OrvixEngine::MonoBehaviour
{
    std::int32_t m_Enters;
    std::int32_t m_Exits;

    void Ctor() {}
    void OnTriggerEnter();
    void OnTriggerExit();
};
} // namespace Sample
