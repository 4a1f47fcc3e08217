// OrvixEngine.GUIContent: constructors, the shared temporaries and
// registration.
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace OrvixEngine
{
// Creates and refills the contents that GUI controls display. Two shared objects, one for text and
// one for images, are overwritten by each Temp call of their kind, while arrays of texts get new
// objects. ClearTemporaries drops the references those two hold, and the class must be initialised
// before either is used.
void GUIContent::StaticCtor()
{
    s_Text = ScriptNew<GUIContent>();
    s_Image = ScriptNew<GUIContent>();
    none = ScriptNew<GUIContent>(System::String::get_Empty());
}

void GUIContent::Ctor()
{
    m_Text = System::String::get_Empty();
    m_Image = nullptr;
    m_Tooltip = System::String::get_Empty();
}

void GUIContent::Ctor(System::String* text)
{
    // Supplies the empty tooltip and null image; only the text differs from the plain constructor.
    Ctor();
    m_Text = text;
}

// Copies the three references, so both contents share the same string and image objects.
void GUIContent::Ctor(GUIContent* src)
{
    ScriptNullCheck(src);
    m_Text = src->m_Text;
    m_Image = src->m_Image;
    m_Tooltip = src->m_Tooltip;
}

GUIContent* GUIContent::Temp(System::String* t)
{
    GUIContent* temporary = s_Text;
    temporary->m_Text = t;
    temporary->m_Tooltip = System::String::get_Empty();
    return temporary;
}

GUIContent* GUIContent::Temp(Texture* i)
{
    GUIContent* temporary = s_Image;
    temporary->m_Image = i;
    temporary->m_Tooltip = System::String::get_Empty();
    return temporary;
}

// Cannot use the shared temporary, since all elements must exist side by side.
ScriptArray<GUIContent*>* GUIContent::Temp(ScriptArray<System::String*>* texts)
{
    const std::int32_t count = ScriptNullCheck(texts)->Length();
    auto* contents = ScriptArrayNew<GUIContent*>(count);
    // Unchecked access holds because both arrays have length count.
    for (std::int32_t i = 0; i < count; ++i)
        contents->AtUnchecked(i) = ScriptNew<GUIContent>(texts->AtUnchecked(i));
    return contents;
}

// Releasing the text and image keeps the temporaries from holding them alive between passes.
void GUIContent::ClearTemporaries()
{
    GUIContent* text = s_Text;
    text->m_Text = nullptr;
    text->m_Tooltip = System::String::get_Empty();
    GUIContent* image = s_Image;
    image->m_Image = nullptr;
    image->m_Tooltip = System::String::get_Empty();
}
} // namespace OrvixEngine

namespace
{
// Temp has three overloads, so each is picked by a cast to its exact signature.
ORVIX_SCRIPT_CLASS(OrvixEngine::GUIContent, "OrvixEngine.dll", "OrvixEngine")
{
    using C = OrvixEngine::GUIContent;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_PRIVATE_FIELDS(m_Text, m_Image, m_Tooltip);
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("s_Text", &C::s_Text, kScriptFieldPrivate);
    builder.StaticField("s_Image", &C::s_Image, kScriptFieldPrivate);
    builder.StaticField("none", &C::none);
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(System::String*);
    ORVIX_CONSTRUCTOR(C*);
    ORVIX_METHODS(get_text, set_text, get_tooltip);
    builder.Method<static_cast<C* (*)(System::String*)>(&C::Temp)>("Temp");
    builder.Method<static_cast<C* (*)(OrvixEngine::Texture*)>(&C::Temp)>("Temp");
    builder.Method<static_cast<ScriptArray<C*>* (*)(ScriptArray<System::String*>*)>(&C::Temp)>(
        "Temp");
    ORVIX_METHODS(ClearTemporaries);
}
} // namespace
