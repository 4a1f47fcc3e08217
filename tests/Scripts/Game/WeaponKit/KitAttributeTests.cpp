// What the kit's components show in the editor, read back through
// reflection: the pool's two headers, the audio controller's twelve group
// headers on each group's first field in the kinds' order (the two texts
// that differ from the effect controller's among them), the trail scale's
// range and the combiner's menu entry.
#include "Scripts/Game/WeaponKit/Props/ChildMeshCombiner.h"
#include "Scripts/Game/WeaponKit/Props/TrailWidthScale.h"
#include "Scripts/Game/WeaponKit/WeaponAudioController.h"
#include "Scripts/Game/WeaponKit/WeaponEffectPool.h"
#include "Scripts/Game/WeaponKit/WeaponKind.h"

#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "tests/Scripts/Game/WeaponKit/WeaponKitTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace Kelvandor::WeaponKit;

// Returns null when no attribute of the type is present. A second match fails the expectation but
// does not stop the loop, so the last match is returned. A null array is caught by ScriptNullCheck
// before its length is read.
template <class A> A* OnlyAttribute(ScriptArray<System::Object*>* attributes)
{
    A* found = nullptr;
    for (std::int32_t i = 0; i < ScriptNullCheck(attributes)->Length(); ++i)
    {
        if (auto* attribute = ScriptAs<A>(attributes->At(i)))
        {
            EXPECT_EQ(nullptr, found) << "one of a kind";
            found = attribute;
        }
    }
    return found;
}

template <class T> std::string HeaderOf(const char* field)
{
    // A missing field gives a text of its own, so a misspelt or renamed field is not mistaken for
    // one without a header, which gives an empty string.
    System::Reflection::FieldInfo* info = ScriptTypeObjectOf<T>()->GetField(ScriptStringNew(field));
    if (info == nullptr)
        return "no field";
    auto* header =
        OnlyAttribute<OrvixEngine::InspectorHeaderAttribute>(info->GetCustomAttributes(false));
    return header == nullptr ? "" : ScriptStringToUTF8(header->m_Header);
}

TEST(WeaponKitInspector, HeadersRangesAndMenuAreTheKitsTexts)
{
    EXPECT_EQ("VFX Pool", HeaderOf<WeaponEffectPool>("effectPrefabs"));
    EXPECT_EQ("Audio Pool", HeaderOf<WeaponEffectPool>("soundPrefab"));
    // A header belongs to the first field of its group only; a field without one must read back as
    // empty.
    EXPECT_EQ("", HeaderOf<WeaponEffectPool>("effectCounts"));

    // Both tables are indexed by the weapon kind's number, so their order must follow the
    // enumeration. A new kind needs an entry in each: the array size comes from kWeaponKindCount,
    // and a missing entry would be a null pointer.
    const char* const firstFields[kWeaponKindCount] = {
        "vulcanHitClips",    "soloGunHitClips",    "sniperHitClips",
        "shotgunHitClips",   "seekerHitClips",     "railGunHitClips",
        "plasmaGunHitClips", "plasmaBeamOpenClip", "plasmaBeamHeavyOpenClip",
        "lightningOpenClip", "flameOpenClip",      "laserImpulseHitClips"};
    const char* const audioHeaders[kWeaponKindCount] = {
        "Vulcan",    "Solo gun",     "Sniper",      "Shot gun",          "Seeker",
        "Rail gun",  "Plasma gun",   "Plasma beam", "Plasma beam heavy", "Lightning gun",
        "Flame gun", "Laser impulse"};
    // Each text is compared with the attribute on the field and with the facts table, so the two
    // copies cannot drift apart unnoticed.
    for (std::int32_t kind = 0; kind < kWeaponKindCount; ++kind)
    {
        EXPECT_EQ(audioHeaders[kind], HeaderOf<WeaponAudioController>(firstFields[kind]));
        EXPECT_STREQ(audioHeaders[kind],
                     kWeaponKindFacts[static_cast<std::size_t>(kind)].audioHeader);
    }
    // These two kinds have different texts in the two controllers: "Shotgun" against "Shot gun"
    // and "Flame" against "Flame gun".
    EXPECT_STREQ("Shotgun", FactsOf(WeaponKind::Shotgun).effectHeader);
    EXPECT_STREQ("Flame", FactsOf(WeaponKind::FlameGun).effectHeader);
    EXPECT_EQ("", HeaderOf<WeaponAudioController>("vulcanShotClip"));

    System::Reflection::FieldInfo* scale =
        ScriptTypeObjectOf<TrailWidthScale>()->GetField(ScriptStringNew("trailScale"));
    // The assertion is fatal because the next statement reads through this pointer.
    ASSERT_NE(nullptr, scale);
    auto* range =
        OnlyAttribute<OrvixEngine::InspectorRangeAttribute>(scale->GetCustomAttributes(false));
    ASSERT_NE(nullptr, range);
    EXPECT_EQ(0.0f, range->m_Min);
    EXPECT_EQ(20.0f, range->m_Max);

    // The menu entry is an attribute of the component type itself, so it is read from the type and
    // not from a field.
    auto* menu = OnlyAttribute<OrvixEngine::ComponentMenuAttribute>(
        ScriptTypeObjectOf<ChildMeshCombiner>()->GetCustomAttributes(false));
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ("Mesh/Combine Children", ScriptStringToUTF8(menu->m_MenuPath));
}
} // namespace
