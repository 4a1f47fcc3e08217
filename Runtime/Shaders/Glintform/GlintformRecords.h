// The parsed-shader tree the Glintform grammar builds, the parser's state
// stack, the parse messages, and the record-building operations the grammar
// actions call. The conversion to runtime objects reads this tree.
//
// Threads: one shader is parsed at a time, on the thread that parses shaders;
// the parser variables are process-wide and unlocked.
#pragma once

#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyValue.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Four values and the id of a whole-colour property reference (-1 when none).
struct ParsedColorValue
{
    ShaderPropertyValue v[4];
    std::int32_t id = -1;
};

// Vertex channel to shader input: 28 entries (-1 = unbound) and two masks.
struct ParsedChannelBindings
{
    // Indexed by shader input, with the vertex channel as the value. Binding channel 2 to input 1
    // sets source[1] to 2, bit 1 of targetMask (value 2) and bit 2 of sourceMask (value 4).
    std::int32_t source[28] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::uint32_t targetMask = 0;
    std::uint32_t sourceMask = 0;
};

// Tags are integer pairs, not strings. A key holds one value, and the map is copied along with
// each state or pass that takes it over.
typedef std::map<std::int32_t, std::int32_t> ParsedTagMap;

// Entries of a std::set are const, so a message must be complete before it is inserted. Changing a
// field the order compares would otherwise break the set.
struct ShaderMessage
{
    std::string text;
    // Not compared by ShaderMessageOrder, so it cannot keep two otherwise equal messages apart.
    std::string text2;
    std::string text3;
    std::int32_t number = -1;
    std::int32_t line = 0;
    bool warning = false;
    // Entries with this set survive RemoveTransient.
    bool keep = false;
};

struct ShaderMessageOrder
{
    // Must remain a strict ordering: a message never sorts before itself, and the fields are
    // compared in a fixed sequence. std::set relies on this for lookup as well as for iteration
    // order.
    bool operator()(const ShaderMessage& a, const ShaderMessage& b) const;
};

class ShaderMessageSet
{
public:
    typedef std::set<ShaderMessage, ShaderMessageOrder> Entries;

    void Add(const std::string& text, int line, bool warning, bool keep);
    bool HasErrors() const;
    void RemoveTransient();
    // Iteration yields errors first, then warnings. The reference follows later changes to the
    // set, and RemoveTransient invalidates iterators to the entries it erases.
    const Entries& GetEntries() const { return m_Entries; }
    std::size_t Size() const { return m_Entries.size(); }

private:
    Entries m_Entries;
};

