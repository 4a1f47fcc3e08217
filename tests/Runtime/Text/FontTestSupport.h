// Fonts made in the tests: a baked font with records the test sets, and
// dynamic fonts over Debian's installed font files, with the engine's
// objects brought up and torn down per test.
#pragma once

#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using TextRenderingPrivate::Font;

constexpr const char* kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kWqyMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Widens byte by byte and does not decode UTF-8, so one char gives one UTF-16 unit. The step
// through unsigned char keeps bytes from 0x80 up positive: 0xE1 becomes 0x00E1, where a signed
// char would give 0xFFE1.
inline std::u16string U16(const char* text)
{
    std::u16string out;
    for (const char* c = text; *c != '\0'; ++c)
        out += static_cast<char16_t>(static_cast<unsigned char>(*c));
    return out;
}

// The pointer borrows the string's storage and carries no length. The string must outlive the use,
// and callers pass the unit count next to it.
inline const std::uint16_t* Units(const std::u16string& text)
{
    return reinterpret_cast<const std::uint16_t*>(text.data());
}

// Keeps every alpha texture's texels as the uploads leave them, so tests
// read the glyph texture back without a GPU.
class GlyphUploadDevice : public RecordingGfxDevice
{
public:
    // The two counters tell the upload paths apart: whole-texture uploads against uploads of
    // sub-rectangles.
    struct AlphaImage
    {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> texels;
        int subUploads = 0;
        int wholeUploads = 0;
    };
    // An entry appears on the first upload or lookup of its id. References to a std::map's
    // elements stay valid while other entries are added, so a test can hold an image across later
    // requests and see it change.
    std::map<TextureID, AlphaImage> images;

    void UploadTexture2D(TextureID texture, int dimension, const std::uint8_t* data, std::size_t dataSize, int width,
                         int height, int format, int mipCount, std::uint32_t uploadFlags, int usageMode,
                         int colorSpace) override
    {
        AlphaImage& image = images[texture];
        ++image.wholeUploads;
        image.width = width;
        image.height = height;
        // The fill is 0xCD and not 0, so a texture that was uploaded without usable data can be
        // told from one that was cleared. The fill stays when data is null, the format is not
        // alpha 8 or the data is too short.
        image.texels.assign(static_cast<std::size_t>(width) * height, 0xCD);
        if (data != nullptr && format == kTexFormatAlpha8 && dataSize >= image.texels.size())
            std::copy(data, data + image.texels.size(), image.texels.begin());
    }
    void UploadTextureSubData2D(TextureID texture, const std::uint8_t* data, std::size_t dataSize, int mipLevel,
                                int x, int y, int width, int height, int format, int colorSpace) override
    {
        AlphaImage& image = images[texture];
        ++image.subUploads;
        EXPECT_EQ(format, kTexFormatAlpha8);
        EXPECT_EQ(mipLevel, 0);
        EXPECT_EQ(dataSize, static_cast<std::size_t>(width) * height);
        // A failed EXPECT does not leave the function, so the loops below clip at the right and
        // bottom edges again to keep writes inside texels.
        EXPECT_LE(x + width, image.width);
        EXPECT_LE(y + height, image.height);
        for (int row = 0; row < height && y + row < image.height; ++row)
            for (int column = 0; column < width && x + column < image.width; ++column)
                image.texels[static_cast<std::size_t>((y + row) * image.width + x + column)] =
                    data[row * width + column];
    }
};

class FontTest : public ::testing::Test
{
protected:
    // The engine's objects come up first because the TimeManager below is created through the
    // object system. Both device pointers lead to m_Device, so uploads made through either are
    // recorded in the same place.
    void SetUp() override
    {
        StartEngineObjectsForTest();
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        RecordingGfxDevice::SetTextureCaps(2, false, 4096);
        m_Time = static_cast<TimeManager*>(
            Object::CreateByClassID(TimeManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        m_Time->ResetTime(true);
        SetGlobalManager(kManagerTimeManager, m_Time);
        // One update before the test body puts it in a running frame; NextFrame moves on from
        // there.
        m_Time->Update();
    }
    void TearDown() override
    {
        // The manager slot is emptied before the objects go down, so it does not keep a pointer to
        // a torn-down TimeManager. The devices are unset after that, so objects being torn down
        // can still reach m_Device.
        SetGlobalManager(kManagerTimeManager, nullptr);
        StopEngineObjectsForTest();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        // Tests write the size limit and the upload path into the global device caps; this keeps
        // those changes from reaching the next test.
        ResetDeviceCaps();
    }

    // The glyphs stamped so far belong to an earlier frame.
    void NextFrame() { m_Time->Update(); }

    // A baked font with one record per character of text, advances as given.
    Font* MakeBakedFont(const char* text, const std::vector<float>& advances)
    {
        Font* font = NewObjectOfClass<Font>(kMemBaseObject, kCreateObjectDefault);
        font->AllocateInstanceID();
        font->Reset();
        std::vector<CharacterInfo> records;
        for (std::size_t i = 0; text[i] != '\0'; ++i)
        {
            CharacterInfo record;
            record.index = static_cast<unsigned char>(text[i]);
            // A list of advances shorter than the text is allowed; the characters left over get an
            // advance of 1.
            record.width = i < advances.size() ? advances[i] : 1.0f;
            // Steps of 0.1 give the records different rectangles: the third character starts at u
            // 0.2. The vertex rectangle keeps its default.
            record.uv = Rectf(0.1f * static_cast<float>(i), 0.0f, 0.1f, 0.1f);
            records.push_back(record);
        }
        font->SetCharacterRects(records);
        return font;
    }

    // A dynamic font over installed families, with a texture of its own.
    Font* MakeDynamicFont(const std::vector<std::string>& names, int size)
    {
        return TextRenderingPrivate::CreateDynamicFont(names, size);
    }

    // A dynamic font whose data is the file's bytes.
    Font* MakeFontFromFile(const char* path, int size)
    {
        // The font starts without names or data. Everything OnAfterLoad reads is put in place
        // before the call at the end.
        Font* font = MakeDynamicFont({}, size);
        std::ifstream file(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(bytes.empty()) << path;
        font->m_FontData.assign(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size());
        // Drops the ascent left from creation, so a value read later was set after this point.
        font->m_Ascent = 0.0f;
        // The names go in before OnAfterLoad, which reports a dynamic font without names and gives
        // it a default family.
        font->SetFontNames({"Unused Family"});
        font->OnAfterLoad(1);
        return font;
    }

    // The texels of the font's texture as uploaded.
    const GlyphUploadDevice::AlphaImage& TextureImage(Font& font)
    {
        // Without a texture the expectation fails and the entry for id 0 is returned, so the
        // caller still gets a valid reference.
        Texture* texture = font.m_Texture;
        EXPECT_NE(texture, nullptr);
        return m_Device.images[texture != nullptr ? texture->GetTextureID() : 0];
    }

    GlyphUploadDevice m_Device;
    TimeManager* m_Time = nullptr;
};
