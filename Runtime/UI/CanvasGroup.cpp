/*
 * Fades and gates a branch of the user interface without holding any reference to it. Changes
 * travel downwards: setting the alpha, loading or a new parent ends in NotifyHierarchy, which
 * sends a message to the branch. Values travel upwards: ComputeCanvasGroupAlpha climbs the parents
 * and multiplies what it finds at that moment, so no combined alpha is stored here. The
 * registration at the end ties the class and its parent-change handler into the engine's tables.
 */
#include "Runtime/UI/CanvasGroup.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

#include <algorithm>

namespace UI
{
namespace
{
// Every field of the group carries this type-tree flag.
constexpr TransferMetaFlags kCanvasGroupFieldFlags = 0x800;

float ClampCanvasGroupAlpha(float alpha)
{
    if (alpha < 0.0f)
        return 0.0f;
    if (alpha > 1.0f)
        return 1.0f;
    return alpha;
}
} // namespace

template <class TransferFunction> void CanvasGroup::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Alpha, "m_Alpha", kCanvasGroupFieldFlags);
    transfer.Transfer(m_Interactable, "m_Interactable", kCanvasGroupFieldFlags);
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts", kCanvasGroupFieldFlags);
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups", kCanvasGroupFieldFlags);
    // Three bools in a row need not end on an alignment boundary, so the stream is realigned for
    // whatever is transferred next.
    transfer.Align();
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(CanvasGroup, Behaviour)

void CanvasGroup::SetAlpha(float alpha)
{
    if (alpha == m_Alpha)
        return;
    m_Alpha = ClampCanvasGroupAlpha(alpha);
    NotifyHierarchy();
}

void CanvasGroup::NotifyHierarchy()
{
    Orvix::GameObject* gameObject = GetGameObjectPtr();
    // An inactive object sends nothing, so a change made meanwhile is not announced by this call.
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    if (Transform* transform = gameObject->GetTransform())
        transform->DeliverMessageToChildren(kMessageOnCanvasGroupChanged);
}

void CanvasGroup::OnAfterLoad(int mode)
{
    Behaviour::OnAfterLoad(mode);
    // Skips the message only when bits 1 and 4 are both set: modes 5 and 7 stay silent, while 1, 4
    // and 0 notify.
    if ((mode & 5) != 5)
        NotifyHierarchy();
}

void CanvasGroup::CheckConsistency()
{
    // The transfer writes m_Alpha directly, past the clamp in SetAlpha, so the range 0 to 1 is
    // restored here, without a message.
    m_Alpha = ClampCanvasGroupAlpha(m_Alpha);
}
} // namespace UI

float ComputeCanvasGroupAlpha(const Transform& from, const Transform* stopAt, bool* endedByIgnoringGroup)
{
    float alpha = 1.0f;
    if (endedByIgnoringGroup != nullptr)
        *endedByIgnoringGroup = false;
    // The `continue` statements below still step to the parent. When `from` is `stopAt` the loop
    // never runs and the result is 1.
    for (const Transform* transform = &from; transform != nullptr && transform != stopAt;
         transform = transform->GetParent())
    {
        const Orvix::GameObject* gameObject = transform->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        auto* group = static_cast<UI::CanvasGroup*>(gameObject->QueryComponentExactClassID(UI::CanvasGroup::kClassID));
        // A disabled group counts for nothing: neither its alpha nor its ignore flag is looked at.
        if (group == nullptr || !group->GetEnabled())
            continue;
        // A group at 0.5 under one at 0.8 gives 0.4; if the lower one ignores parent groups, the
        // result stays 0.5.
        alpha *= group->GetAlpha();
        if (group->GetIgnoreParentGroups())
        {
            if (endedByIgnoringGroup != nullptr)
                *endedByIgnoringGroup = true;
            break;
        }
    }
    return alpha;
}

namespace
{
Object* CreateCanvasGroup(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<UI::CanvasGroup>(label, mode);
}

void RegisterCanvasGroupClass()
{
    // The base goes first, because the next call names it as the parent class.
    EnsureClassRegistered(Behaviour::kClassID);
    RegisterClassInfo(UI::CanvasGroup::kClassID, Behaviour::kClassID, "CanvasGroup", sizeof(UI::CanvasGroup),
                      &CreateCanvasGroup, false);
}

void OnCanvasGroupParentChanged(Object* receiver, int, MessageData&)
{
    // A new parent can bring other groups above this one, so the branch has to compute its alpha
    // again.
    static_cast<UI::CanvasGroup*>(receiver)->NotifyHierarchy();
}

void PostInitCanvasGroupClass()
{
    MessageDispatchTable::RegisterNativeHandler(UI::CanvasGroup::kClassID, kMessageOnTransformParentChanged,
                                                &OnCanvasGroupParentChanged, kMessageParameterNone);
}

const EngineClassRegistration s_CanvasGroupClass(UI::CanvasGroup::kClassID, &RegisterCanvasGroupClass,
                                                 &PostInitCanvasGroupClass, nullptr, nullptr);
} // namespace
