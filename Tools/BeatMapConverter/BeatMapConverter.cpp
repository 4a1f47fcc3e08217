/*
 * Reads a standard MIDI file into a time-ordered list of notes and writes one text beat map per
 * level from it. ConvertChartFile drives the work: ReadMidiChart collects notes and tempo changes
 * from the tracks, and only then turns ticks into seconds, since a tempo change in one track also
 * times the notes of the others. ConvertBand picks the notes of one key range per level and writes
 * a line for each tick that has some. The output folder is not touched until the whole chart has
 * been read and converted. Failures return false with a message in error.
 */
#include "Tools/BeatMapConverter/BeatMapConverter.h"

#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/Race/BeatMapFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace
{
// [SECTION] Reading the file

constexpr std::uint32_t kDefaultTempo = 500000; // microseconds per quarter note

// The tempo that holds from this tick until the next change.
struct TempoChange
{
    std::uint32_t tick;
    std::uint32_t microsecondsPerQuarter;
};

// A bounds-checked cursor over bytes it does not own, so the buffer must outlive it. The offset
// never passes the size, which keeps the subtraction in Remaining from wrapping. Copies move
// independently of each other.
class ByteReader
{
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}

    std::size_t Remaining() const { return m_Size - m_Offset; }
    std::size_t Offset() const { return m_Offset; }
    bool Read8(std::uint8_t& value)
    {
        if (Remaining() < 1)
            return false;
        value = m_Data[m_Offset++];
        return true;
    }
    // Takes at most four bytes, the width of the result. The bytes 0x01 0xE0 give 480. On failure
    // neither the offset nor the value changes.
    bool ReadBigEndian(int bytes, std::uint32_t& value)
    {
        if (Remaining() < static_cast<std::size_t>(bytes))
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | m_Data[m_Offset++];
        return true;
    }
    // A variable-length quantity: at most four bytes of seven bits.
    bool ReadVariable(std::uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i)
        {
            std::uint8_t byte = 0;
            if (!Read8(byte))
                return false;
            // The high bit says that another byte follows, the low seven carry the value: 0x81
            // 0x48 gives 1 * 128 + 72 = 200.
            value = (value << 7) | (byte & 0x7Fu);
            if ((byte & 0x80u) == 0)
                return true;
        }
        // Reached when the fourth byte still announces another one.
        return false;
    }
    bool Skip(std::size_t count)
    {
        if (Remaining() < count)
            return false;
        m_Offset += count;
        return true;
    }
    const std::uint8_t* Here() const { return m_Data + m_Offset; }

private:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_Offset = 0;
};

struct TrackNote
{
    std::uint32_t tick;
    std::uint8_t key;
};