namespace Glintform
{
// Tells the reader of a ParserProperty which default fields carry meaning: the texture name and
// dimension for textures, the float array for the other kinds.
enum ParserPropertyKind
{
    kParserPropColor = 0,
    kParserPropVector = 1,
    kParserPropFloat = 2,
    kParserPropRange = 3,
    kParserPropTexture = 4,
};

// Single bits, so several can be combined in ParserProperty::flags. An attribute name reaches its
// bit through the table in AddProperty, so a new flag needs an entry there as well.
enum ParserPropertyFlags
{
    kParserPropHideInInspector = 1 << 0,
    kParserPropPerRendererData = 1 << 1,
    kParserPropNoScaleOffset = 1 << 2,
    kParserPropNormal = 1 << 3,
    kParserPropHDR = 1 << 4,
    kParserPropGamma = 1 << 5,
};

struct ParserProperty
{
    std::string name;
    std::string description;
    // Attributes without a flag bit, kept as text.
    std::vector<std::string> otherAttributes;
    std::int32_t kind = 0;
    std::int32_t flags = 0;
    // The layout depends on kind: four components for a colour or vector, the first slot for a
    // float, and value, minimum and maximum for a range. Unused slots stay 0.
    float defaultValue[4] = {0, 0, 0, 0};
    std::string defaultTexture;
    // Starts at the same number as ParsedTextureDefault::dimension; keep the two in step.
    std::int32_t textureDimension = 5;
};

// Render-state values shared by the state-stack entries and normal passes.
struct ParserRenderState
{
    // Each braced pair is a literal value followed by a property id, where -1 means that no
    // property is referenced. Members without braces rely on the defaults of ShaderPropertyValue.
    ShaderPropertyValue zTest{4, -1};
    ShaderPropertyValue zWrite{1, -1};
    std::int32_t alphaTestFunc = 0;
    ShaderPropertyValue alphaTestRef;
    ShaderPropertyValue shininess;
    ShaderPropertyValue cull{2, -1};
    ShaderPropertyValue offsetFactor;
    ShaderPropertyValue offsetUnits;
    bool lighting = false;
    ShaderPropertyValue alphaToMask;
    ShaderPropertyValue srcBlend{1, -1};
    ShaderPropertyValue dstBlend{0, -1};
    ShaderPropertyValue srcBlendAlpha{1, -1};
    ShaderPropertyValue dstBlendAlpha{0, -1};
    ShaderPropertyValue blendOp;
    ShaderPropertyValue blendOpAlpha;
    ShaderPropertyValue colorMask{15, -1};
    ParsedColorValue color{{{0, -1}, {0, -1}, {0, -1}, {1.1f, -1}}, -1};
    ParsedColorValue matDiffuse{{{0, -1}, {0, -1}, {0, -1}, {1, -1}}, -1};
    ParsedColorValue matAmbient{{{0, -1}, {0, -1}, {0, -1}, {1, -1}}, -1};
    ParsedColorValue matSpecular{{{0, -1}, {0, -1}, {0, -1}, {1, -1}}, -1};
    ParsedColorValue matEmission{{{0, -1}, {0, -1}, {0, -1}, {1, -1}}, -1};
    bool separateSpecular = false;
    // Pass, fail, depth-fail, compare; general, front and back.
    ShaderPropertyValue stencilOp[3][4] = {{{0, -1}, {0, -1}, {0, -1}, {8, -1}},
                                           {{0, -1}, {0, -1}, {0, -1}, {8, -1}},
                                           {{0, -1}, {0, -1}, {0, -1}, {8, -1}}};
    // 255 has the low eight bits set, so by default neither mask blocks a bit of an 8-bit stencil
    // value.
    ShaderPropertyValue stencilReadMask{255, -1};
    ShaderPropertyValue stencilWriteMask{255, -1};
    ShaderPropertyValue stencilRef;
    // The fog members get their property ids from ParserState::MakeDefault, not from initialisers
    // here. A render state constructed on its own therefore lacks those bindings.
    ShaderPropertyValue fogStart;
    ShaderPropertyValue fogEnd;
    ShaderPropertyValue fogDensity;
    ParsedColorValue fogColor;
    std::int32_t fogMode = -1;
    std::int32_t gpuProgramID = -1;
    std::int32_t colorMaterial = 0;
    ParsedChannelBindings channels;
};

// The base holds what a pass keeps as its render state. The members added here are copied one by
// one by the ParserPass constructor.
struct ParserState : ParserRenderState
{
    std::string name;
    ParsedTagMap tags;
    std::int32_t lod = 0;

    // The default state the parse starts from; fog is bound to the global
    // fog properties.
    static ParserState MakeDefault();
};

struct ParserTextureStage
{
    // A number standing for the name, not text; -1 until one is set.
    std::int32_t textureName = -1;
    std::uint32_t colorCombiner = 0x1010000u;
    std::uint32_t alphaCombiner = 0x1050004u;
    ShaderPropertyValue constantColor[4];
    std::int32_t constantColorID = -1;
    bool hasConstantColor = false;
    bool usesLightmapMatrix = false;
};

// Filled by position in AddParsedVectorParam, so reordering these members would silently swap its
// integers. The matrix and texture records below are filled in the same way.
struct ParsedVectorParam
{
    std::string name;
    std::int32_t type = 0;
    std::int32_t dimension = 0;
    std::int32_t index = 0;
};

struct ParsedMatrixParam
{
    std::string name;
    std::int32_t type = 0;
    std::int32_t index = 0;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
};

struct ParsedTextureParam
{
    std::string name;
    std::int32_t index = 0;
    std::int32_t samplerIndex = 0;
    std::int32_t dimension = 0;
};

// Shared by two lists of a sub-program: its buffers and its constant-buffer bindings.
struct ParsedBufferParam
{
    std::string name;
    std::int32_t index = 0;
};

// Holds its own parameters, kept apart from those directly in the sub-program. They arrive while
// this is the last buffer of the variant.
struct ParsedConstantBuffer
{
    std::string name;
    std::int32_t size = 0;
    std::vector<ParsedVectorParam> vectorParams;
    std::vector<ParsedMatrixParam> matrixParams;
};

struct ParserSubProgram
{
    // Reserves space for 8 vector, 4 matrix and 4 texture parameters, which saves regrowth for
    // small programs. It is not a limit, and the lists start empty.
    ParserSubProgram();

