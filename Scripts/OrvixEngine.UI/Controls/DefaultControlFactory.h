// OrvixEngine.UI.DefaultControlFactory: the standard controls built as ready
// object trees (game objects with rect transforms, their graphics and the
// control wired to its parts), working once placed under a canvas. Null
// sprites make images without sprites. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Vector2.h"

namespace OrvixEngine
{
struct GameObject;
struct Sprite;
} // namespace OrvixEngine

namespace OrvixEngine::UI
{
struct Selectable;
struct Text;

// The sprites handed to the creators.
struct DefaultControlSprites
{
    // Copying this struct copies seven plain pointers, not the sprites. The members have no
    // initialisers, so a local one declared without braces holds indeterminate pointers; start it
    // with {} so that an entry left out is null.
    OrvixEngine::Sprite* standardSprite;
    OrvixEngine::Sprite* backgroundSprite;
    OrvixEngine::Sprite* inputFieldSprite;
    OrvixEngine::Sprite* knobSprite;
    OrvixEngine::Sprite* checkmarkSprite;
    OrvixEngine::Sprite* dropdownArrowSprite;
    OrvixEngine::Sprite* maskSprite;
};

struct DefaultControlFactory : System::Object
{
    // These statics are inline, so the program shares one instance of each across the source files
    // that include the header. The declarations give no values here.
    static inline ScriptStatic<Vector2, DefaultControlFactory> thickSize;
    static inline ScriptStatic<Vector2, DefaultControlFactory> thinSize;
    static inline ScriptStatic<Vector2, DefaultControlFactory> imageSize;
    static inline ScriptStatic<Color, DefaultControlFactory> selectableColor;
    static inline ScriptStatic<Color, DefaultControlFactory> panelColor;
    static inline ScriptStatic<Color, DefaultControlFactory> textColor;

    static void StaticCtor();

    // A root gets a size and no parent, while a child gets a parent and no size. The caller
    // therefore decides where a finished tree goes.
    static OrvixEngine::GameObject* CreateRoot(System::String* name, Vector2 size);
    static OrvixEngine::GameObject* CreateChild(System::String* name,
                                                OrvixEngine::GameObject* parent);
    static void AttachToParent(OrvixEngine::GameObject* child, OrvixEngine::GameObject* parent);
    static void SetLayerOnTree(OrvixEngine::GameObject* gameObject, std::int32_t layer);
    static void ApplyDefaultTextLook(Text* text);
    static void ApplyDefaultTransitionColors(Selectable* selectable);

    // The sprite set comes by value, so a creator can't change the caller's copy. The returned
    // pointer is the control's game object.
    static OrvixEngine::GameObject* CreatePanel(DefaultControlSprites sprites);
    static OrvixEngine::GameObject* CreateButton(DefaultControlSprites sprites);
    // The three creators from here on take no sprite set, so a caller that wants a sprite on the
    // result assigns it afterwards.
    static OrvixEngine::GameObject* CreateText();
    static OrvixEngine::GameObject* CreateImage();
    static OrvixEngine::GameObject* CreateRawImage();
    static OrvixEngine::GameObject* CreateSlider(DefaultControlSprites sprites);
    static OrvixEngine::GameObject* CreateScrollbar(DefaultControlSprites sprites);
    static OrvixEngine::GameObject* CreateToggle(DefaultControlSprites sprites);
    static OrvixEngine::GameObject* CreateInputField(DefaultControlSprites sprites);
    static OrvixEngine::GameObject* CreateDropdown(DefaultControlSprites sprites);
    static OrvixEngine::GameObject* CreateScrollView(DefaultControlSprites sprites);
};
} // namespace OrvixEngine::UI
