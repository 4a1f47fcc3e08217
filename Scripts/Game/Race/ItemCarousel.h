// The menu's row of racer items: a 3D model per item under one container that
// scrolls so the current item stands in the middle, the steps left and right,
// the showcase of the current item through its own camera, the paints, shines
// and spins of an item, and the hand-over of the chosen item to the race.
// Menu states build and clear the row; screens ask it through events. Main
// thread only.
#pragma once

#include "Scripts/Game/Race/FloatHolder.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace System::Collections
{
struct IEnumerator;
}
namespace System::Collections::Generic
{
template <class T>
struct List;
}
namespace OrvixEngine
{
struct Camera;
struct Color;
struct GameObject;
struct Material;
struct Transform;
} // namespace OrvixEngine
namespace TweenKit
{
struct Sequence;
}

namespace Kelvandor
{
// A float the tween kit animates by name while an update callback copies it
// into a shader property.
using AnimatedFloat = FloatHolder;

struct ItemCarousel : OrvixEngine::MonoBehaviour
{
    static System::String* MissingRacerEntryError()
    {
        return ORVIX_STR("No racer entry for the selected racer ");
    }

    static inline ItemCarousel* instance;

    OrvixEngine::Transform* container;
    // Inactive except while it shows the current item in front of the screens.
    OrvixEngine::Camera* itemCamera;
    std::int32_t currentIndex;
    // The item instances in item-list order.
    System::Collections::Generic::List<OrvixEngine::GameObject*>* items;
    float spacing;
    float depthOffset;
    OrvixEngine::Vector3 itemOffset;
    std::int32_t itemCount;
    // Set while an item spins or a level step plays; steps are refused.
    bool busy;
    // The paint last applied.
    std::int32_t variantIndex;
    AnimatedFloat* leftFade;
    AnimatedFloat* centreFade;
    AnimatedFloat* rightFade;
    AnimatedFloat* shineA;
    AnimatedFloat* shineB;
    AnimatedFloat* glow;
    TweenKit::Sequence* shineSequence;
    System::String* currentKey;
    // The item ShowOnItemLayer last moved to the showcase layer.
    std::int32_t layeredIndex;

    void Ctor();
    void Awake();
    // cached: the key taken last; otherwise the id of the catalogue's
    // item at currentIndex.
    System::String* GetCurrentKey(bool cached);
    // True while an item spins or a level step plays: screens hold their
    // offers meanwhile.
    bool IsBusy();
    // Hands the selected racer's definition and speed to the race. Returns the
    // chosen item model; none until the row is built.
    OrvixEngine::GameObject* ConfirmSelection();

    // Screens' requests.
    void OnCarouselRelease();
};
} // namespace Kelvandor
