// The song importer: the chart handed to the converter unchanged, the
// installed song "armygeddon" imported whole (beat maps counted from its
// chart, the mixed clip against the clipped sum of its two tracks, its
// label), a song without a label in its cassette colour, inputs it must
// refuse, the one-digit song id and the shop catalogue's titles.
#include "Tools/SongImporter/SongImporter.h"

#include "Scripts/Game/Boot/ContentNames.h"
#include "Tools/BeatMapConverter/BeatMapConverter.h"
#include "tests/Tools/BeatMapConverter/ChartFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace ChartFixtures;

const fs::path kSongs = ORVIX_CHART_SONGS_DIR;
// A sound of the system's freedesktop theme, not a file of the test tree: where it is not
// installed, copy_file in MakeSmallSong throws and the tests that use it fail.
const fs::path kSmallOgg = "/usr/share/sounds/freedesktop/stereo/bell.oga";

// The songs in import order: the first package's four, then the second's.
const char* const kSongFolders[] = {
    "muldjord/armygeddon",
    "muldjord/chaos_god",
    "muldjord/internal_degeneration",
    "muldjord/mutilated_mime",
    "sectoid/Escape from chaosland",
    "sectoid/Feelings",
    "sectoid/Metal madness",
    "sectoid/War of freedom",
};

// A song folder of the test's own: a song.ini, the small sound as both
// tracks and a converter fixture as its chart.
fs::path MakeSmallSong(const ScratchFolder& scratch, const fs::path& ini, const std::string& chart)
{
    const fs::path folder = scratch.Path() / "song";
    fs::create_directories(folder);
    // copy_file refuses to overwrite and the folder's name is fixed, so one scratch folder can
    // hold only one such song.
    fs::copy_file(ini, folder / "song.ini");
    fs::copy_file(kSmallOgg, folder / "song.ogg");
    fs::copy_file(kSmallOgg, folder / "guitar.ogg");
    // The chart is moved, not copied, to the name notes.mid. No label.png is made, which the
    // cassette colour test relies on.
    fs::rename(scratch.WriteMidi(chart), folder / "notes.mid");
    return folder;
}

// Only text that ends in a newline counts as a line: "a\nb\n" gives two, "a\nb" gives one.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(SongImporter, TheBeatMapsAreTheConvertersTextsUnderTheSongPlayersNames)
{
    ScratchFolder scratch;
    const fs::path song =
        MakeSmallSong(scratch, kSongs / "sectoid/Feelings/song.ini", "format1-tempo");
    const fs::path out = scratch.Path() / "out";
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(ImportSong(song.string(), 3, out.string(), warnings, error)) << error;
    for (int level = 1; level <= kBeatMapLevelCount; ++level)
    {
        const std::string name = "beatmap_3_" + std::to_string(level) + ".txt";
        EXPECT_EQ(BeatMapFileName(3, level), name);
        // The expected texts are the converter's own fixtures, format1-tempo.level1.txt against
        // beatmap_3_1.txt for level 1, so the importer may add nothing to them.
        EXPECT_EQ(
            ReadText(kChartFixtures / ("format1-tempo.level" + std::to_string(level) + ".txt")),
            ReadText(out / name))
            << name;
    }
}

