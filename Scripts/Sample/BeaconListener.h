// Sample.BeaconListener: the beacon's script. Its clip "Bob" sends "OnBob"
// once per loop; the listener counts the calls and logs each, so a run shows
// the clip event reaching the script.
//
//   namespace Sample {
//   public class BeaconListener : MonoBehaviour {
//       int m_Bobs;
//       void OnBob() {
//           ++m_Bobs;
//           Debug.Log("BeaconListener bob " + m_Bobs);
//       }
//   }
//   }
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Sample
{
struct BeaconListener : OrvixEngine::MonoBehaviour
{
    std::int32_t m_Bobs;

    void Ctor() {}
    void OnBob();
};
} // namespace Sample
