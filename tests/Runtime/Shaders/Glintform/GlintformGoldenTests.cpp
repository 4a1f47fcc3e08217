// Parses each fixture text and compares a text dump of its records (or its
// messages) with the golden file beside it.
#include "Runtime/Shaders/Glintform/GlintformRecords.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace Glintform;

namespace
{
// Six significant digits without trailing zeros: 1.0 prints as "1" and 0.1234567 as "0.123457".
// Values that differ only beyond that give the same dump.
std::string Num(float v)
{
    char b[32];
    std::snprintf(b, sizeof(b), "%g", v);
    return b;
}

// An id of -1 marks a literal number; another id names a property, printed in brackets, so a
// literal 2 gives "2" and a reference gives the form "[_Name]".
std::string Val(const ShaderPropertyValue& v)
{
    return v.id == -1 ? Num(v.value) : std::string("[") + FastPropertyName::GetName(v.id) + "]";
}

// A colour can be one reference as a whole, or four components that may each be a literal or a
// reference, as in "(1,0,[_X],1)". The reference of the whole wins, and the components are then
// not printed.
std::string Col(const ParsedColorValue& c)
{
    if (c.id != -1)
        return std::string("[") + FastPropertyName::GetName(c.id) + "]";
    return "(" + Val(c.v[0]) + "," + Val(c.v[1]) + "," + Val(c.v[2]) + "," + Val(c.v[3]) + ")";
}

// Keys and values are both registry ids and are turned back into names here. The order is that of
// the map's iteration, so a change of the map's ordering changes the golden files. Each pair
// brings its own leading space, and an empty map adds nothing.
std::string Tags(const ParsedTagMap& tags)
{
    std::string out;
    for (const auto& t : tags)
        out += " " + ShaderTagRegistry::GetName(t.first) + "=" + ShaderTagRegistry::GetName(t.second);
    return out;
}

// The index is the target and the stored number its source, with -1 for unbound: source[3] == 11
// prints " 11>3". The masks follow in hex even when nothing is bound.
std::string Channels(const ParsedChannelBindings& c)
{
    std::string out;
    for (int i = 0; i < 28; ++i)
        if (c.source[i] != -1)
            out += " " + std::to_string(c.source[i]) + ">" + std::to_string(i);
    // Two 32-bit masks in hex need at most 25 characters with the NUL.
    char masks[48];
    std::snprintf(masks, sizeof(masks), " masks %x/%x", c.targetMask, c.sourceMask);
    return out + masks;
}

// Labels, order and line breaks here are part of the golden format; a change to them requires new
// golden files for fixtures with an ordinary pass.
void DumpState(std::ostream& o, const ParserRenderState& s)
{
    // The alpha test function is printed as a bare value, while its reference goes through Val and
    // may name a property.
    o << "    ztest " << Val(s.zTest) << " zwrite " << Val(s.zWrite) << " cull " << Val(s.cull) << " alphatest "
      << s.alphaTestFunc << " " << Val(s.alphaTestRef) << " alphatomask " << Val(s.alphaToMask) << "\n";
    o << "    blend " << Val(s.srcBlend) << " " << Val(s.dstBlend) << ", " << Val(s.srcBlendAlpha) << " "
      << Val(s.dstBlendAlpha) << " op " << Val(s.blendOp) << "," << Val(s.blendOpAlpha) << " mask " << Val(s.colorMask)
      << " offset " << Val(s.offsetFactor) << "," << Val(s.offsetUnits) << "\n";
    o << "    stencil ref " << Val(s.stencilRef) << " read " << Val(s.stencilReadMask) << " write "
      << Val(s.stencilWriteMask);
    // Three groups of four values, split by " | ", in the order in which the record stores them.
    for (int f = 0; f < 3; ++f)
        o << " | " << Val(s.stencilOp[f][0]) << " " << Val(s.stencilOp[f][1]) << " " << Val(s.stencilOp[f][2]) << " "
          << Val(s.stencilOp[f][3]);
    o << "\n";
    o << "    fog mode " << s.fogMode << " range " << Val(s.fogStart) << "," << Val(s.fogEnd) << " density "
      << Val(s.fogDensity) << " color " << Col(s.fogColor) << "\n";
    o << "    ff color " << Col(s.color) << " lighting " << s.lighting << " sepspec " << s.separateSpecular
      << " colormaterial " << s.colorMaterial << " shininess " << Val(s.shininess) << "\n";
    o << "    material " << Col(s.matDiffuse) << " " << Col(s.matAmbient) << " " << Col(s.matSpecular) << " "
      << Col(s.matEmission) << "\n";
    // No space after "channels", because Channels starts its own text with one.
    o << "    program id " << s.gpuProgramID << " channels" << Channels(s.channels) << "\n";
}

// Prints one program variant: its text, keywords and channels first, then its parameters grouped
// by type. Within a group the lines keep the order of the record's vector, so a parser that
// reorders parameters fails the comparison.
void DumpSubProgram(std::ostream& o, const ParserSubProgram& sp)
{
    std::string keywords;
    ShaderKeywordSet::ToString(sp.keywords, keywords);
    o << "      subprogram \"" << sp.programText << "\" keywords \"" << keywords << "\" channels"
      << Channels(sp.channels) << "\n";
    for (const ParsedVectorParam& p : sp.vectorParams)
        o << "        vector " << p.name << " type " << p.type << " index " << p.index << " dim " << p.dimension << "\n";
    for (const ParsedMatrixParam& p : sp.matrixParams)
        o << "        matrix " << p.name << " type " << p.type << " index " << p.index << " rows " << p.rows << "\n";
    for (const ParsedTextureParam& p : sp.textureParams)
        o << "        texture " << p.name << " unit " << p.index << " sampler " << p.samplerIndex << " dim "
          << p.dimension << "\n";
    for (const ParsedBufferParam& p : sp.buffers)
        o << "        buffer " << p.name << " " << p.index << "\n";
    // Members of a constant buffer are indented two further spaces, which tells them apart from
    // the parameters outside any buffer.
    for (const ParsedConstantBuffer& cb : sp.constantBuffers)
    {
        o << "        cbuffer " << cb.name << " size " << cb.size << "\n";
        for (const ParsedVectorParam& p : cb.vectorParams)
            o << "          vector " << p.name << " type " << p.type << " index " << p.index << " dim " << p.dimension
              << "\n";
        for (const ParsedMatrixParam& p : cb.matrixParams)
            o << "          matrix " << p.name << " index " << p.index << " rows " << p.rows << "\n";
    }
    // Bindings are a list apart from the buffer layouts above, so a name can show up in either one
    // without the other.
    for (const ParsedBufferParam& p : sp.constantBufferBindings)
        o << "        bindcb " << p.name << " " << p.index << "\n";
}

// Walks the records from the shader down to its programs and needs an existing shader; the test
// handles a null one itself. Text fields are quoted so that an empty one stays visible.
std::string Dump(const ParserShader& shader)
{
    std::ostringstream o;
    o << "shader \"" << shader.name << "\" fallback \"" << shader.fallbackName << "\" off " << shader.fallbackOff
      << " editor \"" << shader.customEditorName << "\"\n";
    for (const auto& d : shader.dependencies)
        o << "dependency \"" << d.first << "\" = \"" << d.second << "\"\n";
    for (const ParserProperty& p : shader.properties)
    {
        // All four default components are printed whatever the property's kind, so the parser must
        // give a definite value to those a kind does not use.
        o << "property " << p.name << " \"" << p.description << "\" kind " << p.kind << " flags " << p.flags
          << " default " << Num(p.defaultValue[0]) << " " << Num(p.defaultValue[1]) << " " << Num(p.defaultValue[2])
          << " " << Num(p.defaultValue[3]) << " texture \"" << p.defaultTexture << "\" dim " << p.textureDimension;
        for (const std::string& a : p.otherAttributes)
            o << " [" << a << "]";
        o << "\n";
    }
    for (const ParserSubShader* sub : shader.subShaders)
    {
        o << "subshader lod " << sub->lod << " tags" << Tags(sub->tags) << "\n";
        for (const ParserBasePass* base : sub->passes)
        {
            // The kind field decides which type the pointer is cast to, with no check at run time.
            // Whatever is neither a use pass nor a grab pass is taken as ParserPass below, so a
            // new kind needs its own branch before that cast.
            if (base->kind == ParserBasePass::kUse)
            {
                o << "  usepass \"" << static_cast<const ParserUsePass*>(base)->name << "\"\n";
                continue;
            }
            if (base->kind == ParserBasePass::kGrab)
            {
                const auto* g = static_cast<const ParserGrabPass*>(base);
                o << "  grabpass \"" << g->name << "\" texture \"" << g->textureName << "\" tags" << Tags(g->tags)
                  << "\n";
                continue;
            }
            const auto* p = static_cast<const ParserPass*>(base);
            o << "  pass \"" << p->name << "\" lod " << p->lod << " tags" << Tags(p->tags) << "\n";
            DumpState(o, p->state);
            for (const ParserTextureStage& t : p->stages)
            {
                char codes[64];
                std::snprintf(codes, sizeof(codes), "%08x %08x", t.colorCombiner, t.alphaCombiner);
                // The constant has three forms: "none" when the stage sets no colour, a bracketed
                // name when it refers to a property, and otherwise four components.
                o << "    stage " << FastPropertyName::GetName(t.textureName) << " combine " << codes << " constant "
                  << (t.hasConstantColor ? (t.constantColorID != -1 ? std::string("[") + FastPropertyName::GetName(t.constantColorID) + "]"
                                                                    : "(" + Val(t.constantColor[0]) + "," + Val(t.constantColor[1]) + "," +
                                                                          Val(t.constantColor[2]) + "," + Val(t.constantColor[3]) + ")")
                                         : std::string("none"))
                  << " lightmap " << t.usesLightmapMatrix << "\n";
            }
            for (int k = 0; k < kParserProgramSlots; ++k)
            {
                // Empty slots are skipped but the slot index is printed, so the numbers in a dump
                // may have gaps.
                if (!p->programs[k])
                    continue;
                o << "    program " << k << "\n";
                for (const ParserSubProgram* sp : *p->programs[k])
                    DumpSubProgram(o, *sp);
            }
        }
    }
    return o.str();
}

// One line for each message, such as "error 3: text", in the order the set returns them; an empty
// set gives an empty string.
std::string DumpMessages(const ShaderMessageSet& messages)
{
    std::string out;
    for (const ShaderMessage& m : messages.GetEntries())
        out += (m.warning ? "warning " : "error ") + std::to_string(m.line) + ": " + m.text + "\n";
    return out;
}

// The parameter is a fixture's base name. The device caps are shared by the whole process, so the
// renderer tags set before a test are removed after it.
class GlintformGoldenTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        StartEngineBaseForTests();
        DeviceCaps& caps = GetDeviceCaps();
        caps.gles.rendererTags[0] = "gles ";
        caps.gles.rendererTags[1] = "gles3 ";
        // Must match the number of tags filled in above.
        caps.gles.rendererTagCount = 2;
    }
    // Runs even when an assertion ends the test early. It resets the tags to null and the count to
    // zero instead of restoring earlier values.
    void TearDown() override
    {
        DeviceCaps& caps = GetDeviceCaps();
        caps.gles.rendererTags[0] = caps.gles.rendererTags[1] = nullptr;
        caps.gles.rendererTagCount = 0;
    }
};

