/*
 * Turns the token stream into a ParserShader tree by recursive descent with one token of
 * lookahead. Category, subshader and pass blocks push a copy of the current state, let state
 * commands change it and pop it, so settings flow inward. A finished pass is built from the top
 * state, a finished subshader goes to the shader in the parser globals, and programs travel from
 * ProgramBlock to PassBlock through slots in those globals. The first syntax error ends the parse
 * without recovery. The globals, a default state and the scan must be set up before Parse is
 * called.
 */
#include "Runtime/Shaders/Glintform/GlintformParser.h"

#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Shaders/Glintform/GlintformLexer.h"
#include "Runtime/Shaders/Glintform/GlintformRecords.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"

#include <cstdio>
#include <memory>

// [SECTION] Helpers
// [SECTION] Values
// [SECTION] State commands
// [SECTION] Texture stages and combiners
// [SECTION] Programs
// [SECTION] Properties
// [SECTION] Passes, subshaders and the file

using namespace Glintform;

namespace
{
// [SECTION] Helpers

// Stack entries a nested category holds while its contents are parsed, and
// the room the deepest construct inside one needs.
const int kCategoryStackCost = 4;
const int kInnerStackReserve = 24;

// Drops the fraction, clamps at the int limits and turns NaN into 0. The bound 2147483520 is the
// largest float below 2^31, so 3000000000 becomes 2147483647, while 2.9 becomes 2 and -2.9 becomes
// -2.
int ToInt(float value)
{
    // Text numbers are unbounded; keep the truncation defined.
    if (!(value > -2147483520.0f))
        return value != value ? 0 : -2147483647 - 1;
    if (value >= 2147483520.0f)
        return 2147483647;
    return static_cast<int>(value);
}

// Changes ASCII letters only, so the result does not depend on the locale and the bytes of
// multi-byte characters pass through as they are.
std::string ToUpper(const std::string& text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

std::int32_t PropertyID(const std::string& name)
{
    std::int32_t id = -1;
    FastPropertyName::Init(&id, name.c_str());
    return id;
}

// A line of -2 stands for the scanner's current line, which is that of the lookahead token and may
// lie below the text just parsed. Without a message set in the globals the text is dropped.
void AddMessage(const std::string& text, bool warning, int line = -2)
{
    if (ShaderMessageSet* messages = GetGlintformParserGlobals().messages)
        messages->Add(text, line == -2 ? GlintformLexer::GetLine() : line, warning, false);
}

// Replaces the first %s only, by plain text substitution, so a percent sign in the argument is
// copied as it stands.
void AddFormatted(const char* format, const std::string& argument, bool warning, int line = -2)
{
    std::string text(format);
    std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, argument);
    AddMessage(text, warning, line);
}

// Ties the list to DestroySubProgramList, so a ProgramBlock that returns early on a syntax error
// also gives up the subprograms read so far.
typedef std::unique_ptr<ParserSubProgramList, void (*)(ParserSubProgramList*)> ProgramListPtr;

// m_Token is the token not yet consumed and m_Value its value. A rule method starts with its first
// token there and, on success, leaves the token that follows its construct. False means that the
// error is already reported and the caller only has to return false too.
class Parser
{
public:
    // Gives 0 for success, 1 for a syntax error and 2 when categories nest too deeply.
    int Run();

private:
    // Token handling
    void Advance()
    {
        m_PrevLine = GlintformLexer::GetLine();
        m_Token = GlintformLexer::NextToken();
        // The old value is overwritten here, so a rule must copy what it needs from m_Value before
        // it advances.
        m_Value = GlintformLexer::Value();
    }
    bool Is(int token) const { return m_Token == token; }
    bool Fail()
    {
        // Only the first error is reported; once m_Status is set, further calls add no message.
        // The result is false either way, so rules can end with a plain return of this call.
        if (m_Status == 0)
        {
            GlintformParser::ReportError("syntax error");
            m_Status = 1;
        }
        return false;
    }
    bool Expect(int token)
    {
        if (m_Token != token)
            return Fail();
        Advance();
        return true;
    }
    // The three Take helpers write to out only when the token matches, and they copy the value
    // before Advance replaces it.
    bool TakeNumber(float& out)
    {
        if (!Is(kTokNumber))
            return Fail();
        out = m_Value.floatValue;
        Advance();
        return true;
    }
    bool TakeText(int token, std::string& out)
    {
        if (!Is(token))
            return Fail();
        out = m_Value.text;
        Advance();
        return true;
    }
    bool TakeInt(int token, int& out)
    {
        if (!Is(token))
            return Fail();
        out = m_Value.intValue;
        Advance();
        return true;
    }

    // Values
    bool Value(ShaderPropertyValue& out);
    bool TokenOrRef(int token, ShaderPropertyValue& out);
    bool OnOffValue(ShaderPropertyValue& out);
    bool Switch(bool& out);
    bool Colour(ParsedColorValue& out);

    // State commands
    static bool IsStateCommandStart(int token);
    bool StateCommand();
    bool Tags(ParsedTagMap& into);
    bool BindChannels();
    // Material, Fog and Stencil: the block works on a copy of the state and
    // copies back only its own values.
    typedef bool (Parser::*BlockCommand)(ParserState& state, bool& handled);
    typedef void (*CopyBack)(ParserState& outer, const ParserState& inner);
    bool CopyBackBlock(int keyword, BlockCommand command, CopyBack copyBack);
    bool MaterialCommand(ParserState& s, bool& handled);
    bool FogCommand(ParserState& s, bool& handled);
    bool StencilCommand(ParserState& s, bool& handled);

    // Texture stages
    bool TextureStage(std::vector<ParserTextureStage>& stages);
    bool CombineSource(int& out);
    bool Combiner(std::uint32_t& out);

    // Programs
    bool ProgramBlock();
    bool SubProgramBlock(ParserSubProgramList& list);
    bool SubProgramItem(ParserSubProgram* record);

