#include "Tools/SongImporter/SongImporter.h"

#include "Runtime/Textures/ImageCodecs/ImageDecoder.h"
#include "Runtime/Textures/ImageCodecs/ImageWriters.h"
#include "Scripts/Game/Boot/ContentNames.h"
#include "Tools/BeatMapConverter/BeatMapConverter.h"

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
bool ReadFileBytes(const std::string& path, std::string& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool ParseColour(const std::string& text, std::uint8_t colour[3])
{
    if (text.size() != 7 || text[0] != '#')
        return false;
    for (int i = 0; i < 3; ++i)
    {
        const std::string pair = text.substr(1 + i * 2, 2);
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
            !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return false;
        colour[i] = static_cast<std::uint8_t>(std::strtoul(pair.c_str(), nullptr, 16));
    }
    return true;
}

// Writes the bytes through a temporary file beside the path, then renames.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error)
{
    const std::string temporary = path + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file || !file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        {
            error = "cannot write " + temporary;
            return false;
        }
    }
    std::error_code failed;
    fs::rename(temporary, path, failed);
    if (failed)
    {
        fs::remove(temporary, failed);
        error = "cannot write " + path;
        return false;
    }
    return true;
}

void AppendPage(std::string& out, const ogg_page& page)
{
    out.append(reinterpret_cast<const char*>(page.header),
               static_cast<std::size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
}

void AppendBytes(void* user, const void* bytes, std::size_t count)
{
    static_cast<std::string*>(user)->append(static_cast<const char*>(bytes), count);
}
} // namespace

