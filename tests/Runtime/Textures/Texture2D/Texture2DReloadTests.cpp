// A texture that kept no pixels after its upload is read again from its file
// when the device asks for its textures back.
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Core/SerializedFile/SerializedFileWriter.h"
#include "Texture2DTestSupport.h"

#include <cstdlib>
#include <filesystem>

namespace
{
// Adds a file system, an async reader, a persistent manager and a temporary current folder to the
// base fixture. TearDown removes the managers in reverse order.
class Texture2DReload : public Texture2DTest
{
protected:
    void SetUp() override
    {
        Texture2DTest::SetUp();
        CreateFileSystem();
        AsyncReadManagerCreate();
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/orvix-texture2d-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        // Lets the test name its file as plain "t.assets" when it asks the persistent manager for
        // it.
        m_PreviousFolder = SetCurrentFolder(m_Folder.c_str());
        ASSERT_NE(nullptr, CreatePersistentManager());
    }
    void TearDown() override
    {
        // Persistent textures leave their file while the manager still exists.
        for (Texture2D* texture : m_Textures)
            DestroyObjectNow(texture);
        // Emptied so that the base TearDown does not destroy the same textures a second time.
        m_Textures.clear();
        DestroyPersistentManager();
        AsyncReadManagerDestroy();
        SetCurrentFolder(m_PreviousFolder.c_str());
        DestroyFileSystem();
        std::filesystem::remove_all(m_Folder);
        Texture2DTest::TearDown();
    }

    std::string m_Folder;
    std::string m_PreviousFolder;
};
} // namespace

TEST_F(Texture2DReload, NonReadableTextureIsReadAgainFromItsFileWithItsCurrentSettings)
{
    Texture2D* stored = MakeFilled(4, 4, kTexFormatRGBA32, false, 0x5A);
    // Saved with the object, so the loaded texture also drops its pixels after the upload.
    stored->SetIsReadable(false);
    SerializedFileWriter writer{SerializedFileWriterSettings()};
    ASSERT_TRUE(writer.AddObject(*stored, 1));
    ASSERT_TRUE(writer.WriteToFile((m_Folder + "/t.assets").c_str()));

    Texture2D* loaded = dynamic_cast<Texture2D*>(
        DereferencePPtr(GetPersistentManager().PathAndPathIDToInstanceID("t.assets", 1)));
    ASSERT_NE(loaded, nullptr);
    m_Textures.push_back(loaded);
    UploadPendingTextures();
    EXPECT_TRUE(loaded->IsUploaded());
    EXPECT_EQ(loaded->GetSharedData(), nullptr);

    // The stored texture had the default filter mode 1, so a 0 after the reload can only come from
    // the live object.
    loaded->SetFilterMode(0);
    // Makes the second upload entry 0.
    m_Device.textureUploads.clear();
    loaded->UnloadFromGfxDevice(false);
    EXPECT_FALSE(loaded->IsUploaded());
    // No pixels are in memory now, so they have to come from the file. Draining the queue
    // completes the upload.
    loaded->UploadToGfxDevice();
    UploadPendingTextures();
    ASSERT_FALSE(m_Device.textureUploads.empty());
    const RecordedTextureUpload& upload = m_Device.textureUploads[0];
    EXPECT_EQ(upload.texture, loaded->GetPrimaryTextureID());
    EXPECT_EQ(upload.width, 4);
    EXPECT_EQ(upload.pixels[0], 0x5A);
    EXPECT_TRUE(loaded->IsUploaded());
    EXPECT_EQ(loaded->GetSharedData(), nullptr);
    // The script's setting survived the read and reached the device last.
    EXPECT_EQ(loaded->GetFilterMode(), 0);
    EXPECT_EQ(m_Device.textureParams.back().filter, 0);
}
