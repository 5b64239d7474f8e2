/*
 * Exports movies from made-up pictures and sound and probes the files that result, then checks
 * failed exports and the sound settings. Source plays the program's side: its static callbacks get
 * the object back through refcon and answer by requested time, so one Source serves one export.
 * Export drives the layer in the order it needs: open the exporter, add both sources, build an
 * alias from the path, run, then free. The movie test repaints a frame afterwards to compare it
 * with the decoded one.
 */
#include "quicktime.h"

#include "kova/testsupport.h"
#include "probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

constexpr int kFrames = 20;
constexpr int kRate = 48000;

// A source of 'yuv2' pictures (720 x 480, 29.97) and 'sowt' sound.
struct Source {
    // Two bytes for each pixel. The sound buffer holds 4800 stereo samples, 0.1 s at kRate, and is
    // left silent.
    std::vector<char> picture = std::vector<char>(720 * 480 * 2);
    std::vector<std::int16_t> sound = std::vector<std::int16_t>(4800 * 2);
    // 86 and 36 bytes are the smallest descriptions the exporter accepts for pictures and sound.
    Handle image = QtNewHandle(86);
    Handle soundDesc = QtNewHandle(36);
    Fixed width = 720 << 16;
    Fixed height = 480 << 16;
    OSType codec = QtType('y', 'u', 'v', '2');
    // Requests are counted from 0, so -1 never matches.
    int cancelAt = -1; // the picture request that answers "cancelled"
    int requests = 0;

    Source()
    {
        char* d = *image;
        std::memcpy(d + 4, "yuv2", 4);
        // Description fields are big-endian: 720 is 0x02D0, so the bytes are 02 and D0.
        d[32] = 720 >> 8;
        d[33] = static_cast<char>(720 & 0xFF);
        d[34] = 480 >> 8;
        d[35] = static_cast<char>(480 & 0xFF);
        char* s = *soundDesc;
        std::memcpy(s + 4, "sowt", 4);
        // Only the low bytes of channels and bits are set; QtNewHandle zeroed the rest.
        s[25] = 2;
        s[27] = 16;
        // The rate is 16.16 and its fraction is zero, so the two upper bytes are enough.
        const std::uint32_t rate = static_cast<std::uint32_t>(kRate) << 16;
        s[32] = static_cast<char>(rate >> 24);
        s[33] = static_cast<char>(rate >> 16);
    }
    ~Source()
    {
        QtFreeHandle(image);
        QtFreeHandle(soundDesc);
    }
    // Luma from the frame number, signed chroma 0.
    void Paint(int frame)
    {
        for (std::size_t i = 0; i < picture.size(); i += 2) {
            const std::size_t x = (i / 2) % 720;
            // A ramp from 30 to 209 that moves 5 steps a frame. It would repeat only after 36
            // frames, so the 20 used all differ and a wrong frame shows up in the comparison.
            picture[i] = static_cast<char>(30 + (x + 5 * frame) % 180);
            picture[i + 1] = 0;
        }
    }