bool ReadSongInfo(const std::string& path, SongInfo& info, std::string& error)
{
    std::string text;
    if (!ReadFileBytes(path, text))
    {
        error = path + ": cannot be read";
        return false;
    }
    info = SongInfo{};
    std::memcpy(info.colour, kDefaultCassetteColour, sizeof(info.colour));
    std::istringstream lines(text);
    std::string line;
    bool inSong = false;
    bool sawSong = false;
    while (std::getline(lines, line))
    {
        line = Trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[')
        {
            inSong = line == "[song]";
            sawSong = sawSong || inSong;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inSong || equals == std::string::npos)
            continue;
        const std::string key = Trimmed(line.substr(0, equals));
        const std::string value = Trimmed(line.substr(equals + 1));
        if (key == "name")
            info.name = value;
        else if (key == "artist")
            info.artist = value;
        else if (key == "cassettecolor" && !ParseColour(value, info.colour))
        {
            error = path + ": the cassette colour \"" + value + "\" is not #RRGGBB";
            return false;
        }
    }
    if (!sawSong || info.name.empty())
    {
        error = path + ": no [song] section with a name";
        return false;
    }
    return true;
}

bool DecodeOggFile(const std::string& path, DecodedAudio& audio, std::string& error)
{
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
    {
        error = path + ": not an Ogg Vorbis file that can be decoded";
        return false;
    }
    const vorbis_info* format = ov_info(&file, -1);
    audio = DecodedAudio{};
    audio.channels = format != nullptr ? format->channels : 0;
    audio.rate = format != nullptr ? format->rate : 0;
    bool ok = audio.channels > 0 && audio.rate > 0;
    int section = 0;
    while (ok)
    {
        float** channels = nullptr;
        const long frames = ov_read_float(&file, &channels, 4096, &section);
        if (frames == 0)
            break;
        if (frames < 0)
        {
            ok = false;
            break;
        }
        const vorbis_info* current = ov_info(&file, section);
        if (current == nullptr || current->channels != audio.channels ||
            current->rate != audio.rate)
        {
            ok = false;
            break;
        }
        for (long i = 0; i < frames; ++i)
            for (int c = 0; c < audio.channels; ++c)
                audio.samples.push_back(channels[c][i]);
    }
    ov_clear(&file);
    if (!ok || audio.samples.empty())
    {
        error = path + ": the Ogg Vorbis stream cannot be decoded";
        return false;
    }
    return true;
}

bool MixClipped(const DecodedAudio& music, const DecodedAudio& guitar, DecodedAudio& mixed,
                std::string& error)
{
    if (music.rate != guitar.rate)
    {
        error = "the two tracks have different sample rates";
        return false;
    }
    if (guitar.channels != music.channels && guitar.channels != 1)
    {
        error = "the guitar track's channels do not match the song's";
        return false;
    }
    mixed.channels = music.channels;
    mixed.rate = music.rate;
    mixed.samples.resize(music.samples.size());
    const std::size_t guitarFrames = guitar.Frames();
    for (std::size_t frame = 0; frame < music.Frames(); ++frame)
    {
        for (int c = 0; c < music.channels; ++c)
        {
            const std::size_t index = frame * music.channels + c;
            float sum = music.samples[index];
            if (frame < guitarFrames)
                sum += guitar.samples[frame * guitar.channels + (guitar.channels == 1 ? 0 : c)];
            mixed.samples[index] = std::clamp(sum, -1.0f, 1.0f);
        }
    }
    return true;
}

bool EncodeOggFile(const DecodedAudio& audio, float quality, const std::string& path,
                   std::string& error)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (audio.channels <= 0 ||
        vorbis_encode_init_vbr(&info, audio.channels, audio.rate, quality) != 0)
    {
        vorbis_info_clear(&info);
        error = path + ": the encoder refuses this format";
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A fixed serial number keeps the build's output the same every time.
    ogg_stream_init(&stream, 0x4B4C5644);

    std::string out;
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(out, page);

    const std::size_t frames = audio.Frames();
    constexpr std::size_t kChunk = 4096;
    for (std::size_t start = 0;; start += kChunk)
    {
        const std::size_t count = start < frames ? std::min(kChunk, frames - start) : 0;
        if (count > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (std::size_t i = 0; i < count; ++i)
                for (int c = 0; c < audio.channels; ++c)
                    buffer[c][i] = audio.samples[(start + i) * audio.channels + c];
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    AppendPage(out, page);
            }
        }
        if (count == 0)
            break;
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(out, page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return WriteFileAtomically(path, out, error);
}

bool ReadPngFile(const std::string& path, RgbaImage& image, std::string& error)
{
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
    {
        error = path + ": cannot be read";
        return false;
    }
    MemoryByteSource source{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    PngDecoder decoder;
    decoder.SetSource(&source, &ReadMemoryByteSource);
    if (decoder.HasError() || decoder.GetWidth() <= 0 || decoder.GetHeight() <= 0)
    {
        error = path + ": not a PNG file that can be read";
        return false;
    }
    image.width = decoder.GetWidth();
    image.height = decoder.GetHeight();
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height * 4, 0);
    decoder.Decode(image.pixels.data(), image.width * 4, 0, kTexFormatRGBA32);
    if (decoder.HasError())
    {
        error = path + ": not a PNG file that can be read";
        return false;
    }
    return true;
}

bool WritePngFile(const std::string& path, const RgbaImage& image, std::string& error)
{
    // The writer puts the last row first: hand it the rows bottom-up.
    const int rowBytes = image.width * 4;
    std::vector<std::uint8_t> flipped(image.pixels.size());
    for (int y = 0; y < image.height; ++y)
        std::memcpy(&flipped[static_cast<std::size_t>(y) * rowBytes],
                    &image.pixels[static_cast<std::size_t>(image.height - 1 - y) * rowBytes],
                    rowBytes);
    std::string out;
    if (!WritePngImage(flipped.data(), image.width, image.height, rowBytes, kTexFormatRGBA32, &out,
                       &AppendBytes))
    {
        error = path + ": the PNG could not be encoded";
        return false;
    }
    return WriteFileAtomically(path, out, error);
}

RgbaImage ScaleImage(const RgbaImage& source, int width, int height)
{
    RgbaImage scaled;
    scaled.width = width;
    scaled.height = height;
    scaled.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    auto at = [&source](int x, int y, int c)
    {
        x = std::clamp(x, 0, source.width - 1);
        y = std::clamp(y, 0, source.height - 1);
        return static_cast<float>(
            source.pixels[(static_cast<std::size_t>(y) * source.width + x) * 4 + c]);
    };
    for (int y = 0; y < height; ++y)
    {
        const float sy = (y + 0.5f) * source.height / height - 0.5f;
        const int y0 = static_cast<int>(std::floor(sy));
        const float fy = sy - y0;
        for (int x = 0; x < width; ++x)
        {
            const float sx = (x + 0.5f) * source.width / width - 0.5f;
            const int x0 = static_cast<int>(std::floor(sx));
            const float fx = sx - x0;
            for (int c = 0; c < 4; ++c)
            {
                const float top = at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx;
                const float bottom = at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx;
                const float value = top * (1 - fy) + bottom * fy;
                scaled.pixels[(static_cast<std::size_t>(y) * width + x) * 4 + c] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
            }
        }
    }
    return scaled;
}

RgbaImage FilledImage(int width, int height, const std::uint8_t colour[3])
{
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    {
        image.pixels[i] = colour[0];
        image.pixels[i + 1] = colour[1];
        image.pixels[i + 2] = colour[2];
        image.pixels[i + 3] = 255;
    }
    return image;
}

std::string MusicFileName(int songId)
{
    return std::string(Kelvandor::MusicNamePrefix) + std::to_string(songId) + ".ogg";
}

std::string SongTextureFileName(int songId)
{
    return std::string(Kelvandor::SongTextureNamePrefix) + std::to_string(songId) + ".png";
}

std::string SongTableFileName()
{
    return std::string(Kelvandor::SongTableNameText) + ".json";
}

bool ImportBeatMaps(const std::string& songFolder, int songId, const std::string& outputFolder,
                    std::vector<std::string>& warnings, std::string& error)
{
    const std::string chart = songFolder + "/notes.mid";
    std::vector<std::string> chartWarnings;
    const bool converted = ConvertChartFile(chart, outputFolder, songId, chartWarnings, error);
    for (const std::string& warning : chartWarnings)
        warnings.push_back(chart + ": " + warning);
    return converted;
}

bool ImportSong(const std::string& songFolder, int songId, const std::string& outputFolder,
                std::vector<std::string>& warnings, std::string& error)
{
    if (songId < 1 || songId > kMaxSongId)
    {
        error =
            "song id " + std::to_string(songId) + " does not fit the one digit of a segment name";
        return false;
    }
    SongInfo info;
    if (!ReadSongInfo(songFolder + "/song.ini", info, error))
        return false;
    std::string chartBytes;
    if (!ReadFileBytes(songFolder + "/notes.mid", chartBytes))
    {
        error = songFolder + "/notes.mid: cannot be read";
        return false;
    }
    MidiChart chart;
    if (!ReadMidiChart(std::vector<std::uint8_t>(chartBytes.begin(), chartBytes.end()), chart,
                       error))
    {
        error = songFolder + "/notes.mid: " + error;
        return false;
    }
    DecodedAudio music, guitar, mixed;
    if (!DecodeOggFile(songFolder + "/song.ogg", music, error) ||
        !DecodeOggFile(songFolder + "/guitar.ogg", guitar, error))
        return false;
    if (!MixClipped(music, guitar, mixed, error))
    {
        error = songFolder + ": " + error;
        return false;
    }
    RgbaImage texture;
    const std::string label = songFolder + "/label.png";
    if (fs::exists(label))
    {
        RgbaImage picture;
        if (!ReadPngFile(label, picture, error))
            return false;
        texture = ScaleImage(picture, kSongTextureSize, kSongTextureSize);
    }
    else
    {
        texture = FilledImage(kSongTextureSize, kSongTextureSize, info.colour);
    }
    std::error_code failed;
    fs::create_directories(outputFolder, failed);
    if (failed)
    {
        error = "cannot create " + outputFolder;
        return false;
    }
    return ImportBeatMaps(songFolder, songId, outputFolder, warnings, error) &&
           EncodeOggFile(mixed, kMusicQuality, outputFolder + "/" + MusicFileName(songId), error) &&
           WritePngFile(outputFolder + "/" + SongTextureFileName(songId), texture, error);
}

std::string SongTableJson(int count)
{
    using namespace Kelvandor;
    std::string text = "{\"songs\": [";
    for (int id = 1; id <= count; ++id)
    {
        const std::string digit = std::to_string(id);
        text += std::string(id > 1 ? "," : "") + "\n  {\"name\": \"" + SongGroupPrefixText + digit +
                "\", \"assets\": {\"musicName\": \"" + MusicNamePrefix + digit +
                "\", \"textureName\": \"" + SongTextureNamePrefix + digit +
                "\"}, \"segments\": [{\"name\": \"" + SegmentNamePrefix + digit + SegmentNamePiece +
                "\", \"count\": " + std::to_string(kSegmentsPerSong) + "}]}";
    }
    return text + "]}\n";
}

bool ImportSongs(const std::vector<std::string>& songFolders, const std::string& outputFolder,
                 std::vector<std::string>& warnings, std::string& error)
{
    if (songFolders.size() > static_cast<std::size_t>(kMaxSongId))
    {
        error = std::to_string(songFolders.size()) + " songs: song ids above " +
                std::to_string(kMaxSongId) + " do not fit the one digit of a segment name";
        return false;
    }
    for (std::size_t i = 0; i < songFolders.size(); ++i)
    {
        if (!ImportSong(songFolders[i], static_cast<int>(i) + 1, outputFolder, warnings, error))
            return false;
    }
    return WriteSongTable(static_cast<int>(songFolders.size()), outputFolder, error);
}

bool WriteSongTable(int count, const std::string& outputFolder, std::string& error)
{
    std::error_code failed;
    fs::create_directories(outputFolder, failed);
    if (failed)
    {
        error = "cannot create " + outputFolder;
        return false;
    }
    return WriteFileAtomically(outputFolder + "/" + SongTableFileName(), SongTableJson(count),
                               error);
}
