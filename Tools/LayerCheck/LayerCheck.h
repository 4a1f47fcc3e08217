// The layer check: reads the layer order (layers.txt) and every library's
// declared dependencies (CMakeLists.txt), then finds each include and each
// declared dependency that reaches a layer it may not use. Run by ./test on the
// whole tree; a build tool, so it may use the standard library freely.
#pragma once

#include <string>
#include <vector>

namespace layercheck
{
struct Violation
{
    std::string file; // relative to the tree's root
    int line = 0;     // 0 for a whole-file or CMake finding
    std::string message;
};

struct Result
{
    bool configValid = false; // false: layers.txt missing or malformed
    std::vector<Violation> violations;
    int filesChecked = 0;
};

// Checks the tree at `root` against `root`/layers.txt.
Result CheckTree(const std::string& root);

// "file:line: message", one per line.
std::string FormatViolations(const Result& result);
} // namespace layercheck
