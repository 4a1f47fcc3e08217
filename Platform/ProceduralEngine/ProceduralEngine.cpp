/*
 * Links packages of inputs and outputs into one block of bytes, then computes RGBA images with
 * mipmaps from that block. On the linker side, assemblies are parsed into a SubstanceLinkerHandle,
 * clashing UIDs are renumbered, outputs are formatted or selected, inputs may be fixed, and
 * linking serializes the result. substanceHandleInit reads the block into a SubstanceHandle, where
 * inputs are set and outputs queued; substanceHandleStart works the queue off on the calling
 * thread and hands each texture to a callback. Handles point at their context without owning it,
 * so contexts go last. Failures can be injected by function name through one mutex-guarded map;
 * the handles themselves have no lock.
 */
#include "Platform/ProceduralEngine/ProceduralEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace
{
// Words are stored low byte first, so a block starts with the letters in reading order. Two
// different magics keep a package from being taken for linked data and the other way round.
constexpr std::uint32_t kPackageMagic = 0x474B504Fu; // "OPKG"
constexpr std::uint32_t kLinkedMagic = 0x4B4E4C4Fu;  // "OLNK"
// Shared by packages and linked data; both readers want exactly this number.
constexpr std::uint32_t kFormatVersion = 1;
// Used when no input has the size role: 1 << 4 gives 16 x 16 texels.
constexpr std::uint32_t kDefaultLog2Size = 4;
// Caps each side at 1 << 11 = 2048 texels, which also fits the 16-bit sizes of SubstanceTexture.
constexpr std::uint32_t kMaxLog2Size = 11;
constexpr std::uint32_t kSizeRole = 1;

// These values are stored in packages. The package reader refuses any rule above kRuleImage, so a
// new rule has to move that bound as well.
enum : std::uint32_t
{
    kRuleColor = 0,
    kRuleFade = 1,
    kRuleImage = 2,
};

struct EngineInput
{
    std::uint32_t uid = 0;
    std::uint32_t type = 0;
    std::uint32_t role = 0;
    // Raw bits: signed integers or floats, as IsIntegerType says of the type. Go through BitsFloat
    // or a signed cast to read them.
    std::uint32_t value[4] = {};
    // Not part of a package, only of linked data. Once it is 1, substanceHandleSetInput accepts
    // new values but drops them.
    std::uint32_t fixed = 0;
};

struct EngineOutput
{
    std::uint32_t uid = 0;
    std::uint32_t rule = 0;
    // UID of the input the rule reads, not of another output; it is rewritten when that input is
    // renumbered.
    std::uint32_t source = 0;
};

// Where one channel of a formatted output comes from. A source value of 0 maps to first and 1 to
// second, so first = 1 and second = 0 inverts the channel.
struct ChannelSource
{
    std::uint32_t output = 0;
    std::uint32_t channel = 0;
    float first = 0.0f;
    float second = 0.0f;
};

struct FormattedOutput
{
    std::uint32_t uid = 0;
    std::uint32_t engineFormat = 0;
    // Number of levels wanted; 0 asks for the full chain down to 1 x 1.
    std::uint32_t mipmaps = 0;
    ChannelSource channels[4];
    // Works as a switch, not a count: when not 0, the channels are remapped through first and
    // second.
    std::uint32_t levels = 0;
};

// Failure codes waiting to be returned, keyed by the name of the entry point. Shared by the whole
// process, so every access holds the mutex.
struct Injection
{
    std::mutex mutex;
    std::map<std::string, std::uint32_t> codes;
};

Injection& Injections()
{
    // A local static is built on first use, and C++ makes that happen once even with several
    // threads calling.
    static Injection injection;
    return injection;
}

// The injected code for the operation, consumed; 0 without one.
std::uint32_t TakeInjected(const char* operation)
{
    // The lock spans both the lookup and the erase, so when two threads call the same operation
    // only one of them gets the code.
    Injection& injection = Injections();
    std::lock_guard<std::mutex> lock(injection.mutex);
    auto found = injection.codes.find(operation);
    if (found == injection.codes.end())
        return kProceduralEngineOK;
    const std::uint32_t code = found->second;
    injection.codes.erase(found);
    return code;
}

// Little-endian words in and out of byte blocks.
class WordReader
{
public:
    WordReader(const void* data, std::size_t size) : m_Data(static_cast<const std::uint8_t*>(data)), m_Size(size) {}
    bool Read(std::uint32_t& word)
    {
        // Subtracting instead of adding 4 to the offset can't wrap around. On failure neither word
        // nor the offset changes.
        if (m_Offset > m_Size || m_Size - m_Offset < 4)
            return false;
        const std::uint8_t* p = m_Data + m_Offset;
        // Built byte by byte, so the data needs no alignment and the host's byte order doesn't
        // matter.
        word = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        m_Offset += 4;
        return true;
    }
    // Lets the parsers refuse blocks with bytes left over after the last record.
    bool AtEnd() const { return m_Offset == m_Size; }

private:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_Offset = 0;
};

void PutWord(std::vector<std::uint8_t>& out, std::uint32_t word)
{
    // Low byte first, as WordReader expects: 0x11223344 goes out as 44 33 22 11.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(word >> shift));
}

std::uint32_t FloatBits(float value)
{
    // memcpy carries the bits over unchanged; a cast would convert the number instead, turning
    // 1.0f into 1 rather than 0x3F800000.
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

float BitsFloat(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Types 0 to 3 are floats of 1 to 4 components, 4 is a single integer, 8 to 10 are integers of 2
// to 4 components, and 5 carries no number. 6 and 7 are refused.
bool IsKnownType(std::uint32_t type)
{
    return type <= 5 || (type >= 8 && type <= 10);
}

// Decides how the value words are read. FixInputValue writes and InputColor reads by this same
// test, so both sides stay in step.
bool IsIntegerType(std::uint32_t type)
{
    return type == 4 || type >= 8;
}

// Pixels as floats 0..1, four per texel.
using FloatImage = std::vector<float>;
} // namespace

struct SubstanceContext
{
    SubstanceContextCallbacks callbacks;
};

struct SubstanceLinkerContext
{
    SubstanceLinkerUIDCollisionCallback collision = nullptr;
};

struct SubstanceLinkerHandle
{
    // Borrowed, for its collision callback; releasing this handle leaves it alone.
    SubstanceLinkerContext* context = nullptr;
    std::vector<EngineInput> inputs;
    std::vector<EngineOutput> outputs;
    std::vector<FormattedOutput> formatted;
    // Every UID given out so far, for inputs, plain outputs and formatted outputs together, so one
    // number never names two things.
    std::set<std::uint32_t> used;
    // Plain outputs can be pushed later only if they are in here; formatted outputs don't need it.
    std::set<std::uint32_t> selected;
    std::vector<std::uint64_t> linked; // 8-byte aligned storage of the last link
    // One above the largest UID, so gaps are not refilled: with 3 and 10 in use the next is 11.
    // The set is ordered, which makes its last element the largest.
    std::uint32_t NextUID() const { return used.empty() ? 1u : *used.rbegin() + 1u; }
};

// Holds its own copy of everything read from the linked data, so that block may go away once
// substanceHandleInit has returned.
struct SubstanceHandle
{
    struct Pushed
    {
        std::uint32_t uid;
        std::size_t jobUserData;
        // A hinted entry sits in the queue but is passed over by substanceHandleStart, so no
        // callback follows for it.
        bool hint;
    };
    SubstanceContext* context = nullptr;
    std::vector<EngineInput> inputs;
    // Runs parallel to inputs: the same index belongs to the same input, so the two must keep the
    // same length.
    std::vector<SubstanceTextureInputDesc> images; // one per input (image inputs only meaningful)
    std::vector<EngineOutput> outputs;
    std::vector<FormattedOutput> formatted;
    // UIDs that substanceHandlePushOutputs accepts: every formatted output and the selected UIDs.
    std::set<std::uint32_t> pushable;
    std::vector<Pushed> queue;
    // A copy of what substanceHandleSwitchHard was given; the computing code doesn't read it.
    std::uint8_t resources[112] = {};
    // Counts accepted calls of substanceHandleStart, not outputs.
    std::uint32_t computations = 0;
};

namespace
{
// Writes words in exactly the order Deserialize reads them, so the two change together, along with
// kFormatVersion. One input, one plain output, no formatted output and one selection take 3 + 8 +
// 1 + 3 + 1 + 1 + 1 = 18 words, or 72 bytes.
void Serialize(const SubstanceLinkerHandle& linker, std::vector<std::uint8_t>& out)
{
    PutWord(out, kLinkedMagic);
    PutWord(out, kFormatVersion);
    PutWord(out, static_cast<std::uint32_t>(linker.inputs.size()));
    for (const EngineInput& input : linker.inputs)
    {
        for (std::uint32_t word : {input.uid, input.type, input.role, input.value[0], input.value[1], input.value[2],
                                   input.value[3], input.fixed})
            PutWord(out, word);
    }
    PutWord(out, static_cast<std::uint32_t>(linker.outputs.size()));
    for (const EngineOutput& output : linker.outputs)
    {
        PutWord(out, output.uid);
        PutWord(out, output.rule);
        PutWord(out, output.source);
    }
    PutWord(out, static_cast<std::uint32_t>(linker.formatted.size()));
    for (const FormattedOutput& output : linker.formatted)
    {
        // A formatted output takes 20 words: 3 here, 4 for each of the 4 channels and 1 for
        // levels.
        PutWord(out, output.uid);
        PutWord(out, output.engineFormat);
        PutWord(out, output.mipmaps);
        for (const ChannelSource& channel : output.channels)
        {
            PutWord(out, channel.output);
            PutWord(out, channel.channel);
            PutWord(out, FloatBits(channel.first));
            PutWord(out, FloatBits(channel.second));
        }
        PutWord(out, output.levels);
    }
    PutWord(out, static_cast<std::uint32_t>(linker.selected.size()));
    for (std::uint32_t uid : linker.selected)
        PutWord(out, uid);
}

// Returns false on the first mismatch and leaves the handle partly filled, so the caller has to
// discard it.
bool Deserialize(SubstanceHandle& handle, const void* data, std::size_t size)
{
    WordReader reader(data, size);
    std::uint32_t magic = 0, version = 0, count = 0;
    // Bounding the count by the block's size keeps a wrong count from causing a huge resize. An
    // input takes 32 bytes, so a 72-byte block can claim 2 at most; the reads below still catch a
    // block that ends early.
    if (!reader.Read(magic) || magic != kLinkedMagic || !reader.Read(version) || version != kFormatVersion ||
        !reader.Read(count) || count > size / 32)
        return false;
    handle.inputs.resize(count);
    for (EngineInput& input : handle.inputs)
    {
        for (std::uint32_t* word : {&input.uid, &input.type, &input.role, &input.value[0], &input.value[1],
                                    &input.value[2], &input.value[3], &input.fixed})
        {
            if (!reader.Read(*word))
                return false;
        }
    }
    if (!reader.Read(count) || count > size / 12)
        return false;
    handle.outputs.resize(count);
    for (EngineOutput& output : handle.outputs)
    {
        if (!reader.Read(output.uid) || !reader.Read(output.rule) || !reader.Read(output.source))
            return false;
    }
    // 80 bytes are the 20 words that Serialize writes for each formatted output.
    if (!reader.Read(count) || count > size / 80)
        return false;
    handle.formatted.resize(count);
    for (FormattedOutput& output : handle.formatted)
    {
        if (!reader.Read(output.uid) || !reader.Read(output.engineFormat) || !reader.Read(output.mipmaps))
            return false;
        for (ChannelSource& channel : output.channels)
        {
            std::uint32_t first = 0, second = 0;
            if (!reader.Read(channel.output) || !reader.Read(channel.channel) || !reader.Read(first) ||
                !reader.Read(second))
                return false;
            channel.first = BitsFloat(first);
            channel.second = BitsFloat(second);
        }
        if (!reader.Read(output.levels))
            return false;
        // Formatted outputs can be pushed without having been selected.
        handle.pushable.insert(output.uid);
    }
    if (!reader.Read(count) || count > size / 4)
        return false;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::uint32_t uid = 0;
        if (!reader.Read(uid))
            return false;
        handle.pushable.insert(uid);
    }
    // A size of 0 x 0 marks an image that hasn't been set; ComputePlain then leaves the output
    // transparent black.
    handle.images.assign(handle.inputs.size(), SubstanceTextureInputDesc{0, 0, nullptr});
    return reader.AtEnd();
}

// Takes both sides from the first input with the size role, as powers of two: values 5 and 3 give
// 32 x 8. All outputs of a handle share this size.
void OutputSize(const SubstanceHandle& handle, std::uint32_t& width, std::uint32_t& height)
{
    std::uint32_t log2Width = kDefaultLog2Size, log2Height = kDefaultLog2Size;
    for (const EngineInput& input : handle.inputs)
    {
        if (input.role == kSizeRole)
        {
            // Read as signed before clamping, so -1 becomes 0 and gives 1 texel; taken as unsigned
            // it would have become the largest size. A value of 20 is cut to 11.
            log2Width = std::min(std::max<std::int32_t>(static_cast<std::int32_t>(input.value[0]), 0),
                                 static_cast<std::int32_t>(kMaxLog2Size));
            log2Height = std::min(std::max<std::int32_t>(static_cast<std::int32_t>(input.value[1]), 0),
                                  static_cast<std::int32_t>(kMaxLog2Size));
            break;
        }
    }
    width = 1u << log2Width;
    height = 1u << log2Height;
}

const EngineInput* FindInput(const SubstanceHandle& handle, std::uint32_t uid, std::size_t* index = nullptr)
{
    // A linear search where the first match wins. index is written only when something is found.
    for (std::size_t i = 0; i < handle.inputs.size(); ++i)
    {
        if (handle.inputs[i].uid == uid)
        {
            if (index != nullptr)
                *index = i;
            return &handle.inputs[i];
        }
    }
    return nullptr;
}

// The input's value as a colour: floats as they are, integers as they are,
// missing components 0 and a missing alpha 1.
void InputColor(const EngineInput* input, float color[4])
{
    color[0] = color[1] = color[2] = 0.0f;
    color[3] = 1.0f;
    if (input == nullptr)
        return;
    // Stays 0 for types without numbers, which leaves the opaque black set above.
    int components = 0;
    // Type 2 has 3 components; among the integers, type 9 has 9 - 6 = 3.
    if (input->type <= 3)
        components = int(input->type) + 1;
    else if (input->type == 4)
        components = 1;
    else if (input->type >= 8 && input->type <= 10)
        components = int(input->type) - 6;
    // Integers are not scaled down, so 1 is already full intensity and 255 is cut to 1 later by
    // ToByte.
    for (int c = 0; c < components; ++c)
        color[c] = IsIntegerType(input->type) ? float(static_cast<std::int32_t>(input->value[c]))
                                              : BitsFloat(input->value[c]);
}

// A plain output's image. An image rule without a readable image input
// gives transparent black.
void ComputePlain(SubstanceHandle& handle, const EngineOutput& output, std::uint32_t width, std::uint32_t height,
                  FloatImage& image)
{
    // Starting from zeros lets the image branch simply return when it has nothing to read.
    image.assign(std::size_t(width) * height * 4, 0.0f);
    std::size_t sourceIndex = 0;
    const EngineInput* source = FindInput(handle, output.source, &sourceIndex);
    if (output.rule == kRuleImage)
    {
        const SubstanceTextureInputDesc& desc = handle.images[source != nullptr ? sourceIndex : 0];
        if (source == nullptr || source->type != kProceduralInputImage || desc.width == 0 || desc.height == 0 ||
            handle.context->callbacks.inputImageNeeded == nullptr)
            return;
        // Rows are packed with 4 bytes per texel and no padding. Zeroed first, so texels the
        // callback doesn't write come out transparent black.
        std::vector<std::uint8_t> pixels(std::size_t(desc.width) * desc.height * 4, 0);
        handle.context->callbacks.inputImageNeeded(&handle, desc, pixels.data());
        for (std::uint32_t y = 0; y < height; ++y)
        {
            // Picks the nearest source row, rounding down: from 4 rows to 16, row 7 reads 7 * 4 /
            // 16 = 1. As y is below height, the result stays below desc.height.
            const std::uint32_t sy = y * desc.height / height;
            for (std::uint32_t x = 0; x < width; ++x)
            {
                const std::uint32_t sx = x * desc.width / width;
                for (int c = 0; c < 4; ++c)
                    image[(std::size_t(y) * width + x) * 4 + c] =
                        pixels[(std::size_t(sy) * desc.width + sx) * 4 + c] / 255.0f;
            }
        }
        return;
    }
    float color[4];
    InputColor(source, color);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        // Samples the fade at the row's centre, so it reaches neither 0 nor 1: with 16 rows it
        // runs from 0.03125 to 0.96875. Alpha is not faded.
        const float scale = output.rule == kRuleFade ? (float(y) + 0.5f) / float(height) : 1.0f;
        for (std::uint32_t x = 0; x < width; ++x)
        {
            float* texel = &image[(std::size_t(y) * width + x) * 4];
            for (int c = 0; c < 3; ++c)
                texel[c] = color[c] * scale;
            texel[3] = color[3];
        }
    }
}

std::uint8_t ToByte(float value)
{
    // Clamps before scaling, because remapped channels and integer inputs can lie outside 0..1.
    // lround rounds halves up here, so 0.5 gives 127.5 and then 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Halves each side until both are 1, holding a side at 1 once it gets there: 16 x 4, 8 x 2, 4 x 1,
// 2 x 1, 1 x 1 makes 5 levels.
std::uint32_t FullChainLevels(std::uint32_t width, std::uint32_t height)
{
    std::uint32_t levels = 1;
    while (width > 1 || height > 1)
    {
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
        ++levels;
    }
    return levels;
}

// Level 0 as bytes, then each level the 2 x 2 average of the one before.
std::uint32_t WriteChain(const FloatImage& image, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                         SubstanceContext& context, void** buffer)
{
    // All levels share one allocation, packed one after another: 4 x 4 with 3 levels needs 64 + 16
    // + 4 = 84 bytes.
    std::size_t total = 0;
    for (std::uint32_t level = 0, w = width, h = height; level < levels; ++level)
    {
        total += std::size_t(w) * h * 4;
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    // The memory comes from the host's callback, aligned to 16 bytes. It is not freed here but
    // passed on to outputCompleted.
    auto* out = static_cast<std::uint8_t*>(context.callbacks.allocate(total, 16));
    if (out == nullptr)
        return kProceduralEngineErrorMemory;
    for (std::size_t i = 0; i < std::size_t(width) * height * 4; ++i)
        out[i] = ToByte(image[i]);
    std::uint8_t* previous = out;
    for (std::uint32_t level = 1, w = width, h = height; level < levels; ++level)
    {
        const std::uint32_t nw = std::max(w / 2, 1u), nh = std::max(h / 2, 1u);
        // Both pointers walk the same buffer; the next level starts right behind the previous one,
        // which is complete by then.
        std::uint8_t* next = previous + std::size_t(w) * h * 4;
        for (std::uint32_t y = 0; y < nh; ++y)
        {
            for (std::uint32_t x = 0; x < nw; ++x)
            {
                for (int c = 0; c < 4; ++c)
                {
                    // Once a side has shrunk to 1, 2 * x + 1 would lie outside the level; the min
                    // makes both samples the same texel, so that side isn't averaged.
                    const std::uint32_t x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                    const std::uint32_t y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
                    const std::uint32_t sum = previous[(std::size_t(y0) * w + x0) * 4 + c] +
                                              previous[(std::size_t(y0) * w + x1) * 4 + c] +
                                              previous[(std::size_t(y1) * w + x0) * 4 + c] +
                                              previous[(std::size_t(y1) * w + x1) * 4 + c];
                    // Adding 2 rounds to nearest instead of down: 0, 0, 1, 1 sum to 2 and give 1.
                    // Four times 255 gives 1022 / 4 = 255, so the byte can't overflow.
                    next[(std::size_t(y) * nw + x) * 4 + c] = static_cast<std::uint8_t>((sum + 2) / 4);
                }
            }
        }
        previous = next;
        w = nw;
        h = nh;
    }
    *buffer = out;
    return kProceduralEngineOK;
}

// Computes one queued output at the handle's size. A formatted output is assembled from the
// channels of plain outputs and may have mipmaps; a plain one is computed directly with a single
// level. Both then go through WriteChain to the host.
std::uint32_t ComputeOutput(SubstanceHandle& handle, const SubstanceHandle::Pushed& pushed)
{
    std::uint32_t width = 0, height = 0;
    OutputSize(handle, width, height);
    FloatImage image;
    std::uint32_t levels = 1;
    std::uint32_t reportedMips = 1;
    const auto formatted = std::find_if(handle.formatted.begin(), handle.formatted.end(),
                                        [&](const FormattedOutput& output) { return output.uid == pushed.uid; });
    if (formatted != handle.formatted.end())
    {
        image.assign(std::size_t(width) * height * 4, 0.0f);
        // Keeps each plain output computed so far, so that four channels of the same source cost
        // one computation and at most one request for its input image.
        std::map<std::uint32_t, FloatImage> sources;
        for (int c = 0; c < 4; ++c)
        {
            const ChannelSource& channel = formatted->channels[c];
            auto found = sources.find(channel.output);
            if (found == sources.end())
            {
                const auto plain = std::find_if(handle.outputs.begin(), handle.outputs.end(),
                                                [&](const EngineOutput& output) { return output.uid == channel.output; });
                FloatImage sourceImage;
                if (plain != handle.outputs.end())
                    ComputePlain(handle, *plain, width, height, sourceImage);
                else
                    sourceImage.assign(std::size_t(width) * height * 4, 0.0f);
                found = sources.emplace(channel.output, std::move(sourceImage)).first;
            }
            // A channel number above 3 reads alpha, which keeps the index inside the texel.
            const std::uint32_t from = std::min(channel.channel, 3u);
            for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
            {
                const float v = found->second[i * 4 + from];
                // With first = 1 and second = 0, a value of 0.25 becomes 1 + (0 - 1) * 0.25 =
                // 0.75. Results outside 0..1 are left for ToByte to clamp.
                image[i * 4 + c] = formatted->levels != 0 ? channel.first + (channel.second - channel.first) * v : v;
            }
        }
        reportedMips = formatted->mipmaps;
        // Halving can't go on past 1 x 1, so a request for 10 levels at 16 x 16 writes 5.
        levels = formatted->mipmaps == 0 ? FullChainLevels(width, height)
                                          : std::min(formatted->mipmaps, FullChainLevels(width, height));
    }
    else
    {
        const auto plain = std::find_if(handle.outputs.begin(), handle.outputs.end(),
                                        [&](const EngineOutput& output) { return output.uid == pushed.uid; });
        // Deserialize doesn't compare the selected UIDs with the outputs, so a UID can be pushable
        // and still be missing here.
        if (plain == handle.outputs.end())
            return kProceduralEngineErrorUnknownUID;
        ComputePlain(handle, *plain, width, height, image);
    }
    void* buffer = nullptr;
    if (const std::uint32_t result = WriteChain(image, width, height, levels, *handle.context, &buffer))
        return result;
    SubstanceTexture texture{buffer, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                             static_cast<std::uint8_t>(kProceduralEngineFormatRGBA8), 0,
                             static_cast<std::uint8_t>(reportedMips)};
    // Called before substanceHandleStart returns and on its thread. The UID and jobUserData tell
    // the host which push this texture answers.
    handle.context->callbacks.outputCompleted(&handle, pushed.uid, pushed.jobUserData, texture);
    return kProceduralEngineOK;
}
} // namespace

std::uint32_t substanceContextInit(SubstanceContext** context, const SubstanceContextCallbacks& callbacks)
{
    // Asked before the arguments are checked, so an injected code wins over any argument error.
    // The name must equal the one given to ProceduralEngineFailNext. The if relies on the OK code
    // being 0; the same pattern opens the other entry points that take injections.
    if (const std::uint32_t injected = TakeInjected("substanceContextInit"))
        return injected;
    // Only allocate is required at this point. outputCompleted is checked when a computation
    // starts, and without inputImageNeeded image outputs stay transparent black.
    if (context == nullptr || callbacks.allocate == nullptr)
        return kProceduralEngineErrorArgument;
    *context = new SubstanceContext{callbacks};
    return kProceduralEngineOK;
}

std::uint32_t substanceContextRelease(SubstanceContext* context)
{
    // Handles made with this context still point at it, so release them first. Null is allowed, as
    // delete ignores it.
    delete context;
    return kProceduralEngineOK;
}

std::uint32_t substanceLinkerContextInit(SubstanceLinkerContext** context, std::uint32_t version, std::uint32_t)
{
    if (const std::uint32_t injected = TakeInjected("substanceLinkerContextInit"))
        return injected;
    if (context == nullptr)
        return kProceduralEngineErrorArgument;
    // The version has to match exactly; a newer or older one is refused alike.
    if (version != kProceduralLinkerVersion)
        return kProceduralEngineErrorVersion;
    *context = new SubstanceLinkerContext;
    return kProceduralEngineOK;
}

std::uint32_t substanceLinkerContextSetCallback(SubstanceLinkerContext* context, std::uint32_t index,
                                               SubstanceLinkerUIDCollisionCallback callback)
{
    if (const std::uint32_t injected = TakeInjected("substanceLinkerContextSetCallback"))
        return injected;
    if (context == nullptr || index != kProceduralLinkerCallbackUIDCollision)
        return kProceduralEngineErrorArgument;
    // Null is accepted and turns the reports off; renumbering goes on without them. Handles look
    // the callback up through the context, so a change also reaches those that already exist.
    context->collision = callback;
    return kProceduralEngineOK;
}

std::uint32_t substanceLinkerContextRelease(SubstanceLinkerContext* context)
{
    delete context;
    return kProceduralEngineOK;
}

std::uint32_t substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context)
{
    if (const std::uint32_t injected = TakeInjected("substanceLinkerHandleInit"))
        return injected;
    if (handle == nullptr || context == nullptr)
        return kProceduralEngineErrorArgument;
    *handle = new SubstanceLinkerHandle;
    (*handle)->context = context;
    return kProceduralEngineOK;
}

std::uint32_t substanceLinkerHandleRelease(SubstanceLinkerHandle* handle)
{
    delete handle;
    return kProceduralEngineOK;
}

std::uint32_t substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* assembly,
                                                     std::size_t size)
{
    if (const std::uint32_t injected = TakeInjected("substanceLinkerHandlePushAssemblyMemory"))
        return injected;
    // No data with size 0 passes this test but then fails as a format error, since the magic can't
    // be read.
    if (handle == nullptr || (assembly == nullptr && size != 0))
        return kProceduralEngineErrorArgument;
    WordReader reader(assembly, size);
    std::uint32_t magic = 0, version = 0, count = 0;
    // An input takes 7 words, or 28 bytes, in a package; the fixed word exists only in linked
    // data.
    if (!reader.Read(magic) || magic != kPackageMagic || !reader.Read(version) || version != kFormatVersion ||
        !reader.Read(count) || count > size / 28)
        return kProceduralEngineErrorFormat;
    // Parsed into local vectors first, so a format error further on leaves the handle as it was.
    std::vector<EngineInput> inputs(count);
    for (EngineInput& input : inputs)
    {
        for (std::uint32_t* word :
             {&input.uid, &input.type, &input.role, &input.value[0], &input.value[1], &input.value[2], &input.value[3]})
        {
            if (!reader.Read(*word))
                return kProceduralEngineErrorFormat;
        }
        // UID 0 is kept out of packages; NextUID likewise starts at 1.
        if (!IsKnownType(input.type) || input.uid == 0)
            return kProceduralEngineErrorFormat;
    }
    if (!reader.Read(count) || count > size / 12)
        return kProceduralEngineErrorFormat;
    std::vector<EngineOutput> outputs(count);
    for (EngineOutput& output : outputs)
    {
        if (!reader.Read(output.uid) || !reader.Read(output.rule) || !reader.Read(output.source) || output.uid == 0 ||
            output.rule > kRuleImage)
            return kProceduralEngineErrorFormat;
    }
    if (!reader.AtEnd())
        return kProceduralEngineErrorFormat;

    // A UID already taken by an earlier instance gets a fresh one; the
    // caller hears of each change, and this instance's rules follow it.
    std::map<std::uint32_t, std::uint32_t> inputRemap;
    // With 1 and 2 in use, a package with inputs 2 and 3 gets 3 for its 2, and then its own 3
    // clashes with that and becomes 4. Each UID is marked as used at once so that the next fresh
    // one can't repeat it.
    for (EngineInput& input : inputs)
    {
        if (handle->used.count(input.uid) != 0)
        {
            const std::uint32_t fresh = handle->NextUID();
            // The first argument tells the kinds apart: 1 for an input, 0 for an output. At this
            // point the package's inputs and outputs are not yet in the handle.
            if (handle->context->collision != nullptr)
                handle->context->collision(1, input.uid, fresh);
            inputRemap[input.uid] = fresh;
            input.uid = fresh;
        }
        handle->used.insert(input.uid);
    }
    // Runs after all inputs are settled, because the sources need the finished inputRemap. A
    // renumbered output needs no map of its own, as rules name only inputs.
    for (EngineOutput& output : outputs)
    {
        if (handle->used.count(output.uid) != 0)
        {
            const std::uint32_t fresh = handle->NextUID();
            if (handle->context->collision != nullptr)
                handle->context->collision(0, output.uid, fresh);
            output.uid = fresh;
        }
        handle->used.insert(output.uid);
        // Looked up once against the original number, never chained: with 2 to 3 and 3 to 4 in the
        // map, a source of 2 becomes 3 and stays there.
        if (auto found = inputRemap.find(output.source); found != inputRemap.end())
            output.source = found->second;
    }
    // Appended in push order, which fixes the input indices that substanceHandleGetInputDesc and
    // substanceHandleSetInput use later.
    handle->inputs.insert(handle->inputs.end(), inputs.begin(), inputs.end());
    handle->outputs.insert(handle->outputs.end(), outputs.begin(), outputs.end());
    return kProceduralEngineOK;
}

