// avencode: the one writer our stand-ins for the outside encoders share
// (mpgout, zrwmenc, the Windows Media writer, the QuickTime movie export).
// It opens a container, encodes pictures and 16-bit PCM into it and either
// finishes the file or removes it: a failed encode never leaves a partial
// file behind.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace avencode {

// How the caller's pictures are laid out (packed, top to bottom unless said).
enum class PixelLayout {
    Yuy2,    // Y0 U Y1 V
    Uyvy,    // U Y0 V Y1
    Yuv2,    // Y0 U Y1 V with signed chroma (QuickTime's 'yuv2')
    Rgb32Up, // B G R X, rows bottom to top
    Rgb24Up, // B G R, rows bottom to top
};

struct Picture {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    PixelLayout layout = PixelLayout::Yuy2;
};

struct VideoStream {
    std::string encoder;   // FFmpeg encoder name: "mpeg1video", "wmv2", "rawvideo", "dvvideo"
    std::uint32_t tag = 0; // container codec tag; 0: the container's default
    int width = 0;
    int height = 0;
    int rateNum = 30000; // frames per second as a ratio
    int rateDen = 1001;
    std::int64_t bitrate = 0; // bits per second; 0: the encoder's default
    int keyInterval = 0;      // frames between key frames; 0: the encoder's default
    int quality = 0;          // 1 (worst) to 100 (best), used when bitrate is 0; 0: default
    int aspectNum = 0;        // display aspect; 0: square pixels
    int aspectDen = 1;
};

struct AudioStream {
    std::string encoder; // "mp2", "wmav2", "pcm_s16le"
    int rate = 48000;
    int channels = 2;
    std::int64_t bitrate = 0;
};

// What the caller feeds: interleaved signed 16-bit PCM.
struct PcmFormat {
    int rate = 48000;
    int channels = 2;
};

class MediaWriter {
public:
    MediaWriter();
    ~MediaWriter(); // an unfinished file is removed
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // container: the FFmpeg muxer name ("mpeg", "vob", "asf", "mov").
    // metadata: container tags ("title", "author", "copyright", "comment", "rating").
    bool Open(const std::string& path, const std::string& container, const std::vector<VideoStream>& videos,
              const AudioStream* audio, const PcmFormat& pcm, const std::map<std::string, std::string>& metadata = {});
    // The picture of frame number frame (counted at the stream's rate) into
    // video stream index; pictures of another size are scaled.
    bool WriteVideo(int index, const Picture& picture, std::int64_t frame);
    // count sample frames (count x channels values).
    bool WriteAudio(const std::int16_t* samples, int count);
    // Flushes the encoders and writes the container's index; false (and the
    // file removed) when anything failed.
    bool Finish();
    // Stops and removes the file.
    void Abandon();

    bool IsOpen() const;
    // Why the last call failed, for people.
    const std::string& Error() const { return error_; }
    // The last failure was a full disk.
    bool DiskFull() const;

private:
    struct Impl;
    // Whether FFmpeg's answer ret is no failure; a failure is kept, with what
    // was not done, as the last error.
    bool Succeeded(int ret, const char* notDone);

    std::unique_ptr<Impl> impl_;
    std::string error_;
    int lastError_ = 0; // FFmpeg's code of the last failure
};

// Values for 'tag' fields.
constexpr std::uint32_t Tag(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

} // namespace avencode
