// What every transfer kind's builder shares: which fields of a class are
// serialized, which classes nest as serializable, and the type dispatch that
// tells field and element types apart (each kind maps its outcome to its own
// commands). Runs on the thread that builds a list (the main thread or the
// loading thread); reads metadata only.
#pragma once

#include "Runtime/Mono/ScriptSerialization/ScriptSerializationCommands.h"

#include <string>

// What the builder walks: the class whose declared fields are visited (a
// base when recursing), the class being serialized, the depth and the kind.
struct ScriptCommandBuildState
{
    ScriptingClassPtr walkedClass = nullptr;
    ScriptingClassPtr serializedClass = nullptr;
    const CommonClassTable* commonClasses = nullptr;
    int depth = 0;
    TransferKindCode kindCode = 0;
};

// The field filter. Sets the info's meta flags to kScriptFieldMetaFlags
// first. Static, init-only and not-serialized fields, delegates, a field of
// its own declaring class (unless that is an engine object), class, array
// and list fields at the depth limit (reported once per list) and names with
// a '.' are refused; what is left is kept when public, in a class marked
// SerializePrivateVariables, or marked SerializeField.
bool IsScriptFieldSerialized(ScriptSerializationCommandList& list, ScriptingClassPtr declaringClass,
                             int depth, ScriptFieldInfo& info,
                             const CommonClassTable& commonClasses);

// A one-dimensional array class, or the core library's List`1.
bool IsArrayOrGenericList(ScriptingClassPtr klass);
// Marked serializable, neither abstract nor an interface or generic
// parameter, and defined by one of the scripting manager's script assemblies
// (never the core library).
bool IsSerializableScriptClass(ScriptingClassPtr klass);

// Field handle, name, class, class name, type code and offset.
void InitScriptFieldCommandData(ScriptFieldCommandData& data, ScriptingFieldPtr field);
// The names the field's former-name attributes give, null-terminated and kept
// for the process; null when it has none.
const char* const* GetScriptFieldFormerNames(ScriptingFieldPtr field);

// The type name of references to a script class: "PPtr<$" + the class name +
// ">". Names of up to 120 characters fit the inline buffer; a longer one is
// kept whole in a heap string, so the type tree still names the class that
// wrote the data.
class ScriptPPtrTypeName
{
public:
    static constexpr std::size_t kInlineCapacity = 128;

    const char* c_str() const { return m_LongName.empty() ? m_Inline : m_LongName.c_str(); }

private:
    friend const char* MakeScriptPPtrTypeName(ScriptPPtrTypeName& buffer, ScriptingClassPtr klass);
    char m_Inline[kInlineCapacity] = {};
    std::string m_LongName;
};
const char* MakeScriptPPtrTypeName(ScriptPPtrTypeName& buffer, ScriptingClassPtr klass);

// The outcome of the type dispatch, in the dispatch's order; each kind has
// one command per value for single fields and one per value for arrays.
enum ScriptValueKind : int
{
    kScriptValueNone = 0,
    // BOOLEAN, U1 and enumerations over U1.
    kScriptValueUInt8,
    kScriptValueSInt8,
    kScriptValueSInt16,
    // U2 and CHAR.
    kScriptValueUInt16,
    // I4 and enumerations over I4.
    kScriptValueSInt32,
    kScriptValueUInt32,
    kScriptValueSInt64,
    kScriptValueUInt64,
    kScriptValueFloat,
    kScriptValueDouble,
    kScriptValueString,
    kScriptValueVector3,
    kScriptValueVector2,
    kScriptValueVector4,
    kScriptValueRect,
    kScriptValueQuaternion,
    kScriptValueMatrix4x4,
    kScriptValueBounds,
    kScriptValueColor,
    kScriptValueColor32,
    kScriptValueLayerMask,
    kScriptValueAnimationCurve,
    kScriptValueGradient,
    kScriptValueRectOffset,
    kScriptValueGUIStyle,
    // A class deriving from OrvixEngine.Object.
    kScriptValueObjectReference,
    kScriptValueKindCount,
};

// The type dispatch for a field (info's class and type code) or an element
// (info's element class and element type code): adds the boolean and char
// meta flags to data, reports an enumeration whose underlying type is
// neither I4 nor U1 (that field gets none), and sets holdsReferences for
// GUIStyle and object references.
ScriptValueKind SelectScriptValueKind(const ScriptFieldInfo& info, ScriptingClassPtr klass,
                                      int typeCode, ScriptFieldCommandData& data,
                                      bool& holdsReferences);