std::uint32_t substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, std::uint32_t mode, std::uint32_t uid)
{
    if (const std::uint32_t injected = TakeInjected("substanceLinkerHandleSelectOutputs"))
        return injected;
    if (handle == nullptr)
        return kProceduralEngineErrorArgument;
    // Clears every selection and ignores uid. Formatted outputs stay pushable even so.
    if (mode == kProceduralLinkerSelectUnselectAll)
    {
        handle->selected.clear();
        return kProceduralEngineOK;
    }
    if (mode != kProceduralLinkerSelectSelect)
        return kProceduralEngineErrorArgument;
    const bool plain = std::any_of(handle->outputs.begin(), handle->outputs.end(),
                                   [&](const EngineOutput& output) { return output.uid == uid; });
    const bool formatted = std::any_of(handle->formatted.begin(), handle->formatted.end(),
                                       [&](const FormattedOutput& output) { return output.uid == uid; });
    if (!plain && !formatted)
        return kProceduralEngineErrorUnknownUID;
    // A set, so selecting the same UID twice changes nothing.
    handle->selected.insert(uid);
    return kProceduralEngineOK;
}

std::uint32_t substanceLinkerHandleSetOutputFormat(SubstanceLinkerHandle* handle, std::uint32_t* newUID,
                                                  std::uint32_t engineFormat, std::uint32_t mipmaps, std::uint32_t,
                                                  const void* channelRecord)
{
    if (const std::uint32_t injected = TakeInjected("substanceLinkerHandleSetOutputFormat"))
        return injected;
    if (handle == nullptr || newUID == nullptr || channelRecord == nullptr)
        return kProceduralEngineErrorArgument;
    if (engineFormat != kProceduralEngineFormatRGBA8)
        return kProceduralEngineErrorOutputFormat;
    FormattedOutput output;
    // The record is 68 bytes: four channels of 16 bytes each, then the levels word at offset 64.
    // It is copied with memcpy, so it needs no alignment.
    const auto* bytes = static_cast<const std::uint8_t*>(channelRecord);
    for (int c = 0; c < 4; ++c)
    {
        std::memcpy(&output.channels[c].output, bytes + c * 16, 4);
        std::memcpy(&output.channels[c].channel, bytes + c * 16 + 4, 4);
        std::memcpy(&output.channels[c].first, bytes + c * 16 + 8, 4);
        std::memcpy(&output.channels[c].second, bytes + c * 16 + 12, 4);
        // Only plain outputs are searched, so a formatted output can't be built from another one.
        // Packages must therefore be pushed before their outputs are formatted, and with the UIDs
        // they ended up with.
        const bool known = std::any_of(handle->outputs.begin(), handle->outputs.end(), [&](const EngineOutput& o) {
            return o.uid == output.channels[c].output;
        });
        if (!known)
            return kProceduralEngineErrorUnknownUID;
    }
    std::memcpy(&output.levels, bytes + 64, 4);
    output.engineFormat = engineFormat;
    output.mipmaps = mipmaps;
    // Taken only after every check has passed, so a refused call uses up no UID and stores
    // nothing.
    output.uid = handle->NextUID();
    handle->used.insert(output.uid);
    handle->formatted.push_back(output);
    *newUID = output.uid;
    return kProceduralEngineOK;
}

