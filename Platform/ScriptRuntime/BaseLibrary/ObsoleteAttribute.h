// System.ObsoleteAttribute: on a member kept for old callers. The message
// says what to use instead; the error flag makes a compiler refuse the use.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Attribute.h"

namespace System
{
struct ObsoleteAttribute : Attribute
{
    String* m_Message;
    bool m_IsError;

    void Ctor() {}
    void Ctor(String* message) { m_Message = message; }
    void Ctor(String* message, bool error)
    {
        m_Message = message;
        m_IsError = error;
    }
    String* get_Message() { return m_Message; }
    bool get_IsError() { return m_IsError; }
};
} // namespace System
