#include "Runtime/GfxDevice/Core/GpuProgram.h"

#include <gtest/gtest.h>

TEST(ExtractDefineBlock, SplitsStageBlocks)
{
    struct Case
    {
        const char* keyword;
        const char* source;
        const char* block;
        const char* remainder;
    };
    const Case cases[] = {
        {"VERTEX", "common\n#ifdef VERTEX\nv();\n#endif\n#ifdef FRAGMENT\nf();\n#endif\ntail",
         "\nv();\n", "common\n#ifdef FRAGMENT\nf();\n#endif\ntail"},
        {"FRAGMENT", "common\n#ifdef VERTEX\nv();\n#endif\n#ifdef FRAGMENT\nf();\n#endif\ntail",
         "\nf();\n", "common\n#ifdef VERTEX\nv();\n#endif\ntail"},
        // A longer keyword is not the block.
        {"VERTEX", "#ifdef VERTEXLIT\nx\n#endif\n", "", "#ifdef VERTEXLIT\nx\n#endif\n"},
        // Nested pairs stay inside.
        {"VERTEX", "#ifdef VERTEX\n#if A\na\n#endif\n#ifndef B\nb\n#endif\n#endif\nrest",
         "\n#if A\na\n#endif\n#ifndef B\nb\n#endif\n", "rest"},
        // Two blocks are concatenated.
        {"VERTEX", "a\n#ifdef VERTEX\n1\n#endif\nb\n#ifdef VERTEX\n2\n#endif\n", "\n1\n\n2\n", "a\nb\n"},
        // Unterminated block is left out.
        {"VERTEX", "x\n#ifdef VERTEX\nv\n", "", "x\n#ifdef VERTEX\nv\n"},
        {"VERTEX", "no blocks here", "", "no blocks here"},
        {"VERTEX", "#ifdef VERTEX", "", "#ifdef VERTEX"},
    };
    for (const Case& c : cases)
    {
        std::string remainder = "stale";
        EXPECT_EQ(ExtractDefineBlock(c.keyword, c.source, &remainder), c.block) << c.source;
        EXPECT_EQ(remainder, c.remainder) << c.source;
        EXPECT_EQ(ExtractDefineBlock(c.keyword, c.source, nullptr), c.block);
    }
}
