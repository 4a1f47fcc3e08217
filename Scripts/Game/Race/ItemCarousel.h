// The menu's row of racer items: a 3D model per item under one container that
// scrolls so the current item stands in the middle, the steps left and right,
// the showcase of the current item through its own camera, the paints, shines
// and spins of an item, and the hand-over of the chosen item to the race.
// Menu states build and clear the row; screens ask it through events. Main
// thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Boot/ContentKeys.h"
#include "Scripts/Game/Race/FloatHolder.h"
#include "Scripts/OrvixEngine/Color.h"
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
struct Texture;
struct Transform;
} // namespace OrvixEngine
namespace TweenKit
{
struct Sequence;
struct TweenCallback;
} // namespace TweenKit

namespace Kelvandor
{
struct ItemCarousel;

// A float the tween kit animates by name while an update callback copies it
// into a shader property.
using AnimatedFloat = FloatHolder;

// The spin of an unlocked item: the wait, the turn and hop, and after a
// wait the glow pulse.
struct SpinItemRoutine : ScriptIterator
{
    ItemCarousel* owner;
    float duration;
    float delay;

    bool MoveNext_Impl();
};

// Ends the showcase 0.8 s after it is asked to.
struct RestoreLayerRoutine : ScriptIterator
{
    ItemCarousel* owner;
    std::int32_t depth;

    bool MoveNext_Impl();
};

// The routine of StepBackFour.
struct StepBackFourRoutine : ScriptIterator
{
    ItemCarousel* owner;
    std::int32_t step;

    bool MoveNext_Impl();
};

// One item leaving the row at the race start: destroyed when its flight
// ends, the chosen item and the container then back at x 0.
struct ItemFlyAway : System::Object
{
    ItemCarousel* owner;
    OrvixEngine::GameObject* item;
    OrvixEngine::GameObject* chosen;

    void Ctor() {}
    void OnArrived();
};

struct ItemCarousel : OrvixEngine::MonoBehaviour
{
    static System::String* MissingRacerEntryError()
    {
        return ORVIX_STR("No racer entry for the selected racer ");
    }

    // Child and material names the item prefabs carry (the content build's,
    // ContentNames.h), property names of their shaders
    // (Data/Game/Shaders/Items); the tween kit's property names.
    static System::String* ItemParticleChild() { return ItemPrefabNames::ParticleChild; }
    static System::String* ItemDecorChild() { return ItemPrefabNames::DecorChild; }
    static System::String* LoopTag() { return ItemPrefabNames::LoopTag; }
    static System::String* FinishTag() { return ItemPrefabNames::FinishTag; }
    static System::String* DecorMaterialName() { return ItemPrefabNames::DecorMaterialName; }
    static System::String* DecorFadeProperty() { return ORVIX_STR("_Fade"); }
    static System::String* HighlightMaterialName() { return ItemPrefabNames::HighlightMaterialName; }
    static System::String* LocalPositionProperty() { return ORVIX_STR("localPosition"); }
    static System::String* ColorProperty() { return ORVIX_STR("color"); }
    static System::String* TweenValueProperty() { return ORVIX_STR("value"); }
    static System::String* SwapTextureProperty() { return ORVIX_STR("_SwapTex"); }
    static System::String* GlowStrengthProperty() { return ORVIX_STR("_GlowStrength"); }
    static System::String* GlowColorProperty() { return ORVIX_STR("_GlowColor"); }
    static System::String* ShineProperty() { return ORVIX_STR("_Shine"); }
    static System::String* RotationProperty() { return ORVIX_STR("localRotation"); }
    static System::String* RestoreLayerRoutineName() { return ORVIX_STR("RestoreLayerRoutine"); }
    static System::String* VariantLogPrefix() { return ORVIX_STR("Carousel paint "); }
    static System::String* MissingPaintWarning()
    {
        return ORVIX_STR("No paint texture in the texture bundle named ");
    }
    static System::String* MissingPrefabWarning()
    {
        return ORVIX_STR("No loaded prefab for the carousel item ");
    }
    // The bundle of an item-group key; none (the catalogue's report kept in
    // the log) when no loaded catalogue holds the key.
    static System::String* ItemBundleName(System::String* key);
    // The highlight colour of a shown item: white, alpha 190/255.
    static OrvixEngine::Color HighlightColour();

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
    // The last scroll's neighbours whose tweens end by switching them off.
    OrvixEngine::GameObject* m_FarLeft;
    OrvixEngine::GameObject* m_FarRight;
    OrvixEngine::GameObject* m_LeftDecor;
    OrvixEngine::GameObject* m_RightDecor;
    OrvixEngine::Material* m_LeftFadeMaterial;
    OrvixEngine::Material* m_CentreFadeMaterial;
    OrvixEngine::Material* m_RightFadeMaterial;
    // The material and paint of the running shine.
    OrvixEngine::Material* m_ShineMaterial;
    OrvixEngine::Texture* m_ShineTexture;
    // The material the spin's glow pulse writes.
    OrvixEngine::Material* m_GlowMaterial;

