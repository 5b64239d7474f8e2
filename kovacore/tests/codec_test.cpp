// The software codec sessions through the exports: a picture to DV and
// back, checked against FFmpeg's own decoder.
#include "api_fixture.h"

#include "codec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace {

constexpr LONG kWidth = 720;
constexpr LONG kLines = 480;
constexpr std::size_t kPictureBytes = kWidth * kLines * 3;

// Rows bottom to top, B, G, R: a smooth picture the codec keeps well.
std::vector<BYTE> Picture()
{
    // The three ramps stay within a byte, so the casts never wrap: blue runs from 40 to 40 + 719 *
    // 160 / 720 = 199, green from 30 to 209, red from 60 to 179.
    std::vector<BYTE> rgb(kPictureBytes);
    for (LONG y = 0; y < kLines; ++y) {
        for (LONG x = 0; x < kWidth; ++x) {
            BYTE* p = rgb.data() + (y * kWidth + x) * 3;
            p[0] = static_cast<BYTE>(40 + x * 160 / kWidth);
            p[1] = static_cast<BYTE>(30 + y * 180 / kLines);
            p[2] = static_cast<BYTE>(60 + (x + y) * 120 / (kWidth + kLines));
        }
    }
    return rgb;
}

// Peak signal-to-noise ratio in decibels over the bytes of a; b must hold at least as many. Equal
// pictures leave no error to divide by and give 99. The 30 dB asked for below allows a mean square
// error of 65025 / 1000 = 65, about 8 levels per byte.
double Psnr(const std::vector<BYTE>& a, const BYTE* b)
{
    double error = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        error += d * d;
    }
    const double mse = error / static_cast<double>(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

class KovaCodecTest : public KovaApiTest {};

TEST_F(KovaCodecTest, APictureGoesToDvAndBackWithinTheCodecsTolerance)
{
    // 720 x 480 at 24 bits: rows of 2160 bytes.
    EXPECT_EQ(KovaCodecFormat(kWidth, kLines, 24, 0).biSizeImage, 1036800u);

    StartService();
    Open();
    const std::vector<BYTE> picture = Picture();
    DvFrame dv(KOVA_FRAME_SIZE_NTSC);
    EXPECT_FALSE(KdvCompressFrame(picture.data(), dv.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_NO_SESSION));
    ASSERT_TRUE(KdvCompressBegin());
    EXPECT_FALSE(ZELCompressBegin(kWidth, kLines, 16, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_WRONG_STATE));
    // The Kdv and ZEL calls share one session: begun by one family, it is used and ended here by
    // the other.
    ASSERT_TRUE(ZELCompressFrame(picture.data(), dv.data())) << std::hex << GetLastError();
    EXPECT_TRUE(ZELCompressEnd());
    EXPECT_FALSE(KdvCompressEnd());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_NO_SESSION));

    // A second begin keeps the first format: the output stays 24-bit.
    ASSERT_TRUE(KdvDecompressBeginEx(kWidth, kLines, 24));
    EXPECT_FALSE(KdvDecompressBeginEx(kWidth, kLines, 32));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_WRONG_STATE));
    // The 64 bytes past the picture are a guard: a decoder that wrote four bytes per pixel after
    // the refused 32-bit begin would overwrite their 0xA5.
    std::vector<BYTE> decoded(kPictureBytes + 64, 0xA5);
    ASSERT_TRUE(KdvDecompressFrame(dv.data(), decoded.data())) << std::hex << GetLastError();
    EXPECT_TRUE(std::all_of(decoded.begin() + kPictureBytes, decoded.end(), [](BYTE b) { return b == 0xA5; }));
    EXPECT_GT(Psnr(picture, decoded.data()), 30.0);
    const DvFrame junk(KOVA_FRAME_SIZE_NTSC, 0);
    EXPECT_FALSE(KdvDecompressFrame(junk.data(), decoded.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_DECODE));
    EXPECT_TRUE(KdvDecompressEnd());
    EXPECT_FALSE(KdvDecompressFrame(dv.data(), decoded.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_NO_SESSION));

    // FFmpeg reads the frame as DV and sees the same picture.
    const std::string file = Folders().Path("frame.dv");
    const std::string raw = Folders().Path("frame.bgr");
    // The temporary stream closes at the end of this statement, so the whole frame is in the file
    // before ffmpeg starts.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(dv.data()), dv.size());
    // The picture's rows run bottom to top and ffmpeg's raw output top to bottom, hence the vflip.
    const std::string command = "ffmpeg -v error -y -f dv -i '" + file + "' -vf vflip -f rawvideo -pix_fmt bgr24 '"
                                + raw + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string theirs = ReadText(raw);
    // Psnr reads as many bytes as picture has, so a short file must stop the test here.
    ASSERT_EQ(theirs.size(), kPictureBytes);
    EXPECT_GT(Psnr(picture, reinterpret_cast<const BYTE*>(theirs.data())), 30.0);
}

} // namespace
