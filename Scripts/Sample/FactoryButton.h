// Sample.FactoryButton: on the UI sample's canvas, makes a second button with
// the default control factory when it starts, places it in the free top
// right corner and logs each click.
//
//   namespace Sample {
//   public class FactoryButton : MonoBehaviour {
//       [SerializeField] Font m_LabelFont;
//       void Start() {
//           var made = DefaultControlFactory.CreateButton(new DefaultControlSprites());
//           DefaultControlFactory.AttachToParent(made, gameObject);
//           var rect = (RectTransform)made.transform;
//           rect.anchoredPosition = new Vector2(61, 70);
//           rect.sizeDelta = new Vector2(38, 20);
//           var label = made.GetComponentInChildren<Text>();
//           if (m_LabelFont != null) { label.font = m_LabelFont; label.fontSize = 6; }
//           made.GetComponent<Button>().onClick.AddListener(OnClicked);
//       }
//       void OnClicked() { Debug.Log("Factory button clicked"); }
//   }
//   }
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct Font;
}

namespace Sample
{
struct FactoryButton : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Font* m_LabelFont;

    void Ctor() {}
    void Start();
    void OnClicked();
};
} // namespace Sample
