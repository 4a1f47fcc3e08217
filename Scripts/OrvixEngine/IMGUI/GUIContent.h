// OrvixEngine.GUIContent: what a GUI control shows, a text, an image and a
// tooltip. The native side reads the three fields in this order when a
// binding receives a content. The shared temporaries spare the text and
// image overloads of the controls an allocation per call: each stays valid
// until the next Temp of its kind, so a callee that keeps one copies it.
// GUI passes run on the main thread only; the temporaries are not locked.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Texture.h"

namespace OrvixEngine
{
struct GUIContent : System::Object
{
    System::String* m_Text;
    Texture* m_Image;
    System::String* m_Tooltip;

    // Made by the class initialiser in this order.
    static inline ScriptStatic<GUIContent*, GUIContent> s_Text;
    static inline ScriptStatic<GUIContent*, GUIContent> s_Image;
    // A content with the empty text; never changed here.
    static inline ScriptStatic<GUIContent*, GUIContent> none;
    static void StaticCtor();

    // Empty text and tooltip, no image.
    void Ctor();
    // The same with that text (null stays null).
    void Ctor(System::String* text);
    // A copy of src; null raises NullReferenceException.
    void Ctor(GUIContent* src);

    System::String* get_text() { return m_Text; }
    void set_text(System::String* value) { m_Text = value; }
    System::String* get_tooltip() { return m_Tooltip; }

    // The text temporary with that text and an empty tooltip.
    static GUIContent* Temp(System::String* t);
    // The image temporary with that image and an empty tooltip; its text
    // stays.
    static GUIContent* Temp(Texture* i);
    // A new content per text, in order; null raises NullReferenceException.
    static ScriptArray<GUIContent*>* Temp(ScriptArray<System::String*>* texts);
    // The text temporary's text becomes null, the image temporary's image
    // null, both tooltips empty. The end of every GUI pass calls it.
    static void ClearTemporaries();
};
} // namespace OrvixEngine