    static OSErr Property(void* refcon, std::int32_t, OSType property, void* value)
    {
        auto* self = static_cast<Source*>(refcon);
        if (property == QtType('w', 'd', 't', 'h'))
            *static_cast<Fixed*>(value) = self->width;
        else if (property == QtType('h', 'e', 'g', 't'))
            *static_cast<Fixed*>(value) = self->height;
        else if (property == QtType('s', 'p', 't', 'l'))
            *static_cast<SCSpatialSettings*>(value) = {self->codec, 0, 24, 1023};
        else
            return kQtParamErr;
        return kQtNoErr;
    }
    static OSErr Picture(void* refcon, MovieExportGetDataParams* p)
    {
        auto* self = static_cast<Source*>(refcon);
        // The count goes up even when the request is refused. With cancelAt 5, five pictures are
        // delivered and the sixth request is aborted.
        if (self->requests++ == self->cancelAt)
            return kQtAborted;
        // A picture lasts 100 units at scale 2997, so time 700 is picture 7 and time 2000 is the
        // end.
        const int n = p->requestedTime / 100;
        if (n >= kFrames)
            return kQtEndOfData;
        self->Paint(n);
        p->dataPtr = self->picture.data();
        p->actualTime = p->requestedTime;
        p->dataSize = static_cast<std::int32_t>(self->picture.size());
        p->desc = self->image;
        p->descType = QtType('v', 'i', 'd', 'e');
        p->durationPerSample = 100;
        return kQtNoErr;
    }
    static OSErr Sound(void* refcon, MovieExportGetDataParams* p)
    {
        auto* self = static_cast<Source*>(refcon);
        // The sound lasts as long as 20 pictures at 30000/1001: 32032 samples, sent as six blocks
        // of 4800 and a last one of 3232. The product, 960960000, still fits an int.
        const int total = kFrames * kRate * 1001 / 30000;
        if (p->requestedTime >= total)
            return kQtEndOfData;
        const int count = std::min(4800, total - p->requestedTime);
        p->dataPtr = reinterpret_cast<Ptr>(self->sound.data());
        p->actualTime = p->requestedTime;
        p->actualSampleCount = count;
        p->dataSize = count * 4;
        p->desc = self->soundDesc;
        p->descType = QtType('s', 'o', 'u', 'n');
        p->durationPerSample = 1;
        return kQtNoErr;
    }
};

// Uses EXPECT throughout, since ASSERT cannot be used in a function that returns a value. The
// export's own result is returned, so that failure tests can check it.
ComponentResult Export(Source& source, const std::string& path)
{
    ComponentInstance exporter =
        QtOpenMatchingComponent(QtType('s', 'p', 'i', 't'), QtType('M', 'o', 'o', 'V'), QtType('a', 'p', 'p', 'l'),
                                kQtExportFromProcedures, kQtExportFromProcedures);
    EXPECT_NE(exporter, nullptr);
    std::int32_t video = 0;
    std::int32_t sound = 0;
    EXPECT_EQ(MovieExportAddDataSource(exporter, QtType('v', 'i', 'd', 'e'), 2997, &video, Source::Property,
                                       Source::Picture, &source),
              kQtNoErr);
    EXPECT_EQ(MovieExportAddDataSource(exporter, QtType('s', 'o', 'u', 'n'), kRate, &sound, Source::Property,
                                       Source::Sound, &source),
              kQtNoErr);
    unsigned char name[256];
    // The length must fit one byte, so the path may have at most 255 characters.
    name[0] = static_cast<unsigned char>(path.size());
    std::memcpy(name + 1, path.data(), path.size());
    QtFileSpec spec;
    Handle alias = nullptr;
    EXPECT_EQ(QtMakeFileSpec(0, 0, name, &spec), kQtNoErr);
    EXPECT_EQ(QtNewAlias(&spec, &alias), kQtNoErr);
    const ComponentResult result = MovieExportFromProceduresToDataRef(exporter, alias, QtType('a', 'l', 'i', 's'));
    // The exporter copies the path out of the alias and does not free it.
    QtFreeHandle(alias);
    QtCloseComponent(exporter);
    return result;
}

struct MovieCase {
    OSType codec;
    int width, height;
    const char* probeCodec;
    // The lowest luma match allowed, in dB: near exact for unscaled raw video, lower for lossy DV,
    // lowest for the movie stored at half size.
    double minPsnr;
};

class MovieTest : public kova::test::KovaTest, public ::testing::WithParamInterface<MovieCase> {};

