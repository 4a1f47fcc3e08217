/*
 * Answers questions about the machine from the kernel, the user defaults or fixed tables, and
 * keeps what it learns in static storage. The model string feeds a chain: it gives a generation
 * code, and the code gives the screen density. Setting another model clears the remembered code so
 * that the chain runs again. The two identifiers share one path that tries memory, then the user
 * defaults, then makes a new UUID. The system names come from a single uname call, made when one
 * of them is first asked for.
 */
#include "Platform/UIKit/DeviceInfo.h"

#include "Platform/UIKit/UserDefaults.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <cstring>
#include <string>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace
{
std::string s_Model;
// Tells "not asked yet" from "asked and got nothing": after a failed uname the empty text is kept
// and the kernel is not asked again.
bool s_ModelKnown = false;
unsigned s_Generation = 0;
int s_ProcessorCount = 0;

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The number after the family prefix ("iPad4,7" -> 7), atoi rules.
int NumberAfter(const char* model, const char* prefix)
{
    // atoi stops at the first non-digit and gives 0 when there is no digit, so "iPad3," counts as
    // number 0 and lands in the lower group.
    return std::atoi(model + std::strlen(prefix));
}
} // namespace

void SetDeviceModel(const char* model)
{
    s_ModelKnown = model != nullptr && model[0] != '\0';
    s_Model = s_ModelKnown ? model : "";
    // Without this GetDeviceGeneration would go on answering for the previous model.
    s_Generation = 0;
}

// The pointer refers to s_Model's own buffer, so a later SetDeviceModel can make it invalid.
const char* GetDeviceModel()
{
    if (!s_ModelKnown)
    {
        utsname name;
        s_Model = uname(&name) == 0 ? name.machine : "";
        s_ModelKnown = true;
    }
    return s_Model.c_str();
}

// Exact models and numbered families are tested before the bare family names, which would
// otherwise catch them all. The comma in a prefix keeps "iPad2," from matching "iPad21,1". A model
// such as "iPhone9,1" passes every specific test and ends at 10001.
unsigned DeviceGenerationFromModel(const char* m)
{
    if (m == nullptr)
        return 0;
    if (std::strcmp(m, "iPhone2,1") == 0)
        return 3;
    if (StartsWith(m, "iPhone3,"))
        return 8;
    if (StartsWith(m, "iPhone4,"))
        return 11;
    if (StartsWith(m, "iPhone5,"))
        return NumberAfter(m, "iPhone5,") < 3 ? 13 : 17;
    if (StartsWith(m, "iPhone6,"))
        return 18;
    if (StartsWith(m, "iPhone7,2"))
        return 21;
    if (StartsWith(m, "iPhone7,1"))
        return 22;
    if (StartsWith(m, "iPhone8,1"))
        return 25;
    if (StartsWith(m, "iPhone8,2"))
        return 26;
    if (std::strcmp(m, "iPod4,1") == 0)
        return 9;
    if (StartsWith(m, "iPod5,"))
        return 14;
    if (StartsWith(m, "iPad2,"))
        return NumberAfter(m, "iPad2,") < 5 ? 10 : 15;
    if (StartsWith(m, "iPad3,"))
        return NumberAfter(m, "iPad3,") < 4 ? 12 : 16;
    if (StartsWith(m, "iPad4,"))
    {
        // Numbers up to 3 give 19, 4 to 6 give 20, and 7 upwards 23: "iPad4,7" becomes 23, for
        // which the density below is 326.
        const int n = NumberAfter(m, "iPad4,");
        return n < 4 ? 19 : (n <= 6 ? 20 : 23);
    }
    if (StartsWith(m, "iPad5,") && NumberAfter(m, "iPad5,") >= 3)
        return 24;
    if (StartsWith(m, "iPad6,"))
    {
        // Other numbers, such as 11, leave this block without an answer and reach the general iPad
        // code 10002.
        const int n = NumberAfter(m, "iPad6,");
        if (n == 7 || n == 8)
            return 27;
        if (n == 3 || n == 4)
            return 28;
    }
    if (StartsWith(m, "iPhone"))
        return 10001;
    if (StartsWith(m, "iPad"))
        return 10002;
    if (StartsWith(m, "iPod"))
        return 10003;
    return 0;
}

