// Reachability passes. The pass walks the object graph from its roots,
// reading every word of a scanned object as the collector does: a word that
// is the start of a heap block whose first word is a class record is a
// managed reference. Collection is disabled for the pass, so nothing it holds
// in native memory can be freed under it.
#include "Platform/ScriptRuntime/ScriptLiveness.h"

#include "Platform/ScriptRuntime/Internal/GCBackend.h"
#include "Platform/ScriptRuntime/Internal/RuntimeInternal.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Runtime/Base/Diagnostics/Check.h"

#include <memory>
#include <unordered_set>
#include <vector>

// Collects the managed objects reachable from chosen roots and hands those of one class to a
// callback in batches. A pass is ScriptLivenessBegin, then the static-field and single-root walks
// in whatever order, then ScriptLivenessEnd, which must come last because it sends the final batch
// and lets the collector run again. Roots go through Push into a shared visited set and work list,
// and Drain empties that list, so an object reached from two roots is reported once.
struct ScriptLivenessState
{
    ScriptClass* filterClass = nullptr;
    std::size_t batchCapacity = 0;
    ScriptLivenessFoundCallback found = nullptr;
    void* userData = nullptr;
    ScriptLivenessWorldCallback afterRestart = nullptr;
    std::vector<System::Object*> batch;
    std::vector<System::Object*> work;
    std::unordered_set<const void*> visited;
};

namespace
{
constexpr int kMinimumBatch = 1000;

// The callback gets a pointer into the batch's own storage, which is cleared on return, so it has
// to copy what it keeps. Without a callback the batch is still emptied.
void Flush(ScriptLivenessState& state)
{
    if (!state.batch.empty() && state.found != nullptr)
        state.found(state.batch.data(), static_cast<int>(state.batch.size()), state.userData);
    state.batch.clear();
}

// A managed object's address, or null for any other word.
System::Object* AsManagedObject(void* word)
{
    // GC_base gives the start of the heap block that holds a word, so pointers into the middle of
    // a block are rejected, and the first word is read only from a heap block.
    if (word == nullptr || GC_base(word) != word)
        return nullptr;
    const void* klass = *static_cast<void* const*>(word);
    return ScriptIsClassRecord(klass) ? static_cast<System::Object*>(word) : nullptr;
}

void Push(ScriptLivenessState& state, System::Object* object)
{
    if (object != nullptr && state.visited.insert(object).second)
        state.work.push_back(object);
}

void ScanWords(ScriptLivenessState& state, const void* begin, std::size_t bytes)
{
    void* const* words = static_cast<void* const*>(begin);
    for (std::size_t i = 0; i < bytes / sizeof(void*); ++i)
        Push(state, AsManagedObject(words[i]));
}

void Drain(ScriptLivenessState& state)
{
    // An explicit list instead of recursion keeps long reference chains off the native stack.
    while (!state.work.empty())
    {
        System::Object* object = state.work.back();
        state.work.pop_back();
        const ScriptClass* klass = object->m_Class;
        if (ScriptClassIsSubclassOf(klass, state.filterClass))
        {
            state.batch.push_back(object);
            if (state.batch.size() >= state.batchCapacity)
                Flush(state);
        }
        if (!klass->hasReferences)
            continue;
        // The block size is used because instanceSize covers just the header of an array.
        const std::size_t size = GC_size(object);
        ScanWords(state, reinterpret_cast<char*>(object) + kScriptObjectHeaderSize,
                  size - kScriptObjectHeaderSize);
    }
}

void VisitStaticField(const ScriptField& field, void* userData)
{
    ScriptLivenessState& state = *static_cast<ScriptLivenessState*>(userData);
    const ScriptClass* type = field.type->klass;
    // A reference static is one word; a value static is scanned across its storage, or skipped
    // when it holds no references.
    if (!type->isValueType)
        Push(state, AsManagedObject(*static_cast<void* const*>(field.staticAddress)));
    else if (type->hasReferences)
        ScanWords(state, field.staticAddress, static_cast<std::size_t>(ScriptClassValueSize(type)));
}
} // namespace

ScriptLivenessState* ScriptLivenessBegin(ScriptClass* filterClass, int maxObjectCount,
                                         ScriptLivenessFoundCallback found, void* userData,
                                         ScriptLivenessWorldCallback afterRestart,
                                         ScriptLivenessWorldCallback beforeStop)
{
    ORVIX_CHECK(filterClass != nullptr, nullptr, "ScriptLivenessBegin: null filter class");
    if (beforeStop != nullptr)
        beforeStop();
    GC_disable();
    auto state = std::make_unique<ScriptLivenessState>();
    state->filterClass = filterClass;
    // A limit of 1 or -5 becomes 1000; 5000 stays 5000.
    state->batchCapacity =
        static_cast<std::size_t>(maxObjectCount > kMinimumBatch ? maxObjectCount : kMinimumBatch);
    state->found = found;
    state->userData = userData;
    state->afterRestart = afterRestart;
    state->batch.reserve(state->batchCapacity);
    return state.release();
}

void ScriptLivenessFromStatics(ScriptLivenessState* state)
{
    ORVIX_CHECK_VOID(state != nullptr, "ScriptLivenessFromStatics: null state");
    ScriptMetadataForEachStaticField(&VisitStaticField, state);
    Drain(*state);
}

void ScriptLivenessFromRoot(System::Object* root, ScriptLivenessState* state)
{
    ORVIX_CHECK_VOID(state != nullptr, "ScriptLivenessFromRoot: null state");
    Push(*state, root);
    Drain(*state);
}

void ScriptLivenessEnd(ScriptLivenessState* state)
{
    ORVIX_CHECK_VOID(state != nullptr, "ScriptLivenessEnd: null state");
    std::unique_ptr<ScriptLivenessState> owned(state);
    // Reported before the collector is enabled, while the objects in the batch still cannot be
    // freed.
    Flush(*owned);
    GC_enable();
    if (owned->afterRestart != nullptr)
        owned->afterRestart();
}