TEST_P(MovieTest, PulledPicturesAndSoundMakeTheMovie)
{
    const MovieCase& c = GetParam();
    Source source;
    source.codec = c.codec;
    source.width = c.width << 16;
    source.height = c.height << 16;
    const std::string path = Folders().Path("out.mov");
    ASSERT_EQ(Export(source, path), kQtNoErr);
    const probe::File file = probe::Probe(path);
    ASSERT_TRUE(file.ok);
    EXPECT_NE(file.container.find("mov"), std::string::npos);
    const probe::Stream* video = file.First("video");
    const probe::Stream* audio = file.First("audio");
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->codec, c.probeCodec);
    EXPECT_EQ(video->width, c.width);
    EXPECT_EQ(video->height, c.height);
    EXPECT_EQ(video->frames, kFrames);
    // The track's scale over the duration of one picture, as passed in by Source.
    EXPECT_EQ(video->rate, "2997/100");
    EXPECT_EQ(audio->tag, "sowt");
    EXPECT_EQ(audio->sampleRate, kRate);
    // The signed chroma went in as 0 and comes back as grey; luma as painted.
    source.Paint(7);
    std::vector<std::uint8_t> expected(source.picture.begin(), source.picture.end());
    for (std::size_t i = 1; i < expected.size(); i += 2)
        expected[i] = 128;
    // The frame is requested at 720 x 480 in each case, to match the painted picture even when the
    // movie is 360 x 240.
    EXPECT_GT(probe::LumaPsnr(probe::DecodeFrame(path, 7, 720, 480), expected), c.minPsnr);
}

INSTANTIATE_TEST_SUITE_P(Codecs, MovieTest,
                         ::testing::Values(MovieCase{QtType('y', 'u', 'v', '2'), 720, 480, "rawvideo", 90},
                                           MovieCase{QtType('r', 'a', 'w', ' '), 360, 240, "rawvideo", 20},
                                           MovieCase{QtType('d', 'v', 'c', ' '), 720, 480, "dvvideo", 30}));

using MovieFailureTest = kova::test::KovaTest;

TEST_F(MovieFailureTest, ACancelOrAFullDiskLeavesNoFile)
{
    Source cancelled;
    // Stops the export when the file is already open and has pictures in it, so the writer has
    // something to remove.
    cancelled.cancelAt = 5;
    const std::string path = Folders().Path("cancelled.mov");
    EXPECT_EQ(Export(cancelled, path), kQtAborted);
    EXPECT_NE(access(path.c_str(), F_OK), 0);

    Source full;
    const std::string link = Folders().Path("full.mov");
    // Writes to /dev/full fail with "no space left", which gives a full disk without filling one.
    // The check below passes only if the link itself was removed, as its target still exists.
    ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
    EXPECT_EQ(Export(full, link), kQtDiskFull);
    EXPECT_NE(access(link.c_str(), F_OK), 0);

    // DV only at the standard's size.
    Source small;
    small.codec = QtType('d', 'v', 'c', ' ');
    // The height stays 480, so the width alone causes the refusal.
    small.width = 360 << 16;
    EXPECT_EQ(Export(small, Folders().Path("small.mov")), kQtParamErr);
}

TEST(QuickTimeSettings, TheSoundComponentRefusesCompressorsItLacks)
{
    ComponentInstance sound = QtOpenDefaultComponent(QtType('s', 'c', 'd', 'i'), QtType('s', 'o', 'u', 'n'));
    ASSERT_NE(sound, nullptr);
    OSType mace = QtType('M', 'A', 'C', '6');
    EXPECT_EQ(SCSetInfo(sound, QtType('s', 's', 'c', 't'), &mace), kQtNoSuchSetting);
    // The refused call must have left the default compressor in place.
    OSType kept = 0;
    EXPECT_EQ(SCGetInfo(sound, QtType('s', 's', 'c', 't'), &kept), kQtNoErr);
    EXPECT_EQ(kept, QtType('s', 'o', 'w', 't'));
    std::uint32_t rate = 48000u << 16;
    EXPECT_EQ(SCSetInfo(sound, QtType('s', 's', 'r', 't'), &rate), kQtNoErr);
    // kept is smaller than the settings 'sptl' would write; the call may take it only because a
    // sound component refuses that selector before writing.
    EXPECT_EQ(SCGetInfo(sound, QtType('s', 'p', 't', 'l'), &kept), kQtNoSuchSetting);
    QtCloseComponent(sound);
    EXPECT_EQ(QtFixRatio(2997, 100), 0x001DF851); // 29.97 as 16.16
}

} // namespace
