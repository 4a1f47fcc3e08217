// The scene object above every panel: lists its direct children's panels on
// wake, finds them by exact class, and keeps the current game state's panel
// set, which the states open on entry and close on exit. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace System
{
struct Type;
}

namespace Kelvandor
{
struct PanelBase;

struct SceneObjectRegistry : OrvixEngine::MonoBehaviour
{
    using PanelList = System::Collections::Generic::List<PanelBase*>;

    static inline SceneObjectRegistry* instance;

    PanelList* panels;
    PanelList* statePanels;

    void Ctor();
    void Awake();
    void OnDestroy() {}
    // A child without a panel logs an error naming it and is skipped.
    void Collect();
    // The first panel of exactly that class (a subclass does not match).
    PanelBase* Find(System::Type* type);
    // The first panel of each class in order; a class without one logs and
    // adds nothing.
    PanelList* FindAll(ScriptArray<System::Type*>* types);
    // Empties the list held now, then holds the given one.
    void SetStateObjects(PanelList* list);
    PanelList* get_statePanels() { return statePanels; }
    void EnterStateObjects();
    void ExitStateObjects();
    void OpenPanel(System::Type* type);
    void ClosePanel(System::Type* type);

    static System::String* MissingPanelText();
};
} // namespace Kelvandor
