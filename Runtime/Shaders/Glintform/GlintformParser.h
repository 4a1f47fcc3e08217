// The Glintform grammar: the tokens of the current scan to parsed-shader
// records. Hand-written predictive parser for the same language as an
// LALR(1) table parser; its explicit parse stack is bounded so that deep
// nesting in untrusted text fails cleanly with "memory exhausted".
#pragma once

class GlintformParser
{
public:
    // 0 on success, 1 on a syntax error, 2 when the parse stack cannot grow.
    static int Parse();
    // Adds "Parse error: <text>" as an error at the current line.
    static void ReportError(const char* text);
};

enum
{
    kGlintformInitialStackDepth = 200,
    kGlintformMaxStackDepth = 10000,
};
