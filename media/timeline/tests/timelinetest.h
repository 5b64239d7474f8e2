// The timeline tests' fixture: two small DV AVI clips cut from a test tape
// (A: 20 frames, B: 30 frames), a one-second WAVE file, and a base timeline
// made of them. Entries print as "A0-9" (clip, in, out) and generated ones
// as "G:30" (duration).
#pragma once

#include "avitest.h"
#include "mediatest.h"

#include "media/mltavi.h"

#include <fstream>
#include <string>
#include <vector>

namespace timelinetest {

// A WAVE file of 16-bit stereo at rate (48 kHz unless given), every sample
// (left, right).
inline std::string WriteWaveFile(const std::string& path, DWORD samples, std::int16_t left, std::int16_t right,
                                 DWORD rate = 48000)
{
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](DWORD v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i))); };
    auto put16 = [&](WORD v) { out.put(static_cast<char>(v)); out.put(static_cast<char>(v >> 8)); };
    const DWORD bytes = samples * 4;
    out.write("RIFF", 4);
    put32(bytes + 36);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(2);
    put32(rate);
    put32(rate * 4);
    put16(4);
    put16(16);
    out.write("data", 4);
    put32(bytes);
    for (DWORD i = 0; i < samples; ++i) {
        put16(static_cast<WORD>(left));
        put16(static_cast<WORD>(right));
    }
    return path;
}

// A file of rendered frames: records of "00db", the frame size and a frame.
inline std::string WriteRenderedFile(const std::string& path, DWORD frameSize, int records)
{
    std::string bytes;
    for (int i = 0; i < records; ++i) {
        bytes += "00db";
        for (int b = 0; b < 4; ++b)
            bytes += static_cast<char>(frameSize >> (8 * b));
        bytes += std::string(frameSize, '\x11');
    }
    kova::test::WriteFileBytes(path, bytes);
    return path;
}

// One field of every record, in order.
template <class Record, class Field>
std::vector<Field> Column(const std::vector<Record>& records, Field Record::*field)
{
    std::vector<Field> column;
    for (const Record& record : records)
        column.push_back(record.*field);
    return column;
}

// A Main AV entry's level envelope, read through the model's rows; it lives
// as long as the entry.
inline const CAviAudioLevel& MainLevels(const CMltAvi& t, LONG entry)
{
    return *t.GetRowEntry(CMltAvi::kRowMainAV, entry)->levels;
}

// Little-endian bytes built by hand, for stored sections.
struct Builder {
    Builder& W(WORD v)
    {
        bytes.push_back(static_cast<BYTE>(v));
        bytes.push_back(static_cast<BYTE>(v >> 8));
        return *this;
    }
    Builder& D(DWORD v) { return W(static_cast<WORD>(v)).W(static_cast<WORD>(v >> 16)); }
    Builder& S(const std::string& s)
    {
        bytes.push_back(static_cast<BYTE>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Builder& Raw(const std::vector<BYTE>& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    std::vector<BYTE> bytes;
};

class TimelineTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        frames = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("tape.dv"), false, 2), 120000);
        ASSERT_GE(frames.size(), 50u);
        clipA = WriteAvi("a.avi", 0, 20);
        clipB = WriteAvi("b.avi", 20, 30);
        wave = WriteWave("x.wav", 48000);
    }

    std::string WriteAvi(const std::string& name, std::size_t first, std::size_t count)
    {
        const std::string path = Folders().Path(name);
        EXPECT_NE(mediatest::WriteClipFile(path, {frames.begin() + first, frames.begin() + first + count}), 0u);
        return path;
    }

    // 16-bit stereo at 48 kHz, every sample (left, right): silence unless
    // given.
    std::string WriteWave(const std::string& name, DWORD samples, std::int16_t left = 0, std::int16_t right = 0)
    {
        return WriteWaveFile(Folders().Path(name), samples, left, right);
    }

    // Main AV: A 0-9, B 5-29 (its out clamped from 100): 35 frames.
    // Insert AV: B 0-4 at 12, A 0-1 at 30. Ex Audio row 0: the WAVE 0-9 at 20.
    void LoadBase(CMltAvi& t)
    {
        ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 9, FALSE));
        ASSERT_TRUE(t.LoadMainEntry(clipB, 5, 100, FALSE));
        ASSERT_TRUE(t.LoadInsertEntry(clipB, 0, 4, 12));
        ASSERT_TRUE(t.LoadInsertEntry(clipA, 0, 1, 30));
        ASSERT_TRUE(t.LoadExAudioEntry(0, wave, 0, 9, 20));
    }

    std::string Name(const std::string& path) const
    {
        return path == clipA ? "A" : path == clipB ? "B" : path == wave ? "W" : "?";
    }

    std::string MainEntries(CMltAvi& t) const
    {
        std::string s;
        for (LONG i = 0; i < static_cast<LONG>(t.GetMainCount()); ++i) {
            std::string path;
            DWORD in = 0, out = 0;
            t.GetMainEntryInfo(i, &path, &in, &out);
            s += s.empty() ? "" : " ";
            if (t.IsMainEntryGenerated(i))
                s += "G:" + std::to_string(out - in + 1);
            else
                s += Name(path) + std::to_string(in) + "-" + std::to_string(out);
        }
        return s;
    }

    // The starts of a row's entries in index order.
    static std::string Starts(const CMltAvi& t, LONG row)
    {
        std::string s;
        for (LONG i = 0; i < static_cast<LONG>(t.GetRowEntryCount(row)); ++i)
            s += (s.empty() ? "" : " ") + std::to_string(t.GetRowEntry(row, i)->start);
        return s;
    }

    std::vector<mediatest::Frame> frames;
    std::string clipA, clipB, wave;
};

} // namespace timelinetest
