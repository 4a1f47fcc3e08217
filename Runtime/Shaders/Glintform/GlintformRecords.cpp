/*
 * Builds and frees the records that the grammar's actions fill during a parse, and keeps its
 * messages and nested render states. The property adders append to the shader held in the
 * process-wide globals, while the sub-program functions write to the variant passed in. Nested
 * blocks use a stack of heap-allocated states: PushCopy starts from the state around the block,
 * and Pop discards the block's changes. A pass copies the state it is built from, so it outlives
 * that stack entry. Ownership runs from ParserShader down through sub-shaders and passes to
 * sub-program lists, so deleting the shader frees them too.
 */
#include "Runtime/Shaders/Glintform/GlintformRecords.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"

#include <cstdio>
#include <cstring>

bool ShaderMessageOrder::operator()(const ShaderMessage& a, const ShaderMessage& b) const
{
    if (a.warning != b.warning)
        return !a.warning;
    if (int c = a.text3.compare(b.text3))
        return c < 0;
    if (a.line != b.line)
        return a.line < b.line;
    if (a.number != b.number)
        return a.number < b.number;
    return a.text.compare(b.text) < 0;
}

// Leaves text2, text3 and number at their defaults, so messages added here are told apart by
// severity, line and text. Inserting a duplicate changes nothing: the first entry stays with its
// own keep flag, even if the second call passes a different one.
void ShaderMessageSet::Add(const std::string& text, int line, bool warning, bool keep)
{
    ShaderMessage message;
    message.text = text;
    message.line = line;
    message.warning = warning;
    message.keep = keep;
    m_Entries.insert(message);
}

bool ShaderMessageSet::HasErrors() const
{
    for (const ShaderMessage& message : m_Entries)
        if (!message.warning)
            return true;
    return false;
}

void ShaderMessageSet::RemoveTransient()
{
    for (Entries::iterator it = m_Entries.begin(); it != m_Entries.end();)
    {
        // erase invalidates the iterator it is given and returns the next one, so the loop
        // advances by hand and must not also increment after an erase.
        if (!it->keep)
            it = m_Entries.erase(it);
        else
            ++it;
    }
}

namespace Glintform
{
ParserState ParserState::MakeDefault()
{
    // Everything but the fog ids comes from the member initialisers in the header. The fog colour
    // gets one id for the whole colour; its four component values are left as they are.
    ParserState state;
    FastPropertyName::Init(&state.fogStart.id, "orvix_FogStart");
    FastPropertyName::Init(&state.fogEnd.id, "orvix_FogEnd");
    FastPropertyName::Init(&state.fogDensity.id, "orvix_FogDensity");
    FastPropertyName::Init(&state.fogColor.id, "orvix_FogColor");
    return state;
}

ParserSubProgram::ParserSubProgram()
{
    vectorParams.reserve(8);
    matrixParams.reserve(4);
    textureParams.reserve(4);
}

// Frees the programs and then the list itself, so both must come from new and the caller's pointer
// is dead afterwards. Null is accepted, which lets a pass hand over its unused slots unchecked.
void DestroySubProgramList(ParserSubProgramList* list)
{
    if (!list)
        return;
    for (ParserSubProgram* program : *list)
        delete program;
    delete list;
}

// Initialising the render state from a ParserState copies just its base part. The name, tags and
// lod live in the derived type, so they are copied separately; a field added to ParserState needs
// its own copy here to reach the pass.
ParserPass::ParserPass(const ParserState& from)
    : ParserBasePass(kNormal), name(from.name), state(from), tags(from.tags), lod(from.lod)
{
}

ParserPass::~ParserPass()
{
    for (ParserSubProgramList*& list : programs)
    {
        DestroySubProgramList(list);
        list = nullptr;
    }
}

ParserSubShader::~ParserSubShader()
{
    // Deletes through the base pointer, which relies on the virtual destructor of ParserBasePass
    // to free a normal pass's program lists.
    for (ParserBasePass* pass : passes)
        delete pass;
}

ParserShader::~ParserShader()
{
    for (ParserSubShader* subShader : subShaders)
        delete subShader;
}
} // namespace Glintform