float DeviceDPIFromGeneration(unsigned generation)
{
    switch (generation)
    {
    case 3:
    case 15:
        return 163.0f;
    case 10:
        return 132.0f;
    case 12:
    case 16:
    case 19:
    case 24:
    case 27:
    case 10002:
        return 264.0f;
    case 8:
    case 9:
    case 11:
    case 13:
    case 14:
    case 17:
    case 18:
    case 20:
    case 21:
    case 23:
    case 25:
    case 28:
    case 10001:
    case 10003:
        return 326.0f;
    case 22:
    case 26:
        return 401.0f;
    default:
        return -1.0f;
    }
}

unsigned GetDeviceGeneration()
{
    // Zero is not remembered: asked again next time.
    if (s_Generation == 0)
        s_Generation = DeviceGenerationFromModel(GetDeviceModel());
    return s_Generation;
}

void ComputeRequestedRenderingSize(float screenWidth, float screenHeight, int targetResolution,
                                   unsigned generation, int& width, int& height)
{
    const int screenW = static_cast<int>(screenWidth);
    const int screenH = static_cast<int>(screenHeight);
    // The iPhone 4 (generation 8) gets smaller factors: its GPU is slow for its screen.
    constexpr unsigned kIPhone4 = 8;
    // Set first, so a resolution without a case, or case 4 on another generation, answers 0 x 0.
    width = 0;
    height = 0;
    switch (targetResolution)
    {
    case 3:
    {
        // The casts drop fractions: a 750 x 1334 screen at 0.75 gives 562 x 1000.
        const float factor = generation == kIPhone4 ? 0.6f : 0.75f;
        width = static_cast<int>(static_cast<float>(screenW) * factor);
        height = static_cast<int>(static_cast<float>(screenH) * factor);
        break;
    }
    case 4:
        if (generation == kIPhone4)
        {
            width = static_cast<int>(static_cast<float>(screenW) * 0.8f);
            height = static_cast<int>(static_cast<float>(screenH) * 0.8f);
        }
        break;
    case 5:
        // This case and the next two are fixed portrait sizes and do not look at the screen or the
        // generation.
        width = 320;
        height = 480;
        break;
    case 6:
        width = 640;
        height = 960;
        break;
    case 7:
        width = 768;
        height = 1024;
        break;
    default:
        break;
    }
}

float GetDeviceDPI()
{
    return DeviceDPIFromGeneration(GetDeviceGeneration());
}

int QueryProcessorCount()
{
    // A failed query leaves 0, which is not treated as remembered, so the next call asks again.
    if (s_ProcessorCount <= 0)
    {
        const long count = sysconf(_SC_NPROCESSORS_ONLN);
        s_ProcessorCount = count > 0 ? static_cast<int>(count) : 0;
    }
    return s_ProcessorCount;
}

