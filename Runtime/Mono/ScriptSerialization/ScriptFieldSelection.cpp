/*
 * Decides which fields of a script class are serialized and as which kind of value, and fills the
 * data their commands carry. IsScriptFieldSerialized accepts or refuses a field,
 * InitScriptFieldCommandData collects its name, type and offset, and SelectScriptValueKind maps
 * its type to a value kind. Two further tests recognise arrays, lists and nested serializable
 * classes. Engine and attribute classes come from a table whose rows may be null. Former names
 * live in one process-wide map behind a mutex, because command lists keep raw pointers into it.
 */
#include "Runtime/Mono/ScriptSerialization/ScriptFieldSelection.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"
#include "Runtime/Mono/CommonClassTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Source lines the two build-time messages are reported with.
constexpr int kDepthLimitReportLine = 67;
constexpr int kUnsupportedEnumReportLine = 190;

void ReportScriptDepthLimit(ScriptingClassPtr declaringClass)
{
    const char* namespaceName = ScriptingClassGetNamespace(declaringClass);
    const char* className = ScriptingClassGetName(declaringClass);
    // A class Item in namespace Game is reported as "Game::Item", one without a namespace as plain
    // "Item".
    const std::string name = namespaceName[0] != '\0'
                                 ? FormatString("%s::%s", namespaceName, className)
                                 : std::string(className);
    // The script asset is looked up on the main thread only.
    InstanceID instanceID = kInstanceIDNone;
    if (CurrentThreadIsMainThread())
    {
        if (const MonoScript* script = FindMonoScriptByClass(declaringClass))
            instanceID = script->GetInstanceID();
    }
    const std::string message =
        FormatString("Serialization depth limit exceeded at '%s'. There may be an object "
                     "composition cycle in one or more of your serialized classes.",
                     name.c_str());
    ReportLogMessage(message.c_str(), 0, "", kDepthLimitReportLine, kLogModeError, instanceID);
}

// Numbers, strings and structs pass even at the limit. A struct cannot contain itself by value, so
// a cycle has to lead through a reference such as a class field, an array or a list.
bool IsCutByDepthLimit(const ScriptFieldInfo& info)
{
    return info.typeCode == kScriptingTypeClass || IsArrayOrGenericList(info.fieldClass);
}
} // namespace

bool IsScriptFieldSerialized(ScriptSerializationCommandList& list, ScriptingClassPtr declaringClass,
                             int depth, ScriptFieldInfo& info,
                             const CommonClassTable& commonClasses)
{
    info.metaFlags = kScriptFieldMetaFlags;
    // These attributes are tested first, so neither public access nor a serialize attribute brings
    // such a field back.
    if ((info.attributes & (kScriptingFieldAttrStatic | kScriptingFieldAttrInitOnly |
                            kScriptingFieldAttrNotSerialized)) != 0)
        return false;
    if (info.typeCode == kScriptingTypeClass)
    {
        if (commonClasses.m_MulticastDelegate != nullptr &&
            ScriptingClassIsSubclassOf(info.fieldClass, commonClasses.m_MulticastDelegate))
            return false;
        // A plain class Node with a field of type Node would nest without end, so that field is
        // refused at once. Engine object classes are exempt because their fields become object
        // references, not nested data. Longer cycles, such as A holding B holding A, and a Node
        // array inside Node pass this test and are left to the depth limit.
        if (info.fieldClass == declaringClass &&
            (commonClasses.m_EngineObject == nullptr ||
             !ScriptingClassIsSubclassOf(declaringClass, commonClasses.m_EngineObject)))
            return false;
    }
    if (depth >= kScriptSerializationDepthLimit && IsCutByDepthLimit(info))
    {
        // The flag sits on the list, so many fields cut in one list give a single message.
        if (!list.depthLimitReported)
        {
            ReportScriptDepthLimit(declaringClass);
            list.depthLimitReported = true;
        }
        return false;
    }
    if (std::strchr(info.name, '.') != nullptr)
        return false;
    if (ScriptingFieldFlagsArePublic(info.attributes))
        return true;
    // The attribute is looked for on the class that declares the field and admits its non-public
    // fields together; otherwise each needs its own attribute, tested last.
    if (commonClasses.m_SerializePrivateVariables != nullptr &&
        ScriptingClassHasAttribute(declaringClass, commonClasses.m_SerializePrivateVariables))
        return true;
    return commonClasses.m_SerializeField != nullptr &&
           ScriptingFieldHasAttribute(info.field, commonClasses.m_SerializeField);
}