TEST_P(GlintformGoldenTest, DumpMatchesGolden)
{
    const std::string base = std::string("Fixtures/") + GetParam();
    const std::string text = ReadTestFile(base + ".glint");
    // Stops here on an empty text, which would otherwise be compared as an empty shader.
    ASSERT_FALSE(text.empty()) << base;
    ShaderMessageSet messages;
    ParserShader* shader = ParseGlintform(text.data(), text.size(), 11, messages);
    // Messages are added to a parsed shader too, since warnings do not prevent a result. A failed
    // parse dumps as "no shader", then "messages:" and its errors.
    std::string dump = (shader ? Dump(*shader) : std::string("no shader\n")) + "messages:\n" + DumpMessages(messages);
    // The caller owns the parsed shader. The dump holds copies of its text, so it can go before
    // the comparison; deleting null does nothing.
    delete shader;
    const std::string golden = ReadTestFile(base + ".dump");
    EXPECT_EQ(golden, dump) << base;
}

// A new fixture needs its .glint text, its .dump file and its name in this list.
INSTANTIATE_TEST_SUITE_P(Fixtures, GlintformGoldenTest,
                         ::testing::Values("properties", "states", "combiners", "programs", "syntax_error",
                                           "program_type_error"));
} // namespace

namespace
{
// Every prefix of every fixture, and each with one byte flipped to a brace or
// a high byte, ends in a shader or a clean failure with messages.
TEST(GlintformRobustnessTest, PrefixesAndDamagedBytesFailCleanly)
{
    StartEngineBaseForTests();
    for (const char* name : {"states", "combiners", "programs", "properties"})
    {
        const std::string text = ReadTestFile(std::string("Fixtures/") + name + ".glint");
        ASSERT_FALSE(text.empty());
        // Takes one position in three to limit the run time. The step is odd, so n alternates
        // between even and odd and both replacement bytes get used: 0xC3 at 0, '{' at 3, 0xC3 at
        // 6. At n = 0 the prefix is the empty text.
        for (std::size_t n = 0; n < text.size(); n += 3)
        {
            std::string damaged = text;
            damaged[n] = static_cast<char>(n % 2 ? '{' : 0xC3);
            for (const std::string& variant : {text.substr(0, n), damaged})
            {
                ShaderMessageSet messages;
                std::unique_ptr<ParserShader> shader(ParseGlintform(variant.data(), variant.size(), 11, messages));
                if (!shader)
                {
                    // A warning is not enough: a missing shader must come with at least one error.
                    EXPECT_TRUE(messages.HasErrors()) << name << " at " << n;
                }
                // The state stack outlives a single parse, so entries left by a failed one would
                // leak into the next variant.
                EXPECT_EQ(0, ParserStateStack::Size());
            }
        }
    }
}
} // namespace
