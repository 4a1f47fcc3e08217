// OrvixEngine.UI.StencilMaterialCache and DestroyHelper: the counted stencil
// variants and the play-aware destroys.
#include "Scripts/OrvixEngine.UI/Graphics/StencilMaterialCache.h"

#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace OrvixEngine::UI
{
using OrvixEngine::Material;
using EngineObject = OrvixEngine::Object;

namespace
{
// The shader properties of the stencil state, in the order they are checked.
constexpr const char* kStencilRef = "_StencilRef";
constexpr const char* kStencilOperation = "_StencilOperation";
constexpr const char* kStencilCompare = "_StencilCompare";
constexpr const char* kStencilReadBits = "_StencilReadBits";
constexpr const char* kStencilWriteBits = "_StencilWriteBits";
constexpr const char* kColourWriteMask = "_ColourWriteMask";
// Not among the properties that Add requires; a material without it still gets a variant.
constexpr const char* kAlphaClip = "_AlphaClip";

const char* OperationName(std::int32_t value)
{
    static const char* const kNames[] = {
        "Keep",   "Zero",          "Replace",      "IncrementSaturate", "DecrementSaturate",
        "Invert", "IncrementWrap", "DecrementWrap"};
    // The range check keeps an unknown value from indexing past the table; it affects the
    // variant's name, not its state.
    return value >= 0 && value < 8 ? kNames[value] : "?";
}

const char* CompareName(std::int32_t value)
{
    static const char* const kNames[] = {"Disabled", "Never",        "Less",
                                         "Equal",    "LessEqual",    "Greater",
                                         "NotEqual", "GreaterEqual", "Always"};
    // Position is the value: 3 gives Equal and 8 gives Always, matching kCompareEqual and
    // kCompareAlways.
    return value >= 0 && value < 9 ? kNames[value] : "?";
}

System::String* ColourMaskName(std::int32_t value)
{
    // Any other mask is shown as its number, so 0 appears as "0" in the variant's name.
    if (value == kColourWriteAll)
        return ORVIX_STR("All");
    return ScriptToString(value);
}
} // namespace

void StencilMaterialCache::StaticCtor()
{
    // The list must exist before Add, Remove or ClearAll runs, since they use it without a null
    // check.
    s_Entries = ScriptNew<EntryList>();
}

Material* StencilMaterialCache::Add(Material* baseMat, std::int32_t stencilId,
                                    std::int32_t operation, std::int32_t compareFunction,
                                    std::int32_t colorWriteMask)
{
    // 255 sets all eight bits, so the whole stencil value is read and written.
    return Add(baseMat, stencilId, operation, compareFunction, colorWriteMask, 255, 255);
}

Material* StencilMaterialCache::Add(Material*, std::int32_t)
{
    return nullptr;
}

Material* StencilMaterialCache::Add(Material* baseMat, std::int32_t stencilId,
                                    std::int32_t operation, std::int32_t compareFunction,
                                    std::int32_t colorWriteMask, std::int32_t readMask,
                                    std::int32_t writeMask)
{
    // Here the caller gets its own material back, uncounted. A null base comes back as null.
    // Reference 0 with a reduced colour mask does go on to get a variant, because the colour mask
    // itself must be applied.
    if ((stencilId <= 0 && colorWriteMask == kColourWriteAll) ||
        EngineObject::op_Equality(baseMat, nullptr))
        return baseMat;
    // The first missing property ends the check, so one call warns about one property at most, and
    // no entry is made.
    for (const char* property : {kStencilRef, kStencilOperation, kStencilCompare, kStencilReadBits,
                                 kStencilWriteBits, kColourWriteMask})
    {
        if (!baseMat->HasProperty(ScriptStringNew(property)))
        {
            OrvixEngine::Debug::LogWarning(System::String::Concat("Material ", baseMat->get_name(),
                                                                  " has no stencil property ",
                                                                  ScriptStringNew(property),
                                                                  "; it is used without masking"),
                                           baseMat);
            return baseMat;
        }
    }
    EntryList* entries = s_Entries;
    for (std::int32_t i = 0; i < entries->get_Count(); ++i)
    {
        StencilMaterialEntry* entry = entries->get_Item(i);
        // The key is the base material plus all six state values. The alpha clip flag is left out
        // because it follows from the operation and the write mask.
        if (EngineObject::op_Equality(entry->baseMat, baseMat) && entry->stencilId == stencilId &&
            entry->operation == operation && entry->compareFunction == compareFunction &&
            entry->readMask == readMask && entry->writeMask == writeMask &&
            entry->colorMask == colorWriteMask)
        {
            // Each successful Add counts as one use and needs its own Remove. The shared variant
            // is returned as it was first set up, so a caller that changes it changes it for the
            // other users as well.
            ++entry->count;
            return entry->customMat;
        }
    }

    auto* entry = ScriptNew<StencilMaterialEntry>();
    // The first caller's use is counted here, so a single Remove is enough to destroy a variant
    // nobody else asked for.
    entry->count = 1;
    entry->baseMat = baseMat;
    entry->customMat = ScriptNew<Material>(baseMat);
    // The variant is a run-time product owned by this list, so it is flagged to stay hidden and
    // out of saved data.
    entry->customMat->set_hideFlags(HideFlags::HideAndDontSave);
    entry->stencilId = stencilId;
    entry->operation = operation;
    entry->compareFunction = compareFunction;
    entry->readMask = readMask;
    entry->writeMask = writeMask;
    entry->colorMask = colorWriteMask;
    // Set when the variant can change the stencil buffer. Replace with write mask 255 gives true;
    // Keep, or any operation with write mask 0, gives false.
    entry->useAlphaClip = operation != kStencilKeep && writeMask > 0;
    // Reference 1 with Replace, Always, both masks 255 and all colours is named "Stencil Id:1,
    // Op:Replace, Comp:Always, WriteMask:255, ReadMask:255, ColorMask:All AlphaClip:True" followed
    // by the base name in brackets. The write mask comes before the read mask, the reverse of the
    // parameter order.
    entry->customMat->set_name(System::String::Format(
        "Stencil Id:{0}, Op:{1}, Comp:{2}, WriteMask:{3}, ReadMask:{4}, ColorMask:{5} "
        "AlphaClip:{6} ({7})",
        ScriptBoxValue(stencilId), ScriptStringNew(OperationName(operation)),
        ScriptStringNew(CompareName(compareFunction)), ScriptBoxValue(writeMask),
        ScriptBoxValue(readMask), ColourMaskName(colorWriteMask),
        ScriptBoxValue(entry->useAlphaClip), baseMat->get_name()));
    Material* custom = entry->customMat;
    // The entry's fields serve the lookup; these calls are what puts the same state on the
    // material that is drawn.
    custom->SetInt(ScriptStringNew(kStencilRef), stencilId);
    custom->SetInt(ScriptStringNew(kStencilOperation), operation);
    custom->SetInt(ScriptStringNew(kStencilCompare), compareFunction);
    custom->SetInt(ScriptStringNew(kStencilReadBits), readMask);
    custom->SetInt(ScriptStringNew(kStencilWriteBits), writeMask);
    custom->SetInt(ScriptStringNew(kColourWriteMask), colorWriteMask);
    custom->SetInt(ScriptStringNew(kAlphaClip), entry->useAlphaClip ? 1 : 0);
    // Listed once fully set up, so a later lookup finds a complete entry.
    entries->Add(entry);
    return custom;
}

void StencilMaterialCache::Remove(Material* customMat)
{
    if (EngineObject::op_Equality(customMat, nullptr))
        return;
    EntryList* entries = s_Entries;
    for (std::int32_t i = 0; i < entries->get_Count(); ++i)
    {
        StencilMaterialEntry* entry = entries->get_Item(i);
        // Matching is by variant, not by base. A material that Add handed back unchanged has no
        // entry of its own, so callers may pass it here without asking which case they got.
        if (EngineObject::op_Inequality(entry->customMat, customMat))
            continue;
        // With three users, two calls lower the count to 1 and leave the variant alone; the third
        // destroys it.
        if (--entry->count == 0)
        {
            DestroyHelper::SafeDestroyImmediate(entry->customMat);
            entry->baseMat = nullptr;
            // Removing inside the loop does not upset the index, because the method returns
            // straight after.
            entries->RemoveAt(i);
        }
        return;
    }
}

void StencilMaterialCache::ClearAll()
{
    EntryList* entries = s_Entries;
    for (std::int32_t i = 0; i < entries->get_Count(); ++i)
    {
        StencilMaterialEntry* entry = entries->get_Item(i);
        // Counts are ignored: variants still in use are destroyed too. A Remove that arrives
        // afterwards finds no entry and changes nothing.
        DestroyHelper::SafeDestroyImmediate(entry->customMat);
        entry->baseMat = nullptr;
    }
    entries->Clear();
}

void DestroyHelper::SafeDestroy(EngineObject* target)
{
    if (EngineObject::op_Equality(target, nullptr))
        return;
    // Outside play the object is destroyed at once, without the detaching step below.
    if (!OrvixEngine::Application::get_isPlaying())
    {
        EngineObject::DestroyImmediate(target);
        return;
    }
    // A game object leaves its parent first, so the parent stops listing it as a child even if the
    // destruction itself completes later. Other kinds of object have no parent to leave.
    if (auto* gameObject = ScriptAs<OrvixEngine::GameObject>(target))
        ScriptNullCheck(gameObject->get_transform())->set_parent(nullptr);
    EngineObject::Destroy(target);
}

void DestroyHelper::SafeDestroyImmediate(EngineObject* target)
{
    if (EngineObject::op_Equality(target, nullptr))
        return;
    // The test is for the editor, not for play: in the editor this is immediate even while
    // playing, and in a built player it falls back to Destroy despite the name.
    if (OrvixEngine::Application::get_isEditor())
        EngineObject::DestroyImmediate(target);
    else
        EngineObject::Destroy(target);
}
} // namespace OrvixEngine::UI

