// libFuzzer target over the game's JSON reader: the input, as text, is read
// into a record with every field kind the stores use (numbers, texts, an
// enumeration, lists and arrays, a nested record, an engine reference).
// Bad text must raise JsonReaderException and nothing else; text that reads
// must write again and read back. Built only with ORVIX_FUZZ (clang).
#include "Scripts/Game/Foundation/Json/GameJson.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Scripts/OrvixEngine/Object.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace GameJsonFuzz
{
using System::String;
template <class T> using List = System::Collections::Generic::List<T>;

enum class Mode : std::int32_t
{
    First,
    Second
};

struct Leaf : System::Object
{
    String* name;
    std::int32_t count;
    void Ctor() {}
};

struct Record : Leaf
{
    float single;
    double wide;
    bool flag;
    std::int64_t big;
    std::uint8_t small;
    Mode mode;
    List<Leaf*>* leaves;
    ScriptArray<std::int32_t>* values;
    List<String*>* texts;
    Leaf* nested;
    OrvixEngine::Object* engineRef;
    void Ctor() {}
};

constexpr const char* kImage = "GameJsonFuzz.dll";
ORVIX_SCRIPT_CLASS(Mode, kImage, "GameJsonFuzz")
{
    ORVIX_ENUM_VALUES(First, Second);
}
ORVIX_SCRIPT_CLASS(Leaf, kImage, "GameJsonFuzz")
{
    ORVIX_FIELDS(name, count);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(Record, kImage, "GameJsonFuzz")
{
    builder.Parent<Leaf>();
    ORVIX_FIELDS(single, wide, flag, big, small, mode, leaves, values, texts, nested, engineRef);
    ORVIX_CONSTRUCTOR();
}

namespace
{
void IgnoreLog(const char*, std::string&, std::string&, int, std::string&, int&, int, std::int32_t)
{
}

bool Start()
{
    StartBehaviourTestEngine();
    SetLogMessageHook(IgnoreLog);
    return true;
}

System::Object* Read(String* text)
{
    return Kelvandor::GameJson::DeserializeObject<Record>(text);
}
} // namespace
} // namespace GameJsonFuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace GameJsonFuzz;
    static const bool s_Started = Start();
    (void)s_Started;
    String* text = ScriptStringNewUTF8(reinterpret_cast<const char*>(data), size);
    System::Object* record = nullptr;
    try
    {
        record = Read(text);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        if (ScriptCatch<Kelvandor::JsonReaderException>(wrapper) == nullptr)
            std::abort(); // anything but the reader's refusal is a finding
        return 0;
    }
    // What was read writes again, and that text reads back.
    String* again = Kelvandor::GameJson::SerializeObject(record);
    try
    {
        Read(again);
    }
    catch (const ZolvacExceptionWrapper&)
    {
        std::abort();
    }
    return 0;
}