std::uint32_t substanceLinkerHandleFixInputValue(SubstanceLinkerHandle* handle, std::uint32_t inputUID,
                                                const std::int32_t values[4])
{
    if (const std::uint32_t injected = TakeInjected("substanceLinkerHandleFixInputValue"))
        return injected;
    if (handle == nullptr || values == nullptr)
        return kProceduralEngineErrorArgument;
    for (EngineInput& input : handle->inputs)
    {
        if (input.uid == inputUID)
        {
            // The values arrive as integers and are converted for float inputs: 2 is stored as the
            // bits of 2.0f, 0x40000000. All four words are replaced, whatever the number of
            // components.
            for (int c = 0; c < 4; ++c)
                input.value[c] = IsIntegerType(input.type) ? static_cast<std::uint32_t>(values[c])
                                                           : FloatBits(static_cast<float>(values[c]));
            input.fixed = 1;
            return kProceduralEngineOK;
        }
    }
    return kProceduralEngineErrorUnknownUID;
}

std::uint32_t substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** data, std::size_t* size)
{
    if (const std::uint32_t injected = TakeInjected("substanceLinkerHandleLink"))
        return injected;
    if (handle == nullptr || data == nullptr || size == nullptr)
        return kProceduralEngineErrorArgument;
    // A link needs at least one plain output; a selection isn't required.
    if (handle->outputs.empty())
        return kProceduralEngineErrorState;
    std::vector<std::uint8_t> bytes;
    Serialize(*handle, bytes);
    // Rounded up to whole 8-byte words: 72 bytes take 9, 76 take 10. Linking again replaces this
    // storage, so the pointer handed out holds only until the next link or the handle's release.
    handle->linked.assign((bytes.size() + 7) / 8, 0);
    std::memcpy(handle->linked.data(), bytes.data(), bytes.size());
    *data = handle->linked.data();
    *size = bytes.size();
    return kProceduralEngineOK;
}

