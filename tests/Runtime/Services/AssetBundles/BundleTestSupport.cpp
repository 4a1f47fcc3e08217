#include "BundleTestSupport.h"

#include "Runtime/Core/SerializedFile/SerializedFileWriter.h"
#include "Runtime/Services/DownloadCache/WebStream.h"

namespace
{
void PutBundleWord(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutBundleText(std::vector<std::uint8_t>& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}
} // namespace

std::vector<std::uint8_t> SerializedFileBytes(
    const std::vector<Object*>& objects, std::int64_t firstPathID, bool typeTrees,
    const std::vector<std::pair<std::int32_t, SerializedHash>>& typeHashes)
{
    SerializedFileWriterSettings settings;
    settings.typeTreesEnabled = typeTrees;
    SerializedFileWriter writer(settings);
    for (const auto& [classID, hash] : typeHashes)
        writer.AddType(classID, nullptr, hash);
    for (std::size_t i = 0; i < objects.size(); ++i)
        writer.MapObject(objects[i]->GetInstanceID(), firstPathID + static_cast<std::int64_t>(i));
    for (std::size_t i = 0; i < objects.size(); ++i)
    {
        // Without trees a class needs a record before its first object.
        if (!typeTrees && !writer.HasType(objects[i]->GetClassID()))
            writer.AddType(objects[i]->GetClassID(), nullptr);
        writer.AddObject(*objects[i], firstPathID + static_cast<std::int64_t>(i));
    }
    dynamic_array<std::uint8_t> output;
    writer.WriteToMemory(output);
    return std::vector<std::uint8_t>(output.begin(), output.end());
}

std::vector<std::uint8_t> StoredBundleStream(const std::vector<BundleFile>& files)
{
    // Header: signature, version, two empty texts, a zero word, the header
    // size, one level (required), its two ends, the whole size.
    const std::uint32_t headerSize = 9 + 4 + 1 + 1 + 4 + 4 + 4 + 4 + 8 + 4;
    std::uint32_t directorySize = 4;
    std::uint32_t dataSize = 0;
    for (const BundleFile& file : files)
    {
        directorySize += static_cast<std::uint32_t>(file.name.size()) + 1 + 8;
        dataSize += static_cast<std::uint32_t>(file.bytes.size());
    }
    const std::uint32_t bodySize = directorySize + dataSize;
    std::vector<std::uint8_t> bytes;
    PutBundleText(bytes, "OrvixRaw");
    PutBundleWord(bytes, 2);
    PutBundleText(bytes, "");
    PutBundleText(bytes, "");
    PutBundleWord(bytes, 0);
    PutBundleWord(bytes, headerSize);
    PutBundleWord(bytes, 1);
    PutBundleWord(bytes, 1);
    PutBundleWord(bytes, 0);
    PutBundleWord(bytes, bodySize);
    PutBundleWord(bytes, headerSize + bodySize);
    PutBundleWord(bytes, static_cast<std::uint32_t>(files.size()));
    std::uint32_t offset = directorySize;
    for (const BundleFile& file : files)
    {
        PutBundleText(bytes, file.name);
        PutBundleWord(bytes, offset);
        PutBundleWord(bytes, static_cast<std::uint32_t>(file.bytes.size()));
        offset += static_cast<std::uint32_t>(file.bytes.size());
    }
    for (const BundleFile& file : files)
        bytes.insert(bytes.end(), file.bytes.begin(), file.bytes.end());
    return bytes;
}

FedWebStream::FedWebStream(const std::vector<std::uint8_t>& bytes)
    : m_Stream(new WebStream(nullptr, 0, 0, 0))
{
    m_Stream->AddRef();
    m_Stream->Feed(bytes.data(), bytes.size(), true);
    m_Stream->WaitAndIntegrate();
}

FedWebStream::~FedWebStream()
{
    m_Stream->Release();
}

std::string FedWebStream::Error() const
{
    return m_Stream->HasFailed() ? m_Stream->GetError() : std::string();
}
