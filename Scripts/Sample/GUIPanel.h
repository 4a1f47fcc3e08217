// Sample.GUIPanel: the sample scene's immediate-mode GUI panel at the top
// left: a box, the title in DejaVu Sans, a "Tap" button and its count.
//
//   namespace Sample {
//   public class GUIPanel : MonoBehaviour {
//       public string title;
//       int taps;
//       GUISkin m_Skin;
//       void OnGUI() {
//           if (m_Skin == null) {
//               m_Skin = ScriptableObject.CreateInstance<GUISkin>();
//               m_Skin.font = Font.CreateDynamicFontFromOSFont("DejaVu Sans", 16);
//               m_Skin.box = new GUIStyle(GUI.skin.box);
//               m_Skin.label = new GUIStyle(GUI.skin.label);
//               m_Skin.button = new GUIStyle(GUI.skin.button);
//           }
//           GUI.skin = m_Skin;
//           GUI.Box(new Rect(10, 10, 300, 110), GUIContent.none, GUI.skin.box);
//           GUI.Label(new Rect(20, 16, 280, 24), title);
//           if (GUI.Button(new Rect(20, 48, 120, 32), "Tap")) {
//               ++taps;
//               Debug.Log("GUIPanel taps " + taps);
//           }
//           GUI.Label(new Rect(150, 52, 150, 24), "Taps: " + taps);
//       }
//   }
//   }
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct GUISkin;
}

namespace Sample
{
struct GUIPanel : OrvixEngine::MonoBehaviour
{
    System::String* title;
    std::int32_t taps;
    OrvixEngine::GUISkin* m_Skin;

    void Ctor() {}
    void OnGUI();
};
} // namespace Sample
