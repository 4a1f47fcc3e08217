// What the text module registers: Font (128) with the FreeType library's
// start-up and clean-up, TextMesh (102) with its "OnDidAddComponent" handler
// and its re-layout after glyph texture rebuilds, and GUIText (132). The
// default font's built-in resources register in BuiltinFont.cpp.
#include "Runtime/Camera/GUI/GUIElement.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextMesh.h"

namespace
{
using TextRenderingPrivate::Font;
using TextRenderingPrivate::GUIText;
using TextRenderingPrivate::TextMesh;

Object* CreateFont(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Font>(label, mode);
}

void RegisterFontClass()
{
    EnsureClassRegistered(NamedObject::kClassID);
    RegisterClassInfo(Font::kClassID, NamedObject::kClassID, "Font", sizeof(Font), &CreateFont, false);
}

Object* CreateTextMesh(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<TextMesh>(label, mode);
}

void RegisterTextMeshClass()
{
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(TextMesh::kClassID, Orvix::Component::kClassID, "TextMesh", sizeof(TextMesh), &CreateTextMesh,
                      false);
}

// A MeshRenderer added later gets the text mesh and the font's material. A
// renderer being added is told to make its first material slot only after
// this message, so an empty slot is made here for the material to go in.
void TextMeshOnDidAddComponent(Object* receiver, int, MessageData&)
{
    auto* textMesh = static_cast<TextMesh*>(receiver);
    if (const Orvix::GameObject* gameObject = textMesh->GetGameObjectPtr())
    {
        auto* renderer = static_cast<MeshRenderer*>(gameObject->QueryComponentExactClassID(MeshRenderer::kClassID));
        if (renderer != nullptr && renderer->GetMaterialCount() == 0)
            renderer->SetMaterialCount(1);
    }
    textMesh->ApplyToMeshRenderer();
}

void PostInitTextMeshClass()
{
    MessageDispatchTable::RegisterNativeHandler(TextMesh::kClassID, kMessageOnDidAddComponent,
                                                &TextMeshOnDidAddComponent, kMessageOnDidAddComponent.parameterKind);
    TextRenderingPrivate::RegisterTextMeshRefreshCallback(&TextRenderingPrivate::ApplyAllTextMeshes);
}

void CleanupTextMeshClass()
{
    TextRenderingPrivate::UnregisterTextMeshRefreshCallback(&TextRenderingPrivate::ApplyAllTextMeshes);
}

Object* CreateGUIText(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<GUIText>(label, mode);
}

void RegisterGUITextClass()
{
    EnsureClassRegistered(GUIElement::kClassID);
    RegisterClassInfo(GUIText::kClassID, GUIElement::kClassID, "GUIText", sizeof(GUIText), &CreateGUIText, false);
}

const EngineClassRegistration s_Font(Font::kClassID, &RegisterFontClass, &TextRenderingPrivate::FontClassInitialize,
                                     nullptr, &TextRenderingPrivate::FontClassCleanup);
const EngineClassRegistration s_TextMesh(TextMesh::kClassID, &RegisterTextMeshClass, &PostInitTextMeshClass, nullptr,
                                         &CleanupTextMeshClass);
const EngineClassRegistration s_GUIText(GUIText::kClassID, &RegisterGUITextClass, nullptr, nullptr, nullptr);
} // namespace