// Appends one track's note starts and tempo changes to lists shared by all tracks. The reader is a
// copy limited to the chunk, so a damaged event cannot read into the next chunk, and the caller
// must skip the chunk itself. Ticks count from 0 in each track.
bool ReadTrack(ByteReader track, int trackIndex, std::vector<TrackNote>& notes,
               std::vector<TempoChange>& tempos, std::string& error)
{
    const std::string where = "track " + std::to_string(trackIndex);
    std::uint32_t tick = 0;
    std::uint8_t runningStatus = 0;
    while (track.Remaining() > 0)
    {
        const std::size_t eventOffset = track.Offset();
        std::uint32_t delta = 0;
        if (!track.ReadVariable(delta))
        {
            error = where + ": a delta time runs past the end of its track";
            return false;
        }
        // Delta times count from the previous event of whatever kind, so the tick advances even
        // for events that are skipped below.
        tick += delta;
        std::uint8_t status = 0;
        if (!track.Read8(status))
        {
            error = where + ": an event runs past the end of its track";
            return false;
        }
        if (status == 0xFF)
        {
            std::uint8_t type = 0;
            std::uint32_t length = 0;
            if (!track.Read8(type) || !track.ReadVariable(length) || track.Remaining() < length)
            {
                error = where + ": a meta event runs past the end of its track";
                return false;
            }
            // A tempo is three bytes, highest first: 0x07 0xA1 0x20 is 500000 microseconds per
            // quarter note. With another length the event is skipped like the meta types not used
            // here.
            if (type == 0x51 && length == 3)
            {
                const std::uint8_t* data = track.Here();
                tempos.push_back(
                    {tick, static_cast<std::uint32_t>(data[0] << 16 | data[1] << 8 | data[2])});
            }
            track.Skip(length);
            // The end-of-track event stops the reading even if the chunk has bytes left.
            if (type == 0x2F)
                return true;
            continue;
        }
        if (status == 0xF0 || status == 0xF7)
        {
            std::uint32_t length = 0;
            if (!track.ReadVariable(length) || !track.Skip(length))
            {
                error = where + ": a system-exclusive event runs past the end of its track";
                return false;
            }
            continue;
        }
        std::uint8_t first = 0;
        if (status < 0x80)
        {
            // Running status: this byte is the first data byte.
            if (runningStatus == 0)
            {
                error = where + ": running status with no status before it (byte " +
                        std::to_string(eventOffset) + " of the track)";
                return false;
            }
            // After 0x90 0x3C 0x64, a following event of just 0x40 0x64 is another 0x90 with key
            // 0x40. The byte already read is therefore the key, and only the second data byte
            // remains to be read.
            first = status;
            status = runningStatus;
        }
        else if (status >= 0xF0)
        {
            error = where + ": system message " + std::to_string(status) + " inside a track";
            return false;
        }
        else
        {
            runningStatus = status;
            if (!track.Read8(first))
            {
                error = where + ": a channel event runs past the end of its track";
                return false;
            }
        }
        // Masking off the low four bits drops the channel, so notes of all channels count alike.
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte; reading two would
        // put every later event out of step.
        const std::uint8_t command = status & 0xF0u;
        const bool twoDataBytes = command != 0xC0 && command != 0xD0;
        std::uint8_t second = 0;
        if (twoDataBytes && !track.Read8(second))
        {
            error = where + ": a channel event runs past the end of its track";
            return false;
        }
        if (first >= 0x80 || second >= 0x80)
        {
            error = where + ": a data byte above 127";
            return false;
        }
        // In MIDI a note-on with velocity 0 means note-off, so it starts no note. Note ends are
        // not kept.
        if (command == 0x90 && second > 0)
            notes.push_back({tick, first});
    }
    // A track without its end event still ends at its chunk's end.
    return true;
}

// Seconds of each tick through the tempo changes (sorted by tick).
class TempoMap
{
public:
    TempoMap(std::vector<TempoChange> changes, std::uint16_t division) : m_Division(division)
    {
        // The changes arrive track by track, so they need sorting. A stable sort keeps the reading
        // order at equal ticks, and the last of those changes is the one that takes effect.
        std::stable_sort(changes.begin(), changes.end(),
                         [](const TempoChange& a, const TempoChange& b)
                         { return a.tick < b.tick; });
        std::uint32_t tick = 0;
        std::uint32_t tempo = kDefaultTempo;
        double seconds = 0;
        for (const TempoChange& change : changes)
        {
            // The stretch before a change is timed at the old tempo. With 480 ticks per quarter
            // note and a change to 250000 at tick 960, that segment starts at 1.0 seconds, and
            // tick 1440 falls at 1.25.
            seconds += Span(change.tick - tick, tempo);
            tick = change.tick;
            tempo = change.microsecondsPerQuarter;
            m_Segments.push_back({tick, tempo, seconds});
        }
        // Guarantees a segment at tick 0, without which Seconds would step back from the beginning
        // of the list for an early tick.
        if (m_Segments.empty() || m_Segments.front().tick != 0)
            m_Segments.insert(m_Segments.begin(), {0, kDefaultTempo, 0.0});
    }

