// The parse entry: set-up of the parser variables, the scan and the parse,
// and tear-down.
#include "Runtime/Shaders/Glintform/GlintformLexer.h"
#include "Runtime/Shaders/Glintform/GlintformParser.h"
#include "Runtime/Shaders/Glintform/GlintformRecords.h"

// The caller owns the returned shader; a failed parse returns null. Parser state is process-wide,
// so calls must not overlap.
Glintform::ParserShader* ParseGlintform(const char* text, std::size_t length, int rendererType,
                                        ShaderMessageSet& messages)
{
    if (!text)
        length = 0;
    // The length test comes first, so a null or very short text is never indexed.
    if (length >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    {
        text += 3;
        length -= 3;
    }
    GlintformParserGlobals& globals = GetGlintformParserGlobals();
    globals.rendererType = rendererType;
    ParserStateStack::Push(new Glintform::ParserState(Glintform::ParserState::MakeDefault()));
    globals.currentShaderName.reserve(99);
    globals.currentShaderName.clear();
    globals.messages = &messages;
    globals.shader = new Glintform::ParserShader();

    GlintformLexer::BeginScan(text ? text : "", length);
    int result = GlintformParser::Parse();
    GlintformLexer::EndScan();

    globals.currentShaderName.shrink_to_fit();
    // A failed parse leaves the states of its unclosed blocks here, so the whole stack is cleared.
    ParserStateStack::Clear();
    // Taken out of the globals first, so they keep no pointer to the shader on either outcome.
    Glintform::ParserShader* shader = globals.shader;
    globals.shader = nullptr;
    globals.messages = nullptr;
    if (result != 0)
    {
        delete shader;
        return nullptr;
    }
    return shader;
}