namespace
{
using namespace OrvixEngine::UI;
constexpr const char* kCacheImage = "OrvixEngine.UI.dll";

System::Object* MaterialAddDeprecation()
{
    // The true argument makes script code that calls this overload a compile error instead of a
    // warning.
    return ScriptNew<System::ObsoleteAttribute>(ORVIX_STR("Use Material.Add instead."), true);
}

ORVIX_SCRIPT_CLASS(StencilMaterialEntry, kCacheImage, "OrvixEngine.UI")
{
    ORVIX_PRIVATE_FIELDS(baseMat, customMat, count, stencilId, operation, compareFunction, readMask,
                         writeMask, useAlphaClip, colorMask);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(StencilMaterialCache, kCacheImage, "OrvixEngine.UI")
{
    using M = OrvixEngine::Material;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("s_Entries", &ORVIX_SELF::s_Entries, kScriptFieldPrivate);
    // Add is overloaded, so each cast picks one signature; all three are registered under the same
    // script name.
    builder.Method<static_cast<M* (*)(M*, std::int32_t)>(&StencilMaterialCache::Add)>("Add")
        .Attribute<System::ObsoleteAttribute>(&MaterialAddDeprecation);
    builder.Method<static_cast<M* (*)(M*, std::int32_t, std::int32_t, std::int32_t, std::int32_t)>(
        &StencilMaterialCache::Add)>("Add");
    builder.Method<static_cast<M* (*)(M*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                      std::int32_t, std::int32_t)>(&StencilMaterialCache::Add)>(
        "Add");
    ORVIX_METHODS(Remove, ClearAll);
}

ORVIX_SCRIPT_CLASS(DestroyHelper, kCacheImage, "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_METHODS(SafeDestroy, SafeDestroyImmediate);
}
} // namespace