    double Seconds(std::uint32_t tick) const
    {
        // Finds the first segment after the tick; the one before it contains the tick. A note
        // exactly on a change belongs to the new segment, with a span of 0.
        auto after = std::upper_bound(m_Segments.begin(), m_Segments.end(), tick,
                                      [](std::uint32_t t, const Segment& s) { return t < s.tick; });
        const Segment& segment = *std::prev(after);
        return segment.seconds + Span(tick - segment.tick, segment.tempo);
    }

private:
    struct Segment
    {
        std::uint32_t tick;
        std::uint32_t tempo;
        double seconds;
    };

    double Span(std::uint32_t ticks, std::uint32_t tempo) const
    {
        // The cast comes before the multiplication because 9600 ticks at 500000 already exceed 32
        // bits. The division must not be 0, which ReadMidiChart checks before building the map.
        return static_cast<double>(ticks) * tempo / (1e6 * m_Division);
    }

    std::uint16_t m_Division;
    std::vector<Segment> m_Segments;
};

// [SECTION] Writing beat maps

// A number in a fixed-point pattern such as "0.00" (the digits after the
// point; half away from zero), invariant.
int DecimalsOf(const char* pattern)
{
    const char* point = std::strchr(pattern, '.');
    return point == nullptr ? 0 : static_cast<int>(std::strlen(point + 1));
}

// "<minutes><separator><seconds>", the seconds in ProgressNumberFormat.
std::string TimeText(double seconds)
{
    const int decimals = DecimalsOf(Kelvandor::ProgressNumberFormat);
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // Rounded once, so that 59.999 reads "1:0.00", never "0:60.00".
    const std::int64_t units = std::llround(seconds * static_cast<double>(scale));
    // With two decimals the scale is 100, so 75.5 seconds are 7550 units: 1 minute and a rest of
    // 1550, which reads 15.50. Whole seconds are not padded, so 65 seconds end in 5.00.
    const std::int64_t minutes = units / (60 * scale);
    const std::int64_t rest = units % (60 * scale);
    std::string text =
        std::to_string(minutes) + Kelvandor::RecordedTimeSeparator + std::to_string(rest / scale);
    if (decimals > 0)
    {
        // The remainder is padded with zeros on the left, so 5 hundredths read 05. It is smaller
        // than the scale and so never has more digits than decimals, which keeps the subtraction
        // below from wrapping.
        std::string fraction = std::to_string(rest % scale);
        text +=
            '.' + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
    }
    return text;
}

// Folds the frets into three columns: 0 and 1 go to column 1, 2 to column 2, and 3 and above to
// column 3.
int ColumnOfFret(int fret)
{
    return fret <= 1 ? 1 : fret == 2 ? 2 : 3;
}

// Closing before the test flushes the buffer, so an error that shows up only then is reported too.
// Binary mode keeps the line separators exactly as given.
bool WriteFile(const std::filesystem::path& path, const std::string& text, std::string& error)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file)
    {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}
} // namespace

