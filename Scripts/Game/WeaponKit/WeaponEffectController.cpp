/*
 * Runs the weapon demo: keeps the selected kind, draws its panel, and turns Fire and StopFiring
 * into repeated shots or held beams. Fire picks a callback for the selected kind, hands it to the
 * timer service and calls it once; each call reaches Shot, which spawns the effects, plays the
 * sound and moves on to the next barrel. The four held kinds use no timer and spawn a pair of
 * effects instead. Changing the weapon stops the timer first, because its callback is tied to the
 * old kind. Impact is the other entry, spawning the hit effect and sound at a given position.
 */
#include "Scripts/Game/WeaponKit/WeaponEffectController.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/KitServices.h"
#include "Scripts/Game/WeaponKit/WeaponAudioController.h"
#include "Scripts/Game/WeaponKit/WeaponEffectPool.h"
#include "Scripts/Game/WeaponKit/WeaponKind.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/Game/WeaponKit/WeaponTimerService.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayout.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor::WeaponKit
{
using OrvixEngine::GUILayout;
using OrvixEngine::Quaternion;
using OrvixEngine::Transform;

namespace
{
constexpr std::int32_t kRightArrow = 275;
constexpr std::int32_t kLeftArrow = 276;
// Shot cycles barrelIndex through 0 to 3, so `barrels` needs four entries, and so does
// `shellEmitters` for the kinds that eject shells.
constexpr std::int32_t kBarrelCount = 4;

// Builds a new array at each call; fixing both sizes keeps the two buttons equal whatever their
// texts.
ScriptArray<OrvixEngine::LayoutOption*>* ButtonSize()
{
    auto* options = ScriptArrayNew<OrvixEngine::LayoutOption*>(2);
    options->At(0) = GUILayout::Width(90.0f);
    options->At(1) = GUILayout::Height(30.0f);
    return options;
}

// A row of the panel, centred between flexible spaces.
void BeginCentredRow()
{
    GUILayout::BeginHorizontal(nullptr);
    GUILayout::FlexibleSpace();
}
void EndCentredRow()
{
    GUILayout::FlexibleSpace();
    GUILayout::EndHorizontal();
}
} // namespace

void WeaponEffectController::Ctor()
{
    // Marks that no timer exists yet, since StopFiring can run before the first Fire, for example
    // when the weapon is changed at once.
    fireTimerId = -1;
    weaponNames = ScriptArrayNew<System::String*>(kWeaponKindCount);
    // weaponNames is indexed by kind, so weaponIndex picks the name shown in the panel and, cast
    // to WeaponKind, the weapon that Fire uses.
    for (std::int32_t kind = 0; kind < kWeaponKindCount; ++kind)
        weaponNames->At(kind) = ScriptStringNew(kWeaponKindFacts[kind].effectHeader);
}

void WeaponEffectController::Start()
{
    activeInstance = this;
    // A turret without shell emitters may start, but Shot requires them for the Vulcan, sniper,
    // shotgun and rail gun.
    if (shellEmitters == nullptr)
        return;
    for (std::int32_t i = 0; i < shellEmitters->Length(); ++i)
    {
        OrvixEngine::ParticleSystem* emitter = ScriptNullCheck(shellEmitters->At(i));
        // Emission goes off before the object is activated, so waking it does not start a stream;
        // shells then come one at a time from Emit(1) in Shot.
        emitter->set_enableEmission(false);
        emitter->get_gameObject()->SetActive(true);
    }
}

void WeaponEffectController::OnGUI()
{
    OrvixEngine::GUIStyle* label = ScriptNullCheck(OrvixEngine::GUI::get_skin())->get_label();
    // Copies of the skin's label style, because changing the font size on the shared style would
    // alter every other label drawn with that skin.
    auto* titleStyle = ScriptNew<OrvixEngine::GUIStyle>(label);
    titleStyle->set_fontSize(25);
    titleStyle->set_fontStyle(static_cast<std::int32_t>(OrvixEngine::FontStyle::Bold));
    titleStyle->set_wordWrap(false);
    auto* hintStyle = ScriptNew<OrvixEngine::GUIStyle>(label);
    hintStyle->set_fontSize(11);
    hintStyle->set_wordWrap(false);

    // Centres the 300-wide area and leaves 30 pixels below its 120 height: on a 1920 by 1080
    // screen it starts at (810, 930) and ends at 1050.
    const float x = static_cast<float>(OrvixEngine::Screen::get_width() / 2 - 150);
    const float y = static_cast<float>(OrvixEngine::Screen::get_height() - 150);
    GUILayout::BeginArea(OrvixEngine::Rect{x, y, 300.0f, 120.0f});
    GUILayout::BeginVertical(nullptr);
    GUILayout::FlexibleSpace();
    BeginCentredRow();
    GUILayout::Label(ScriptNullCheck(weaponNames)->At(weaponIndex), titleStyle, nullptr);
    EndCentredRow();
    GUILayout::FlexibleSpace();
    BeginCentredRow();
    GUILayout::Label(HintText(), hintStyle, nullptr);
    EndCentredRow();
    GUILayout::FlexibleSpace();
    BeginCentredRow();
    // The button is called before the index test on purpose: with the operands swapped, the button
    // would vanish from the row at index 0 and the layout would shift. At index 0 it is drawn but
    // does nothing.
    if (GUILayout::Button(PreviousText(), ButtonSize()) && weaponIndex >= 1)
    {
        // Stops before the index moves, as the running timer would otherwise go on firing the kind
        // just left.
        StopFiring();
        --weaponIndex;
    }
    GUILayout::FlexibleSpace();
    // NextWeapon checks the upper end itself, so no index test is needed here.
    if (GUILayout::Button(NextText(), ButtonSize()))
        NextWeapon();
    EndCentredRow();
    GUILayout::FlexibleSpace();
    GUILayout::EndVertical();
    GUILayout::EndArea();
}

void WeaponEffectController::Update()
{
    // Right wins when both arrows go down in one frame, even on the last kind, where NextWeapon
    // then does nothing.
    if (OrvixEngine::Input::GetKeyDownInt(kRightArrow))
        NextWeapon();
    else if (OrvixEngine::Input::GetKeyDownInt(kLeftArrow) && weaponIndex >= 1)
    {
        StopFiring();
        --weaponIndex;
    }
}

void WeaponEffectController::NextWeapon()
{
    // Keeps weaponIndex within 0 and kWeaponKindCount - 1, which the name lookup and Fire rely on.
    // The return comes before StopFiring, so asking for more at the last kind does not interrupt
    // its fire.
    if (weaponIndex >= kWeaponKindCount - 1)
        return;
    StopFiring();
    ++weaponIndex;
}

void WeaponEffectController::PreviousWeapon()
{
    // Leaves the fire running at index 0, as NextWeapon does at the other end. The panel button
    // and the left arrow carry out these same steps inline.
    if (weaponIndex < 1)
        return;
    StopFiring();
    --weaponIndex;
}

void WeaponEffectController::StopFiring()
{
    // Concerns only the repeat timer. The held kinds start none in Fire, so their spawned effects
    // are not ended from here.
    StopKitTimer(fireTimerId);
}

void WeaponEffectController::Fire()
{
    // A second press without a release would leave the first timer firing
    // for the rest of the run, its handle lost.
    StopFiring();
    using Callback = WeaponTimerCallback;
    Callback* shot = nullptr;
    // The method is chosen once per press and bound to this object, so the timer repeats that kind
    // without looking at weaponIndex again.
    switch (static_cast<WeaponKind>(weaponIndex))
    {
    case WeaponKind::Vulcan:
        shot = ScriptDelegateNew<Callback, &WeaponEffectController::VulcanShot>(this);
        break;
    case WeaponKind::SoloGun:
        shot = ScriptDelegateNew<Callback, &WeaponEffectController::SoloGunShot>(this);
        break;
    case WeaponKind::Sniper:
        shot = ScriptDelegateNew<Callback, &WeaponEffectController::SniperShot>(this);
        break;
    case WeaponKind::Shotgun:
        shot = ScriptDelegateNew<Callback, &WeaponEffectController::ShotgunShot>(this);
        break;
    case WeaponKind::Seeker:
        shot = ScriptDelegateNew<Callback, &WeaponEffectController::SeekerShot>(this);
        break;
    case WeaponKind::RailGun:
        shot = ScriptDelegateNew<Callback, &WeaponEffectController::RailGunShot>(this);
        break;
    case WeaponKind::PlasmaGun:
        shot = ScriptDelegateNew<Callback, &WeaponEffectController::PlasmaGunShot>(this);
        break;
    case WeaponKind::LaserImpulse:
        shot = ScriptDelegateNew<Callback, &WeaponEffectController::LaserImpulseShot>(this);
        break;
    case WeaponKind::PlasmaBeam:
        // Held kinds return here, past the timer and the first shot below, so a press spawns their
        // pair just once.
        SpawnHeldPair(plasmaBeam);
        return;
    case WeaponKind::PlasmaBeamHeavy:
        SpawnHeldPair(plasmaBeamHeavy);
        return;
    case WeaponKind::LightningGun:
        SpawnHeldPair(lightningBeam);
        return;
    case WeaponKind::FlameGun:
        SpawnHeldPair(flame);
        return;
    default:
        return;
    }
    // The interval comes from the facts of the same kind as the callback. Storing the handle is
    // what lets StopFiring end the repeats on release or weapon change.
    fireTimerId = KitTimers()->AddTimer(
        shot, FactsOf(static_cast<WeaponKind>(weaponIndex)).shotIntervalSeconds);
    // Fires the first shot within the press itself instead of leaving it to the timer. The handle
    // is already stored by then, so whatever the shot does, the timer can still be stopped.
    shot->Invoke();
}

void WeaponEffectController::SpawnHeldPair(Prefab* prefab)
{
    // Uses two fixed barrels of the four and neither reads nor advances barrelIndex. Each effect
    // is parented to its barrel, so the beam swings with the turret while it is held.
    for (std::int32_t barrel : {0, 2})
    {
        Transform* at = ScriptNullCheck(ScriptNullCheck(barrels)->At(barrel));
        KitPool()->SpawnEffect(prefab, at, at->get_position(), at->get_rotation());
    }
}

void WeaponEffectController::Shot(WeaponKind kind)
{
    // A unit vector read as Euler degrees, so no axis turns by more than 1 degree: (0.6, 0, 0.8)
    // tilts by 0.6 about x and rolls by 0.8 about z.
    const Quaternion spread = Quaternion::Euler(OrvixEngine::Random::get_onUnitSphere());
    Transform* barrel = ScriptNullCheck(ScriptNullCheck(barrels)->At(barrelIndex));
    const Vector3 at = barrel->get_position();
    const Quaternion rotation = barrel->get_rotation();

    Prefab* projectile = nullptr;
    Prefab* muzzle = nullptr;
    switch (kind)
    {
    case WeaponKind::Vulcan:
        projectile = vulcanProjectile;
        muzzle = vulcanMuzzle;
        break;
    case WeaponKind::SoloGun:
        projectile = soloGunProjectile;
        muzzle = soloGunMuzzle;
        break;
    case WeaponKind::Sniper:
        projectile = sniperBeam;
        muzzle = sniperMuzzle;
        break;
    case WeaponKind::Shotgun:
        projectile = shotgunPellets;
        muzzle = shotgunMuzzle;
        break;
    case WeaponKind::Seeker:
        // No muzzle prefab is chosen for the seeker, so its facts entry has to keep muzzleFlash
        // off, or a null prefab would go to the pool below.
        projectile = seekerProjectile;
        break;
    case WeaponKind::RailGun:
        projectile = railGunBeam;
        muzzle = railGunMuzzle;
        break;
    case WeaponKind::PlasmaGun:
        projectile = plasmaGunProjectile;
        muzzle = plasmaGunMuzzle;
        break;
    case WeaponKind::LaserImpulse:
        projectile = laserImpulseProjectile;
        muzzle = laserImpulseMuzzle;
        break;
    default:
        return;
    }
    const WeaponKindFacts& facts = FactsOf(kind);
    // The flash is parented to the barrel and follows its exact rotation, while the projectile has
    // no parent and so does not swing with the turret once it has left.
    if (facts.muzzleFlash)
        KitPool()->SpawnEffect(muzzle, barrel, at, rotation);
    // Only the rotation carries the spread; the start point lies on the barrel's true forward
    // line. With projectileAheadMetres at 2, for instance, it starts 2 units in front of the
    // barrel.
    KitPool()->SpawnEffect(projectile, nullptr,
                           at + barrel->get_forward() * facts.projectileAheadMetres,
                           spread * rotation);

    // Reads barrelIndex when called, so it has to run before the index advances at the end, or the
    // shell would leave the wrong barrel. Emitters and barrels therefore share one order.
    auto shell = [this]
    { ScriptNullCheck(ScriptNullCheck(shellEmitters)->At(barrelIndex))->Emit(1); };
    // Null for the seeker, which has no case in the switch below and so does not touch the
    // pointer. Giving it a shot sound means changing this line as well.
    WeaponAudioController* audio = kind == WeaponKind::Seeker ? nullptr : KitAudio();
    switch (kind)
    {
    case WeaponKind::Vulcan:
        shell();
        audio->VulcanShot(at);
        break;
    case WeaponKind::Sniper:
        audio->SniperShot(at);
        shell();
        break;
    case WeaponKind::Shotgun:
        audio->ShotgunShot(at);
        shell();
        break;
    case WeaponKind::RailGun:
        audio->RailGunShot(at);
        shell();
        break;
    case WeaponKind::SoloGun:
        audio->SoloGunShot(at);
        break;
    case WeaponKind::PlasmaGun:
        audio->PlasmaGunShot(at);
        break;
    case WeaponKind::LaserImpulse:
        audio->LaserImpulseShot(at);
        break;
    default:
        break;
    }
    // Runs 0, 1, 2, 3, 0. The index is shared by all kinds, so after a weapon change the next shot
    // continues from the following barrel.
    barrelIndex = barrelIndex + 1 == kBarrelCount ? 0 : barrelIndex + 1;
}

// The timer callback takes no arguments and the delegate names its method at compile time, so each
// repeating kind needs a method of its own that supplies the kind to Shot.
void WeaponEffectController::VulcanShot()
{
    Shot(WeaponKind::Vulcan);
}
void WeaponEffectController::SoloGunShot()
{
    Shot(WeaponKind::SoloGun);
}
void WeaponEffectController::SniperShot()
{
    Shot(WeaponKind::Sniper);
}
void WeaponEffectController::ShotgunShot()
{
    Shot(WeaponKind::Shotgun);
}
void WeaponEffectController::SeekerShot()
{
    Shot(WeaponKind::Seeker);
}
void WeaponEffectController::RailGunShot()
{
    Shot(WeaponKind::RailGun);
}
void WeaponEffectController::PlasmaGunShot()
{
    Shot(WeaponKind::PlasmaGun);
}
void WeaponEffectController::LaserImpulseShot()
{
    Shot(WeaponKind::LaserImpulse);
}

// Picks the prefab first and returns for kinds without a case, the shotgun and the held ones, so
// those get neither effect nor sound.
void WeaponEffectController::Impact(WeaponKind kind, Vector3 position)
{
    Prefab* impact = nullptr;
    switch (kind)
    {
    case WeaponKind::Vulcan:
        impact = vulcanImpact;
        break;
    case WeaponKind::SoloGun:
        impact = soloGunImpact;
        break;
    case WeaponKind::Sniper:
        impact = sniperImpact;
        break;
    case WeaponKind::Seeker:
        impact = seekerImpact;
        break;
    case WeaponKind::RailGun:
        impact = railGunImpact;
        break;
    case WeaponKind::PlasmaGun:
        impact = plasmaGunImpact;
        break;
    case WeaponKind::LaserImpulse:
        impact = laserImpulseImpact;
        break;
    default:
        return;
    }
    // Spawned unparented and with no rotation, so the effect does not align with the surface that
    // was hit.
    KitPool()->SpawnEffect(impact, nullptr, position, Quaternion::get_identity());
    switch (kind)
    {
    case WeaponKind::Vulcan:
        // Goes through the hit gate, so under rapid fire the effect appears at every impact while
        // some of the sounds are dropped.
        KitAudio()->VulcanHit(position);
        break;
    case WeaponKind::SoloGun:
        KitAudio()->SoloGunHit(position);
        break;
    case WeaponKind::Sniper:
        KitAudio()->SniperHit(position);
        break;
    case WeaponKind::RailGun:
        KitAudio()->RailGunHit(position);
        break;
    case WeaponKind::PlasmaGun:
        KitAudio()->PlasmaGunHit(position);
        break;
    case WeaponKind::LaserImpulse:
        KitAudio()->LaserImpulseHit(position);
        break;
    default: // the seeker hits silently
        break;
    }
}

// These wrappers fix the kind, so a caller needs only a position, and each can be registered by
// name below.
void WeaponEffectController::VulcanImpact(Vector3 position)
{
    Impact(WeaponKind::Vulcan, position);
}
void WeaponEffectController::SoloGunImpact(Vector3 position)
{
    Impact(WeaponKind::SoloGun, position);
}
void WeaponEffectController::SniperImpact(Vector3 position)
{
    Impact(WeaponKind::Sniper, position);
}
void WeaponEffectController::SeekerImpact(Vector3 position)
{
    Impact(WeaponKind::Seeker, position);
}
void WeaponEffectController::RailGunImpact(Vector3 position)
{
    Impact(WeaponKind::RailGun, position);
}
void WeaponEffectController::PlasmaGunImpact(Vector3 position)
{
    Impact(WeaponKind::PlasmaGun, position);
}
void WeaponEffectController::LaserImpulseImpact(Vector3 position)
{
    Impact(WeaponKind::LaserImpulse, position);
}

namespace
{
// The inspector header that opens the group of kind K.
template <WeaponKind K> System::Object* EffectGroupHeader()
{
    return ScriptNew<OrvixEngine::InspectorHeaderAttribute>(
        ScriptStringNew(FactsOf(K).effectHeader));
}
// An ordinary function, as this header belongs to no weapon kind and its text is fixed.
System::Object* TurretHeader()
{
    return ScriptNew<OrvixEngine::InspectorHeaderAttribute>(ORVIX_STR("Turret setup"));
}

// Same scheme as in the audio controller, but the text comes from effectHeader, the one
// weaponNames is also filled from, so panel and inspector show the same names.
#define ORVIX_GROUP_START(kind, field)                                                             \
    builder.Field(#field, &ORVIX_SELF::field)                                                      \
        .Attribute<OrvixEngine::InspectorHeaderAttribute>(&EffectGroupHeader<WeaponKind::kind>)

ORVIX_SCRIPT_CLASS(WeaponEffectController, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_STATIC_FIELDS(activeInstance);
    ORVIX_FIELDS(weaponNames, barrelIndex, fireTimerId);
    // Written out in full because the group macro accepts only weapon kinds.
    builder.Field("barrels", &ORVIX_SELF::barrels)
        .Attribute<OrvixEngine::InspectorHeaderAttribute>(&TurretHeader);
    ORVIX_FIELDS(shellEmitters, weaponIndex);
    ORVIX_GROUP_START(Vulcan, vulcanProjectile);
    ORVIX_FIELDS(vulcanMuzzle, vulcanImpact);
    ORVIX_GROUP_START(SoloGun, soloGunProjectile);
    ORVIX_FIELDS(soloGunMuzzle, soloGunImpact);
    ORVIX_GROUP_START(Sniper, sniperBeam);
    ORVIX_FIELDS(sniperMuzzle, sniperImpact);
    ORVIX_GROUP_START(Shotgun, shotgunPellets);
    ORVIX_FIELDS(shotgunMuzzle, shotgunImpact);
    ORVIX_GROUP_START(Seeker, seekerProjectile);
    ORVIX_FIELDS(seekerMuzzle, seekerImpact);
    ORVIX_GROUP_START(RailGun, railGunBeam);
    ORVIX_FIELDS(railGunMuzzle, railGunImpact);
    ORVIX_GROUP_START(PlasmaGun, plasmaGunProjectile);
    ORVIX_FIELDS(plasmaGunMuzzle, plasmaGunImpact);
    // The four held kinds have a single prefab each, with no muzzle or impact, so the group macro
    // alone registers the whole group.
    ORVIX_GROUP_START(PlasmaBeam, plasmaBeam);
    ORVIX_GROUP_START(PlasmaBeamHeavy, plasmaBeamHeavy);
    ORVIX_GROUP_START(LightningGun, lightningBeam);
    ORVIX_GROUP_START(FlameGun, flame);
    ORVIX_GROUP_START(LaserImpulse, laserImpulseProjectile);
    ORVIX_FIELDS(laserImpulseMuzzle, laserImpulseImpact);
    // Needed for Ctor, which gives fireTimerId and weaponNames starting values other than zero and
    // null.
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, OnGUI, Update, Fire, StopFiring, NextWeapon, PreviousWeapon, VulcanShot,
                  SoloGunShot, SniperShot, ShotgunShot, SeekerShot, RailGunShot, PlasmaGunShot,
                  LaserImpulseShot, VulcanImpact, SoloGunImpact, SniperImpact, SeekerImpact,
                  RailGunImpact, PlasmaGunImpact, LaserImpulseImpact);
}
#undef ORVIX_GROUP_START
} // namespace
} // namespace Kelvandor::WeaponKit
