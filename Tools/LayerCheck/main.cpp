// orvix-layer-check [root]: checks the tree against layers.txt; exit 1 on any
// include or dependency that reaches a layer it may not use.
#include "Tools/LayerCheck/LayerCheck.h"

#include <cstdio>

int main(int argc, char** argv)
{
    const char* root = argc > 1 ? argv[1] : ".";
    const layercheck::Result result = layercheck::CheckTree(root);
    std::fputs(layercheck::FormatViolations(result).c_str(), stderr);
    if (!result.configValid || !result.violations.empty())
    {
        std::fprintf(stderr, "layer check: %zu violation(s)\n", result.violations.size());
        return 1;
    }
    std::printf("layer check: %d files, every include within its layers\n", result.filesChecked);
    return 0;
}
