// Sample.Spinner: the sample scene's script component. It turns its object
// about y by `speed` degrees per second, counts its callbacks and logs its
// start and every 60th update, so a run shows the script at work; the
// serialized fields come from the scene data. Native plug-ins may set its
// speed by message.
//
//   namespace Sample {
//   public class Spinner : MonoBehaviour {
//       public float speed;
//       public string label;
//       int m_AwakeCalls, m_StartCalls, m_UpdateCalls;
//       void Awake() { ++m_AwakeCalls; }
//       void Start() {
//           ++m_StartCalls;
//           Debug.Log("Spinner " + label + " started at " + Time.time);
//       }
//       void Update() {
//           ++m_UpdateCalls;
//           transform.Rotate(0, speed * Time.deltaTime, 0);
//           if (m_UpdateCalls % 60 == 0)
//               Debug.Log("Spinner " + label + " update " + m_UpdateCalls + " at " + Time.time);
//       }
//       void SetSpeed(string text) { speed = float.Parse(text); }
//   }
//   }
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Sample
{
struct Spinner : OrvixEngine::MonoBehaviour
{
    // Degrees per second.
    float speed;
    System::String* label;
    std::int32_t m_AwakeCalls;
    std::int32_t m_StartCalls;
    std::int32_t m_UpdateCalls;

    void Ctor() {}
    void Awake() { ++m_AwakeCalls; }
    void Start();
    void Update();
    // A plug-in message sets the speed from its text.
    void SetSpeed(System::String* text);
};
} // namespace Sample
