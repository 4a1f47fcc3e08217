// Bundles made in the test: serialized files written from live objects with
// the engine's writer, packed into a stored web stream ("OrvixRaw") whose
// files land in "mem:/", ready for LoadAssetBundleFromWebStream. Shared by
// the asset-bundle tests and the bundle benchmark.
#pragma once

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/SerializedFile/SerializedFileFormat.h"
#include "Tools/WebStreamWriter/WebStreamWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class WebStream;

typedef WebStreamFile BundleFile;

// The objects as one serialized file; object i gets path ID firstPathID + i
// and references between them are kept. With typeTrees off every class is
// stored with the type hash given for it (zero when none is).
std::vector<std::uint8_t> SerializedFileBytes(
    const std::vector<Object*>& objects, std::int64_t firstPathID = 1, bool typeTrees = true,
    const std::vector<std::pair<std::int32_t, SerializedHash>>& typeHashes = {});

// A stored web stream of the files, one level holding them all.
inline std::vector<std::uint8_t> StoredBundleStream(const std::vector<BundleFile>& files)
{
    return WriteStoredWebStream(files);
}

// A web stream fed with the bytes to its end and integrated, holding one
// reference until it goes out of scope. Null inside when the stream failed.
class FedWebStream
{
public:
    explicit FedWebStream(const std::vector<std::uint8_t>& bytes);
    ~FedWebStream();
    FedWebStream(const FedWebStream&) = delete;
    FedWebStream& operator=(const FedWebStream&) = delete;
    WebStream* Get() const { return m_Stream; }
    std::string Error() const;

private:
    WebStream* m_Stream;
};
