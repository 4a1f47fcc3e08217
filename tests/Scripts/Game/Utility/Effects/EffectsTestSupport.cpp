#include "tests/Scripts/Game/Utility/Effects/EffectsTestSupport.h"

#include "Runtime/Services/CommandLine/SmallUtilities.h"

namespace KelvandorTests
{
namespace
{
std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    return lines;
}

void Collect(const char* message, const char*, LogType)
{
    Lines().emplace_back(message != nullptr ? message : "");
}
} // namespace

LogLines::LogLines()
{
    Lines().clear();
    SetLogTypeCallback(&Collect, false);
}

LogLines::~LogLines()
{
    SetLogTypeCallback(nullptr, false);
}

int LogLines::Count(const std::string& part) const
{
    int count = 0;
    for (const std::string& line : Lines())
        count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

const std::vector<std::string>& LogLines::All() const
{
    return Lines();
}

void EffectsTest::SetUp()
{
    GameScriptTest::SetUp();
    // Fixed draws for every test.
    SeedRandomState(GetGlobalRandomState(), 249u);
}
} // namespace KelvandorTests
