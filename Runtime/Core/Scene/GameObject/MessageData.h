// MessageData: the argument record handed with an engine message to the
// handlers of a GameObject's components. It carries the parameter kind (0 for
// none, 100000 and above for plain values, else the class ID of an object
// parameter) and one value of that kind. Handlers may change the value (the
// physics modules return results through it). Lives on the sender's stack.
#pragma once

#include "Runtime/Core/Objects/Messages/EngineMessages.h"

#include <cstdint>

class Object;

struct MessageData
{
    MessageData() = default;

    static MessageData FromInt(int value)
    {
        MessageData data;
        data.type = kMessageParameterInt;
        data.m_Int = value;
        return data;
    }
    static MessageData FromBool(bool value)
    {
        MessageData data;
        data.type = kMessageParameterBool;
        data.m_Int = value ? 1 : 0;
        return data;
    }
    static MessageData FromFloat(float value)
    {
        MessageData data;
        data.type = kMessageParameterFloat;
        data.m_Float = value;
        return data;
    }
    // An object parameter: type is the object's class ID (the message's kind).
    static MessageData FromObject(Object* object, int classID)
    {
        MessageData data;
        data.type = classID;
        data.m_Pointer = object;
        return data;
    }
    // A record of a native-only kind (collisions, velocity changes...).
    static MessageData FromPointer(void* record, int kind)
    {
        MessageData data;
        data.type = kind;
        data.m_Pointer = record;
        return data;
    }

    int GetInt() const { return m_Int; }
    bool GetBool() const { return m_Int != 0; }
    float GetFloat() const { return m_Float; }
    Object* GetObject() const { return static_cast<Object*>(m_Pointer); }
    void* GetPointer() const { return m_Pointer; }

    // The parameter kind of the value; 0 when there is none.
    int type = kMessageParameterNone;

private:
    union
    {
        int m_Int;
        float m_Float;
        void* m_Pointer = nullptr;
    };
};
