// Transfer kind C: the remapper's commands. They hand every object reference
// a script's fields hold (plain fields, arrays and lists, GUIStyle values,
// nested serializable classes and arrays of them) to the remapper's functor
// with the field's meta flags. When the remapper writes back, references
// take the functor's answer (an ID whose object cannot be found gives null);
// when it does not, managed references stay as they were. Main thread or
// an attached thread.
#pragma once

#include "Runtime/Mono/ScriptSerialization/ScriptFieldSelection.h"

#include <cstddef>
#include <cstdint>

class PPtrRemapper;
struct GUIStyle;
struct ScriptCache;
struct ScriptReferenceElement;

// Visits the instance's references (the class's list of this kind, cached on
// the record when there is one).
void TransferScriptFields(PPtrRemapper& remapper, ScriptingObjectPtr instance,
                          ScriptingClassPtr klass, ScriptCache* cache);

// The builder of this kind's lists (for the cache).
void BuildPPtrRemapCommands(const ScriptCommandBuildState& state,
                            ScriptSerializationCommandList& list, bool isRecursive);

// One ID, or a run of IDs, through the functor under the meta flags (pushed
// when not zero, once for the run); written back when the remapper does.
void RemapScriptInstanceID(PPtrRemapper& remapper, std::int32_t& instanceID,
                           std::uint32_t metaFlags);
void RemapScriptInstanceIDs(PPtrRemapper& remapper, ScriptReferenceElement* elements,
                            std::size_t count, std::uint32_t metaFlags);
// The style's eight state backgrounds in state order, then its font, under
// the current meta flags.
void RemapGUIStyleReferences(PPtrRemapper& remapper, GUIStyle& style);