namespace
{
std::string s_VendorIdentifier;

// Version 4 (random) with the variant bits 10.
std::string MakeRandomUUIDText()
{
    std::random_device source;
    std::uint8_t bytes[16];
    // Four 32-bit words fill the 16 bytes, each taken from its lowest byte upwards.
    for (std::size_t i = 0; i < sizeof(bytes); i += 4)
    {
        const std::uint32_t word = source();
        for (std::size_t b = 0; b < 4; ++b)
            bytes[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    // The top half of the byte becomes the version: 0xAB turns into 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The top two bits become 10, so the first digit of the fourth group is 8, 9, A or B: 0xFF
    // turns into 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    // 32 digits, 4 hyphens and the closing zero.
    char text[37];
    std::snprintf(text, sizeof(text),
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}
} // namespace

namespace
{
std::string s_DeviceUniqueIdentifier;

// Reads the UUID kept under key, or makes one and writes it at once.
const std::string& GetKeptIdentifier(std::string& cache, const char* key)
{
    if (!cache.empty())
        return cache;
    UserDefaults* defaults = GetStandardUserDefaults();
    if (defaults != nullptr)
    {
        const UserDefaults::Value* stored = defaults->Find(key);
        // An entry of another kind, or an empty text, counts as absent and is overwritten by the
        // new UUID below.
        if (stored != nullptr && stored->kind == UserDefaults::kString && !stored->text.empty())
        {
            cache = stored->text;
            return cache;
        }
    }
    // Without defaults the text lives only in the cache, and while it is there later calls return
    // early and do not store it.
    cache = MakeRandomUUIDText();
    if (defaults != nullptr)
    {
        defaults->SetString(key, cache);
        defaults->Synchronize();
    }
    return cache;
}

struct SystemNames
{
    std::string name;
    std::string version;
    std::string operatingSystem;
    std::string architecture = "UNKNOWN";

    SystemNames()
    {
        utsname names;
        if (uname(&names) == 0)
        {
            name = names.sysname;
            version = names.release;
            if (names.machine[0] != '\0')
                architecture = names.machine;
        }
        // When uname fails both parts are empty and this is a single space, not an empty text.
        operatingSystem = name + " " + version;
    }
};

unsigned ReadPhysicalMemoryMB()
{
    constexpr unsigned long long kBytesPerMB = 1024ull * 1024ull;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Multiplied in 64 bits before dividing: 2097152 pages of 4096 bytes give 8192. A 32-bit
    // product would overflow.
    if (pages > 0 && pageSize > 0)
        return static_cast<unsigned>(static_cast<unsigned long long>(pages) *
                                     static_cast<unsigned long long>(pageSize) / kBytesPerMB);
    // The word struct is needed because a function has the same name. totalram counts units of
    // mem_unit bytes, hence the product below.
    struct sysinfo info;
    if (sysinfo(&info) == 0)
        return static_cast<unsigned>(static_cast<unsigned long long>(info.totalram) * info.mem_unit /
                                     kBytesPerMB);
    return 0;
}

const SystemNames& GetSystemNames()
{
    static const SystemNames names;
    return names;
}
} // namespace

const std::string& GetVendorIdentifier()
{
    return GetKeptIdentifier(s_VendorIdentifier, kVendorIdentifierKey);
}

const std::string& GetDeviceUniqueIdentifier()
{
    return GetKeptIdentifier(s_DeviceUniqueIdentifier, kDeviceUniqueIdentifierKey);
}

const std::string& GetSystemName()
{
    return GetSystemNames().name;
}

const std::string& GetSystemVersion()
{
    return GetSystemNames().version;
}

void ResetVendorIdentifierCache()
{
    // References handed out earlier name these same strings: they read empty until the matching
    // getter fills them again.
    s_VendorIdentifier.clear();
    s_DeviceUniqueIdentifier.clear();
}

const char* const* GetPlatformFallbackFontNames()
{
    // Callers get no count, so the closing null must stay last.
    static const char* const s_Names[] = {"Hiragino Kaku Gothic ProN",
                                          "Heiti TC",
                                          "Heiti SC",
                                          "AppleSDGothic Neo",
                                          ".Sukhumvit Set UI",
                                          "AppleGothic",
                                          "Noto Sans Yi",
                                          "Helvetica",
                                          ".LastResort",
                                          nullptr};
    return s_Names;
}

const std::string& GetOperatingSystem()
{
    return GetSystemNames().operatingSystem;
}

const std::string& GetProcessorArchitecture()
{
    return GetSystemNames().architecture;
}

unsigned QueryPhysicalMemoryMB()
{
    static const unsigned s_PhysicalMemoryMB = ReadPhysicalMemoryMB();
    return s_PhysicalMemoryMB;
}
