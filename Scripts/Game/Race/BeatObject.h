// The behaviour on every beat-object prefab: set up by the spawner at each
// placement, paused and resumed with the race, given back to the pool when
// it is done. Main thread only.
#pragma once

#include "Scripts/Game/Screens/CachedTransformBehaviour.h"

namespace OrvixEngine
{
struct Collider;
struct GameObject;
struct TextMesh;
} // namespace OrvixEngine

namespace Kelvandor
{
struct BeatEvent;

// A combo popup text's fade: in, then out over 1.5 s, then switched off.
struct PopupTextFade : System::Object
{
    OrvixEngine::TextMesh* text;

    void FadeOut();
    void Hide();
};

struct BeatObject : CachedTransformBehaviour
{
    static System::String* MarkerContainerName() { return ORVIX_STR("Markers"); }
    static System::String* MarkerName() { return ORVIX_STR("Marker"); }
    static System::String* MissEffectPrefab() { return ORVIX_STR("MissEffect"); }
    static System::String* MissEffectMissingError()
    {
        return ORVIX_STR("No miss effect in the pool");
    }
    static System::String* HitEffectPrefix() { return ORVIX_STR("HitEffect_"); }
    static System::String* HitEffectSeparator() { return ORVIX_STR("_"); }
    static System::String* HitEffectMissingError()
    {
        return ORVIX_STR("No hit effect in the pool: ");
    }
    static System::String* ComboPopupPrefab() { return ORVIX_STR("ComboPopup"); }
    static System::String* ComboPopupMissingError()
    {
        return ORVIX_STR("No combo popup in the pool");
    }
    static System::String* PopupSmallTextName() { return ORVIX_STR("SmallText"); }
    static System::String* PopupBigTextName() { return ORVIX_STR("BigText"); }
    static System::String* ComboTextPrefix() { return ORVIX_STR("x"); }
    // A child setting's colour text that keeps the particles' own colour.
    static System::String* NoColorText() { return ORVIX_STR("none"); }
    // The tween kit's names of a text mesh's colour and a transform's scale.
    static System::String* ColorProperty() { return ORVIX_STR("color"); }
    static System::String* ScaleProperty() { return ORVIX_STR("localScale"); }

    BeatEvent* beat;
    OrvixEngine::GameObject* effectsRoot;
    bool missReported;
    float despawnDistance;

    void Ctor();
    ORVIX_VIRTUAL(Activate) void Activate_Impl();
    ORVIX_VIRTUAL(Despawn) void Despawn_Impl();
    ORVIX_VIRTUAL(Resume) void Resume_Impl();
    ORVIX_VIRTUAL(Pause) void Pause_Impl();
    void SetMarkersVisible(bool visible);
    void Update();
    void OnTriggerEnter(OrvixEngine::Collider* other);
    ORVIX_VIRTUAL(PlayHitEffect) void PlayHitEffect_Impl();
    void PlayMissEffect();
    void ShowComboPopup();
    // The children of a note hit effect as the effects table's level for
    // the combo sets them; boosted scales speed and size with the effects out.
    void ApplyEffectPreset(OrvixEngine::GameObject* effect, bool boosted);
    // "digits raised by 49": the popup font draws the letters a to j as
    // its large digits.
    static System::String* MilestoneDigits(std::int32_t combo);

private:
    void SetAnimatorSpeed(float speed);
};
} // namespace Kelvandor
