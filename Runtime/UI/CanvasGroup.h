// UI::CanvasGroup: fades a whole branch of the user interface by one alpha
// and says whether the branch may be interacted with and blocks raycasts.
// It keeps no reference to the branch: whenever something that matters
// changes it sends "OnCanvasGroupChanged" down the branch, and the consumers
// look the groups up when they next compute. Main thread.
#pragma once

#include "Runtime/Core/Scene/Behaviours/Behaviour.h"

#include <cstdint>

class Transform;

namespace UI
{
class CanvasGroup : public Behaviour
{
public:
    static constexpr int kClassID = 225;

    CanvasGroup(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER
    void AddToManager() override { NotifyHierarchy(); }
    void RemoveFromManager() override { NotifyHierarchy(); }

    float GetAlpha() const { return m_Alpha; }
    // Compares before it clamps: a value out of range that differs from the
    // stored one still notifies.
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }

    // "OnCanvasGroupChanged" to the game object and then every descendant,
    // while the game object is active.
    void NotifyHierarchy();

private:
    float m_Alpha = 1.0f;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;
};
} // namespace UI

// The product of the alphas of the enabled canvas groups from `from` up to,
// not including, `stopAt` (null: to the root). A group that ignores parent
// groups ends the walk after its own alpha; `endedByIgnoringGroup` (when not
// null) says whether one did.
float ComputeCanvasGroupAlpha(const Transform& from, const Transform* stopAt, bool* endedByIgnoringGroup);
