#include "Scripts/Game/Race/ItemCarousel.h"

#include "Scripts/Game/Boot/BootLoader.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/TweenKit/Tween.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
void ItemCarousel::Ctor()
{
    items = ScriptNew<System::Collections::Generic::List<OrvixEngine::GameObject*>>();
    spacing = 1.5f;
    depthOffset = 1.4f;
    itemOffset = OrvixEngine::Vector3(0.0f, 0.3f, 0.0f);
    variantIndex = 3;
    leftFade = ScriptNew<AnimatedFloat>();
    centreFade = ScriptNew<AnimatedFloat>();
    rightFade = ScriptNew<AnimatedFloat>();
    shineA = ScriptNew<AnimatedFloat>();
    shineB = ScriptNew<AnimatedFloat>();
    glow = ScriptNew<AnimatedFloat>();
}

void ItemCarousel::Awake()
{
    instance = this;
    EventMessenger<>::AddListener(
        EventNames::CarouselRelease(),
        ScriptDelegateNew<EventCallback<>, &ItemCarousel::OnCarouselRelease>(this));
}

bool ItemCarousel::IsBusy()
{
    return busy;
}

void ItemCarousel::OnCarouselRelease()
{
    busy = false;
}

System::String* ItemCarousel::GetCurrentKey(bool cached)
{
    if (cached)
        return currentKey;
    // The catalogue's racer list is the item list; an item's key is its id.
    ShopCatalogue* catalogue = ScriptNullCheck(BootLoader::instance)->dataTable3;
    RacerItem* item = ScriptNullCheck(ScriptNullCheck(catalogue)->racers)->get_Item(currentIndex);
    return ScriptNullCheck(item)->id;
}

OrvixEngine::GameObject* ItemCarousel::ConfirmSelection()
{
    // The tuning table's racer entries are numbered by the catalogue index.
    const std::int32_t selected = ScriptNullCheck(ProgressManager::Instance)->selectedRacer;
    System::String* wanted = ScriptToString(selected);
    RecordList<RacerEntry*>* entries =
        ScriptNullCheck(RaceContext::raceController.Get())->racerEntries;
    RacerEntry* chosen = nullptr;
    const std::int32_t count = entries == nullptr ? 0 : entries->get_Count();
    for (std::int32_t i = 0; i < count && chosen == nullptr; ++i)
    {
        RacerEntry* entry = entries->get_Item(i);
        if (entry != nullptr && System::String::Equals(entry->id, wanted))
            chosen = entry;
    }
    if (chosen == nullptr || chosen->definition == nullptr)
    {
        OrvixEngine::Debug::LogError(System::String::Concat(MissingRacerEntryError(), selected));
    }
    else
    {
        RacerDefinition* definition = chosen->definition;
        RaceContext::racerRecord = definition;
        RaceContext::speed = 20.0f + 20.0f * definition->speed * definition->speedScale;
        ScriptNullCheck(RacerController::instance)->definition = definition;
    }
    currentKey = GetCurrentKey(false);
    return nullptr;
}

namespace
{
ORVIX_SCRIPT_CLASS(ItemCarousel, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(container, itemCamera, currentIndex, items, spacing, depthOffset, itemOffset,
                 itemCount, busy, variantIndex, leftFade, centreFade, rightFade, shineA, shineB,
                 glow, shineSequence, currentKey, layeredIndex);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, GetCurrentKey, IsBusy, ConfirmSelection, OnCarouselRelease);
}
} // namespace
} // namespace Kelvandor