    std::string programText;
    ParsedChannelBindings channels;
    ShaderKeywordSet keywords;
    // Receives the parameters added before the first constant buffer; matrixParams works the same
    // way.
    std::vector<ParsedVectorParam> vectorParams;
    std::vector<ParsedMatrixParam> matrixParams;
    std::vector<ParsedTextureParam> textureParams;
    std::vector<ParsedBufferParam> buffers;
    // The last element acts as the open buffer for new vector and matrix parameters, so the order
    // of this list matters while the variant is being filled.
    std::vector<ParsedConstantBuffer> constantBuffers;
    // Refers to buffers by name and is filled separately from constantBuffers; adding a binding
    // does not look for a matching buffer.
    std::vector<ParsedBufferParam> constantBufferBindings;
};

typedef std::vector<ParserSubProgram*> ParserSubProgramList;
// Needed because destroying a vector of raw pointers does not delete what they point to.
void DestroySubProgramList(ParserSubProgramList* list);

enum
{
    // Sizes the program array in both ParserPass and the parser globals, so a slot number means
    // the same position in each.
    kParserProgramSlots = 6,
};

struct ParserBasePass
{
    enum Kind
    {
        kNormal = 0,
        kUse = 1,
        kGrab = 2,
    };
    explicit ParserBasePass(int k) : kind(k) {}
    // Must stay virtual: a sub-shader deletes its passes through this type.
    virtual ~ParserBasePass() {}
    // Set by each derived constructor and tells code holding a base pointer which type it may cast
    // to. A value that disagrees with the real type would make that cast invalid.
    std::int32_t kind;
};

struct ParserPass : ParserBasePass
{
    explicit ParserPass(const ParserState& state);
    ~ParserPass() override;
    // Copying is disabled because the pass deletes its program lists. Two copies would share the
    // pointers and free them twice.
    ParserPass(const ParserPass&) = delete;
    ParserPass& operator=(const ParserPass&) = delete;

    std::string name;
    // Has the base type, so the pass holds a snapshot of the render values; later changes to the
    // parser's stack do not reach it.
    ParserRenderState state;
    ParsedTagMap tags;
    std::int32_t lod = 0;
    std::vector<ParserTextureStage> stages;
    // Slots start null and may stay so. A list stored here belongs to the pass and must not be
    // freed or owned elsewhere.
    ParserSubProgramList* programs[kParserProgramSlots] = {};
};

struct ParserUsePass : ParserBasePass
{
    ParserUsePass() : ParserBasePass(kUse) {}
    std::string name;
};

struct ParserGrabPass : ParserBasePass
{
    ParserGrabPass() : ParserBasePass(kGrab) {}
    std::string name;
    std::string textureName;
    ParsedTagMap tags;
};

struct ParserSubShader
{
    // Has to be requested, since declaring the deleted copy constructor suppresses the implicit
    // default one.
    ParserSubShader() = default;
    ~ParserSubShader();
    ParserSubShader(const ParserSubShader&) = delete;
    ParserSubShader& operator=(const ParserSubShader&) = delete;

    // Owned by the sub-shader and deleted with it; the vector keeps the order in which passes were
    // added.
    std::vector<ParserBasePass*> passes;
    ParsedTagMap tags;
    std::int32_t lod = 0;
};

// Root of the ownership tree: deleting it deletes the sub-shaders, which in turn delete their
// passes. Copying is disabled because a copy would hold the same sub-shader pointers.
struct ParserShader
{
    ParserShader() = default;
    ~ParserShader();
    ParserShader(const ParserShader&) = delete;
    ParserShader& operator=(const ParserShader&) = delete;

