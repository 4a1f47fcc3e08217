// Every GoogleTest program starts the engine base once, before its first
// test, as the first start-up stage does: the router's default allocators
// then exist, so engine and global new/delete memory comes from the heaps a
// sanitizer can watch, not from the fallback pool.
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

namespace
{
class EngineBaseEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { StartEngineBaseForTests(); }
};

// gtest owns and deletes the environment.
::testing::Environment* const s_EngineBase =
    ::testing::AddGlobalTestEnvironment(new EngineBaseEnvironment);
} // namespace
