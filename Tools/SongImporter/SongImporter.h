// Turns the game's song folders (song.ini, song.ogg, guitar.ogg, notes.mid,
// an optional label.png) into its content: one mixed Ogg Vorbis clip, one
// 256 x 256 song texture and four beat maps per song, and the songs table.
// Charts go through the beat-map converter; audio through libvorbis; images
// through the engine's PNG codecs. Used by orvix-song-importer at build time.
// One thread; reports through its return values only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a song.ini's [song] section says.
struct SongInfo
{
    std::string name;
    std::string artist;
    // "cassettecolor = #RRGGBB"; kDefaultCassetteColour when absent.
    std::uint8_t colour[3];
};

// The cassette colour of a song whose song.ini names none.
inline constexpr std::uint8_t kDefaultCassetteColour[3] = {0xC8, 0x3A, 0x1E};

// False with the reason for a file that cannot be read, has no [song]
// section, or a colour that is not "#RRGGBB".
bool ReadSongInfo(const std::string& path, SongInfo& info, std::string& error);

// Interleaved float samples.
struct DecodedAudio
{
    int channels = 0;
    long rate = 0;
    std::vector<float> samples;

    std::size_t Frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

bool DecodeOggFile(const std::string& path, DecodedAudio& audio, std::string& error);

// The two tracks summed sample by sample and limited to [-1, 1], in the
// first one's length, rate and channels: a shorter second track is silent
// after its end, a mono one plays on every channel. False when the rates
// differ or the channel counts cannot be matched.
bool MixClipped(const DecodedAudio& music, const DecodedAudio& guitar, DecodedAudio& mixed,
                std::string& error);

// Variable bit rate at the quality (libvorbisenc's -0.1 to 1 scale).
inline constexpr float kMusicQuality = 0.4f;
bool EncodeOggFile(const DecodedAudio& audio, float quality, const std::string& path,
                   std::string& error);

// RGBA, 4 bytes a pixel, rows top-down.
struct RgbaImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

bool ReadPngFile(const std::string& path, RgbaImage& image, std::string& error);
bool WritePngFile(const std::string& path, const RgbaImage& image, std::string& error);
// Bilinear, sampling at pixel centres.
RgbaImage ScaleImage(const RgbaImage& source, int width, int height);
RgbaImage FilledImage(int width, int height, const std::uint8_t colour[3]);

inline constexpr int kSongTextureSize = 256;
// Song ids are one digit in segment names.
inline constexpr int kMaxSongId = 9;
// Each song lays down one slab segment of its own, this many instances.
inline constexpr int kSegmentsPerSong = 6;

// The output files of one song inside the output folder.
std::string MusicFileName(int songId);
std::string SongTextureFileName(int songId);
// The songs table's file, "<SongTableName>.json".
std::string SongTableFileName();

// The song's four beat maps through the converter, into outputFolder.
bool ImportBeatMaps(const std::string& songFolder, int songId, const std::string& outputFolder,
                    std::vector<std::string>& warnings, std::string& error);

// Everything of one song: every input is read and checked before anything is
// written, so a song whose chart, audio or picture cannot be read leaves no
// file behind.
bool ImportSong(const std::string& songFolder, int songId, const std::string& outputFolder,
                std::vector<std::string>& warnings, std::string& error);

// The songs table of songs 1 to count, as JSON text, and as its file in the
// output folder.
std::string SongTableJson(int count);
bool WriteSongTable(int count, const std::string& outputFolder, std::string& error);

// The folders as songs 1, 2, ... in order, then the songs table. Refuses
// more than kMaxSongId songs before importing any.
bool ImportSongs(const std::vector<std::string>& songFolders, const std::string& outputFolder,
                 std::vector<std::string>& warnings, std::string& error);