namespace
{
std::vector<Glintform::ParserState*>* s_StateStack = nullptr;
GlintformParserGlobals s_Globals;

// Creates the vector on first use, so the stack works even before Create has run. For the same
// reason a call made after Destroy allocates a new vector.
std::vector<Glintform::ParserState*>& Stack()
{
    if (!s_StateStack)
        s_StateStack = new std::vector<Glintform::ParserState*>();
    return *s_StateStack;
}
} // namespace

void ParserStateStack::Create()
{
    Stack();
}

void ParserStateStack::Destroy()
{
    if (!s_StateStack)
        return;
    // The vector holds raw pointers, so its own destructor would not free the states. They have to
    // be popped before the vector goes.
    Clear();
    delete s_StateStack;
    s_StateStack = nullptr;
}

void ParserStateStack::PushCopy()
{
    std::vector<Glintform::ParserState*>& stack = Stack();
    // The first push has nothing to copy and starts from the defaults. Later pushes duplicate the
    // top, so a block inherits the surrounding values and its edits leave the outer entry
    // untouched.
    Glintform::ParserState* copy = stack.empty() ? new Glintform::ParserState(Glintform::ParserState::MakeDefault())
                                                 : new Glintform::ParserState(*stack.back());
    stack.push_back(copy);
}

// Takes ownership: Pop later deletes the pointer, so it must come from new and must not be deleted
// by the caller.
void ParserStateStack::Push(Glintform::ParserState* state)
{
    Stack().push_back(state);
}

// The stack must not be empty. The reference stays valid while more states are pushed, because the
// vector moves pointers and not the states, but it dies when this entry is popped.
Glintform::ParserState& ParserStateStack::Top()
{
    return *Stack().back();
}

void ParserStateStack::Pop()
{
    std::vector<Glintform::ParserState*>& stack = Stack();
    if (stack.empty())
        return;
    delete stack.back();
    stack.pop_back();
}

int ParserStateStack::Size()
{
    return static_cast<int>(Stack().size());
}

void ParserStateStack::Clear()
{
    while (!Stack().empty())
        Pop();
}

GlintformParserGlobals& GetGlintformParserGlobals()
{
    return s_Globals;
}

void CleanupGlintformShaderName()
{
    // Swapping with an empty temporary hands the buffer to the temporary, which frees it at the
    // end of the statement. A plain clear could keep the capacity allocated.
    std::string().swap(s_Globals.currentShaderName);
}

namespace
{
// Folds only the letters A to Z, so the result does not depend on the locale. The length check
// comes first and keeps the indexing of both strings in bounds.
bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Turns recognised attribute names into flag bits and keeps the rest as text. Matching ignores
// case, so "hdr" sets the same bit as "HDR", and repeating a name has no further effect. The
// returned reference lets the typed adders fill in the default, but it is valid only until the
// next property is appended.
Glintform::ParserProperty& AddProperty(const std::string& name, const std::string& description,
                                       const std::vector<std::string>& attributes, int kind)
{
    static const struct
    {
        const char* name;
        int flag;
    } kAttributes[] = {
        {"HideInInspector", Glintform::kParserPropHideInInspector},
        {"PerRendererData", Glintform::kParserPropPerRendererData},
        {"NoScaleOffset", Glintform::kParserPropNoScaleOffset},
        {"Normal", Glintform::kParserPropNormal},
        {"HDR", Glintform::kParserPropHDR},
        {"Gamma", Glintform::kParserPropGamma},
        {"sRGB", Glintform::kParserPropGamma},
    };
    Glintform::ParserProperty property;
    property.name = name;
    property.description = description;
    property.kind = kind;
    for (const std::string& attribute : attributes)
    {
        bool known = false;
        for (const auto& entry : kAttributes)
        {
            if (EqualsIgnoringCase(attribute, entry.name))
            {
                property.flags |= entry.flag;
                known = true;
                break;
            }
        }
        // Unrecognised attributes keep their original spelling and order.
        if (!known)
            property.otherAttributes.push_back(attribute);
    }
    // Adders only run inside a parse, which always has a parsed shader.
    std::vector<Glintform::ParserProperty>& list = s_Globals.shader->properties;
    list.push_back(std::move(property));
    return list.back();
}
} // namespace