std::uint32_t substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* linkedData,
                                  std::size_t size, void*)
{
    if (const std::uint32_t injected = TakeInjected("substanceHandleInit"))
        return injected;
    // The storage made by substanceLinkerHandleLink meets this alignment; a copy of the data held
    // elsewhere has to keep it.
    if (handle == nullptr || context == nullptr || linkedData == nullptr ||
        reinterpret_cast<std::uintptr_t>(linkedData) % 8 != 0)
        return kProceduralEngineErrorArgument;
    auto* created = new SubstanceHandle;
    created->context = context;
    // The half-read handle is deleted here, and the caller's pointer is written only on success.
    if (!Deserialize(*created, linkedData, size))
    {
        delete created;
        return kProceduralEngineErrorFormat;
    }
    *handle = created;
    return kProceduralEngineOK;
}

std::uint32_t substanceHandleRelease(SubstanceHandle* handle)
{
    delete handle;
    return kProceduralEngineOK;
}

std::uint32_t substanceHandleGetInputDesc(SubstanceHandle* handle, std::uint32_t index, SubstanceInputDesc* desc)
{
    if (const std::uint32_t injected = TakeInjected("substanceHandleGetInputDesc"))
        return injected;
    if (handle == nullptr || desc == nullptr)
        return kProceduralEngineErrorArgument;
    if (index >= handle->inputs.size())
        return kProceduralEngineErrorIndex;
    const EngineInput& input = handle->inputs[index];
    desc->uid = input.uid;
    desc->type = input.type;
    // Points into the handle rather than at a copy, so it shows values set later and ends with the
    // handle. Image inputs give a description, the others their four raw words.
    desc->value = input.type == kProceduralInputImage ? static_cast<const void*>(&handle->images[index])
                                                      : static_cast<const void*>(input.value);
    return kProceduralEngineOK;
}