    void Ctor();
    void MakeRunState();
    void Awake();
    // cached: the key taken last; otherwise the id of the catalogue's
    // item at currentIndex.
    System::String* GetCurrentKey(bool cached);
    // True while an item spins or a level step plays: screens hold their
    // offers meanwhile.
    bool IsBusy();
    // Keeps only the current item (an empty row builds it alone) and hands
    // it, its trail and the selected racer's definition and speed to the
    // race. Returns the chosen item.
    OrvixEngine::GameObject* ConfirmSelection();
    OrvixEngine::GameObject* KeepChosenItem();
    // The continue states' shine: ten passes of the last paint at 5x.
    void ShineFirstItem();

    // The row. Build reads the selected record to find currentIndex; all:
    // every item then the scroll, otherwise the current item alone.
    void Build(bool all);
    // Destroys the row, its tweens and the container's other children.
    void Clear();
    void Prepare();
    // An item whose prefab is not loaded gets an empty stand-in of its name,
    // so the row's indices stay those of the item list.
    OrvixEngine::GameObject* CreateItem(std::int32_t index);
    // Scrolls the container to the current item and presents its
    // neighbours.
    void ScrollToCurrent();
    void Next();
    void Previous();
    // Four steps back, 0.15 s apart; stops at the first item.
    System::Collections::IEnumerator* StepBackFour();

    // Item looks (ItemCarouselEffects.cpp).
    // The first shared material of the item's renderer whose name holds
    // namePart; none without a renderer or a match.
    static OrvixEngine::Material* FindMaterial(OrvixEngine::GameObject* item,
                                               System::String* namePart);
    OrvixEngine::Material* HighlightItem(OrvixEngine::GameObject* item, bool stopShowcaseEffect,
                                         OrvixEngine::Color colour);
    static void ShowDecoration(OrvixEngine::GameObject* item);
    // The decoration renderer's shared material; none when it is missing.
    static OrvixEngine::Material* DecorMaterial(OrvixEngine::GameObject* item);

    // Paint n from the texture bundle: instant, or a shine of `loops` yoyo
    // passes of 1.2 s each with the texture put in at the bottom of the dip.
    void ApplyVariant(OrvixEngine::GameObject* item, std::int32_t n, bool instant,
                      std::int32_t loops, float timeScale);
    // The first selected upgrade of the item's record, painted at once; a
    // paint 3 leaves variantIndex alone.
    void PaintFromRecord(OrvixEngine::GameObject* item, System::String* id);

    // Re-reads the selected item and every item's paint from the progress,
    // records and items matched by position.
    void SyncWithStore();

    // The showcase: the current item on the showcase layer, drawn by the
    // item camera at `depth` over the whole view or from 0.3 of its height.
    void ShowOnItemLayer(std::int32_t depth, bool fullScreen);
    void HideItemLayer(std::int32_t depth);
    System::Collections::IEnumerator* RestoreLayerRoutine(std::int32_t depth);
    // The item a one-item row shows whatever currentIndex is: item 0.
    OrvixEngine::GameObject* ShownItem(std::int32_t index);

    // The paint the player chose, with a shine on the shown item.
    void ApplyChosenVariant(std::int32_t n);
    System::Collections::IEnumerator* SpinItem(float duration, float delay);
    void OnSpinEnded();
    void OnGlowStep();
    void OnGlowPulse();

    // Screens' requests.
    void OnShowcaseOpen();
    void OnShowcaseClose();
    void OnItemBought(std::int32_t index);
    // Heard, with nothing to do.
    void OnVariantUnlocked(std::int32_t index);
    void OnUnlockFinished();
    void OnUnlockStep(bool isLast);
    void OnCarouselRelease();

    // The step refusals: outside the menu, busy, state 11, a touch over UI.
    bool CanStep();
    void FinishStep();
    OrvixEngine::GameObject* FadeNeighbour(OrvixEngine::GameObject* item, float depth,
                                           AnimatedFloat* fade,
                                           OrvixEngine::Material*& fadeMaterial,
                                           TweenKit::TweenCallback* onStep,
                                           TweenKit::TweenCallback* onEnded);

    // Tween callbacks.
    void OnScrollStarted();
    void OnScrollSettled();
    void OnCentreArrived();
    void OnLeftFadeStep();
    void OnLeftFadeEnded();
    void OnCentreFadeStep();
    void OnRightFadeStep();
    void OnRightFadeEnded();
    void OnShineGlowStep();
    void OnShineStep();
    void OnPaintSwap();
    void OnShineEnded();
};
} // namespace Kelvandor
