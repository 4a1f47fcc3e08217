// Shared fixture of the scheduler tests: a process-wide scheduler with a
// forced worker count for the life of one test, and a capture of reports.
#pragma once

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Sync/ThreadId.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace JobTest
{
// Processor count that gives `workers` worker threads.
inline int ProcessorsForWorkers(unsigned workers)
{
    return static_cast<int>(workers) + 1;
}

inline void CreateScheduler(unsigned workers)
{
    SetJobSchedulerProcessorCountOverride(ProcessorsForWorkers(workers));
    JobSchedulerCreate();
    SetJobSchedulerProcessorCountOverride(-1);
}

// Console lines written while a capture is installed (main thread only).
inline std::vector<std::string>& CapturedLines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline bool CaptureConsole(int, const char* format, va_list args)
{
    char buffer[2048];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    CapturedLines().push_back(buffer);
    return false;
}

inline bool CapturedContains(const char* text)
{
    for (const std::string& line : CapturedLines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}
// Names parameterised cases after their worker count.
inline std::string WorkerCountName(const ::testing::TestParamInfo<unsigned>& param)
{
    return "Workers" + std::to_string(param.param);
}
} // namespace JobTest

// A scheduler with GetParam() workers.
class JobSchedulerWithWorkers : public ::testing::TestWithParam<unsigned>
{
protected:
    void SetUp() override
    {
        SetMainThreadID();
        JobTest::CreateScheduler(GetParam());
        ASSERT_EQ(GetJobWorkerCount(), GetParam());
    }
    void TearDown() override { JobSchedulerDestroy(); }
};

// A scheduler with a fixed worker count chosen by the test's fixture alias.
template <unsigned kWorkers> class JobSchedulerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMainThreadID();
        JobTest::CreateScheduler(kWorkers);
        JobTest::CapturedLines().clear();
    }
    void TearDown() override
    {
        SetConsolePrintHook(nullptr);
        JobSchedulerDestroy();
    }
    void CaptureReports() { SetConsolePrintHook(JobTest::CaptureConsole); }
};
