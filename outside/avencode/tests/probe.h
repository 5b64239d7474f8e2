// Reading our files back with the independent reader: ffprobe for the
// container and streams, ffmpeg's decoder for the pictures.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace probe {

struct Stream {
    std::string type;  // "video" or "audio"
    std::string codec; // ffprobe's codec_name
    std::string tag;   // codec_tag_string
    int width = 0;
    int height = 0;
    std::string rate; // r_frame_rate, "30000/1001"
    long frames = 0;  // counted by decoding
    long packets = 0; // counted by reading
    int sampleRate = 0;
    int channels = 0;
};

struct File {
    bool ok = false;
    std::string container; // format_name
    double duration = 0;   // seconds
    std::vector<Stream> streams;
    std::map<std::string, std::string> tags;

    const Stream* First(const std::string& type) const;
};

// ffprobe with every packet counted.
File Probe(const std::string& path);

// Frame n of the first video stream as packed YUY2 at width x height
// (empty when ffmpeg could not give it).
std::vector<std::uint8_t> DecodeFrame(const std::string& path, long n, int width, int height);

// Peak signal-to-noise ratio of two YUY2 pictures' luma, in dB (99 when equal).
double LumaPsnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// The largest difference between two YUY2 pictures' means over 16 x 16
// blocks, for the luma and for either chroma: a colour that went astray
// shows in a block however well the rest of the picture matches.
struct BlockDifference {
    double luma = 0;
    double chroma = 0;
};
BlockDifference BlockMeanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width,
                                    int height);

// The first audio stream decoded as 16-bit stereo at its own rate.
std::vector<std::int16_t> DecodeAudio(const std::string& path);

} // namespace probe