// The chart is emptied first and filled only after every check has passed, so a failed read leaves
// it empty.
bool ReadMidiChart(const std::vector<std::uint8_t>& bytes, MidiChart& chart, std::string& error)
{
    chart = {};
    ByteReader file(bytes.data(), bytes.size());
    std::uint32_t magic = 0;
    std::uint32_t headerLength = 0;
    if (!file.ReadBigEndian(4, magic) || magic != 0x4D546864u) // "MThd"
    {
        error = "not a standard MIDI file (no MThd header)";
        return false;
    }
    std::uint32_t format = 0;
    std::uint32_t trackCount = 0;
    std::uint32_t division = 0;
    if (!file.ReadBigEndian(4, headerLength) || headerLength < 6 ||
        file.Remaining() < headerLength || !file.ReadBigEndian(2, format) ||
        !file.ReadBigEndian(2, trackCount) || !file.ReadBigEndian(2, division))
    {
        error = "the MIDI header chunk runs past the end of the file";
        return false;
    }
    // The three fields read above take 6 bytes; a longer header is allowed and its surplus
    // skipped, 2 bytes for a length of 8.
    file.Skip(headerLength - 6);
    if (format > 1)
    {
        error = "MIDI format " + std::to_string(format) + " is not read (only formats 0 and 1)";
        return false;
    }
    if ((division & 0x8000u) != 0)
    {
        error = "SMPTE time division is not read (only ticks per quarter note)";
        return false;
    }
    if (division == 0)
    {
        error = "a time division of 0 ticks per quarter note";
        return false;
    }
    if (trackCount == 0 || (format == 0 && trackCount != 1))
    {
        error = "MIDI format " + std::to_string(format) + " with " + std::to_string(trackCount) +
                " tracks";
        return false;
    }
    std::vector<TrackNote> notes;
    std::vector<TempoChange> tempos;
    std::uint32_t tracksRead = 0;
    // Only track chunks advance the count, so other chunks between them do not use up the
    // announced number. Whatever follows the last announced track is not read.
    while (tracksRead < trackCount)
    {
        std::uint32_t type = 0;
        std::uint32_t length = 0;
        if (!file.ReadBigEndian(4, type) || !file.ReadBigEndian(4, length))
        {
            error = "the file ends after " + std::to_string(tracksRead) + " of " +
                    std::to_string(trackCount) + " tracks";
            return false;
        }
        if (file.Remaining() < length)
        {
            error = "a chunk of " + std::to_string(length) + " bytes runs past the end of the file";
            return false;
        }
        if (type == 0x4D54726Bu) // "MTrk"
        {
            if (!ReadTrack(ByteReader(file.Here(), length), static_cast<int>(tracksRead), notes,
                           tempos, error))
                return false;
            ++tracksRead;
        }
        // Chunks of other types are skipped, as the format asks of readers.
        file.Skip(length);
    }
    // Each track is in order by itself, but the tracks were appended one after another.
    // ConvertBand relies on this merge, because it expects notes of the same tick to be
    // neighbours.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TrackNote& a, const TrackNote& b) { return a.tick < b.tick; });
    const TempoMap tempoMap(std::move(tempos), static_cast<std::uint16_t>(division));
    chart.format = static_cast<std::uint16_t>(format);
    chart.division = static_cast<std::uint16_t>(division);
    chart.notes.reserve(notes.size());
    for (const TrackNote& note : notes)
        chart.notes.push_back({note.tick, tempoMap.Seconds(note.tick), note.key});
    return true;
}

// Builds the text of one level. It is empty for a level out of range and for a band without notes;
// ConvertChartFile turns the latter into a warning.
std::string ConvertBand(const MidiChart& chart, int level)
{
    if (level < 1 || level > kBeatMapLevelCount)
        return {};
    const int baseKey = kBandBaseKeys[level - 1];
    const char* obstacle =
        level == kBeatMapLevelCount ? Kelvandor::TokenKind3 : Kelvandor::TokenKind2;
    std::string text;
    int lineCount = 0;
    for (std::size_t i = 0; i < chart.notes.size();)
    {
        // The band's notes of this tick share one line.
        const std::uint32_t tick = chart.notes[i].tick;
        const double seconds = chart.notes[i].seconds;
        // Entry 0 stays unused so that the indices equal the column numbers 1 to 3. A null entry
        // is an empty column.
        std::array<const char*, 4> columns = {};
        bool any = false;
        for (; i < chart.notes.size() && chart.notes[i].tick == tick; ++i)
        {
            // Keys outside this level's range are passed over, though they still belong to the
            // tick being consumed.
            const int fret = chart.notes[i].key - baseKey;
            if (fret < 0 || fret >= kFretCount)
                continue;
            any = true;
            // Frets that share a column also share a token, so a chord of frets 0 and 1 becomes
            // one mark, and the order of notes within a tick does not matter.
            columns[static_cast<std::size_t>(ColumnOfFret(fret))] =
                fret <= 2 ? Kelvandor::TokenKind0 : Kelvandor::TokenKind1;
        }
        // A tick with no note of this band writes no line and does not advance the obstacle count.
        if (!any)
            continue;
        ++lineCount;
        // Level 1 gets no obstacles. The step counts written lines, so a line whose columns are
        // all taken lets its turn pass, and the next chance comes a full step later.
        if (level >= 2 && lineCount % kObstacleLineStep == 0)
        {
            // The first column no note of the line uses; none when all three are taken.
            for (std::size_t column = 1; column < columns.size(); ++column)
                if (columns[column] == nullptr)
                {
                    columns[column] = obstacle;
                    break;
                }
        }
        text += TimeText(seconds);
        // The separator is written for empty columns too, so every line has the same number of
        // fields.
        for (std::size_t column = 1; column < columns.size(); ++column)
        {
            text += Kelvandor::BeatMapColumnSeparator;
            if (columns[column] != nullptr)
                text += columns[column];
        }
        text += Kelvandor::BeatMapLineSeparator;
    }
    return text;
}