    // Properties
    bool PropertiesBlock();
    bool Property();
    bool Vector4(float out[4]);

    // Passes, subshaders and the file
    bool ShaderItem();
    bool CategoryBlock();
    bool SubShaderBlock();
    bool PassBlock(std::vector<ParserBasePass*>& passes);
    bool GrabPassBlock(std::vector<ParserBasePass*>& passes);

    int m_Token = 0;
    GlintformTokenValue m_Value;
    int m_Status = 0;
    // Stack entries counted against kGlintformMaxStackDepth. Only categories change it after the
    // start, as no other construct here can contain itself.
    int m_Depth = 0;
    // The line when the last consumed token was read: a rule's action runs
    // as its last token is taken, before the next one is scanned.
    int m_PrevLine = 1;
};

// [SECTION] Values

bool Parser::Value(ShaderPropertyValue& out)
{
    if (Is(kTokNumber))
    {
        // An ID of -1 marks a plain number. A reference stores its property ID with 0 as the
        // value, so the value comes from the shader text only when the ID is -1.
        out = {m_Value.floatValue, -1};
        Advance();
        return true;
    }
    if (Is(kTokPropertyRef))
    {
        out = {0.0f, PropertyID(m_Value.text)};
        Advance();
        return true;
    }
    return Fail();
}

// Keyword values are stored as floats, so one field can hold a fixed choice or a property
// reference in the same form. The caller names the accepted kind: Cull passes kTokCullMode, and a
// blend factor in that place is a syntax error.
bool Parser::TokenOrRef(int token, ShaderPropertyValue& out)
{
    if (Is(token))
    {
        out = {static_cast<float>(m_Value.intValue), -1};
        Advance();
        return true;
    }
    if (Is(kTokPropertyRef))
    {
        out = {0.0f, PropertyID(m_Value.text)};
        Advance();
        return true;
    }
    return Fail();
}

bool Parser::OnOffValue(ShaderPropertyValue& out)
{
    if (Is(kTokOn) || Is(kTokOff))
    {
        out = {Is(kTokOn) ? 1.0f : 0.0f, -1};
        Advance();
        return true;
    }
    if (!Is(kTokPropertyRef))
        return Fail();
    out = {0.0f, PropertyID(m_Value.text)};
    Advance();
    return true;
}

// Takes no property reference, unlike OnOffValue, because the target is a plain bool with no room
// for an ID.
bool Parser::Switch(bool& out)
{
    if (!Is(kTokOn) && !Is(kTokOff))
        return Fail();
    out = Is(kTokOn);
    Advance();
    return true;
}

// Accepts one reference for the whole colour, which sets only the ID, or a bracketed list whose
// components may each be a number or a reference. A missing fourth component becomes 1, so (0.2,
// 0.4, 0.6) is stored with an alpha of 1. The reset at the start keeps old components and an old
// ID from surviving.
bool Parser::Colour(ParsedColorValue& out)
{
    out = ParsedColorValue();
    if (Is(kTokPropertyRef))
    {
        out.id = PropertyID(m_Value.text);
        Advance();
        return true;
    }
    if (!Expect('(') || !Value(out.v[0]) || !Expect(',') || !Value(out.v[1]) || !Expect(',') ||
        !Value(out.v[2]))
        return false;
    if (Is(')'))
    {
        out.v[3] = {1.0f, -1};
        Advance();
        return true;
    }
    return Expect(',') && Value(out.v[3]) && Expect(')');
}

// [SECTION] State commands

bool Parser::IsStateCommandStart(int token)
{
    // This list must match the cases of StateCommand. A token missing here ends the command loops
    // early and is then refused by the enclosing rule; one listed here without a case there fails
    // in that method's default.
    switch (token)
    {
    case kTokLOD: case kTokName: case kTokTags: case kTokBindChannels: case kTokMaterial:
    case kTokFog: case kTokStencil: case kTokColor: case kTokLighting:
    case kTokSeparateSpecular: case kTokZWrite: case kTokAlphaToMask: case kTokZTest:
    case kTokColorMaterial: case kTokColorMask: case kTokAlphaTest: case kTokCull:
    case kTokBlend: case kTokBlendOp: case kTokOffset: case kTokGpuProgramID: case kTokProgram:
        return true;
    default:
        return false;
    }
}

bool Parser::Tags(ParsedTagMap& into)
{
    if (!Expect(kTokTags) || !Expect('{'))
        return false;
    // Collected apart from the target because repeats are treated differently: inside one block
    // the last value of a name is kept, while a name already in the target is left alone. A
    // subshader therefore cannot override a tag it inherited from its category.
    ParsedTagMap block;
    while (Is(kTokIdentifier) || Is(kTokString))
    {
        // Both sides must be of the same kind, identifier with identifier or string with string; a
        // mix is a syntax error.
        int kind = m_Token;
        std::string name = m_Value.text, value;
        Advance();
        if (!Expect('=') || !TakeText(kind, value))
            return false;
        block[ShaderTagRegistry::GetOrCreate(name.c_str())] = ShaderTagRegistry::GetOrCreate(value.c_str());
    }
    if (!Expect('}'))
        return false;
    // Names already present keep their values: the first block wins.
    for (const auto& entry : block)
        into.insert(entry);
    return true;
}

bool Parser::BindChannels()
{
    if (!Expect(kTokBindChannels) || !Expect('{'))
        return false;
    // Bindings gather here and reach the state only after the closing brace. The do loop asks for
    // at least one Bind, so an empty block is a syntax error.
    ParsedChannelBindings block;
    do
    {
        std::string name;
        int channel = 0;
        if (!Expect(kTokBind) || !TakeText(kTokString, name) || !Expect(',') || !TakeInt(kTokChannel, channel))
            return false;
        BindParsedChannel(block, GetShaderChannelFromName(name), channel, true,
                          GetGlintformParserGlobals().messages);
    } while (Is(kTokBind));
    if (!Expect('}'))
        return false;
    MergeParsedChannels(ParserStateStack::Top().channels, block);
    return true;
}

// Runs the command until it clears handled without consuming the token, which means that no
// keyword of the block matched and the token must be the closing brace. On a failure the pushed
// copy stays on the stack until ParseGlintform clears it.
bool Parser::CopyBackBlock(int keyword, BlockCommand command, CopyBack copyBack)
{
    if (!Expect(keyword) || !Expect('{'))
        return false;
    ParserStateStack::PushCopy();
    for (;;)
    {
        bool handled = true;
        if (!(this->*command)(ParserStateStack::Top(), handled))
            return false;
        if (handled)
            continue;
        if (!Expect('}'))
            return false;
        // Copied out before the pop, because afterwards Top refers to the enclosing state that
        // copyBack writes to.
        ParserState inner = ParserStateStack::Top();
        ParserStateStack::Pop();
        copyBack(ParserStateStack::Top(), inner);
        return true;
    }
}

// A repeated keyword overwrites the earlier value, and one left out keeps what the pushed copy
// inherited. Fog and Stencil blocks work the same way.
bool Parser::MaterialCommand(ParserState& s, bool& handled)
{
    switch (m_Token)
    {
    case kTokAmbient: Advance(); return Colour(s.matAmbient);
    case kTokDiffuse: Advance(); return Colour(s.matDiffuse);
    case kTokSpecular: Advance(); return Colour(s.matSpecular);
    case kTokEmission: Advance(); return Colour(s.matEmission);
    case kTokShininess: Advance(); return Value(s.shininess);
    default: handled = false; return true;
    }
}

// The fields here must cover all that MaterialCommand can change; a field added there but not here
// would be lost when the inner state is popped. CopyFog and CopyStencil are tied to their commands
// in the same way.
void CopyMaterial(ParserState& outer, const ParserState& inner)
{
    outer.matAmbient = inner.matAmbient;
    outer.matDiffuse = inner.matDiffuse;
    outer.matSpecular = inner.matSpecular;
    outer.matEmission = inner.matEmission;
    outer.shininess = inner.shininess;
}

bool Parser::FogCommand(ParserState& s, bool& handled)
{
    switch (m_Token)
    {
    case kTokColor: Advance(); return Colour(s.fogColor);
    case kTokMode: Advance(); return TakeInt(kTokFogMode, s.fogMode);
    case kTokDensity: Advance(); return Value(s.fogDensity);
    // Both ends are required, start first, and each may be a number or a property reference of its
    // own.
    case kTokRange: Advance(); return Value(s.fogStart) && Expect(',') && Value(s.fogEnd);
    default: handled = false; return true;
    }
}

void CopyFog(ParserState& outer, const ParserState& inner)
{
    outer.fogStart = inner.fogStart;
    outer.fogEnd = inner.fogEnd;
    outer.fogDensity = inner.fogDensity;
    outer.fogColor = inner.fogColor;
    outer.fogMode = inner.fogMode;
}

bool Parser::StencilCommand(ParserState& s, bool& handled)
{
    // Token, face (0 general, 1 front, 2 back), slot (0 pass, 1 fail, 2 depth fail, 3 compare).
    static const struct
    {
        int token, face, slot;
    } kOps[] = {
        {kTokComp, 0, 3}, {kTokCompFront, 1, 3}, {kTokCompBack, 2, 3},
        {kTokStencilPass, 0, 0}, {kTokFail, 0, 1}, {kTokZFail, 0, 2},
        {kTokPassFront, 1, 0}, {kTokFailFront, 1, 1}, {kTokZFailFront, 1, 2},
        {kTokPassBack, 2, 0}, {kTokFailBack, 2, 1}, {kTokZFailBack, 2, 2},
    };
    switch (m_Token)
    {
    case kTokRef: Advance(); return Value(s.stencilRef);
    case kTokReadMask: Advance(); return Value(s.stencilReadMask);
    case kTokWriteMask: Advance(); return Value(s.stencilWriteMask);
    default: break;
    }
    for (const auto& op : kOps)
    {
        if (m_Token == op.token)
        {
            Advance();
            // Slot 3 takes a compare function, the other slots a stencil operation. kTokZFailBack,
            // for example, fills stencilOp[2][2]. The general face is stored separately and not
            // spread to front and back here, so general and per-face keywords may come in either
            // order.
            return TokenOrRef(op.slot == 3 ? kTokCompareFunc : kTokStencilOp, s.stencilOp[op.face][op.slot]);
        }
    }
    handled = false;
    return true;
}

void CopyStencil(ParserState& outer, const ParserState& inner)
{
    outer.stencilRef = inner.stencilRef;
    outer.stencilReadMask = inner.stencilReadMask;
    outer.stencilWriteMask = inner.stencilWriteMask;
    for (int face = 0; face < 3; ++face)
        for (int k = 0; k < 4; ++k)
            outer.stencilOp[face][k] = inner.stencilOp[face][k];
}

bool Parser::StateCommand()
{
    // Refers to the innermost state, so a command affects what follows in its block and the blocks
    // nested there, not passes already built. Block commands push onto the same stack, so this
    // reference is not used after they run.
    ParserState& s = ParserStateStack::Top();
    float number = 0.0f;
    switch (m_Token)
    {
    case kTokLOD:
        Advance();
        if (!TakeNumber(number))
            return false;
        s.lod = ToInt(number);
        return true;
    case kTokName:
    {
        Advance();
        std::string name;
        if (!TakeText(kTokString, name))
            return false;
        // Stored in upper case, as in GrabPassBlock, so names that differ only in ASCII case
        // become equal.
        s.name = ToUpper(name);
        return true;
    }
    case kTokTags: return Tags(s.tags);
    case kTokBindChannels: return BindChannels();
    case kTokMaterial: return CopyBackBlock(kTokMaterial, &Parser::MaterialCommand, CopyMaterial);
    case kTokFog: return CopyBackBlock(kTokFog, &Parser::FogCommand, CopyFog);
    case kTokStencil: return CopyBackBlock(kTokStencil, &Parser::StencilCommand, CopyStencil);
    case kTokColor: Advance(); return Colour(s.color);
    case kTokLighting: Advance(); return Switch(s.lighting);
    case kTokSeparateSpecular: Advance(); return Switch(s.separateSpecular);
    case kTokZWrite: Advance(); return OnOffValue(s.zWrite);
    case kTokAlphaToMask: Advance(); return OnOffValue(s.alphaToMask);
    case kTokZTest:
        Advance();
        if (Is(kTokOn) || Is(kTokOff))
        {
            // On and Off are stored as the fixed codes 4 and 0; other words must arrive as compare
            // tokens that carry their own code.
            s.zTest = {Is(kTokOn) ? 4.0f : 0.0f, -1};
            Advance();
            return true;
        }
        return TokenOrRef(kTokCompareFunc, s.zTest);
    case kTokColorMaterial: Advance(); return TakeInt(kTokColorMaterialMode, s.colorMaterial);
    case kTokColorMask:
        Advance();
        if (Is(kTokOff))
        {
            s.colorMask = {0.0f, -1};
            Advance();
            return true;
        }
        return TokenOrRef(kTokColorMaskValue, s.colorMask);
    case kTokAlphaTest:
        Advance();
        if (Is(kTokOff))
        {
            s.alphaTestFunc = 0;
            Advance();
            return true;
        }
        if (Is(kTokOn))
        {
            // On uses compare code 4, as ZTest does, and still needs the reference value that
            // follows. Off takes no value.
            Advance();
            s.alphaTestFunc = 4;
            return Value(s.alphaTestRef);
        }
        {
            ShaderPropertyValue compare;
            if (!TokenOrRef(kTokCompareFunc, compare))
                return false;
            s.alphaTestFunc = ToInt(compare.value);
            return Value(s.alphaTestRef);
        }
    case kTokCull:
        Advance();
        if (Is(kTokOff))
        {
            s.cull = {0.0f, -1};
            Advance();
            return true;
        }
        return TokenOrRef(kTokCullMode, s.cull);
    case kTokBlend:
        Advance();
        if (Is(kTokOff))
        {
            // Off writes all four factors, so separate alpha factors inherited from an outer block
            // do not outlive it.
            s.srcBlend = {1, -1};
            s.dstBlend = {0, -1};
            s.srcBlendAlpha = {1, -1};
            s.dstBlendAlpha = {0, -1};
            Advance();
            return true;
        }
        if (!TokenOrRef(kTokBlendFactor, s.srcBlend) || !TokenOrRef(kTokBlendFactor, s.dstBlend))
            return false;
        if (Is(','))
        {
            Advance();
            return TokenOrRef(kTokBlendFactor, s.srcBlendAlpha) && TokenOrRef(kTokBlendFactor, s.dstBlendAlpha);
        }
        // Without a second pair the alpha factors copy the colour ones, property IDs included. A
        // command with one pair therefore also replaces alpha factors set earlier; only a comma
        // and a second pair make them differ.
        s.srcBlendAlpha = s.srcBlend;
        s.dstBlendAlpha = s.dstBlend;
        return true;
    case kTokBlendOp:
        Advance();
        if (!TokenOrRef(kTokBlendOpValue, s.blendOp))
            return false;
        if (Is(','))
        {
            Advance();
            return TokenOrRef(kTokBlendOpValue, s.blendOpAlpha);
        }
        // One operation serves colour and alpha alike unless a second follows the comma.
        s.blendOpAlpha = s.blendOp;
        return true;
    case kTokOffset:
        Advance();
        return Value(s.offsetFactor) && Expect(',') && Value(s.offsetUnits);
    case kTokGpuProgramID:
        Advance();
        if (!TakeNumber(number))
            return false;
        s.gpuProgramID = ToInt(number);
        return true;
    // The result goes to the program slots in the parser globals and not to the state, so state
    // copies do not carry it.
    case kTokProgram: return ProgramBlock();
    default: return Fail();
    }
}

// [SECTION] Texture stages and combiners

bool Parser::CombineSource(int& out)
{
    if (Is(kTokOne))
    {
        Advance();
        if (!Expect('-') || !TakeInt(kTokCombineSource, out))
            return false;
        // Bit 3 marks one minus the source: a source code of 2 becomes 10.
        out |= 8;
        return true;
    }
    return TakeInt(kTokCombineSource, out);
}

// Packs a combiner into 32 bits, one byte each for scale, first source, operation and second
// source, from the top down. With source codes 1 and 2, a product followed by the double keyword
// gives 0x02010102. A lone source leaves the operation and the second source at 0, and the scale
// is 1 without a suffix.
bool Parser::Combiner(std::uint32_t& out)
{
    int a = 0, b = 0, c = 0;
    std::uint32_t operation = 0;
    if (!CombineSource(a))
        return false;
    switch (m_Token)
    {
    case '*':
        Advance();
        if (!CombineSource(b))
            return false;
        if (Is('+') || Is('-'))
        {
            // Noted before Advance replaces the token. The forms *- and *+- are still accepted,
            // with a warning, and give the same code as *+.
            bool minus = Is('-');
            Advance();
            if (!minus && Is('-'))
            {
                Advance();
                AddMessage("Support for SetTexture combiner *+- has been removed", true);
            }
            else if (minus)
                AddMessage("Support for SetTexture combiner *- has been removed", true);
            if (!CombineSource(c))
                return false;
            // The layout has no byte for a third source, so b moves into the low bits of the
            // operation and c takes the last byte. With b as 2 and c as 3, the operation is 0xA2
            // and the last byte 3.
            operation = 0xA0u | static_cast<std::uint32_t>(b);
            b = c;
        }
        else
            operation = 1;
        break;
    case '+':
        Advance();
        if (Is('-'))
        {
            Advance();
            AddMessage("Support for SetTexture combiner +- has been removed", true);
        }
        if (!CombineSource(b))
            return false;
        operation = 2;
        break;
    case '-':
        Advance();
        if (!CombineSource(b))
            return false;
        operation = 4;
        break;
    case kTokLerp:
        Advance();
        if (!Expect('(') || !CombineSource(c) || !Expect(')') || !CombineSource(b))
            return false;
        // The factor in brackets goes into the low bits of the operation, so a factor code of 3
        // gives 0x83.
        operation = 0x80u | static_cast<std::uint32_t>(c);
        break;
    case kTokDot3:
    case kTokDot3RGBA:
        AddMessage(Is(kTokDot3) ? "Support for SetTexture combiner dot3 has been removed"
                                : "Support for SetTexture combiner dot3rgba has been removed",
                   true);
        Advance();
        if (!CombineSource(b))
            return false;
        // After the warning, both dot products are encoded with the operation of a plain sum.
        operation = 2;
        break;
    default: break;
    }
    std::uint32_t scale = 1;
    if (Is(kTokDouble) || Is(kTokQuad))
    {
        scale = Is(kTokDouble) ? 2 : 4;
        Advance();
    }
    out = (scale << 24) | (static_cast<std::uint32_t>(a) << 16) | (operation << 8) | static_cast<std::uint32_t>(b);
    return true;
}

bool Parser::TextureStage(std::vector<ParserTextureStage>& stages)
{
    std::string name;
    if (!Expect(kTokSetTexture) || !TakeText(kTokPropertyRef, name))
        return false;
    ParserTextureStage stage;
    stage.textureName = PropertyID(name);
    if (Is('{'))
    {
        Advance();
        // Entries may come in any order, and of repeated constant colours or combiners the last
        // one counts. A token that starts no entry must be the closing brace, so end of input
        // stops the loop with an error.
        for (bool done = false; !done;)
        {
            switch (m_Token)
            {
            case kTokConstantColor:
            {
                Advance();
                ParsedColorValue colour;
                if (!Colour(colour))
                    return false;
                for (int k = 0; k < 4; ++k)
                    stage.constantColor[k] = colour.v[k];
                stage.constantColorID = colour.id;
                stage.hasConstantColor = true;
                break;
            }
            case kTokCombine:
            {
                Advance();
                std::uint32_t code = 0;
                if (!Combiner(code))
                    return false;
                // One combiner serves colour and alpha until a second one follows the comma.
                stage.colorCombiner = code;
                stage.alphaCombiner = code;
                if (Is(','))
                {
                    Advance();
                    if (!Combiner(code))
                        return false;
                    // Sets bit 2 in both source bytes of a separate alpha code: 0x01010102 becomes
                    // 0x01050106. A combiner shared with colour is stored without these bits.
                    stage.alphaCombiner = code | 0x40004u;
                }
                break;
            }
            case kTokMatrix:
            {
                Advance();
                std::string matrix;
                if (!TakeText(kTokPropertyRef, matrix))
                    return false;
                // This is the one matrix name with an effect; another name is accepted but only
                // causes a warning.
                if (matrix == "orvix_LightmapMatrix")
                    stage.usesLightmapMatrix = true;
                else
                    AddFormatted("Fixed function texture matrix '%s' used; they don't do anything now", matrix, true);
                break;
            }
            default:
                if (!Expect('}'))
                    return false;
                done = true;
            }
        }
    }
    // A stage without a block is added too, with its default values, so the list keeps the order
    // of the text.
    stages.push_back(stage);
    return true;
}

// [SECTION] Programs

bool Parser::SubProgramItem(ParserSubProgram* record)
{
    // The record is null inside a skipped subprogram. Its tokens are still consumed and checked,
    // so a syntax error there fails the whole parse, but nothing is stored; each write below must
    // therefore test the record first.
    std::string name;
    float index = 0.0f, count = 0.0f;
    // Tells the shared code after the switch what to read. The last digit is the type, and a value
    // above 10 means a vector with a required count: 13 is type 3 with a count from the text,
    // while 3 is type 3 with a count of 1.
    int vectorType = -1;
    switch (m_Token)
    {
    case kTokString:
        if (record)
            record->programText = m_Value.text;
        Advance();
        return true;
    case kTokBind:
    {
        Advance();
        int channel = 0;
        // No comma stands between name and channel here, unlike in a BindChannels block.
        if (!TakeText(kTokString, name) || !TakeInt(kTokChannel, channel))
            return false;
        if (record)
            BindParsedChannel(record->channels, GetShaderChannelFromName(name), channel, false,
                              GetGlintformParserGlobals().messages);
        return true;
    }
    case kTokFloat:
    case kTokVector:
    {
        bool vector = Is(kTokVector);
        Advance();
        if (!TakeNumber(index) || !TakeText(kTokPropertyRef, name))
            return false;
        count = vector ? 4.0f : 1.0f;
        // A vector may give its count and otherwise gets 4. A float takes none, so a number after
        // its name is a syntax error at the next item.
        if (vector && Is(kTokNumber) && !TakeNumber(count))
            return false;
        if (record)
            AddParsedVectorParam(*record, 0, ToInt(index), ToInt(count), name);
        return true;
    }
    case kTokScalarInt: vectorType = 1; break;
    case kTokScalarBool: vectorType = 2; break;
    case kTokScalarHalf: vectorType = 3; break;
    case kTokScalarShort: vectorType = 4; break;
    case kTokVectorInt: vectorType = 11; break;
    case kTokVectorBool: vectorType = 12; break;
    case kTokVectorHalf: vectorType = 13; break;
    case kTokVectorShort: vectorType = 14; break;
    case kTokMatrix:
    case kTokMatrixHalf:
    {
        // The half type is 3 here too, the same number as for half scalars and vectors. It is
        // picked before Advance replaces the token.
        int type = Is(kTokMatrixHalf) ? 3 : 0;
        Advance();
        if (!TakeNumber(index) || !TakeText(kTokPropertyRef, name))
            return false;
        count = 4.0f;
        if (Is(kTokNumber) && !TakeNumber(count))
            return false;
        if (record)
            AddParsedMatrixParam(*record, ToInt(index), ToInt(count), name, 4, type);
        return true;
    }
    case kTokSetTexture:
    {
        Advance();
        int dimension = 0;
        bool hasUnit = Is(kTokNumber);
        if (hasUnit && !TakeNumber(index))
            return false;
        if (!TakeText(kTokPropertyRef, name) || !TakeInt(kTokTextureDim, dimension))
            return false;
        // The sampler follows the texture unit unless a second number is given: unit 3 alone means
        // sampler 3, and a trailing 5 makes it sampler 5.
        float sampler = index;
        if (hasUnit && Is(kTokNumber) && !TakeNumber(sampler))
            return false;
        if (record)
        {
            // Without a number the unit is the count of texture parameters already recorded, so
            // with two of them present both unit and sampler become 2. A number after the
            // dimension is not read in this form.
            int unit = hasUnit ? ToInt(index) : static_cast<int>(record->textureParams.size());
            int samplerUnit = hasUnit ? ToInt(sampler) : unit;
            AddParsedTextureParam(*record, unit, name, samplerUnit, dimension);
        }
        return true;
    }
    case kTokKeywords:
    {
        Advance();
        if (!Expect('{'))
            return false;
        // The names are handed over in one call after the closing brace, so a broken list stores
        // nothing.
        std::vector<std::string> names;
        while (Is(kTokString))
        {
            names.push_back(m_Value.text);
            Advance();
        }
        if (!Expect('}'))
            return false;
        if (record)
            SetParsedVariantKeywords(*record, names);
        return true;
    }
    case kTokConstBuffer:
    case kTokBindCB:
    {
        // Both keywords have the same form, so the kind is noted before Advance replaces the
        // token.
        bool binding = Is(kTokBindCB);
        Advance();
        if (!TakeText(kTokString, name) || !TakeNumber(count))
            return false;
        if (record && binding)
            AddParsedConstantBufferBinding(*record, name, ToInt(count));
        else if (record)
            AddParsedConstantBuffer(*record, name, ToInt(count));
        return true;
    }
    case kTokSetBuffer:
        Advance();
        if (!TakeNumber(index) || !TakeText(kTokPropertyRef, name))
            return false;
        if (record)
            record->buffers.push_back({name, ToInt(index)});
        return true;
    default: return Fail();
    }
    // Scalar and vector parameters of the integer, bool, half and short types.
    Advance();
    if (!TakeNumber(index) || !TakeText(kTokPropertyRef, name))
        return false;
    count = 1.0f;
    if (vectorType > 10 && !TakeNumber(count))
        return false;
    if (record)
        AddParsedVectorParam(*record, vectorType % 10, ToInt(index), ToInt(count), name);
    return true;
}

bool Parser::SubProgramBlock(ParserSubProgramList& list)
{
    if (!Expect(kTokSubProgram))
        return false;
    GlintformParserGlobals& globals = GetGlintformParserGlobals();
    globals.skipSubProgram = false;
    if (Is(kTokString))
    {
        // Decided from the renderer type and the subprogram's string before the body is scanned,
        // so the flag is already set while the body's tokens are read. A subprogram without a
        // string is not skipped.
        globals.skipSubProgram = ShouldSkipSubProgramBlock(globals.rendererType, m_Value.text.c_str());
        Advance();
    }
    if (!Expect('{'))
        return false;
    std::unique_ptr<ParserSubProgram> record;
    if (!globals.skipSubProgram)
        record.reset(new ParserSubProgram());
    // End of input is not a valid item, so an unclosed body ends in a syntax error and not in an
    // endless loop.
    while (!Is('}'))
        if (!SubProgramItem(record.get()))
            return false;
    Advance();
    globals.skipSubProgram = false;
    // Joins the list only when complete; on an earlier return the unique_ptr frees it.
    if (record)
        list.push_back(record.release());
    return true;
}

bool Parser::ProgramBlock()
{
    std::string stageName;
    if (!Expect(kTokProgram) || !TakeText(kTokString, stageName) || !Expect('{'))
        return false;
    ProgramListPtr list(new ParserSubProgramList(), DestroySubProgramList);
    while (Is(kTokSubProgram))
        if (!SubProgramBlock(*list))
            return false;
    if (!Expect('}'))
        return false;
    // Slot 0 has no stage name, so the search starts at 1 and a result of 0 means that none
    // matched; "gp" gives 3. The table needs an entry for every slot below kParserProgramSlots,
    // because it is indexed by slot.
    static const char* const kStages[] = {nullptr, "vp", "fp", "gp", "hp", "dp"};
    int slot = 0;
    for (int k = 1; k < kParserProgramSlots; ++k)
        if (stageName == kStages[k])
            slot = k;
    if (slot == 0)
    {
        // An unknown stage adds an error message, but the parse goes on and can still succeed; the
        // list is destroyed on return. The line is m_PrevLine because the lookahead token may
        // already be further down.
        AddMessage("Shader program had errors", false, m_PrevLine);
        return true;
    }
    ParserSubProgramList*& target = GetGlintformParserGlobals().programs[slot];
    if (target)
    {
        // The later program replaces the earlier one, and as with an unknown stage the error
        // message does not stop the parse. The old list is destroyed before its slot is
        // overwritten.
        AddFormatted("Shader program of type '%s' already exists", stageName, false, m_PrevLine);
        DestroySubProgramList(target);
    }
    target = list.release();
    return true;
}

// [SECTION] Properties

bool Parser::Vector4(float out[4])
{
    // Takes plain numbers only; a property reference, which Colour would accept, is a syntax error
    // here.
    if (!Expect('(') || !TakeNumber(out[0]) || !Expect(',') || !TakeNumber(out[1]) || !Expect(',') ||
        !TakeNumber(out[2]))
        return false;
    if (Is(')'))
    {
        // A missing fourth number becomes 1 for vectors as well as colours, so (2, 3, 4) is stored
        // as 2, 3, 4, 1.
        out[3] = 1.0f;
        Advance();
        return true;
    }
    return Expect(',') && TakeNumber(out[3]) && Expect(')');
}

bool Parser::Property()
{
    std::vector<std::string> attributes;
    // Attributes arrive as the same token kind as property references; there may be several or
    // none.
    while (Is(kTokPropertyRef))
    {
        attributes.push_back(m_Value.text);
        Advance();
    }
    std::string name, description;
    if (!TakeText(kTokIdentifier, name) || !Expect('(') || !TakeText(kTokString, description) || !Expect(','))
        return false;
    // Kept because the type token is consumed below, yet still decides which form of default value
    // is read after the equals sign.
    int type = m_Token;
    float range[2] = {0, 0};
    int dimension = 5;
    switch (type)
    {
    case kTokColor:
    case kTokFloat:
    case kTokVector: Advance(); break;
    case kTokRange:
        Advance();
        if (!Expect('(') || !TakeNumber(range[0]) || !Expect(',') || !TakeNumber(range[1]) || !Expect(')'))
            return false;
        break;
    case kTokTextureDim:
        dimension = m_Value.intValue;
        Advance();
        break;
    default: return Fail();
    }
    if (!Expect(')') || !Expect('='))
        return false;
    float values[4] = {0, 0, 0, 0};
    switch (type)
    {
    case kTokColor:
        if (!Vector4(values))
            return false;
        AddParsedColorProperty(name, description, attributes, values);
        return true;
    case kTokVector:
        if (!Vector4(values))
            return false;
        AddParsedVectorProperty(name, description, attributes, values);
        return true;
    case kTokFloat:
        // A float with a bracketed default becomes a vector property: (1, 2, 3) is stored as the
        // vector 1, 2, 3, 1.
        if (Is('('))
        {
            if (!Vector4(values))
                return false;
            AddParsedVectorProperty(name, description, attributes, values);
            return true;
        }
        if (!TakeNumber(values[0]))
            return false;
        AddParsedFloatProperty(name, description, attributes, values[0]);
        return true;
    case kTokRange:
        if (!TakeNumber(values[0]))
            return false;
        AddParsedRangeProperty(name, description, attributes, values[0], range[0], range[1]);
        return true;
    default: break;
    }
    // Only texture types get this far, since the other types have returned with their property
    // added.
    ParsedTextureDefault texture;
    texture.dimension = dimension;
    if (!TakeText(kTokString, texture.name))
        return false;
    if (Is('{'))
    {
        Advance();
        for (bool done = false; !done;)
        {
            switch (m_Token)
            {
            case kTokTextureDim:
            // Accepted and dropped without a message; TexGen and matrix entries have no effect
            // either, but they cause a warning.
            case kTokLightmapMode: Advance(); break;
            case kTokTexGen:
                Advance();
                if (!Expect(kTokTexGenMode))
                    return false;
                AddMessage("Fixed function TexGen used; it doesn't do anything now", true);
                break;
            case kTokMatrix:
            {
                Advance();
                std::string matrix;
                if (!TakeText(kTokPropertyRef, matrix))
                    return false;
                AddFormatted("Fixed function texture matrix '%s' used; they don't do anything now", matrix, true);
                break;
            }
            default:
                if (!Expect('}'))
                    return false;
                done = true;
            }
        }
    }
    AddParsedTextureProperty(name, description, attributes, texture);
    return true;
}

bool Parser::PropertiesBlock()
{
    if (!Expect(kTokProperties) || !Expect('{'))
        return false;
    // An empty block is allowed. Property refuses end of input, so an unclosed block ends the loop
    // with an error.
    while (!Is('}'))
        if (!Property())
            return false;
    Advance();
    return true;
}

// [SECTION] Passes, subshaders and the file

bool Parser::PassBlock(std::vector<ParserBasePass*>& passes)
{
    if (!Expect(kTokPass) || !Expect('{'))
        return false;
    GlintformParserGlobals& globals = GetGlintformParserGlobals();
    ParserStateStack::PushCopy();
    // Programs written directly in an enclosing category or subshader are still in the slots at
    // this point. They are destroyed, so a pass gets only the programs of its own block.
    for (ParserSubProgramList*& slot : globals.programs)
    {
        DestroySubProgramList(slot);
        slot = nullptr;
    }
    // The order is fixed: state commands first, then texture stages. A state command after a
    // SetTexture is refused by the test for the closing brace.
    while (IsStateCommandStart(m_Token))
        if (!StateCommand())
            return false;
    std::vector<ParserTextureStage> stages;
    while (Is(kTokSetTexture))
        if (!TextureStage(stages))
            return false;
    if (!Expect('}'))
        return false;
    // Built while the pass's own copy is still on top, so it receives inherited settings as well
    // as those of the block. The pop has to come later.
    ParserPass* pass = new ParserPass(ParserStateStack::Top());
    for (int k = 0; k < kParserProgramSlots; ++k)
    {
        // The list moves to the pass. Clearing the slot keeps the next PassBlock, or the end of
        // Run, from destroying the same list again.
        pass->programs[k] = globals.programs[k];
        globals.programs[k] = nullptr;
    }
    pass->stages = std::move(stages);
    passes.push_back(pass);
    ParserStateStack::Pop();
    return true;
}

// Does not touch the state stack: name and tags come only from this block, and settings made
// outside have no influence. Its items may come in any order, and the block may be empty.
bool Parser::GrabPassBlock(std::vector<ParserBasePass*>& passes)
{
    if (!Expect(kTokGrabPass) || !Expect('{'))
        return false;
    std::unique_ptr<ParserGrabPass> pass(new ParserGrabPass());
    for (;;)
    {
        if (Is(kTokTags))
        {
            if (!Tags(pass->tags))
                return false;
        }
        else if (Is(kTokName))
        {
            Advance();
            std::string name;
            if (!TakeText(kTokString, name))
                return false;
            pass->name = ToUpper(name);
        }
        else if (Is(kTokString))
        {
            pass->textureName = m_Value.text;
            Advance();
        }
        else
            break;
    }
    if (!Expect('}'))
        return false;
    passes.push_back(pass.release());
    return true;
}

bool Parser::SubShaderBlock()
{
    if (!Expect(kTokSubShader) || !Expect('{'))
        return false;
    ParserStateStack::PushCopy();
    std::unique_ptr<ParserSubShader> subShader(new ParserSubShader());
    // Each round reads state commands and then needs one pass. Commands between two passes
    // therefore affect only the later ones, and commands after the last pass are a syntax error,
    // as is a subshader without a pass.
    do
    {
        while (IsStateCommandStart(m_Token))
            if (!StateCommand())
                return false;
        bool ok = true;
        switch (m_Token)
        {
        case kTokPass: ok = PassBlock(subShader->passes); break;
        case kTokGrabPass: ok = GrabPassBlock(subShader->passes); break;
        case kTokUsePass:
        {
            Advance();
            std::unique_ptr<ParserUsePass> pass(new ParserUsePass());
            // The new pass joins the list only once its name has been read; otherwise the
            // unique_ptr frees it.
            ok = TakeText(kTokString, pass->name);
            if (ok)
                subShader->passes.push_back(pass.release());
            break;
        }
        default: ok = Fail();
        }
        if (!ok)
            return false;
    } while (!Is('}'));
    Advance();
    // Read at the end but before the pop, so that tags and LOD written between passes count too,
    // along with those inherited from a category.
    const ParserState& state = ParserStateStack::Top();
    subShader->tags = state.tags;
    subShader->lod = state.lod;
    // The subshader is attached only when its block is complete, so a failure above frees it and
    // leaves the shader's list alone.
    GetGlintformParserGlobals().shader->subShaders.push_back(subShader.release());
    ParserStateStack::Pop();
    return true;
}

bool Parser::CategoryBlock()
{
    // Bounds the recursion between CategoryBlock and ShaderItem. The counter starts at 5, so an
    // outermost category asks for 5 + 4 + 24 = 33 entries and one directly inside it for 37.
    if (m_Depth + kCategoryStackCost + kInnerStackReserve > kGlintformMaxStackDepth)
    {
        GlintformParser::ReportError("memory exhausted");
        // Set directly, because Fail would add a second message and give status 1.
        m_Status = 2;
        return false;
    }
    if (!Expect(kTokCategory) || !Expect('{'))
        return false;
    m_Depth += kCategoryStackCost;
    ParserStateStack::PushCopy();
    // State commands must stand before the first nested item, since ShaderItem accepts none of
    // them.
    while (IsStateCommandStart(m_Token))
        if (!StateCommand())
            return false;
    while (!Is('}'))
        if (!ShaderItem())
            return false;
    Advance();
    ParserStateStack::Pop();
    // Given back on the way out, so only nesting counts and categories side by side do not add up.
    m_Depth -= kCategoryStackCost;
    return true;
}

bool Parser::ShaderItem()
{
    ParserShader& shader = *GetGlintformParserGlobals().shader;
    switch (m_Token)
    {
    case kTokCategory: return CategoryBlock();
    case kTokSubShader: return SubShaderBlock();
    case kTokFallback:
        Advance();
        if (Is(kTokOff))
        {
            shader.fallbackOff = true;
            Advance();
            return true;
        }
        if (!TakeText(kTokString, shader.fallbackName))
            return false;
        if (Is(','))
        {
            // A number after the fallback name is checked for its syntax and then dropped.
            float ignored = 0.0f;
            Advance();
            return TakeNumber(ignored);
        }
        return true;
    case kTokDependency:
    {
        Advance();
        // Filled locally, so a half-read pair does not enter the list.
        std::pair<std::string, std::string> dependency;
        if (!TakeText(kTokString, dependency.first) || !Expect('=') || !TakeText(kTokString, dependency.second))
            return false;
        shader.dependencies.push_back(std::move(dependency));
        return true;
    }
    case kTokCustomEditor: Advance(); return TakeText(kTokString, shader.customEditorName);
    default: return Fail();
    }
}

int Parser::Run()
{
    GlintformParserGlobals& globals = GetGlintformParserGlobals();
    m_Depth = 5;
    // Loads the first lookahead token, which the rules below expect to find ready.
    Advance();
    std::string name;
    bool ok = Expect(kTokShader) && TakeText(kTokString, name);
    if (ok)
    {
        globals.currentShaderName = name;
        globals.shader->name = name;
        // Properties are optional and accepted only here, straight after the opening brace;
        // ShaderItem refuses them later on.
        ok = Expect('{') && (!Is(kTokProperties) || PropertiesBlock());
    }
    while (ok && !Is('}'))
        ok = ShaderItem();
    // Text after the closing brace is a syntax error. Matching kTokEnd advances once more, so
    // NextToken is called again after it has returned 0.
    ok = ok && Expect('}') && Expect(kTokEnd);
    // Runs on success and failure alike, since a pass cut short by an error or a program outside a
    // pass can leave lists in the slots.
    for (ParserSubProgramList*& slot : globals.programs)
    {
        DestroySubProgramList(slot);
        slot = nullptr;
    }
    // A syntax error inside a skipped subprogram returns with this flag still set.
    globals.skipSubProgram = false;
    return ok ? 0 : (m_Status ? m_Status : 1);
}
} // namespace

int GlintformParser::Parse()
{
    // A new object for each call starts with fresh status and depth; what the rules share beyond
    // it lives in the globals and on the state stack.
    Parser parser;
    return parser.Run();
}

// The line is the one the scanner has reached, which for a syntax error belongs to the token that
// did not fit and not to the last one accepted.
void GlintformParser::ReportError(const char* text)
{
    if (ShaderMessageSet* messages = GetGlintformParserGlobals().messages)
        messages->Add(std::string("Parse error: ") + text, GlintformLexer::GetLine(), false, false);
}
