/*
 * Keeps one renderer's shared material in step with the ThemeManager's level and blend. OnEnable
 * subscribes to the two theme messages, joins the manager's swapper list and runs Apply once. From
 * then on a level message leads through OnThemeLevelChanged to SwapTextures and Apply, while a
 * blend message writes a single shader float. Apply finds the material, derives the asset names
 * from its name, loads from the song's content and ends with ApplyColors. Because the material is
 * shared, a write shows on each object that uses it, and Cleanup must empty its texture slots
 * before unloading assets.
 */
#include "Scripts/Game/Race/ThemeSwapper.h"

#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameStateSupport.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/ThemeManager.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Resources.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector4.h"

namespace Kelvandor
{
namespace
{
using OrvixEngine::Color;
using OrvixEngine::Material;
using OrvixEngine::Texture;
using OrvixEngine::Vector3;
using OrvixEngine::Vector4;
using System::String;

using LevelCallback = EventCallback<std::int32_t, bool, std::int32_t>;
using BlendCallback = EventCallback<std::int32_t, float, Vector3>;

// Roughly a quarter opaque; it replaces the alpha of the level colour on translucent renderers.
constexpr float kTranslucentAlpha = 65.0f / 255.0f;

// The messenger refuses a removal from a name without an entry (none left,
// or the table emptied before the scene's objects went), so a removal is
// asked only while the name has one.
bool HasEntry(String* eventName)
{
    return EventMessengerTable::listeners->ContainsKey(eventName);
}

// The manager is looked up afresh on each use, since it may be gone before the swappers are;
// callers test the result for null.
ThemeManager* LiveThemeManager()
{
    return Live(ThemeManager::instance);
}

Color WithAlpha(Color colour, float alpha)
{
    colour.a = alpha;
    return colour;
}

// The song's texture of that name; null when it has none. A song the catalog
// does not know is reported and taken as one without the texture: raised
// into the level broadcast it would cut it short for every later swapper and
// leave the manager's combo rule to switch again every frame.
Texture* SongTexture(BootLoader* boot, std::int32_t songId, String* name)
{
    try
    {
        return boot->GetSongAsset<Texture>(songId, name);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // Only a missing key is absorbed here. Any other script exception goes on to the caller
        // through the bare throw.
        auto* missing = ScriptCatch<System::Collections::Generic::KeyNotFoundException>(wrapper);
        if (missing == nullptr)
            throw;
        OrvixEngine::Debug::LogWarning(
            String::Concat(ORVIX_STR("Theme textures: no content for song "), songId, ": ",
                           missing->get_Message()));
        return nullptr;
    }
}

// The name's first two '_' parts joined by the separator, then the level;
// the name itself (or, for the old name, an empty text) without a '_'.
String* ThemedName(String* materialName, std::int32_t level, bool isOldName)
{
    // Parts after the second are ignored, so a name that already ends in a level works too:
    // "Track_Floor_0" at level 2 splits into "Track", "Floor" and "0" and gives "Track_Floor_2". A
    // null name raises here.
    ScriptArray<String*>* parts = ScriptNullCheck(materialName)->Split(u'_');
    if (parts->Length() < 2)
        return isOldName ? String::get_Empty() : materialName;
    String* separator = ThemeManager::ThemeNameSeparator();
    return String::Concat(parts->At(0), separator, parts->At(1), separator, level);
}
} // namespace

void ThemeSwapper::OnEnable()
{
    registered = true;
    AddListeners();
    if (ThemeManager* manager = LiveThemeManager())
    {
        // One entry per swapper, so the single Remove in OnDisable takes it out completely.
        if (!manager->swappers->Contains(this))
            manager->swappers->Add(this);
    }
    // Level messages sent while the object was disabled were missed, so the current level is
    // applied at once.
    Apply();
}

// Undoes OnEnable but leaves the material's textures and blend as they are; emptying those is
// ResetMaterial's work.
void ThemeSwapper::OnDisable()
{
    registered = false;
    RemoveListeners();
    if (ThemeManager* manager = LiveThemeManager())
        manager->swappers->Remove(this);
}

void ThemeSwapper::Discard()
{
    // Cleared before the destroy request so that Update stops writing to the material even if it
    // runs once more.
    registered = false;
    OrvixEngine::Object::Destroy(this);
}

void ThemeSwapper::Update()
{
    if (!OrvixEngine::Object::op_Implicit(material) || !registered)
        return;
    const Vector3 racer = RaceContext::racerPosition;
    // The shader gets the racer's ground position only: x and z are passed on, height and the
    // fourth component are zero.
    material->SetVector(ThemeManager::RacerPositionProperty(), Vector4{racer.x, 0.0f, racer.z, 0.0f});
}

void ThemeSwapper::SetSongId(std::int32_t id)
{
    // Only stores the id; textures follow at the next Apply. If the id was still 0 in OnEnable,
    // that first Apply loaded nothing, and a level message or a direct Apply call is needed after
    // this.
    songId = id;
}

void ThemeSwapper::ResetMaterial()
{
    if (ThemeManager* manager = LiveThemeManager())
    {
        // This is the manager's own state, so resetting one swapper puts the level back to 0 for
        // the whole scene. The manager's blend is left alone.
        manager->level = 0;
        manager->direction = 0;
    }
    if (OrvixEngine::Object::op_Implicit(material))
    {
        // A shared material outlives this component, so its references are dropped here; textures
        // it still held would count as in use when assets are unloaded.
        material->SetTexture(ThemeManager::MainTextureProperty(), nullptr);
        material->SetTexture(ThemeManager::SecondTextureProperty(), nullptr);
        const OrvixEngine::Vector2 origin{0.0f, 0.0f};
        material->SetTextureOffset(ThemeManager::MainTextureProperty(), origin);
        material->SetTextureOffset(ThemeManager::SecondTextureProperty(), origin);
        material->SetTextureOffset(ThemeManager::ExtraTextureProperty(), origin);
        material->SetFloat(ThemeManager::BlendFloatProperty(), 0.0f);
        material->SetVector(ThemeManager::RacerPositionProperty(), Vector4::get_zero());
    }
    // With no material, Update and the blend handler do nothing until Apply finds it again. A
    // level message that arrives first and is not skipped as a change between 2 and 3 ends the
    // level listening, which OnEnable alone restores.
    material = nullptr;
    mainTexture = nullptr;
    secondTexture = nullptr;
}

void ThemeSwapper::Cleanup()
{
    // Order matters: the material, this object's fields and the manager's list must let go of the
    // textures before the unload looks for unused ones.
    ResetMaterial();
    if (ThemeManager* manager = LiveThemeManager())
        manager->releasedTextures->Clear();
    OrvixEngine::Resources::UnloadUnusedAssets();
}

void ThemeSwapper::OnThemeLevelChanged(std::int32_t level, bool swap, std::int32_t levelDirection)
{
    // A rise from 2 to 3 or a fall from 3 to 2 keeps the same texture, because GetClampedLevel
    // gives 2 for both. Nothing is reloaded or recoloured for these two changes.
    if ((level == 2 && levelDirection == 0) || (level == 3 && levelDirection == 1))
        return;
    if (!OrvixEngine::Object::op_Implicit(this) || !OrvixEngine::Object::op_Implicit(material))
    {
        StopLevelListening();
        return;
    }
    // The swap must come before Apply, which overwrites one slot. Rising to level 2 with main
    // holding level 0 and second level 1, the swap moves level 1 to main, then Apply puts level 2
    // in second, so the fade runs from 1 to 2.
    if (swap)
        SwapTextures();
    Apply();
}

void ThemeSwapper::OnThemeBlendChanged(std::int32_t, float blend, Vector3)
{
    if (OrvixEngine::Object::op_Implicit(material))
        material->SetFloat(ThemeManager::BlendFloatProperty(), blend);
}

void ThemeSwapper::Apply()
{
    ThemeManager* manager = LiveThemeManager();
    if (manager == nullptr || !OrvixEngine::Object::op_Implicit(this))
        return;
    // A rise loads into the second texture and a fall into the main one, so the slot not named
    // here keeps the texture being faded from.
    targetProperty = manager->direction == 1 ? ThemeManager::SecondTextureProperty()
                                             : ThemeManager::MainTextureProperty();
    OrvixEngine::Renderer* renderer = GetComponent<OrvixEngine::Renderer>();
    material = Live(renderer) != nullptr ? renderer->get_sharedMaterial() : nullptr;
    if (!OrvixEngine::Object::op_Implicit(material))
        return;
    String* materialName = material->get_name();
    // The texture level is clamped to 0..2, while ApplyColors below receives the unclamped level.
    String* newName = ThemedTextureName(materialName, manager->GetClampedLevel());
    String* oldName = PreviousTextureName(materialName, manager->GetPreviousLevel());
    BootLoader* boot = Live(BootLoader::instance);
    if (songId == 0 || boot == nullptr)
        return;
    // Without a texture for the new level the method stops here, leaving the material untouched
    // and the colours unchanged.
    Texture* texture = SongTexture(boot, songId, newName);
    if (!OrvixEngine::Object::op_Implicit(texture))
        return;
    // Main is empty on a first use or after ResetMaterial. On a rise from 0 to 1 it is filled with
    // the level 0 texture so that the fade has a start; on a fall the next write replaces it
    // anyway.
    if (!OrvixEngine::Object::op_Implicit(material->GetTexture(ThemeManager::MainTextureProperty())))
        material->SetTexture(ThemeManager::MainTextureProperty(),
                             SongTexture(boot, songId, oldName));
    material->SetTexture(targetProperty, texture);
    material->SetFloat(ThemeManager::BlendFloatProperty(), manager->blend);
    ReadTextures();
    ApplyColors(manager->level);
}

void ThemeSwapper::SwapTextures()
{
    // Needs a material. The fields serve as the temporaries of the exchange, so ReadTextures may
    // refresh them only after both writes.
    material->SetTexture(ThemeManager::MainTextureProperty(), secondTexture);
    material->SetTexture(ThemeManager::SecondTextureProperty(), mainTexture);
    ReadTextures();
    if (ThemeManager* manager = LiveThemeManager())
        material->SetFloat(ThemeManager::BlendFloatProperty(), manager->blend);
}

// Null arrays and dead entries are skipped, so a decorated object may leave lists unset.
void ThemeSwapper::ApplyColors(std::int32_t level)
{
    const Color colour = ThemeManager::TextColorForLevel(level);
    for (std::int32_t i = 0; particleSystems != nullptr && i < particleSystems->Length(); ++i)
    {
        OrvixEngine::ParticleSystem* particles = Live(particleSystems->At(i));
        if (particles == nullptr)
            continue;
        // Low-end devices switch the particle objects off instead of colouring them; nothing here
        // switches them on again.
        if (DeviceProfile::lowEndDevice)
            particles->get_gameObject()->SetActive(false);
        else
            particles->set_startColor(colour);
    }
    for (std::int32_t i = 0; renderers != nullptr && i < renderers->Length(); ++i)
    {
        OrvixEngine::Renderer* renderer = Live(renderers->At(i));
        if (renderer == nullptr)
            continue;
        // The name test comes first, so a translucent text mesh is tinted through its material.
        // That material is shared, and the tint reaches other renderers using it.
        if (renderer->get_name()->Contains(ThemeManager::TranslucentNameFragment()))
        {
            if (Material* shared = Live(renderer->get_sharedMaterial()))
                shared->SetColor(ThemeManager::TintColorProperty(),
                                 WithAlpha(colour, kTranslucentAlpha));
        }
        else if (OrvixEngine::TextMesh* text = Live(renderer->GetComponent<OrvixEngine::TextMesh>()))
        {
            text->set_color(WithAlpha(colour, 1.0f));
        }
        else if (Material* own = Live(renderer->get_material()))
        {
            // The renderer's own material is used here, and its present alpha is read back so that
            // only the colour changes.
            const float alpha = own->GetColor(ThemeManager::TintColorProperty()).a;
            own->SetColor(ThemeManager::TintColorProperty(), WithAlpha(colour, alpha));
        }
    }
    for (std::int32_t i = 0; spriteRenderers != nullptr && i < spriteRenderers->Length(); ++i)
    {
        OrvixEngine::SpriteRenderer* sprite = Live(spriteRenderers->At(i));
        if (sprite != nullptr)
            sprite->set_color(WithAlpha(colour, sprite->get_color().a));
    }
}

String* ThemeSwapper::ThemedTextureName(String* materialName, std::int32_t level)
{
    return ThemedName(materialName, level, false);
}

String* ThemeSwapper::PreviousTextureName(String* materialName, std::int32_t previousLevel)
{
    return ThemedName(materialName, previousLevel, true);
}

void ThemeSwapper::AddListeners()
{
    EventMessenger<std::int32_t, bool, std::int32_t>::AddListener(
        EventNames::ThemeLevelChanged(),
        ScriptDelegateNew<LevelCallback, &ThemeSwapper::OnThemeLevelChanged>(this));
    EventMessenger<std::int32_t, float, Vector3>::AddListener(
        EventNames::ThemeBlendChanged(),
        ScriptDelegateNew<BlendCallback, &ThemeSwapper::OnThemeBlendChanged>(this));
    levelListening = true;
}

// The blend listener has no flag of its own, so the entry test alone guards its removal. The fresh
// delegate stands for the one added earlier because it has the same target and method.
void ThemeSwapper::RemoveListeners()
{
    StopLevelListening();
    if (HasEntry(EventNames::ThemeBlendChanged()))
        EventMessenger<std::int32_t, float, Vector3>::RemoveListener(
            EventNames::ThemeBlendChanged(),
            ScriptDelegateNew<BlendCallback, &ThemeSwapper::OnThemeBlendChanged>(this));
}

void ThemeSwapper::StopLevelListening()
{
    // OnThemeLevelChanged may have stopped listening before OnDisable asks again. HasEntry would
    // not catch that while other swappers keep the name alive, so the flag makes the second call
    // do nothing.
    if (!levelListening)
        return;
    levelListening = false;
    if (HasEntry(EventNames::ThemeLevelChanged()))
        EventMessenger<std::int32_t, bool, std::int32_t>::RemoveListener(
        EventNames::ThemeLevelChanged(),
        ScriptDelegateNew<LevelCallback, &ThemeSwapper::OnThemeLevelChanged>(this));
}

// Needs a material. Runs after each texture write so that the next SwapTextures exchanges what the
// material really holds.
void ThemeSwapper::ReadTextures()
{
    mainTexture = material->GetTexture(ThemeManager::MainTextureProperty());
    secondTexture = material->GetTexture(ThemeManager::SecondTextureProperty());
}

namespace
{
ORVIX_SCRIPT_CLASS(ThemeSwapper, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(material, targetProperty, mainTexture, secondTexture, registered, songId,
                 particleSystems, renderers, spriteRenderers, levelListening);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnEnable, OnDisable, Discard, Update, SetSongId, ResetMaterial, Cleanup,
                  OnThemeLevelChanged, OnThemeBlendChanged, Apply, SwapTextures, ApplyColors,
                  ThemedTextureName, PreviousTextureName);
}
} // namespace
} // namespace Kelvandor