std::uint32_t substanceHandleSetInput(SubstanceHandle* handle, std::uint32_t flags, std::uint32_t index,
                                      std::uint32_t type, const void* value, void*)
{
    if (const std::uint32_t injected = TakeInjected("substanceHandleSetInput"))
        return injected;
    if (handle == nullptr)
        return kProceduralEngineErrorArgument;
    if (index >= handle->inputs.size())
        return kProceduralEngineErrorIndex;
    EngineInput& input = handle->inputs[index];
    // The type must match exactly; there is no conversion between integers and floats as there is
    // when an input is fixed.
    if (type != input.type)
        return kProceduralEngineErrorType;
    // A hint is accepted and changes nothing. It returns before value is looked at, so value may
    // be null.
    if (flags == kProceduralSetInputHint)
        return kProceduralEngineOK;
    if (flags != kProceduralSetInputValue || value == nullptr)
        return kProceduralEngineErrorArgument;
    if (input.fixed != 0)
        return kProceduralEngineOK; // constant in the linked data
    // For an image only the description is copied; the pixels are asked for during
    // substanceHandleStart. For anything else 16 bytes are read, even for a single component, so
    // value must point at four words.
    if (type == kProceduralInputImage)
        handle->images[index] = *static_cast<const SubstanceTextureInputDesc*>(value);
    else
        std::memcpy(input.value, value, sizeof(input.value));
    return kProceduralEngineOK;
}

