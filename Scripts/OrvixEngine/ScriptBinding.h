// The managed side of a binding: a managed method that needs the engine calls
// a native body registered under a text name. Each binding owns one cache
// slot, shared by every managed method that calls it; the first call resolves
// the full name with its parameter list (the registry falls back to the name
// without it) and stores the address, later calls are one load and one
// indirect call.
//
//   static ScriptBinding<System::String*(OrvixEngine::Object*)> s_GetName(
//       "OrvixEngine.Object::get_name()");
//   System::String* OrvixEngine::Object::get_name() { return s_GetName(this); }
//
// Types cross as the native body declares them: references as pointers,
// System.Boolean as int32_t, value types by address (T*), System.String as
// the string reference. A name nobody registered raises
// System.MissingMethodException at the call.
#pragma once

#include <atomic>

// The body registered for the name; raises MissingMethodException when there
// is none.
const void* ScriptResolveBinding(const char* fullName);

template <class Sig> class ScriptBinding;

template <class R, class... A> class ScriptBinding<R(A...)>
{
public:
    typedef R (*Body)(A...);

    explicit constexpr ScriptBinding(const char* fullName) : m_FullName(fullName) {}
    ScriptBinding(const ScriptBinding&) = delete;
    ScriptBinding& operator=(const ScriptBinding&) = delete;

    R operator()(A... args)
    {
        // Unsynchronised on purpose: every thread that resolves stores the
        // same address.
        const void* body = m_Body.load(std::memory_order_relaxed);
        if (body == nullptr) [[unlikely]]
        {
            body = ScriptResolveBinding(m_FullName);
            m_Body.store(body, std::memory_order_relaxed);
        }
        return reinterpret_cast<Body>(const_cast<void*>(body))(args...);
    }

    const char* GetFullName() const { return m_FullName; }
    bool IsResolved() const { return m_Body.load(std::memory_order_relaxed) != nullptr; }

private:
    const char* m_FullName;
    std::atomic<const void*> m_Body{nullptr};
};
