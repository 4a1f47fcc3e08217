// Keeping one Transform per GameObject: merging one Transform into another
// (used after loading, and when AddComponent replaces a Transform by a
// RectTransform or back). Main thread.
#include "Runtime/Core/Scene/Transform/Transform.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <string>
#include <utility>

namespace
{
// A RectTransform counts as a Transform here, and the static casts in EnsureSingleTransform rest
// on this test.
bool IsTransformPair(const Orvix::GameObject::ComponentPair& pair)
{
    return pair.component != nullptr &&
           (pair.classID == Transform::kClassID || pair.classID == RectTransform::kClassID);
}

// Removes the Transform from the GameObject's list and destroys it.
void RemoveAndDestroy(Orvix::GameObject& gameObject, Transform& transform)
{
    // The list entry goes first, so the GameObject does not hold a pointer to a destroyed
    // component.
    const int index = gameObject.FindComponentIndex(&transform);
    if (index >= 0)
        gameObject.RemoveComponentAtIndex(index);
    DestroyObjectNow(&transform);
}

} // namespace

// Hands the parent link and the children of source to target and leaves source without links,
// ready to be destroyed. Nothing is announced here: copied values are noted in the pending mask,
// which the next NotifyTransformChanged sends.
void MergeTransformInto(Transform& source, Transform& target, bool copyValues)
{
    target.m_WantsChangeMessages = source.m_WantsChangeMessages;
    if (Transform* parent = source.m_Father)
    {
        // A target without a parent takes over the very slot of source, which keeps the sibling
        // order. A target that has a parent keeps it, and the entry of source is removed.
        Transform** entry = parent->FindChildEntry(&source);
        if (target.m_Father == nullptr && entry != parent->m_Children.end())
        {
            *entry = &target;
            target.m_Father = parent;
        }
        else
        {
            parent->RemoveChildEntry(&source);
        }
        source.m_Father = nullptr;
    }
    // Null entries are dropped, and a child that target already lists is not added a second time.
    for (Transform* child : source.m_Children)
    {
        if (child == nullptr || target.FindChildEntry(child) != target.m_Children.end())
            continue;
        target.m_Children.push_back(child);
        child->m_Father = &target;
    }
    source.m_Children.clear();

    if (!copyValues)
        return;
    if (RectTransform* rect = AsRectTransform(&target))
        rect->SetAnchoredPosition(Vector2f(source.m_LocalPosition.x, source.m_LocalPosition.y));
    target.m_LocalPosition = source.m_LocalPosition;
    target.m_LocalRotation = source.m_LocalRotation;
    target.m_LocalScale = source.m_LocalScale;
    target.m_PendingChangeMask |=
        kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale;
    // ComputeLocalMatrix chooses its formula by the scale type, so the type must follow the new
    // scale.
    target.RecalculateScaleType();
}

// Starts with the first Transform in the list as the kept one and merges the others into it one by
// one, though the kept one can change on the way. Returns whether the list held more than one at
// the start, or false if a missing one could not be added.
bool EnsureSingleTransform(Orvix::GameObject& gameObject, bool plainTransformAdded,
                           bool fromAddComponent)
{
    Orvix::GameObject::ComponentList& list = gameObject.GetComponentListInternal();
    Transform* kept = nullptr;
    int found = 0;
    for (const Orvix::GameObject::ComponentPair& pair : list)
    {
        if (!IsTransformPair(pair))
            continue;
        ++found;
        if (kept == nullptr)
            kept = static_cast<Transform*>(pair.component);
    }
    if (kept == nullptr)
    {
        ReportLogMessage("Transform component could not be found on game object. Adding one!", 0,
                         "", __LINE__, kLogModeError, gameObject.GetInstanceID());
        std::string error;
        kept = static_cast<Transform*>(
            AttachNewComponentOfScriptClass(gameObject, Transform::kClassID, nullptr, &error));
        if (!error.empty())
            ReportLogMessage(error.c_str(), 0, "", __LINE__, kLogModeError,
                             gameObject.GetInstanceID());
        if (kept == nullptr)
            return false;
    }

    // Each further Transform in list order; every step removes one from the list.
    bool merged = false;
    // The list is scanned afresh each round because the removal in the previous round changed it.
    for (;;)
    {
        Transform* current = nullptr;
        for (const Orvix::GameObject::ComponentPair& pair : list)
        {
            if (IsTransformPair(pair) && pair.component != kept)
            {
                current = static_cast<Transform*>(pair.component);
                break;
            }
        }
        if (current == nullptr)
            break;
        // Outside AddComponent a persistent GameObject is left as it is: true reports the
        // duplicates, which stay in the list.
        if (!fromAddComponent && gameObject.IsPersistent())
            return true;
        // Between equal classes, and after the first merge, the kept values win and only the links
        // move.
        if (current->GetClassID() == kept->GetClassID() || merged)
        {
            MergeTransformInto(*current, *kept, false);
            RemoveAndDestroy(gameObject, *current);
        }
        else if (kept->GetClassID() == RectTransform::kClassID && !plainTransformAdded)
        {
            MergeTransformInto(*current, *kept, true);
            RemoveAndDestroy(gameObject, *current);
        }
        else
        {
            // Here the later one survives. For a list of Transform then RectTransform, the
            // RectTransform takes over values and links and the Transform is destroyed.
            MergeTransformInto(*kept, *current, true);
            RemoveAndDestroy(gameObject, *kept);
            kept = current;
        }
        merged = true;
    }

    // Puts the survivor at index 0; the component that stood there moves to the survivor's old
    // index.
    const int index = gameObject.FindComponentIndex(kept);
    if (index > 0)
        std::swap(list[0], list[static_cast<std::size_t>(index)]);
    return found > 1;
}