std::uint32_t substanceHandlePushOutputs(SubstanceHandle* handle, std::uint32_t flags, const std::uint32_t* uids,
                                         std::uint32_t count, std::size_t jobUserData)
{
    if (const std::uint32_t injected = TakeInjected("substanceHandlePushOutputs"))
        return injected;
    if (handle == nullptr || (uids == nullptr && count != 0))
        return kProceduralEngineErrorArgument;
    if (flags != kProceduralPushOutputs && flags != kProceduralPushOutputsHint)
        return kProceduralEngineErrorArgument;
    // Every UID is checked before any is queued, so a bad one leaves the queue untouched.
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (handle->pushable.count(uids[i]) == 0)
            return kProceduralEngineErrorUnknownUID;
    }
    // All entries of the call share jobUserData. Repeated UIDs are kept and computed once for each
    // entry.
    for (std::uint32_t i = 0; i < count; ++i)
        handle->queue.push_back({uids[i], jobUserData, flags == kProceduralPushOutputsHint});
    return kProceduralEngineOK;
}

std::uint32_t substanceHandleStart(SubstanceHandle* handle, std::uint32_t flags)
{
    if (const std::uint32_t injected = TakeInjected("substanceHandleStart"))
        return injected;
    if (handle == nullptr || flags != 0)
        return kProceduralEngineErrorArgument;
    if (handle->context->callbacks.outputCompleted == nullptr)
        return kProceduralEngineErrorState;
    // Counted before the work, so a start with an empty queue or a failing output counts too.
    ++handle->computations;
    std::vector<SubstanceHandle::Pushed> queue;
    // Empties the handle's queue before the first callback: outputs pushed from inside a callback
    // wait for the next start and don't disturb this loop.
    queue.swap(handle->queue);
    for (const SubstanceHandle::Pushed& pushed : queue)
    {
        if (pushed.hint)
            continue;
        // The first error ends the start. Outputs finished earlier have already been delivered,
        // and the rest of this queue is dropped.
        if (const std::uint32_t result = ComputeOutput(*handle, pushed))
            return result;
    }
    return kProceduralEngineOK;
}