void AddParsedFloatProperty(const std::string& name, const std::string& description,
                            const std::vector<std::string>& attributes, float value)
{
    // Sets just the first component; the other three stay 0.
    AddProperty(name, description, attributes, Glintform::kParserPropFloat).defaultValue[0] = value;
}

void AddParsedVectorProperty(const std::string& name, const std::string& description,
                             const std::vector<std::string>& attributes, const float value[4])
{
    Glintform::ParserProperty& p = AddProperty(name, description, attributes, Glintform::kParserPropVector);
    // The size is taken from the destination because value is really a pointer here, and its
    // sizeof would be the size of a pointer. The caller must supply four floats.
    std::memcpy(p.defaultValue, value, sizeof(p.defaultValue));
}

void AddParsedColorProperty(const std::string& name, const std::string& description,
                            const std::vector<std::string>& attributes, const float value[4])
{
    Glintform::ParserProperty& p = AddProperty(name, description, attributes, Glintform::kParserPropColor);
    std::memcpy(p.defaultValue, value, sizeof(p.defaultValue));
}

void AddParsedRangeProperty(const std::string& name, const std::string& description,
                            const std::vector<std::string>& attributes, float value, float min,
                            float max)
{
    // Packs the range into the default vector as value, minimum, maximum. A default of 0.5 in the
    // range 0 to 1 is stored as 0.5, 0, 1, 0. The numbers are kept as given, with no clamping or
    // ordering.
    Glintform::ParserProperty& p = AddProperty(name, description, attributes, Glintform::kParserPropRange);
    p.defaultValue[0] = value;
    p.defaultValue[1] = min;
    p.defaultValue[2] = max;
}

void AddParsedTextureProperty(const std::string& name, const std::string& description,
                              const std::vector<std::string>& attributes,
                              const Glintform::ParsedTextureDefault& value)
{
    Glintform::ParserProperty& p = AddProperty(name, description, attributes, Glintform::kParserPropTexture);
    p.defaultTexture = value.name;
    p.textureDimension = value.dimension;
}

// With check set, refuses a pair outside the table below before the record is touched. For
// example, source 2 to input 1 passes, while source 1 to input 1 fails. Without check the pair
// goes straight to the range tests that protect the array and the shifts.
bool BindParsedChannel(ParsedChannelBindings& record, int source, int input, bool check,
                       ShaderMessageSet* messages)
{
    if (check)
    {
        bool valid = (source == 0 && input == 0) || input == -1 || (input >= 12 && input <= 27) ||
                     (source == 1 && input == 2) || (source == 2 && input == 1) ||
                     (source >= 3 && source <= 7 && input >= 3 && input <= 11);
        if (!valid)
        {
            if (messages)
            {
                char text[96];
                std::snprintf(text, sizeof(text), "Invalid channel binding (%d to %d)", source, input);
                messages->Add(text, 0, false, false);
            }
            return false;
        }
    }
    // An input of -1 passes the check but has no slot, so such a binding leaves its mark in
    // sourceMask alone. A later binding to the same input replaces the earlier source.
    if (input >= 0 && input < 28)
    {
        record.source[input] = source;
        record.targetMask |= 1u << input;
    }
    // An unknown channel name gives -1; it has no source bit.
    if (source >= 0 && source < 32)
        record.sourceMask |= 1u << source;
    return true;
}

void MergeParsedChannels(ParsedChannelBindings& into, const ParsedChannelBindings& from)
{
    // Bindings in from win over those in into, and unbound entries of from leave the existing ones
    // alone. If into has 3 at an input and from has 5, the result is 5; if from has -1 there, it
    // stays 3.
    for (int i = 0; i < 28; ++i)
        if (from.source[i] != -1)
            into.source[i] = from.source[i];
    into.targetMask |= from.targetMask;
    into.sourceMask |= from.sourceMask;
}