namespace
{
// The former names of every field asked about, kept for the process: command
// lists hold the pointers. Lists are built on the main and loading threads.
struct ScriptFieldFormerNames
{
    std::vector<std::string> names;
    std::vector<const char*> list;
};
std::mutex s_FormerNamesMutex;
std::unordered_map<ScriptingFieldPtr, std::unique_ptr<ScriptFieldFormerNames>>& FormerNamesByField()
{
    // The map is allocated once and not deleted, so the name pointers stay valid even while static
    // objects are destroyed at exit.
    static auto* s_ByField =
        new std::unordered_map<ScriptingFieldPtr, std::unique_ptr<ScriptFieldFormerNames>>();
    return *s_ByField;
}
} // namespace

// Returns a null-terminated array, or null when the field has no former names. An attribute value
// "hp" and a registered rename "health" give "hp", "health", null, with the attribute's names
// first.
const char* const* GetScriptFieldFormerNames(ScriptingFieldPtr field)
{
    if (field == nullptr)
        return nullptr;
    const MonoManager* manager = GetMonoManagerPtr();
    ScriptingClassPtr attributeClass =
        manager != nullptr ? manager->GetCommonClasses().m_FormerlySerializedAsAttribute : nullptr;
    const bool hasAttribute =
        attributeClass != nullptr && ScriptingFieldHasAttribute(field, attributeClass);
    // Renames registered for the declaring class count as well: the fields
    // of a script object are read under the object's root type, never under
    // their class's name, so the reader's own look-up cannot find them.
    std::vector<std::string> registered;
    ScriptingClassPtr owner = ScriptingFieldGetParent(field);
    if (const NameConversionTable* renames = GetAllowedNameConversions();
        renames != nullptr && owner != nullptr)
        renames->ForEachOldName(ScriptingClassGetName(owner), ScriptingFieldGetName(field),
                                [&](const char* oldName) { registered.emplace_back(oldName); });
    if (!hasAttribute && registered.empty())
        return nullptr;
    std::lock_guard<std::mutex> lock(s_FormerNamesMutex);
    // The map owns each entry through a pointer, so an entry keeps its address when the map grows.
    // It is filled only once, since commands built earlier may point into it; later calls return
    // it unchanged.
    std::unique_ptr<ScriptFieldFormerNames>& entry = FormerNamesByField()[field];
    if (entry == nullptr)
    {
        entry = std::make_unique<ScriptFieldFormerNames>();
        if (hasAttribute)
            ScriptingFieldGetStringAttributeValues(field, attributeClass, entry->names);
        entry->names.insert(entry->names.end(), registered.begin(), registered.end());
        // The pointers are taken only when the names are complete, because adding another string
        // could move the ones already there.
        for (const std::string& name : entry->names)
            entry->list.push_back(name.c_str());
        entry->list.push_back(nullptr);
    }
    return entry->list.data();
}

// Only one-dimensional arrays count, not multidimensional ones; a null class gives false.
bool IsArrayOrGenericList(ScriptingClassPtr klass)
{
    return klass != nullptr &&
           (ScriptingTypeGetTypeEnum(ScriptingClassGetType(klass)) == kScriptingTypeSzArray ||
            ScriptingClassIsGenericList(klass));
}

bool IsSerializableScriptClass(ScriptingClassPtr klass)
{
    if (klass == nullptr || (ScriptingClassGetFlags(klass) & kScriptingTypeAttrSerializable) == 0)
        return false;
    // A null nested field is filled by constructing an instance of its class, which is impossible
    // for an abstract class or an interface.
    if (ScriptingClassIsAbstract(klass) || ScriptingClassIsInterface(klass))
        return false;
    // The runtime marks enumerations serializable; they are values, never
    // nested classes (one the dispatch refused stays out of the list).
    if (ScriptingClassIsEnum(klass))
        return false;
    ScriptingImagePtr image = ScriptingClassGetImage(klass);
    // Many core library types carry the serializable flag, System.DateTime among them, but they
    // are not taken as nested classes.
    if (image == ScriptingGetCorlibImage())
        return false;
    const MonoManager* manager = GetMonoManagerPtr();
    // The class must also come from an image the manager has an index for; without a manager the
    // answer is no.
    return manager != nullptr && manager->GetImageIndex(image) != -1;
}

void InitScriptFieldCommandData(ScriptFieldCommandData& data, ScriptingFieldPtr field)
{
    data.field = field;
    data.name = ScriptingFieldGetName(field);
    data.formerNames = GetScriptFieldFormerNames(field);
    ScriptingTypePtr type = ScriptingFieldGetType(field);
    data.klass = ScriptingClassFromType(type);
    // A type without a class gets an empty name, so className is not null for that reason.
    data.className = data.klass != nullptr ? ScriptingClassGetName(data.klass) : "";
    data.typeCode = ScriptingTypeGetTypeEnum(type);
    data.offset = ScriptingFieldGetOffset(field);
}