std::uint32_t substanceHandleFlush(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return kProceduralEngineErrorArgument;
    // Only drops what waits in the queue. As computing happens inside substanceHandleStart, there
    // is no background work to wait for.
    handle->queue.clear();
    return kProceduralEngineOK;
}

std::uint32_t substanceHandleSwitchHard(SubstanceHandle* handle, std::uint32_t, const void* resources, void*,
                                        std::uint32_t)
{
    if (const std::uint32_t injected = TakeInjected("substanceHandleSwitchHard"))
        return injected;
    if (handle == nullptr || resources == nullptr)
        return kProceduralEngineErrorArgument;
    // Reads 112 bytes, so resources must be at least that large. Later changes to the caller's
    // block have no effect until the next switch.
    std::memcpy(handle->resources, resources, sizeof(handle->resources));
    return kProceduralEngineOK;
}

void ProceduralEngineGetHardResources(const SubstanceHandle* handle, std::uint8_t out[112])
{
    // Gives back the last block from substanceHandleSwitchHard, or zeros before the first one.
    // handle must not be null.
    std::memcpy(out, handle->resources, sizeof(handle->resources));
}

std::uint32_t ProceduralEngineComputationCount(const SubstanceHandle* handle)
{
    return handle->computations;
}

// Makes the next call of the named entry point return code, once. A second call for the same name
// replaces the code. Names that don't ask for injections, such as the release functions and
// substanceHandleFlush, just keep theirs until it is cleared.
void ProceduralEngineFailNext(const char* operation, std::uint32_t code)
{
    Injection& injection = Injections();
    std::lock_guard<std::mutex> lock(injection.mutex);
    // A null or empty name withdraws every waiting code, which resets the shared state between
    // uses.
    if (operation == nullptr || operation[0] == '\0')
        injection.codes.clear();
    else
        injection.codes[operation] = code;
}
