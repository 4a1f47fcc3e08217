/*
 * Turns a schedule into delayed scene changes. ScheduleAll hands Destroy entries straight to the
 * engine and starts a coroutine for the other kinds, which share one ScheduledActionRoutine that
 * waits once and then acts by its kind. SelfDestructTimer has the engine call it back by method
 * name instead, and ButtonSceneReload polls its button each frame. The registrations at the end
 * give the script runtime the types, fields and method names this relies on.
 */
#include "Scripts/Game/Utility/Scene/TimedActions.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/Input/VirtualInputRegistry.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using System::Collections::IEnumerator;

namespace
{
// Creating the routine runs none of its body; the wait begins once StartCoroutine_Auto advances it
// through MoveNext.
IEnumerator* Later(ScheduledAction* entry, ScheduledActionKind kind)
{
    auto* routine = ScriptNew<ScheduledActionRoutine>();
    routine->entry = entry;
    routine->kind = kind;
    return ScriptAs<IEnumerator>(routine);
}
} // namespace

void ScheduledActionList::ScheduleAll()
{
    ScriptArray<ScheduledAction*>* items = ScriptNullCheck(schedule)->items;
    for (std::int32_t i = 0; i < ScriptNullCheck(items)->Length(); ++i)
    {
        // A null entry raises here, after the entries before it have been started, and those
        // behind it are not reached.
        ScheduledAction* entry = ScriptNullCheck(items->AtUnchecked(i));
        switch (entry->kind)
        {
        case ScheduledActionKind::Show:
            StartCoroutine_Auto(ShowLater(entry));
            break;
        case ScheduledActionKind::Hide:
            StartCoroutine_Auto(HideLater(entry));
            break;
        case ScheduledActionKind::Destroy:
            // The engine's delayed destruction outlives this behaviour.
            OrvixEngine::Object::Destroy(entry->subject, entry->delaySeconds);
            break;
        case ScheduledActionKind::ReloadScene:
            StartCoroutine_Auto(ReloadLater(entry));
            break;
        }
    }
}

IEnumerator* ScheduledActionList::ShowLater(ScheduledAction* entry)
{
    return Later(entry, ScheduledActionKind::Show);
}

IEnumerator* ScheduledActionList::HideLater(ScheduledAction* entry)
{
    return Later(entry, ScheduledActionKind::Hide);
}

IEnumerator* ScheduledActionList::ReloadLater(ScheduledAction* entry)
{
    return Later(entry, ScheduledActionKind::ReloadScene);
}

bool ScheduledActionRoutine::MoveNext_Impl()
{
    // The function is entered again after the wait, so entry and kind live in fields rather than
    // in locals.
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(ScriptNullCheck(entry)->delaySeconds));
    // ReloadScene leaves the subject unread, so its entry may have none, while Show and Hide raise
    // on a null subject. ScheduleAll creates no routine for Destroy, so the comparison below gives
    // true for Show and false for Hide.
    if (kind == ScheduledActionKind::ReloadScene)
        OrvixEngine::Application::LoadLevel(OrvixEngine::Application::get_loadedLevel());
    else
        ScriptNullCheck(entry->subject)->SetActive(kind == ScheduledActionKind::Show);
    ORVIX_ITERATOR_END
}

void SelfDestructTimer::ArmTimer()
{
    // Invoke finds the method by its text, so this name must match the one under which DestroySelf
    // is registered below.
    Invoke(UtilityNames::DestroySelfMethod(), lifetimeSeconds);
}

void SelfDestructTimer::DestroySelf()
{
    // Children have to be detached before the destruction, which would otherwise take them along
    // with the object.
    if (releaseChildren)
        get_transform()->DetachChildren();
    OrvixEngine::Object::DestroyObject(get_gameObject());
}

void ButtonSceneReload::PollButton()
{
    if (VirtualInputRegistry::GetButtonDown(UtilityNames::ReloadButton()))
        OrvixEngine::Application::LoadLevelAsync(OrvixEngine::Application::get_loadedLevelName());
}

namespace
{
ORVIX_SCRIPT_CLASS(ScheduledActionKind, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(Show, Hide, Destroy, ReloadScene);
}
ORVIX_SCRIPT_CLASS(ScheduledAction, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(subject, kind, delaySeconds);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(ScheduledActionSet, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(items);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(ScheduledActionList, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(schedule);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, ScheduleAll, ShowLater, HideLater, ReloadLater);
}
// The registered name nests the routine inside ScheduledActionList, and the MoveNext override is
// what lets a coroutine drive MoveNext_Impl.
ORVIX_SCRIPT_CLASS_NAMED(ScheduledActionRoutine, kGameImage, kGameNamespace,
                         "ScheduledActionList/LaterRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(entry, kind);
    builder.Override<&ScheduledActionRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(SelfDestructTimer, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(lifetimeSeconds, releaseChildren);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, ArmTimer, DestroySelf);
}
ORVIX_SCRIPT_CLASS(ButtonSceneReload, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Update, PollButton);
}
} // namespace
} // namespace Kelvandor
