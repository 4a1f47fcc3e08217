// Sample.BeaconListener: the beacon's script. Its clip "Bob" sends "OnBob"
// once per loop; the listener counts the calls and logs each, so a run shows
// the clip event reaching the script, and cross-fades "Sway" in on a layer
// above Bob's, so the beacon starts to sway while it goes on bobbing.
//
//   namespace Sample {
//   public class BeaconListener : MonoBehaviour {
//       int m_Bobs; Animation m_Animation;
//       void Start() {
//           m_Animation = GetComponent<Animation>();
//           foreach (AnimationState state in m_Animation)
//               if (state.name == "Sway") state.layer = 1;
//       }
//       void OnBob() {
//           ++m_Bobs;
//           Debug.Log("BeaconListener bob " + m_Bobs);
//           m_Animation.CrossFade("Sway");
//       }
//   }
//   }
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct Animation;
}

namespace Sample
{
struct BeaconListener : OrvixEngine::MonoBehaviour
{
    std::int32_t m_Bobs;
    OrvixEngine::Animation* m_Animation;

    void Ctor() {}
    void Start();
    void OnBob();
};
} // namespace Sample
