/*
 * Builds the bytes of a serialized file from live objects, and holds a web stream that has taken
 * in a whole byte array. The writer learns the types and path IDs first, then the objects, and its
 * output is copied into a plain vector. The stream is fed, ended and integrated in the
 * constructor, so a caller sees either finished files or an error.
 */
#include "BundleTestSupport.h"

#include "Runtime/Core/SerializedFile/SerializedFileWriter.h"
#include "Runtime/Services/DownloadCache/WebStream.h"

std::vector<std::uint8_t> SerializedFileBytes(
    const std::vector<Object*>& objects, std::int64_t firstPathID, bool typeTrees,
    const std::vector<std::pair<std::int32_t, SerializedHash>>& typeHashes)
{
    SerializedFileWriterSettings settings;
    settings.typeTreesEnabled = typeTrees;
    SerializedFileWriter writer(settings);
    for (const auto& [classID, hash] : typeHashes)
        writer.AddType(classID, nullptr, hash);
    // IDs are mapped before the first object is written, so an object can refer to one later in
    // the list.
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

FedWebStream::FedWebStream(const std::vector<std::uint8_t>& bytes)
    : m_Stream(new WebStream(nullptr, 0, 0, 0))
{
    // This reference is the one the destructor releases.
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
