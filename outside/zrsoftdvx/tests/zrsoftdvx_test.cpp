// The playback module's codec variant decodes and encodes as zrsoftdv does,
// with the module's descriptions: option words, line pitch, reference audio.
#include "kova/testsupport.h"
#include "platform/module.h"
#include "zrsoftdv.h"

#include <cstring>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The variant's entries, loaded by name as the playback module loads them.
using Decode = int (*)(const BITMAPINFOHEADER*, const BYTE*, const BITMAPINFOHEADER*, void*);
using Encode = int (*)(const BYTE*, const BITMAPINFOHEADER*, const void*, BYTE*);

class ZrsoftdvxTest : public kova::test::KovaTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        const std::string tape = Folders().Path("clip.dv");
        ASSERT_EQ(kova::test::MakeDvTape({"--standard", "ntsc", "--seconds", "1", "--out", tape}), 0);
        const std::string bytes = kova::test::ReadFileBytes(tape);
        ASSERT_GE(bytes.size(), 120000u);
        frame_.assign(bytes.begin(), bytes.begin() + 120000);
        module_ = LoadLibrary("ZRSOFTDVX.DLL");
        ASSERT_TRUE(module_);
        decode_ = reinterpret_cast<Decode>(GetProcAddress(module_, "SoftCodecDecodeDV"));
        encode_ = reinterpret_cast<Encode>(GetProcAddress(module_, "SoftCodecEncodeDV"));
        ASSERT_TRUE(decode_ && encode_);
    }
    void TearDown() override
    {
        if (module_)
            FreeLibrary(module_);
        KovaTest::TearDown();
    }

    static BITMAPINFOHEADER Yuy2(DWORD size, LONG width, LONG height, DWORD pitch)
    {
        BITMAPINFOHEADER h{};
        h.biSize = size;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = 16;
        h.biCompression = ZRSOFTDV_YUY2;
        h.biSizeImage = pitch;
        return h;
    }

    std::vector<BYTE> frame_;
    HMODULE module_ = nullptr;
    Decode decode_ = nullptr;
    Encode encode_ = nullptr;
};

TEST_F(ZrsoftdvxTest, DecodesAsZrsoftdvWithTheModulesDescriptions)
{
    BITMAPINFOHEADER plain = Yuy2(40, 720, 480, 0);
    std::vector<BYTE> expected(720 * 2 * 480);
    ASSERT_EQ(SoftCodecDecodeDV(frame_.data(), &plain, expected.data()), 0) << "zrsoftdv";

    for (DWORD option : {0xC4000000u, 0x80000000u}) {
        const BITMAPINFOHEADER description = Yuy2(option, 720, 480, 0);
        std::vector<BYTE> picture(expected.size(), 0xEE);
        ASSERT_EQ(decode_(&description, frame_.data(), &description, picture.data()), 0) << std::hex << option;
        EXPECT_EQ(picture, expected);
    }

    // Half size, lines 1440 bytes apart: the bytes between stay untouched.
    const BITMAPINFOHEADER half = Yuy2(0xC4000000u, 360, 240, 1440);
    std::vector<BYTE> picture(1440 * 240, 0xEE);
    ASSERT_EQ(decode_(&half, frame_.data(), &half, picture.data()), 0);
    for (int line = 0; line < 240; ++line) {
        ASSERT_NE(picture[line * 1440 + 100], 0xEE);
        ASSERT_EQ(picture[line * 1440 + 720], 0xEE) << line;
    }
    EXPECT_NE(decode_(&half, nullptr, &half, picture.data()), 0);
}

TEST_F(ZrsoftdvxTest, EncodingKeepsTheReferenceFramesAudio)
{
    const BITMAPINFOHEADER input = Yuy2(40, 720, 480, 0);
    std::vector<BYTE> picture(720 * 2 * 480, 128);
    std::vector<BYTE> encoded(120000);
    ASSERT_NE(encode_(frame_.data(), &input, picture.data(), encoded.data()), 0);
    for (int sequence = 0; sequence < 10; ++sequence)
        for (int block = 0; block < 9; ++block) {
            const int at = sequence * 12000 + 480 + block * 1280;
            ASSERT_EQ(0, std::memcmp(encoded.data() + at, frame_.data() + at, 80)) << sequence << "/" << block;
        }
    // The picture is the one given: a flat grey decodes back flat.
    std::vector<BYTE> back(picture.size());
    ASSERT_EQ(SoftCodecDecodeDV(encoded.data(), &input, back.data()), 0);
    EXPECT_NEAR(back[1000], 128, 2);

    // In place: the frame keeps its own audio.
    std::vector<BYTE> same = frame_;
    ASSERT_NE(encode_(same.data(), &input, picture.data(), same.data()), 0);
    EXPECT_EQ(0, std::memcmp(same.data() + 480, frame_.data() + 480, 80));
    EXPECT_EQ(encode_(nullptr, &input, nullptr, same.data()), 0);
}

} // namespace
