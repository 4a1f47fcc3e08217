/*
 * Keeps a static list of local transform values, filled by walking a hierarchy depth first and
 * searched from its start. SaveHierarchy adds one TransformSnapshot per object below the root, and
 * Find compares them in turn through a SnapshotMatch. Either call creates the list when it is
 * first needed, so a search before any save simply returns null.
 */
#include "Scripts/Game/Utility/Tools/TransformSnapshots.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using Records = System::Collections::Generic::List<TransformSnapshot*>;

Records* SnapshotRegistry::snapshots = nullptr;

void TransformSnapshot::Ctor(OrvixEngine::Transform* recorded)
{
    // The values are copied relative to the parent, so a later move of the parent does not make
    // them outdated.
    target = recorded;
    localPosition = recorded->get_localPosition();
    localScale = recorded->get_localScale();
    localRotation = recorded->get_localRotation();
}

bool SnapshotMatch::Matches(TransformSnapshot* record)
{
    return OrvixEngine::Object::op_Equality(record->target, searched);
}

void SnapshotRegistry::SaveHierarchy(OrvixEngine::Transform* root)
{
    if (snapshots == nullptr)
        snapshots = ScriptNew<Records>();
    System::Collections::IEnumerator* children = ScriptNullCheck(root)->GetEnumerator();
    while (children->MoveNext())
    {
        auto* child = ScriptCast<OrvixEngine::Transform>(children->get_Current());
        // The recursion runs before the child itself is added: a root with A (holding A1 and A2)
        // and B is recorded as A1, A2, A, B.
        if (child->get_childCount() > 0)
            SaveHierarchy(child);
        snapshots->Add(ScriptNew<TransformSnapshot>(child));
    }
}

TransformSnapshot* SnapshotRegistry::Find(OrvixEngine::Transform* transform)
{
    if (snapshots == nullptr)
        snapshots = ScriptNew<Records>();
    auto* match = ScriptNew<SnapshotMatch>(transform);
    // Searching from the front lets the earliest layout win when the same hierarchy was saved
    // twice. The cost grows with the number of records.
    for (std::int32_t i = 0; i < snapshots->get_Count(); ++i)
        if (match->Matches(snapshots->get_Item(i)))
            return snapshots->get_Item(i);
    return nullptr;
}

namespace
{
ORVIX_SCRIPT_CLASS(TransformSnapshot, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(target, localPosition, localScale, localRotation);
    ORVIX_CONSTRUCTOR(OrvixEngine::Transform*);
}

ORVIX_SCRIPT_CLASS(SnapshotMatch, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(searched);
    ORVIX_CONSTRUCTOR(OrvixEngine::Transform*);
    ORVIX_METHODS(Matches);
}

ORVIX_SCRIPT_CLASS(SnapshotRegistry, kGameImage, kGameNamespace)
{
    ORVIX_STATIC_FIELDS(snapshots);
    ORVIX_METHODS(SaveHierarchy, Find);
}
} // namespace
} // namespace Kelvandor