const char* MakeScriptPPtrTypeName(ScriptPPtrTypeName& buffer, ScriptingClassPtr klass)
{
    const char* className = ScriptingClassGetName(klass);
    const int written =
        std::snprintf(buffer.m_Inline, sizeof(buffer.m_Inline), "PPtr<$%s>", className);
    // snprintf returns the length the full text needs without its terminator, so a result equal to
    // the buffer size already means a cut. "Texture2D" becomes "PPtr<$Texture2D>", 16 characters,
    // and needs 17 bytes. The returned pointer refers to the buffer object, which must outlive its
    // use.
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof(buffer.m_Inline))
        buffer.m_LongName = std::string("PPtr<$") + className + ">";
    else
        buffer.m_LongName.clear();
    return buffer.c_str();
}

// Tries the type code first, then the exact class, then the enum's underlying type, and last the
// engine object base. Only GUIStyle and object references set holdsReferences.
ScriptValueKind SelectScriptValueKind(const ScriptFieldInfo& info, ScriptingClassPtr klass,
                                      int typeCode, ScriptFieldCommandData& data,
                                      bool& holdsReferences)
{
    holdsReferences = false;
    switch (typeCode)
    {
    case kScriptingTypeBoolean:
        // A boolean shares its kind with a byte, and a char with an unsigned 16-bit integer; only
        // the added meta flag tells them apart. It is combined with flags already in data, so
        // those must be set before this call.
        data.metaFlags |= kScriptFieldBooleanMetaFlag;
        return kScriptValueUInt8;
    case kScriptingTypeChar:
        data.metaFlags |= kScriptFieldCharMetaFlag;
        return kScriptValueUInt16;
    case kScriptingTypeI1:
        return kScriptValueSInt8;
    case kScriptingTypeU1:
        return kScriptValueUInt8;
    case kScriptingTypeI2:
        return kScriptValueSInt16;
    case kScriptingTypeU2:
        return kScriptValueUInt16;
    case kScriptingTypeI4:
        return kScriptValueSInt32;
    case kScriptingTypeU4:
        return kScriptValueUInt32;
    case kScriptingTypeI8:
        return kScriptValueSInt64;
    case kScriptingTypeU8:
        return kScriptValueUInt64;
    case kScriptingTypeR4:
        return kScriptValueFloat;
    case kScriptingTypeR8:
        return kScriptValueDouble;
    case kScriptingTypeString:
        return kScriptValueString;
    default:
        break;
    }
    // From here on klass is not null, which is why a null table row cannot match in the
    // comparisons below.
    if (klass == nullptr)
        return kScriptValueNone;
    const CommonClassTable& common = *info.commonClasses;
    // Rows that are missing are null and match no class.
    const struct
    {
        ScriptingClassPtr klass;
        ScriptValueKind kind;
    } kValueStructs[] = {
        {common.m_Vector3, kScriptValueVector3},       {common.m_Vector2, kScriptValueVector2},
        {common.m_Vector4, kScriptValueVector4},       {common.m_Rect, kScriptValueRect},
        {common.m_Quaternion, kScriptValueQuaternion}, {common.m_Matrix4x4, kScriptValueMatrix4x4},
        {common.m_Bounds, kScriptValueBounds},         {common.m_Color, kScriptValueColor},
        {common.m_Color32, kScriptValueColor32},       {common.m_LayerMask, kScriptValueLayerMask},
    };
    for (const auto& row : kValueStructs)
    {
        if (klass == row.klass)
            return row.kind;
    }
    // An enum field has the type code of a value type, so the switch did not catch it. One based
    // on int is handled as SInt32, one based on byte as UInt8. Other bases, such as short or long,
    // are reported as an error and get no kind; so does a missing base, whose code 0 matches
    // neither.
    if (ScriptingClassIsEnum(klass))
    {
        ScriptingTypePtr underlying = ScriptingClassGetEnumBaseType(klass);
        const int underlyingCode = underlying != nullptr ? ScriptingTypeGetTypeEnum(underlying) : 0;
        if (underlyingCode == kScriptingTypeI4)
            return kScriptValueSInt32;
        if (underlyingCode == kScriptingTypeU1)
            return kScriptValueUInt8;
        ReportLogMessage(FormatUnsupportedEnumMessage(info.field).c_str(), 0, "",
                         kUnsupportedEnumReportLine, kLogModeError, kInstanceIDNone);
        return kScriptValueNone;
    }
    if (klass == common.m_AnimationCurve)
        return kScriptValueAnimationCurve;
    if (klass == common.m_Gradient)
        return kScriptValueGradient;
    if (klass == common.m_RectOffset)
        return kScriptValueRectOffset;
    if (klass == common.m_GUIStyle)
    {
        holdsReferences = true;
        return kScriptValueGUIStyle;
    }
    if (typeCode == kScriptingTypeClass && common.m_EngineObject != nullptr &&
        ScriptingClassIsSubclassOf(klass, common.m_EngineObject))
    {
        holdsReferences = true;
        return kScriptValueObjectReference;
    }
    // No error is reported here, because arrays, lists and nested serializable classes also end up
    // without a value kind.
    return kScriptValueNone;
}
