// Native calls of scripts by library and entry name. A stub finds its entry
// (dlopen of the library by name, then dlsym) on its first successful call
// and keeps the pointer; a failed look-up is tried again on the next call,
// and raises NotSupportedException "Unable to find method for p/invoke:
// '<entry>'".
//
//   ScriptNativeCall<std::intptr_t()> getWindow("user32.dll", "GetForegroundWindow");
//   std::intptr_t window = getWindow();
#pragma once

#include <atomic>

class ScriptNativeEntry
{
public:
    constexpr ScriptNativeEntry(const char* library, const char* entry)
        : m_Library(library), m_Entry(entry)
    {
    }
    // The entry's address, found now or before; raises when there is none.
    void* Resolve();
    bool IsResolved() const { return m_Function.load(std::memory_order_acquire) != nullptr; }

private:
    const char* m_Library;
    const char* m_Entry;
    std::atomic<void*> m_Function{nullptr};
};

template <class Signature> class ScriptNativeCall;

template <class R, class... A> class ScriptNativeCall<R(A...)> : public ScriptNativeEntry
{
public:
    using ScriptNativeEntry::ScriptNativeEntry;
    R operator()(A... arguments) { return reinterpret_cast<R (*)(A...)>(Resolve())(arguments...); }
};
