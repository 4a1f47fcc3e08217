// Generic conversions for game code: a shuffled copy of an array, a value
// read along a dotted property path, and objects to and from bytes.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/BinaryFormatter.h"
#include "Platform/ScriptRuntime/BaseLibrary/MemoryStream.h"
#include "Platform/ScriptRuntime/BaseLibrary/Random.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/Game/Utility/AssemblyRedirectBinder.h"
#include "Scripts/Game/Utility/ScriptUtility.h"

#include <cstdint>
#include <map>
#include <type_traits>

namespace Kelvandor
{
struct DataConvert : System::Object
{
    // A new array of the same items in random order: each item, in index
    // order, draws non-negative numbers until one no earlier item got; the
    // result lists the items by ascending number. A new generator per call.
    template <class T> static ScriptArray<T>* Shuffled(ScriptArray<T>* items)
    {
        const std::int32_t count = ScriptNullCheck(items)->Length();
        auto* random = ScriptNew<System::Random>();
        // Number to position: no managed reference on the native heap.
        std::map<std::int32_t, std::int32_t> order;
        for (std::int32_t i = 0; i < count; ++i)
        {
            std::int32_t key = random->Next();
            while (order.count(key) != 0)
                key = random->Next();
            order.emplace(key, i);
        }
        ScriptArray<T>* shuffled = ScriptArrayNew<T>(count);
        std::int32_t next = 0;
        for (const auto& entry : order)
            shuffled->AtUnchecked(next++) = items->AtUnchecked(entry.second);
        return shuffled;
    }

    // T's default when the path yields null; a value of another type raises
    // InvalidCastException.
    template <class T> static T GetPathValue(System::Object* source, System::String* path)
    {
        System::Object* value = ScriptUtility::GetValueByPath(source, path);
        if (value == nullptr)
            return T{};
        if constexpr (std::is_pointer_v<T>)
            return ScriptCast<std::remove_pointer_t<T>>(value);
        else
            return ScriptUnbox<T>(value);
    }

    // The value through the binary formatter: its bytes from the start.
    template <class T> static ScriptArray<std::uint8_t>* ToBytes(T value)
    {
        auto* formatter =
            ScriptNew<System::Runtime::Serialization::Formatters::Binary::BinaryFormatter>();
        auto* stream = ScriptNew<System::IO::MemoryStream>();
        formatter->Serialize(stream, AsObject(value));
        stream->set_Position(0);
        return stream->ToArray();
    }

    // Bytes back to a value; the binder lets only the game's [Serializable]
    // types and the base library's numbers, texts and collections be made.
    // Bad bytes raise SerializationException, a value of another type
    // InvalidCastException.
    template <class T> static T FromBytes(ScriptArray<std::uint8_t>* data)
    {
        auto* formatter =
            ScriptNew<System::Runtime::Serialization::Formatters::Binary::BinaryFormatter>();
        formatter->set_Binder(ScriptNew<AssemblyRedirectBinder>());
        System::Object* value = formatter->Deserialize(ScriptNew<System::IO::MemoryStream>(data));
        if constexpr (std::is_pointer_v<T>)
            return ScriptCast<std::remove_pointer_t<T>>(value);
        else
            return ScriptUnbox<T>(value);
    }

private:
    template <class T> static System::Object* AsObject(T value)
    {
        if constexpr (std::is_pointer_v<T>)
            return value;
        else
            return ScriptBoxValue(value);
    }
};
} // namespace Kelvandor