TEST(SongImporter, ArmygeddonGetsItsBandsBeatMapsTheMixedClipAndItsLabel)
{
    ScratchFolder scratch;
    const fs::path song = kSongs / "muldjord/armygeddon";
    const fs::path out = scratch.Path() / "out";
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(ImportSong(song.string(), 1, out.string(), warnings, error)) << error;
    EXPECT_TRUE(warnings.empty());

    // One line per distinct note-on time of the band; from level 2 on every
    // eighth line also holds an obstacle.
    MidiChart chart;
    const std::string midi = ReadText(song / "notes.mid");
    ASSERT_TRUE(ReadMidiChart(std::vector<std::uint8_t>(midi.begin(), midi.end()), chart, error));
    for (int level = 1; level <= 4; ++level)
    {
        // Each level has a band of five keys, an octave above the one before: 60 to 64 for level
        // 1, 72 to 76 for level 2, up to 96 to 100 for level 4.
        const int low = 48 + 12 * level;
        // A set, because the notes of a chord share one tick and make one line.
        std::set<std::uint32_t> ticks;
        for (const MidiNote& note : chart.notes)
            if (note.key >= low && note.key < low + 5)
                ticks.insert(note.tick);
        const std::vector<std::string> lines =
            Lines(ReadText(out / ("beatmap_1_" + std::to_string(level) + ".txt")));
        ASSERT_EQ(ticks.size(), lines.size()) << "level " << level;
        ASSERT_GT(lines.size(), 16u);
        for (std::size_t i = 7; i < lines.size(); i += 8)
        {
            const bool obstacle = lines[i].find("block") != std::string::npos ||
                                  lines[i].find("Block") != std::string::npos ||
                                  lines[i].find("wall") != std::string::npos;
            // Level 1 is checked the other way round: its eighth lines must hold no obstacle.
            EXPECT_EQ(level >= 2, obstacle) << "level " << level << " line " << i + 1;
        }
    }

    // The clip: song.ogg's length within one block, and the clipped sum of
    // the two decoded tracks, but for the encoding's error.
    DecodedAudio music, guitar, clip;
    ASSERT_TRUE(DecodeOggFile((song / "song.ogg").string(), music, error)) << error;
    ASSERT_TRUE(DecodeOggFile((song / "guitar.ogg").string(), guitar, error)) << error;
    ASSERT_TRUE(DecodeOggFile((out / MusicFileName(1)).string(), clip, error)) << error;
    EXPECT_EQ(music.channels, clip.channels);
    EXPECT_EQ(music.rate, clip.rate);
    // The frame counts are cast to a signed type before the subtraction, so a clip shorter than
    // the music gives a small negative number and does not wrap around.
    EXPECT_LE(std::abs(static_cast<long>(clip.Frames()) - static_cast<long>(music.Frames())), 2048);
    DecodedAudio mixed;
    ASSERT_TRUE(MixClipped(music, guitar, mixed, error)) << error;
    double worst = 0;
    bool clipped = false;
    for (std::size_t i = 0; i < mixed.samples.size(); ++i)
    {
        const std::size_t frame = i / music.channels;
        // The expected mix is worked out again here, apart from MixClipped. Samples are
        // interleaved: with stereo music, i = 5 is frame 2, channel 1. That takes guitar sample 2
        // * 2 + 1 = 5 from a stereo guitar and 2 * 1 + 0 = 2 from a mono one. Past its end the
        // guitar counts as silence.
        const float sum =
            music.samples[i] + (frame < guitar.Frames()
                                    ? guitar.samples[frame * guitar.channels + i % guitar.channels]
                                    : 0.0f);
        clipped = clipped || std::abs(sum) > 1.0f;
        worst = std::max(
            worst, static_cast<double>(std::abs(mixed.samples[i] - std::clamp(sum, -1.0f, 1.0f))));
    }
    EXPECT_LE(worst, 1e-3);
    double error2 = 0, power = 0;
    // The two may differ in length, as allowed above, so only the part they share is compared.
    const std::size_t common = std::min(clip.samples.size(), mixed.samples.size());
    for (std::size_t i = 0; i < common; ++i)
    {
        error2 += (clip.samples[i] - mixed.samples[i]) * (clip.samples[i] - mixed.samples[i]);
        power += mixed.samples[i] * mixed.samples[i];
    }
    // Quality 0.4 codes this dense mix about 15 dB above its error; a clip
    // of anything else, or shifted by one frame, is far off.
    EXPECT_LT(error2, 0.06 * power) << "the encoded clip is the mix, but for its coding error";

    RgbaImage label, cover;
    ASSERT_TRUE(ReadPngFile((song / "label.png").string(), label, error)) << error;
    ASSERT_TRUE(ReadPngFile((out / SongTextureFileName(1)).string(), cover, error)) << error;
    EXPECT_EQ(256, cover.width);
    EXPECT_EQ(256, cover.height);
    // PNG loses nothing, so the cover can be compared with the scaled label byte for byte.
    EXPECT_EQ(ScaleImage(label, 256, 256).pixels, cover.pixels);
}

TEST(SongImporter, ASongWithoutALabelGetsATextureOfItsCassetteColour)
{
    struct Case
    {
        const char* ini;
        std::uint8_t colour[3];
    };
    // Only song.ini is taken from each song, so "armygeddon" has no label here although its own
    // folder has one. Feelings expects the importer's default colour, armygeddon 0x11 in each of
    // the three bytes.
    const Case cases[] = {
        {"sectoid/Feelings/song.ini",
         {kDefaultCassetteColour[0], kDefaultCassetteColour[1], kDefaultCassetteColour[2]}},
        {"muldjord/armygeddon/song.ini", {0x11, 0x11, 0x11}},
    };
    for (const Case& c : cases)
    {
        ScratchFolder scratch;
        const fs::path song = MakeSmallSong(scratch, kSongs / c.ini, "format0");
        std::vector<std::string> warnings;
        std::string error;
        ASSERT_TRUE(
            ImportSong(song.string(), 5, (scratch.Path() / "out").string(), warnings, error))
            << error;
        RgbaImage cover;
        ASSERT_TRUE(
            ReadPngFile((scratch.Path() / "out" / SongTextureFileName(5)).string(), cover, error))
            << error;
        ASSERT_EQ(256 * 256 * 4u, cover.pixels.size());
        EXPECT_EQ(FilledImage(256, 256, c.colour).pixels, cover.pixels) << c.ini;
    }
}

