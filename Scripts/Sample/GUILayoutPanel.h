// Sample.GUILayoutPanel: the sample scene's second immediate-mode GUI
// panel, at the top right, laid out automatically on the default skin: a
// counter with "-" and "+", a toggle, a slider, a three-way grid, a text
// field and a scroll view of 20 lines. In the repaint it keeps the "+"
// button's placed rect.
//
//   namespace Sample {
//   public class GUILayoutPanel : MonoBehaviour {
//       int count; bool sound; float speed; int mode; string playerName = "";
//       Vector2 scroll; Rect plusRect;
//       void OnGUI() {
//           GUILayout.BeginArea(new Rect(Screen.width - 210, 10, 200, 300),
//                               GUIContent.none, GUI.skin.box);
//           GUILayout.Label("Layout");
//           GUILayout.BeginHorizontal();
//           if (GUILayout.Button("-")) --count;
//           GUILayout.FlexibleSpace();
//           GUILayout.Label(count.ToString());
//           GUILayout.FlexibleSpace();
//           if (GUILayout.Button("+")) ++count;
//           if (Event.current.type == EventType.Repaint)
//               plusRect = GUILayoutUtility.GetLastRect();
//           GUILayout.EndHorizontal();
//           sound = GUILayout.Toggle(sound, "Sound");
//           speed = GUILayout.HorizontalSlider(speed, 0, 10);
//           mode = GUILayout.SelectionGrid(mode, new[] { "Easy", "Normal", "Hard" }, 3);
//           playerName = GUILayout.TextField(playerName, 16);
//           scroll = GUILayout.BeginScrollView(scroll, GUILayout.Height(80));
//           for (int i = 1; i <= 20; ++i) GUILayout.Label("Line " + i);
//           GUILayout.EndScrollView();
//           GUILayout.EndArea();
//       }
//   }
//   }
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace Sample
{
struct GUILayoutPanel : OrvixEngine::MonoBehaviour
{
    std::int32_t count;
    bool sound;
    float speed;
    std::int32_t mode;
    System::String* playerName;
    OrvixEngine::Vector2 scroll;
    OrvixEngine::Rect plusRect;

    void Ctor() {}
    void OnGUI();
};
} // namespace Sample