    std::vector<ParserProperty> properties;
    std::vector<ParserSubShader*> subShaders;
    std::string name;
    std::string customEditorName;
    std::string fallbackName;
    // A vector of pairs, so order and repeated names are preserved, which a map would not do.
    std::vector<std::pair<std::string, std::string>> dependencies;
    bool fallbackOff = false;
};

struct ParsedTextureDefault
{
    std::string name;
    std::int32_t dimension = 5;
};
} // namespace Glintform

// The parser's state stack; block openings push a copy of the top.
class ParserStateStack
{
public:
    static void PushCopy();
    static void Push(Glintform::ParserState* state);
    // Requires at least one entry; Size can be checked first.
    static Glintform::ParserState& Top();
    static void Pop();
    static int Size();
    static void Clear();
    // Created and destroyed by the shader system's start-up and shut-down.
    static void Create();
    // Frees the remaining states as well as the stack, so references from Top must not be used
    // afterwards. Calling it with no stack does nothing.
    static void Destroy();
};

// Process-wide parser variables.
struct GlintformParserGlobals
{
    std::string currentShaderName;
    // Must be set before a property adder runs, since the adders append to this shader and take no
    // shader argument.
    Glintform::ParserShader* shader = nullptr;
    ShaderMessageSet* messages = nullptr;
    int rendererType = 0;
    // This struct has no destructor, so lists placed here are freed only by whoever takes them
    // over. Clear a slot when its list is given to a pass, or two holders would point to the same
    // memory.
    Glintform::ParserSubProgramList* programs[Glintform::kParserProgramSlots] = {};
    bool skipSubProgram = false;
};
// Returns the same static object on each call, so values persist from one parse to the next until
// they are overwritten.
GlintformParserGlobals& GetGlintformParserGlobals();
// Releases the current shader name's memory.
void CleanupGlintformShaderName();

// Record-building operations of the grammar actions.
void AddParsedFloatProperty(const std::string& name, const std::string& description,
                            const std::vector<std::string>& attributes, float value);
void AddParsedVectorProperty(const std::string& name, const std::string& description,
                             const std::vector<std::string>& attributes, const float value[4]);
void AddParsedColorProperty(const std::string& name, const std::string& description,
                            const std::vector<std::string>& attributes, const float value[4]);
void AddParsedRangeProperty(const std::string& name, const std::string& description,
                            const std::vector<std::string>& attributes, float value, float min,
                            float max);
void AddParsedTextureProperty(const std::string& name, const std::string& description,
                              const std::vector<std::string>& attributes,
                              const Glintform::ParsedTextureDefault& value);
// Returns false only when check is set and the pair is refused, in which case the record is
// unchanged. The message set may be null.
bool BindParsedChannel(ParsedChannelBindings& record, int source, int input, bool check,
                       ShaderMessageSet* messages);
void MergeParsedChannels(ParsedChannelBindings& into, const ParsedChannelBindings& from);
// True means the block should be passed over for this renderer. A null platform gives false.
bool ShouldSkipSubProgramBlock(int rendererType, const char* platform);
void SetParsedVariantKeywords(Glintform::ParserSubProgram& variant,
                              const std::vector<std::string>& names);
void AddParsedConstantBuffer(Glintform::ParserSubProgram& variant, const std::string& name,
                             int size);
void AddParsedConstantBufferBinding(Glintform::ParserSubProgram& variant, const std::string& name,
                                    int index);
void AddParsedVectorParam(Glintform::ParserSubProgram& variant, int type, int index, int dimension,
                          const std::string& name);
// type: 0 float, 3 half.
void AddParsedMatrixParam(Glintform::ParserSubProgram& variant, int index, int rows,
                          const std::string& name, int columns, int type = 0);
void AddParsedTextureParam(Glintform::ParserSubProgram& variant, int index, const std::string& name,
                           int samplerIndex, int dimension);

// Parses the text into a parsed shader, or null on a grammar failure; the
// messages go to the set. The caller owns the result.
Glintform::ParserShader* ParseGlintform(const char* text, std::size_t length, int rendererType,
                                        ShaderMessageSet& messages);