std::string BeatMapFileName(int songId, int level)
{
    return std::string(Kelvandor::BeatMapFilePrefix) + std::to_string(songId) +
           Kelvandor::BeatMapLevelSeparator + std::to_string(level) +
           Kelvandor::BeatMapFileExtension;
}

// Runs in the order read, convert, write to temporary files, rename. Warnings do not stop it: a
// level without notes still gets its file, with no content.
bool ConvertChartFile(const std::string& midiPath, const std::string& outputFolder, int songId,
                      std::vector<std::string>& warnings, std::string& error)
{
    warnings.clear();
    if (songId < 0)
    {
        error = "a song id must not be negative";
        return false;
    }
    std::ifstream file(midiPath, std::ios::binary);
    if (!file)
    {
        error = "cannot read " + midiPath;
        return false;
    }
    // The extra parentheses around the first iterator keep the compiler from taking this line for
    // a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    MidiChart chart;
    if (!ReadMidiChart(bytes, chart, error))
    {
        error = midiPath + ": " + error;
        return false;
    }
    std::array<std::string, kBeatMapLevelCount> texts;
    for (int level = 1; level <= kBeatMapLevelCount; ++level)
    {
        texts[static_cast<std::size_t>(level - 1)] = ConvertBand(chart, level);
        if (texts[static_cast<std::size_t>(level - 1)].empty())
            warnings.push_back("level " + std::to_string(level) + " has no notes (keys " +
                               std::to_string(kBandBaseKeys[level - 1]) + " to " +
                               std::to_string(kBandBaseKeys[level - 1] + kFretCount - 1) +
                               "): its beat map is empty");
    }
    std::error_code code;
    const std::filesystem::path folder(outputFolder);
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(folder, code);
    if (code)
    {
        error = "cannot make " + outputFolder + ": " + code.message();
        return false;
    }
    // Every text goes to its temporary file first, so that a failed write
    // leaves none of the four beat maps replaced.
    std::array<std::filesystem::path, kBeatMapLevelCount> temporary;
    for (int level = 1; level <= kBeatMapLevelCount; ++level)
    {
        const std::size_t index = static_cast<std::size_t>(level - 1);
        // The temporary file lies in the target folder, so the later rename does not have to cross
        // file systems.
        temporary[index] = folder / (BeatMapFileName(songId, level) + ".partial");
        if (!WriteFile(temporary[index], texts[index], error))
        {
            // Includes the file that just failed, as part of it may exist. The results of these
            // removals are ignored, so that error keeps the message of the failed write.
            for (std::size_t i = 0; i <= index; ++i)
                std::filesystem::remove(temporary[i], code);
            return false;
        }
    }
    for (int level = 1; level <= kBeatMapLevelCount; ++level)
    {
        const std::size_t index = static_cast<std::size_t>(level - 1);
        // Replaces a beat map already present under the final name.
        std::filesystem::rename(temporary[index], folder / BeatMapFileName(songId, level), code);
        if (code)
        {
            error = "cannot rename " + temporary[index].string() + ": " + code.message();
            // Starts at the level that failed, because earlier ones have no temporary file any
            // more. If level 3 fails, levels 1 and 2 keep their new maps and the temporary files
            // from level 3 on are removed.
            for (std::size_t i = index; i < temporary.size(); ++i)
                std::filesystem::remove(temporary[i], code);
            return false;
        }
    }
    return true;
}
