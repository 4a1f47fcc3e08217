// OrvixEngine.UI.RaycasterRegistry.
#include "Scripts/OrvixEngine.UI/EventSystem/RaycasterRegistry.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Raycasters/RaycasterBase.h"

namespace OrvixEngine::UI
{
void RaycasterRegistry::StaticCtor()
{
    raycasters = ScriptNew<RaycasterList>();
}

void RaycasterRegistry::Add(RaycasterBase* raycaster)
{
    RaycasterList* list = raycasters;
    // The test keeps each raycaster listed once, so a single Remove takes it out fully. Adding A,
    // B, A leaves A, B; removing A and adding it again gives B, A.
    if (!list->Contains(raycaster))
        list->Add(raycaster);
}

void RaycasterRegistry::Remove(RaycasterBase* raycaster)
{
    RaycasterList* list = raycasters;
    if (list->Contains(raycaster))
        list->Remove(raycaster);
}

RaycasterRegistry::RaycasterList* RaycasterRegistry::GetAll()
{
    // This is the live list, not a copy, so an Add or Remove made during a caller's walk changes
    // what that walk sees.
    return raycasters;
}
} // namespace OrvixEngine::UI

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::RaycasterRegistry, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    // Abstract and sealed together are how .NET metadata marks a static class.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("s_Raycasters", &ORVIX_SELF::raycasters);
    ORVIX_METHODS(Add, Remove, GetAll);
}
} // namespace
