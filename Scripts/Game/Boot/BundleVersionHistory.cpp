/*
 * Builds one object per release, 53 in all, and a single history that lists them in order.
 * StaticCtor makes the release objects through Release and then creates the instance, whose Ctor
 * collects them into the list and marks the last as current. Current reads that mark back through
 * the instance. A further release has to be entered in each of these steps, in the registration at
 * the end, in the header's fields and LatestIndex, and in the table of version texts.
 */
#include "Scripts/Game/Boot/BundleVersionHistory.h"

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/GameImage.h"

namespace Kelvandor
{
namespace
{
// Makes the object for a release number counted from 1. The number is stored unchanged as the
// object's index, while the text table counts from 0. The number must be at least 1 and no larger
// than the number of texts, as nothing here checks it.
TrackedBundleVersionInfo* Release(std::int32_t index)
{
    // Release(1) takes text 0 and Release(53) takes text 52, so the table needs at least 53
    // entries, in release order.
    return ScriptNew<TrackedBundleVersionInfo>(ScriptStringNew(kReleaseVersionTexts[index - 1]),
                                               index);
}
} // namespace

// Fills the static fields in release order. Each call makes a new object, so a release is meant to
// be reached through its field and not by calling Release again.
void BundleVersionHistory::StaticCtor()
{
    // The number in the field's name and the argument must agree: the argument alone decides which
    // text and index the object gets.
    version1 = Release(1);
    version2 = Release(2);
    version3 = Release(3);
    version4 = Release(4);
    version5 = Release(5);
    version6 = Release(6);
    version7 = Release(7);
    version8 = Release(8);
    version9 = Release(9);
    version10 = Release(10);
    version11 = Release(11);
    version12 = Release(12);
    version13 = Release(13);
    version14 = Release(14);
    version15 = Release(15);
    version16 = Release(16);
    version17 = Release(17);
    version18 = Release(18);
    version19 = Release(19);
    version20 = Release(20);
    version21 = Release(21);
    version22 = Release(22);
    version23 = Release(23);
    version24 = Release(24);
    version25 = Release(25);
    version26 = Release(26);
    // Halfway through, the pairing is the same: version27 gets index 27 and the text at position
    // 26.
    version27 = Release(27);
    version28 = Release(28);
    version29 = Release(29);
    version30 = Release(30);
    version31 = Release(31);
    version32 = Release(32);
    version33 = Release(33);
    version34 = Release(34);
    version35 = Release(35);
    version36 = Release(36);
    version37 = Release(37);
    version38 = Release(38);
    version39 = Release(39);
    version40 = Release(40);
    version41 = Release(41);
    version42 = Release(42);
    version43 = Release(43);
    version44 = Release(44);
    version45 = Release(45);
    version46 = Release(46);
    version47 = Release(47);
    version48 = Release(48);
    version49 = Release(49);
    version50 = Release(50);
    version51 = Release(51);
    version52 = Release(52);
    // The newest release. Its number is also the value LatestIndex returns, so the two change
    // together.
    version53 = Release(53);
    // Must stay last: the constructor copies the version fields into its list, and a field
    // assigned after this point would be missing from it.
    instance = ScriptNew<BundleVersionHistory>();
}

// Fills the list from the static fields, so it relies on StaticCtor having set all of them. It
// creates no release objects: the list and the fields share the same ones.
void BundleVersionHistory::Ctor()
{
    // Names the newest release; a new one is put here, and version53 then needs an Add line of its
    // own below.
    current = version53;
    history = ScriptNew<System::Collections::Generic::List<TrackedBundleVersionInfo*>>();
    // The order of these calls is the order of the list, so release N lands at position N - 1:
    // version1 at 0, version10 at 9.
    history->Add(version1);
    history->Add(version2);
    history->Add(version3);
    history->Add(version4);
    history->Add(version5);
    history->Add(version6);
    history->Add(version7);
    history->Add(version8);
    history->Add(version9);
    history->Add(version10);
    history->Add(version11);
    history->Add(version12);
    history->Add(version13);
    history->Add(version14);
    history->Add(version15);
    history->Add(version16);
    history->Add(version17);
    history->Add(version18);
    history->Add(version19);
    history->Add(version20);
    history->Add(version21);
    history->Add(version22);
    history->Add(version23);
    history->Add(version24);
    history->Add(version25);
    history->Add(version26);
    history->Add(version27);
    history->Add(version28);
    history->Add(version29);
    history->Add(version30);
    history->Add(version31);
    history->Add(version32);
    history->Add(version33);
    history->Add(version34);
    history->Add(version35);
    history->Add(version36);
    history->Add(version37);
    history->Add(version38);
    history->Add(version39);
    history->Add(version40);
    history->Add(version41);
    history->Add(version42);
    history->Add(version43);
    history->Add(version44);
    history->Add(version45);
    history->Add(version46);
    history->Add(version47);
    history->Add(version48);
    history->Add(version49);
    history->Add(version50);
    history->Add(version51);
    // The last release added by its own field, at position 51; the one after it comes from
    // current.
    history->Add(version52);
    // Adds version53 through current, which makes the list's last entry and the current release
    // the same object, at position 52.
    history->Add(current);
}

// Needs the instance that StaticCtor creates, and returns the shared object, not a copy.
TrackedBundleVersionInfo* BundleVersionHistory::Current()
{
    // The cast takes the plain pointer out of the static field's wrapper, so that the member can
    // be reached.
    return static_cast<BundleVersionHistory*>(instance)->current;
}

namespace
{
// Describes the class to the script runtime: its static constructor, fields, constructor and
// methods.
ORVIX_SCRIPT_CLASS(BundleVersionHistory, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_CONSTRUCTOR();
    // Each field is registered under its own name as text. The text and the pointer are written
    // separately, so both need the same number.
    builder.StaticField("version1", &BundleVersionHistory::version1);
    builder.StaticField("version2", &BundleVersionHistory::version2);
    builder.StaticField("version3", &BundleVersionHistory::version3);
    builder.StaticField("version4", &BundleVersionHistory::version4);
    builder.StaticField("version5", &BundleVersionHistory::version5);
    builder.StaticField("version6", &BundleVersionHistory::version6);
    builder.StaticField("version7", &BundleVersionHistory::version7);
    builder.StaticField("version8", &BundleVersionHistory::version8);
    builder.StaticField("version9", &BundleVersionHistory::version9);
    builder.StaticField("version10", &BundleVersionHistory::version10);
    builder.StaticField("version11", &BundleVersionHistory::version11);
    builder.StaticField("version12", &BundleVersionHistory::version12);
    builder.StaticField("version13", &BundleVersionHistory::version13);
    builder.StaticField("version14", &BundleVersionHistory::version14);
    builder.StaticField("version15", &BundleVersionHistory::version15);
    builder.StaticField("version16", &BundleVersionHistory::version16);
    builder.StaticField("version17", &BundleVersionHistory::version17);
    builder.StaticField("version18", &BundleVersionHistory::version18);
    builder.StaticField("version19", &BundleVersionHistory::version19);
    builder.StaticField("version20", &BundleVersionHistory::version20);
    builder.StaticField("version21", &BundleVersionHistory::version21);
    builder.StaticField("version22", &BundleVersionHistory::version22);
    builder.StaticField("version23", &BundleVersionHistory::version23);
    builder.StaticField("version24", &BundleVersionHistory::version24);
    builder.StaticField("version25", &BundleVersionHistory::version25);
    builder.StaticField("version26", &BundleVersionHistory::version26);
    builder.StaticField("version27", &BundleVersionHistory::version27);
    builder.StaticField("version28", &BundleVersionHistory::version28);
    builder.StaticField("version29", &BundleVersionHistory::version29);
    builder.StaticField("version30", &BundleVersionHistory::version30);
    builder.StaticField("version31", &BundleVersionHistory::version31);
    builder.StaticField("version32", &BundleVersionHistory::version32);
    builder.StaticField("version33", &BundleVersionHistory::version33);
    builder.StaticField("version34", &BundleVersionHistory::version34);
    builder.StaticField("version35", &BundleVersionHistory::version35);
    builder.StaticField("version36", &BundleVersionHistory::version36);
    builder.StaticField("version37", &BundleVersionHistory::version37);
    builder.StaticField("version38", &BundleVersionHistory::version38);
    builder.StaticField("version39", &BundleVersionHistory::version39);
    builder.StaticField("version40", &BundleVersionHistory::version40);
    builder.StaticField("version41", &BundleVersionHistory::version41);
    builder.StaticField("version42", &BundleVersionHistory::version42);
    builder.StaticField("version43", &BundleVersionHistory::version43);
    builder.StaticField("version44", &BundleVersionHistory::version44);
    builder.StaticField("version45", &BundleVersionHistory::version45);
    builder.StaticField("version46", &BundleVersionHistory::version46);
    builder.StaticField("version47", &BundleVersionHistory::version47);
    builder.StaticField("version48", &BundleVersionHistory::version48);
    builder.StaticField("version49", &BundleVersionHistory::version49);
    builder.StaticField("version50", &BundleVersionHistory::version50);
    builder.StaticField("version51", &BundleVersionHistory::version51);
    builder.StaticField("version52", &BundleVersionHistory::version52);
    // The last version field; one for a newer release is registered after it.
    builder.StaticField("version53", &BundleVersionHistory::version53);
    ORVIX_STATIC_FIELDS(instance);
    // The per-object fields, in contrast to the static ones above.
    ORVIX_FIELDS(history, current);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Current, LatestIndex);
}
} // namespace
} // namespace Kelvandor