TEST(SongImporter, InputsItCannotReadAreRefusedByFileNameAndLeaveNoFile)
{
    struct Case
    {
        const char* file;
        const char* contents;
    };
    // Each row spoils one file of a song that is otherwise whole. The PNG row begins with a
    // correct signature, so looking at the signature alone is not enough to refuse it.
    const Case cases[] = {
        {"notes.mid", "MThd but not a standard MIDI file"},
        {"song.ogg", "not an Ogg stream"},
        {"guitar.ogg", "OggS not really"},
        {"label.png", "\x89PNG\r\n\x1a\n cut short"},
    };
    for (const Case& c : cases)
    {
        ScratchFolder scratch;
        const fs::path song =
            MakeSmallSong(scratch, kSongs / "sectoid/Feelings/song.ini", "format0");
        // This replaces the good file from MakeSmallSong, or adds label.png, which that function
        // does not make. The temporary stream closes here, before the import reads the file.
        std::ofstream(song / c.file, std::ios::binary | std::ios::trunc) << c.contents;
        const fs::path out = scratch.Path() / "out";
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(ImportSong(song.string(), 2, out.string(), warnings, error)) << c.file;
        EXPECT_NE(std::string::npos, error.find(c.file)) << error;
        // The test for existence comes first because is_empty throws for a path that is not there.
        // An empty folder is allowed, but not a beat map or clip written before the refusal.
        EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out)) << c.file;
    }
}

TEST(SongImporter, ATenthSongIsRefusedBeforeAnySongIsImported)
{
    ScratchFolder scratch;
    const fs::path song = MakeSmallSong(scratch, kSongs / "sectoid/Feelings/song.ini", "format0");
    const std::vector<std::string> folders(10, song.string());
    const fs::path out = scratch.Path() / "out";
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_FALSE(ImportSongs(folders, out.string(), warnings, error));
    EXPECT_NE(std::string::npos, error.find("one digit")) << error;
    // Not even the output folder may exist, so the number of songs has to be checked before
    // anything is written.
    EXPECT_FALSE(fs::exists(out));

    // Nine import, with their table.
    ASSERT_TRUE(
        ImportSongs(std::vector<std::string>(2, song.string()), out.string(), warnings, error))
        << error;
    // Two songs are imported here. The second gets id 2, and that digit is built into its names:
    // song2, Music2 and Cover2.
    const nlohmann::json table = nlohmann::json::parse(ReadText(out / SongTableFileName()));
    ASSERT_EQ(2u, table["songs"].size());
    EXPECT_EQ("song2", table["songs"][1]["name"]);
    EXPECT_EQ("Music2", table["songs"][1]["assets"]["musicName"]);
    EXPECT_EQ("Cover2", table["songs"][1]["assets"]["textureName"]);
    const std::string segment = table["songs"][1]["segments"][0]["name"];
    // The song's digit is the sixth character of the segment name, ahead of the first '-'. A
    // single character holds it, so an id of 10 would not fit.
    EXPECT_EQ('2', segment.substr(0, segment.find('-')).at(5));
}

TEST(SongImporter, TheShopCataloguesTracksCarryTheSongsTitlesAndArtists)
{
    const nlohmann::json catalogue =
        nlohmann::json::parse(ReadText(fs::path(ORVIX_GAME_TABLES_DIR) / "ShopCatalogue.json"));
    // Asserted before the loop, because operator[] on a const json does not check for an index
    // past the end.
    ASSERT_EQ(8u, catalogue["tracks"].size());
    for (std::size_t i = 0; i < 8; ++i)
    {
        SongInfo info;
        std::string error;
        ASSERT_TRUE(ReadSongInfo((kSongs / kSongFolders[i] / "song.ini").string(), info, error))
            << error;
        // Track i is compared with folder i, so kSongFolders and the catalogue have to keep the
        // same order.
        EXPECT_EQ(info.name, catalogue["tracks"][i]["title"]) << i;
        EXPECT_EQ(info.artist, catalogue["tracks"][i]["artist"]) << i;
    }
}
} // namespace
