// IEnumerator, IEnumerator<T> and IDisposable, and the compact form of an
// iterator method (`IEnumerator Run() { ... yield return x; ... }`), the
// shape of coroutines: a class deriving from ScriptIterator whose fields are
// the method's locals (so the collector sees them between steps) and whose
// MoveNext_Impl is the body between ORVIX_ITERATOR_BEGIN and
// ORVIX_ITERATOR_END, each `yield return x` an ORVIX_YIELD(x).
//
//   struct Countdown : ScriptIterator {
//       std::int32_t m_From; std::int32_t m_Left;
//       bool MoveNext_Impl() {
//           ORVIX_ITERATOR_BEGIN
//           for (m_Left = m_From; m_Left > 0; --m_Left) ORVIX_YIELD(m_Left);
//           ORVIX_ITERATOR_END
//       }
//   };
//   ORVIX_SCRIPT_CLASS(Countdown, ...) { builder.Parent<ScriptIterator>();
//   ORVIX_OVERRIDES(MoveNext); }
//
//   for (System::Object* step : ScriptEnumerate(iterator)) ...   // foreach over an IEnumerator
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace System
{
struct IDisposable : Object
{
    ORVIX_INTERFACE_METHOD(Dispose, void())
};

namespace Collections
{
struct IEnumerator : Object
{
    ORVIX_INTERFACE_METHOD(MoveNext, bool())
    ORVIX_INTERFACE_METHOD(get_Current, Object*())
    ORVIX_INTERFACE_METHOD(Reset, void())
};
} // namespace Collections
} // namespace System

struct ScriptIterator : System::Object
{
    System::Object* m_Current;
    // 0 before the first step, then where the body stopped; -1 when done.
    std::int32_t m_State;

    ORVIX_ABSTRACT(MoveNext, bool())
    System::Object* get_Current() { return m_Current; }
    // Iterators cannot restart: NotSupportedException.
    void Reset();
    void Dispose() { m_State = -1; }
};

#define ORVIX_ITERATOR_BEGIN                                                                       \
    switch (m_State)                                                                               \
    {                                                                                              \
    case 0:
#define ORVIX_YIELD(value)                                                                         \
    do                                                                                             \
    {                                                                                              \
        m_Current = ScriptBoxValue(value);                                                         \
        m_State = __LINE__;                                                                        \
        return true;                                                                               \
    case __LINE__:;                                                                                \
    } while (0)
#define ORVIX_ITERATOR_END                                                                         \
    default:                                                                                       \
        break;                                                                                     \
        }                                                                                          \
        m_State = -1;                                                                              \
        m_Current = nullptr;                                                                       \
        return false;

// foreach over an IEnumerator (steps through its interface methods).
struct ScriptEnumeration
{
    System::Collections::IEnumerator* m_Enumerator;

    struct Iterator
    {
        System::Collections::IEnumerator* m_Enumerator;
        bool m_HasCurrent;
        System::Object* operator*() const { return m_Enumerator->get_Current(); }
        Iterator& operator++()
        {
            m_HasCurrent = m_Enumerator->MoveNext();
            return *this;
        }
        bool operator!=(const Iterator&) const { return m_HasCurrent; }
    };
    Iterator begin() { return {m_Enumerator, ScriptNullCheck(m_Enumerator)->MoveNext()}; }
    Iterator end() { return {m_Enumerator, false}; }
};

inline ScriptEnumeration ScriptEnumerate(System::Object* enumerator)
{
    return {ScriptCast<System::Collections::IEnumerator>(enumerator)};
}
