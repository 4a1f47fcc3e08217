// Sample.GUIPanel: the sample scene's immediate-mode GUI panel at the top
// left: a box, the title in DejaVu Sans, a "Tap" button and its count, a
// text field typed into through the on-screen keyboard, a slider and a
// toolbar.
//
//   namespace Sample {
//   public class GUIPanel : MonoBehaviour {
//       public string title;
//       int taps;
//       string typed = "";
//       float level;
//       int choice;
//       GUISkin m_Skin;
//       void OnGUI() {
//           if (m_Skin == null) {
//               m_Skin = ScriptableObject.CreateInstance<GUISkin>();
//               m_Skin.font = Font.CreateDynamicFontFromOSFont("DejaVu Sans", 16);
//               m_Skin.box = new GUIStyle(GUI.skin.box);
//               m_Skin.label = new GUIStyle(GUI.skin.label);
//               m_Skin.button = new GUIStyle(GUI.skin.button);
//               m_Skin.textField = new GUIStyle(GUI.skin.textField);
//               m_Skin.horizontalSlider = new GUIStyle(GUI.skin.horizontalSlider);
//               m_Skin.horizontalSliderThumb = new GUIStyle(GUI.skin.horizontalSliderThumb);
//           }
//           GUI.skin = m_Skin;
//           GUI.Box(new Rect(10, 10, 300, 200), GUIContent.none, GUI.skin.box);
//           GUI.Label(new Rect(20, 16, 280, 24), title);
//           if (GUI.Button(new Rect(20, 48, 120, 32), "Tap")) {
//               ++taps;
//               Debug.Log("GUIPanel taps " + taps);
//           }
//           GUI.Label(new Rect(150, 52, 150, 24), "Taps: " + taps);
//           Rect field = new Rect(20, 96, 200, 28);
//           GUIContent content = GUIContent.Temp(typed);
//           GUI.DoTextField(field, GUIUtility.GetControlID("GUIPanel field".GetHashCode(),
//                           FocusType.Keyboard, field), content, false, 32, GUI.skin.textField);
//           typed = content.text;
//           if (GUI.changed)
//               Debug.Log("GUIPanel typed " + typed);
//           level = GUI.HorizontalSlider(new Rect(20, 132, 200, 20), level, 0, 1,
//                                        GUI.skin.horizontalSlider,
//                                        GUI.skin.horizontalSliderThumb);
//           choice = GUI.Toolbar(new Rect(20, 160, 240, 28), choice,
//                                new[] { new GUIContent("A"), new GUIContent("B"),
//                                        new GUIContent("C") }, GUI.skin.button);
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
    System::String* typed;
    float level;
    std::int32_t choice;
    OrvixEngine::GUISkin* m_Skin;

    void Ctor() {}
    void OnGUI();
};
} // namespace Sample
