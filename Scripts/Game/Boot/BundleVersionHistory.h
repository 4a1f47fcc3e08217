// The releases compiled into this build, oldest first; the last is the
// current build. Built once, when the class is first used.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/Game/Boot/TrackedBundleVersionInfo.h"

#include <cstdint>

namespace Kelvandor
{
// The number in a field's name ties the parts together: versionN holds the object with index N,
// which sits at position N - 1 of history. For example, version10 has index 10 and position 9. The
// fields are static and shared, while history and current belong to the one instance StaticCtor
// creates.
struct BundleVersionHistory : System::Object
{
    // The oldest release, with index 1, at position 0 of history. StaticCtor assigns this field
    // and those after it, and they hold no release before it has run.
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version1;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version2;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version3;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version4;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version5;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version6;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version7;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version8;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version9;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version10;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version11;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version12;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version13;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version14;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version15;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version16;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version17;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version18;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version19;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version20;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version21;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version22;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version23;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version24;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version25;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version26;
    // Index 27, position 26: the middle of the 53 releases, with 26 before it and 26 after it.
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version27;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version28;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version29;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version30;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version31;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version32;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version33;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version34;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version35;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version36;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version37;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version38;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version39;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version40;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version41;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version42;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version43;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version44;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version45;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version46;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version47;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version48;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version49;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version50;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version51;
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version52;
    // The newest release. The constructor copies this pointer into current, so both refer to one
    // object. A field for a later release goes below this one, and the constructor's choice of
    // current moves with it.
    static inline ScriptStatic<TrackedBundleVersionInfo*, BundleVersionHistory> version53;
    // The single history object, assigned at the end of StaticCtor when the version fields are
    // filled. Current goes through it.
    static inline ScriptStatic<BundleVersionHistory*, BundleVersionHistory> instance;

    // Holds the same objects as the version fields, oldest first, 53 entries after construction.
    // Positions count from 0 and release indexes from 1, so a look-up by index has to subtract
    // one.
    System::Collections::Generic::List<TrackedBundleVersionInfo*>* history;
    // The same object as the last entry of history, set before the list is filled because the
    // constructor adds it as the final entry.
    TrackedBundleVersionInfo* current;

    // Creates the releases first and the instance last, an order that the constructor depends on.
    static void StaticCtor();
    // Takes no arguments: it reads the static version fields, so it gives a full list only after
    // they have been set.
    void Ctor();

    // Returns the newest release's object, from which its version text and index come; it needs
    // the instance to exist.
    static TrackedBundleVersionInfo* Current();
    // A constant that touches neither the instance nor the list. It must equal the index of the
    // release in current, which is 53 by Release(53), and the length of history, so it is raised
    // by one with each release added.
    static std::int32_t LatestIndex() { return 53; }
};
} // namespace Kelvandor
