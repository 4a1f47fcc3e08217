// The procedural material tests' world: the shader services a material
// needs, a recording device, the two procedural classes registered for this
// program only (the player registers neither), a platform root in a
// temporary folder (so the output cache lands there), the engine log
// captured with instance IDs, and builders of packages, materials and
// output textures over the procedural-texture engine of our own.
#pragma once

#include "Platform/ProceduralEngine/ProceduralEngine.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"
#include "Runtime/Materials/Procedural/ProceduralMaterial.h"
#include "Runtime/Materials/Procedural/ProceduralTexture.h"
#include "Runtime/Materials/Procedural/SubstanceArchive.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"
#include "Runtime/Textures/Procedural/SubstanceSystem.h"
#include "tests/Runtime/Materials/Procedural/ProceduralClasses.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace ProceduralTest
{
inline std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

inline std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t word : words)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    return bytes;
}

// Colour input 7 (0.2, 0.4, 0.6, 1), size input 8 (log2 sides 2, 2: 4 x 4);
// output 20 shows the colour.
inline std::vector<std::uint8_t> ColourPackage()
{
    return Words({0x474B504Fu, 1u, 2u,                                         //
                  7u, 3u, 0u, Bits(0.2f), Bits(0.4f), Bits(0.6f), Bits(1.0f), //
                  8u, 8u, 1u, 2u, 2u, 0u, 0u,                                 //
                  1u, 20u, 0u, 7u});
}

struct LoggedMessage
{
    std::string text;
    InstanceID instanceID;
};
inline std::vector<LoggedMessage> s_Logged;
inline std::mutex s_LoggedMutex;

inline void RecordLog(const char* message, std::string&, std::string&, int, std::string&, int&, int,
                      std::int32_t instanceID)
{
    std::lock_guard<std::mutex> lock(s_LoggedMutex);
    s_Logged.push_back({message, instanceID});
}

// The world around a device of the fixture's choosing.
template <class Base> class World : public Base
{
protected:
    void SetUp() override
    {
        RegisterProceduralClassesOnce();
        Base::SetUp();
        Shader::GetErrorShader();
        char pattern[] = "/tmp/orvix-procedural-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        SetPlatformFolderRoot(m_Root.c_str());
        {
            std::lock_guard<std::mutex> lock(s_LoggedMutex);
            s_Logged.clear();
        }
        SetLogMessageHook(&RecordLog);
        ProceduralEngineFailNext("", 0);
    }
    void TearDown() override
    {
        SubstanceSystem::Destroy();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectNow(FindObjectInInstanceIDMap(*it));
        m_Objects.clear();
        DestroyCachingManager();
        SetLogMessageHook(nullptr);
        SetPlatformFolderRoot(nullptr);
        std::filesystem::remove_all(m_Root);
        ProceduralEngineFailNext("", 0);
        Base::TearDown();
    }

    template <class T> T* Track(T* object)
    {
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    SubstanceArchive* MakePackage(const std::vector<std::uint8_t>& assembly = ColourPackage())
    {
        SubstanceArchive* package = Track(SubstanceArchive::Create(kMemBaseObject));
        package->SetAssembly(assembly.data(), assembly.size());
        return package;
    }
    // An output of the package's output 20, of Format 1 (RGBA32) by default.
    ProceduralTexture* MakeOutput(int format = 1, std::uint32_t packageUID = 20)
    {
        ProceduralTexture* texture = Track(ProceduralTexture::Create(kAfterLoadCreatedAtRuntime, kMemTexture));
        texture->GetOutputDescription().format = format;
        texture->GetOutputDescription().alphaSourceIsGrayscale = false; // alpha from the output's own alpha
        texture->GetOutputDescription().substanceTextureUID = std::uint64_t(packageUID) << 32;
        texture->UpdateTextureFormat();
        return texture;
    }
    // A material over the package with the colour and size inputs and one
    // output; not loaded yet (Load runs its after-load step).
    ProceduralMaterial* MakeMaterial(SubstanceArchive* package, int loadingBehavior, const char* name = "Rock",
                                     ProceduralTexture* output = nullptr)
    {
        ProceduralMaterial* material = Track(ProceduralMaterial::Create(kAfterLoadCreatedAtRuntime, kMemBaseObject));
        material->SetName(name);
        material->m_SubstancePackage = PPtr<SubstanceArchive>(package);
        ProceduralMaterialData& data = material->GetSubstanceData();
        data.m_LoadingBehavior = loadingBehavior;
        data.m_PrototypeName = name;
        SubstanceInput colour;
        colour.name = "colour";
        colour.type = 0;
        colour.internalType = 3;
        colour.internalIdentifier = 7;
        colour.internalIndex = 0;
        colour.alteredTexturesUID.insert(20);
        std::memcpy(colour.value.scalar, std::initializer_list<float>{0.2f, 0.4f, 0.6f, 1.0f}.begin(), 16);
        data.m_Inputs.push_back(colour);
        SubstanceInput size;
        size.name = "$outputsize";
        size.internalType = 8;
        size.internalIdentifier = 8;
        size.internalIndex = 1;
        size.value.scalar[0] = 2.0f;
        size.value.scalar[1] = 2.0f;
        size.alteredTexturesUID.insert(20);
        data.m_Inputs.push_back(size);
        material->m_Textures.push_back(PPtr<ProceduralTexture>(output != nullptr ? output : MakeOutput()));
        return material;
    }
    static void Load(Object& object) { object.OnAfterLoad(kAfterLoadDefault); }

    // One frame of the player loop as the system sees it.
    static void Frame()
    {
        GetSubstanceSystem()->PumpMainThread(0);
        ThreadSleep(0.001);
    }
    // Frames until the system is idle; the frame count.
    static int FramesUntilIdle()
    {
        int frames = 0;
        while (GetSubstanceSystem()->IsBusy() && frames < 4000)
        {
            Frame();
            ++frames;
        }
        return frames;
    }
    static bool Logged(const std::string& text, InstanceID instanceID)
    {
        std::lock_guard<std::mutex> lock(s_LoggedMutex);
        for (const LoggedMessage& message : s_Logged)
        {
            if (message.text == text && message.instanceID == instanceID)
                return true;
        }
        return false;
    }
    static bool LoggedText(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(s_LoggedMutex);
        for (const LoggedMessage& message : s_Logged)
        {
            if (message.text == text)
                return true;
        }
        return false;
    }

    std::vector<InstanceID> m_Objects;
    std::string m_Root;
};

// Shader services and classes with a recording device.
class RecordingBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngineClassesOnce();
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        ClearGlobalManagerPointers();
        m_Mapper = CreateShaderServicesForTest();
        RecordingGfxDevice::SetTextureCaps(2, false, 4096);
    }
    void TearDown() override
    {
        DestroyShaderServicesForTest(m_Mapper);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetDeviceCaps();
    }

    RecordingGfxDevice m_Device;
    ScriptMapper* m_Mapper = nullptr;
};
} // namespace ProceduralTest

using ProceduralWorld = ProceduralTest::World<ProceduralTest::RecordingBase>;
