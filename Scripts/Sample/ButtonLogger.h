// Sample.ButtonLogger: the UI sample's button script. When it starts it adds
// a click listener to the button on its object that logs each click.
//
//   namespace Sample {
//   public class ButtonLogger : MonoBehaviour {
//       void Start() { GetComponent<Button>().onClick.AddListener(OnClicked); }
//       void OnClicked() { Debug.Log("Sample button clicked"); }
//   }
//   }
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace Sample
{
struct ButtonLogger : OrvixEngine::MonoBehaviour
{
    void Ctor() {}
    void Start();
    void OnClicked();
};
} // namespace Sample
