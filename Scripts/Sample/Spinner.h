// Sample.Spinner: the sample scene's script component. It counts its
// callbacks; the serialized fields come from the scene data.
//
//   namespace Sample {
//   public class Spinner : MonoBehaviour {
//       public float speed;
//       public string label;
//       int m_AwakeCalls, m_StartCalls, m_UpdateCalls;
//       void Awake() { ++m_AwakeCalls; }
//       void Start() { ++m_StartCalls; }
//       void Update() { ++m_UpdateCalls; }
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
    float speed;
    System::String* label;
    std::int32_t m_AwakeCalls;
    std::int32_t m_StartCalls;
    std::int32_t m_UpdateCalls;

    void Ctor() {}
    void Awake() { ++m_AwakeCalls; }
    void Start() { ++m_StartCalls; }
    void Update() { ++m_UpdateCalls; }
};
} // namespace Sample
