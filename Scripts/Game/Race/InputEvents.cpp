/*
 * Adds callbacks to the lists passed by reference and takes them out again, with both callback
 * types sharing the same two templates.
 */
#include "Scripts/Game/Race/InputEvents.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/InputController.h"

namespace Kelvandor
{
namespace
{
template <class D> void Combine(D*& list, D* callback)
{
    // Combining returns the resulting delegate, so it has to be stored back through the reference
    // for the caller's list to change.
    list = ScriptDelegateCombine(list, callback);
}
template <class D> void Take(D*& list, D* callback)
{
    list = ScriptDelegateRemove(list, callback);
}
} // namespace

void InputEvents::Add(LaneCallback*& list, LaneCallback* callback)
{
    Combine(list, callback);
}
void InputEvents::Remove(LaneCallback*& list, LaneCallback* callback)
{
    Take(list, callback);
}
void InputEvents::Add(NoticeCallback*& list, NoticeCallback* callback)
{
    Combine(list, callback);
}
void InputEvents::Remove(NoticeCallback*& list, NoticeCallback* callback)
{
    Take(list, callback);
}

namespace
{
ORVIX_SCRIPT_CLASS(InputEvents, kGameImage, kGameNamespace)
{
    // Abstract and sealed together are how .NET metadata marks a static class, one that is not
    // instantiated.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_FIELDS(instance, onLaneLeft, onLaneRight, onSwipeUp, onSwipeDown, onBeforeLaneLeft,
                        onBeforeLaneRight, onEdge);
}
} // namespace
} // namespace Kelvandor
