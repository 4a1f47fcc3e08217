// What the GUI library registers: GUIElement (133, abstract), GUILayer (92),
// whose initialisation makes the element registry and whose clean-up
// destroys it, and GUITexture (131), whose clean-up forgets the shared GUI
// texture material.
#include "Runtime/Camera/GUI/DrawGUITexture.h"
#include "Runtime/Camera/GUI/GUIElementRegistry.h"
#include "Runtime/Camera/GUI/GUILayer.h"
#include "Runtime/Camera/GUI/GUITexture.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"

namespace
{
// Registered as the creation callback of class 92, so instances can be made from the class ID
// alone.
Object* CreateGUILayer(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<GUILayer>(label, mode);
}

Object* CreateGUITexture(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<GUITexture>(label, mode);
}

void RegisterGUIElementClass()
{
    // The base class has to be registered before a class that names it as its base, whatever order
    // the table entries run in.
    EnsureClassRegistered(Behaviour::kClassID);
    // No creation function goes with the abstract flag: only derived classes such as GUITexture
    // can be created.
    RegisterClassInfo(GUIElement::kClassID, Behaviour::kClassID, "GUIElement", sizeof(GUIElement),
                      nullptr, true);
}

void RegisterGUILayerClass()
{
    EnsureClassRegistered(Behaviour::kClassID);
    RegisterClassInfo(GUILayer::kClassID, Behaviour::kClassID, "GUILayer", sizeof(GUILayer),
                      &CreateGUILayer, false);
}

void RegisterGUITextureClass()
{
    // The base here is GUIElement, whose own registration ensures Behaviour in turn, so the whole
    // chain is in place first.
    EnsureClassRegistered(GUIElement::kClassID);
    RegisterClassInfo(GUITexture::kClassID, GUIElement::kClassID, "GUITexture", sizeof(GUITexture),
                      &CreateGUITexture, false);
}

// Paired with CleanupGUILayerClass: the registry lives from this class's post-init to its
// clean-up.
void PostInitGUILayerClass()
{
    CreateGUIElementRegistry();
}

void CleanupGUILayerClass()
{
    DestroyGUIElementRegistry();
}

void CleanupGUITextureClass()
{
    ForgetGUITextureMaterial();
}

// The callbacks are, in order, registration, post-init, one unused by these classes, and clean-up;
// null means the class has no such step.
const EngineClassRegistration s_GUIElement(GUIElement::kClassID, &RegisterGUIElementClass, nullptr,
                                           nullptr, nullptr);
const EngineClassRegistration s_GUILayer(GUILayer::kClassID, &RegisterGUILayerClass,
                                         &PostInitGUILayerClass, nullptr, &CleanupGUILayerClass);
const EngineClassRegistration s_GUITexture(GUITexture::kClassID, &RegisterGUITextureClass, nullptr,
                                           nullptr, &CleanupGUITextureClass);
} // namespace