// Returns true when the block's platform text does not name the current renderer. The match is a
// substring search, so type 2 keeps "d3d11" and skips "d3d9". With no platform text, or a renderer
// type not listed, nothing is skipped.
bool ShouldSkipSubProgramBlock(int rendererType, const char* platform)
{
    if (!platform)
        return false;
    const char* needle = nullptr;
    switch (rendererType)
    {
    case 0: needle = "opengl"; break;
    case 1: needle = "d3d9"; break;
    case 2: needle = "d3d11"; break;
    case 3: needle = "ps3"; break;
    case 6: needle = "xbox360"; break;
    case 12: needle = "psp2"; break;
    case 13: needle = "ps4"; break;
    case 14: needle = "xboxone"; break;
    case 8:
    case 11:
    case 17:
    {
        const DeviceCaps& caps = GetDeviceCaps();
        // These types take their names from the device, and one matching tag is enough to keep the
        // block. The loop is bounded by both the reported count and the array limit, and passes
        // over null entries. With no tags the block is skipped.
        for (int i = 0; i < caps.gles.rendererTagCount && i < kMaxRendererTags; ++i)
            if (caps.gles.rendererTags[i] && std::strstr(platform, caps.gles.rendererTags[i]))
                return false;
        return true;
    }
    default: return false;
    }
    return std::strstr(platform, needle) == nullptr;
}

void SetParsedVariantKeywords(Glintform::ParserSubProgram& variant,
                              const std::vector<std::string>& names)
{
    // Resetting first makes the call replace the variant's keywords instead of adding to them, so
    // an empty list leaves the set cleared.
    variant.keywords.Reset();
    for (const std::string& name : names)
        variant.keywords.Enable(ShaderKeywordMap::GetOrCreate(name.c_str()));
}

// Opens a new buffer: vector and matrix parameters added to the variant after this call go into it
// until another buffer is added.
void AddParsedConstantBuffer(Glintform::ParserSubProgram& variant, const std::string& name, int size)
{
    Glintform::ParsedConstantBuffer buffer;
    buffer.name = name;
    buffer.size = size;
    variant.constantBuffers.push_back(std::move(buffer));
}

void AddParsedConstantBufferBinding(Glintform::ParserSubProgram& variant, const std::string& name,
                                    int index)
{
    variant.constantBufferBindings.push_back({name, index});
}

void AddParsedVectorParam(Glintform::ParserSubProgram& variant, int type, int index, int dimension,
                          const std::string& name)
{
    // The order of calls decides where a parameter lands. Adding A, then buffer B, then C puts A
    // in the variant's own list and C inside B.
    std::vector<Glintform::ParsedVectorParam>& list =
        variant.constantBuffers.empty() ? variant.vectorParams : variant.constantBuffers.back().vectorParams;
    // The braces fill the record by position, with dimension before index, unlike the argument
    // order of this function. Both are integers, so swapping them would still compile.
    list.push_back({name, type, dimension, index});
}

void AddParsedMatrixParam(Glintform::ParserSubProgram& variant, int index, int rows,
                          const std::string& name, int columns, int type)
{
    std::vector<Glintform::ParsedMatrixParam>& list =
        variant.constantBuffers.empty() ? variant.matrixParams : variant.constantBuffers.back().matrixParams;
    list.push_back({name, type, index, rows, columns});
}

void AddParsedTextureParam(Glintform::ParserSubProgram& variant, int index, const std::string& name,
                           int samplerIndex, int dimension)
{
    // Textures stay in the variant's own list even when a constant buffer is open.
    variant.textureParams.push_back({name, index, samplerIndex, dimension});
}

namespace
{
// The keyword table and the tag registry start and stop with their own
// libraries; the parser only owns its state stack.
StartupShutdownRegistrar s_GlintformParserRegistrar([](void*) { ParserStateStack::Create(); },
                                                    [](void*) { ParserStateStack::Destroy(); });
} // namespace
