// Decode and encode frames per second: libavcodec alone (native planar
// pictures), libavcodec with libswscale into the caller's format (the least
// any layer must do), and the codec layer's entries doing the same work.
// The layer should stay within 5% of the second.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "zrsoftdv.h"

namespace {

constexpr int kWidth = 720;
constexpr int kLines = 480;

BITMAPINFOHEADER header(int w, int h, int bits, DWORD compression)
{
    BITMAPINFOHEADER bi{};
    bi.biSize = 40;
    bi.biWidth = w;
    bi.biHeight = h;
    bi.biPlanes = 1;
    bi.biBitCount = static_cast<WORD>(bits);
    bi.biCompression = compression;
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes and are stored
    // in 16. The absolute value keeps the size positive for a negative (top-down) height.
    bi.biSizeImage = static_cast<DWORD>(std::abs(h) * ((w * bits / 8 + 3) / 4 * 4));
    return bi;
}

// A YUY2 picture with detail everywhere, so that the entropy coder works.
const std::vector<std::uint8_t>& source_yuy2()
{
    // Built once, on the first call, and shared by every benchmark after that.
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p(kWidth * 2 * kLines);
        for (int y = 0; y < kLines; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* q = p.data() + (y * kWidth + x) * 2;
                // The luma stays between 38 and 218, so the cast to a byte cannot wrap.
                q[0] = static_cast<std::uint8_t>(128 + 90 * std::sin(x / 7.0) * std::cos(y / 11.0));
                // In YUY2 the second byte of a pixel is U in even columns and V in odd ones, so U
                // varies across the picture and V down it, both between 68 and 188.
                q[1] = static_cast<std::uint8_t>(x % 2 ? 128 + 60 * std::sin(y / 30.0) : 128 + 60 * std::cos(x / 40.0));
            }
        return p;
    }();
    return pixels;
}

// The compressed input that all the decode benchmarks share. It comes from the layer's own
// encoder, so each decoder works on the same bytes.
const std::vector<std::uint8_t>& dv_frame()
{
    static const std::vector<std::uint8_t> frame = [] {
        std::vector<std::uint8_t> f(120000);
        const BITMAPINFOHEADER bi = header(kWidth, kLines, 16, ZRSOFTDV_YUY2);
        SoftCodecEncodeDV(&bi, source_yuy2().data(), f.data());
        return f;
    }();
    return frame;
}

// One decode target described twice: bits and compression fill the header the layer takes, format
// and bottom_up tell libswscale to produce the same layout.
struct Output {
    const char* name;
    int w, h, bits;
    DWORD compression;
    AVPixelFormat format;
    bool bottom_up;
};

// Benchmarks pick an entry by index, so the DenseRange bounds at the end must follow the length of
// this table.
const Output kOutputs[] = {
    {"YUY2 720x480", 720, 480, 16, ZRSOFTDV_YUY2, AV_PIX_FMT_YUYV422, false},
    {"RGB32 bottom-up 720x480", 720, 480, 32, BI_RGB, AV_PIX_FMT_BGRA, true},
    {"RGB24 bottom-up 720x480", 720, 480, 24, BI_RGB, AV_PIX_FMT_BGR24, true},
    {"RGB32 bottom-up 352x240", 352, 240, 32, BI_RGB, AV_PIX_FMT_BGRA, true},
};

struct AvDecoder {
    AVCodecContext* ctx;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AvDecoder()
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
        ctx = avcodec_alloc_context3(codec);
        // Must be set before avcodec_open2. With one thread no frame is held back for parallel
        // work, so each packet sent gives its picture at once, which decode() relies on.
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
    }
    ~AvDecoder()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&ctx);
    }
    // Leaves the picture in frame, where the caller reads it and then unreferences it.
    void decode(const std::vector<std::uint8_t>& dv)
    {
        // The packet gets its own buffer because libavcodec may read past the end of the data;
        // av_new_packet adds the padding for that, which the vector lacks.
        av_new_packet(packet, static_cast<int>(dv.size()));
        std::memcpy(packet->data, dv.data(), dv.size());
        avcodec_send_packet(ctx, packet);
        av_packet_unref(packet);
        avcodec_receive_frame(ctx, frame);
    }
};

void set_fps(benchmark::State& state)
{
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeLibavcodecNative(benchmark::State& state)
{
    AvDecoder dec;
    for (auto _ : state) {
        dec.decode(dv_frame());
        av_frame_unref(dec.frame);
    }
    set_fps(state);
}

void BM_DecodeLibavcodecSwscale(benchmark::State& state)
{
    const Output& o = kOutputs[state.range(0)];
    state.SetLabel(o.name);
    AvDecoder dec;
    // The same row rounding as in header(), so both decode paths fill buffers of equal size.
    const int stride = (o.w * o.bits / 8 + 3) / 4 * 4;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(stride) * o.h);
    SwsContext* sws = nullptr;
    for (auto _ : state) {
        dec.decode(dv_frame());
        // Made inside the loop because the source format is known only from a decoded frame. Later
        // passes have the same parameters and get the same context back. Area averaging serves the
        // 352-wide output, bilinear the full-size ones.
        sws = sws_getCachedContext(sws, dec.frame->width, dec.frame->height,
                                   static_cast<AVPixelFormat>(dec.frame->format), o.w, o.h, o.format,
                                   o.w < dec.frame->width ? SWS_AREA : SWS_BILINEAR, nullptr, nullptr, nullptr);
        // For a bottom-up picture writing starts at the last row and steps backwards: at 720x480
        // in 32 bits the pointer starts 479 * 2880 = 1379520 bytes in and the stride is -2880.
        std::uint8_t* dst[4] = {o.bottom_up ? out.data() + (o.h - 1) * stride : out.data()};
        const int dst_stride[4] = {o.bottom_up ? -stride : stride};
        sws_scale(sws, dec.frame->data, dec.frame->linesize, 0, dec.frame->height, dst, dst_stride);
        av_frame_unref(dec.frame);
    }
    sws_freeContext(sws);
    set_fps(state);
}

// The layer decodes and converts in one call, straight into the caller's buffer; 0 means success
// here, whereas the encode call reports success with a nonzero value.
void BM_DecodeSoftCodecDecodeDV(benchmark::State& state)
{
    const Output& o = kOutputs[state.range(0)];
    state.SetLabel(o.name);
    const BITMAPINFOHEADER bi = header(o.w, o.h, o.bits, o.compression);
    std::vector<std::uint8_t> out(bi.biSizeImage);
    for (auto _ : state)
        if (SoftCodecDecodeDV(dv_frame().data(), &bi, out.data()) != 0)
            state.SkipWithError("decode failed");
    set_fps(state);
}

struct AvEncoder {
    AVCodecContext* ctx;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AvEncoder()
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
        ctx = avcodec_alloc_context3(codec);
        // Size, pixel format and time base together select the DV profile, so all of them must be
        // set before the codec is opened.
        ctx->width = kWidth;
        ctx->height = kLines;
        ctx->pix_fmt = AV_PIX_FMT_YUV411P;
        ctx->time_base = {1001, 30000};
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
        frame->format = ctx->pix_fmt;
        frame->width = kWidth;
        frame->height = kLines;
        // Allocates from the format, width and height set just above, so it has to come after
        // them.
        av_frame_get_buffer(frame, 0);
    }
    ~AvEncoder()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&ctx);
    }
    // Encodes whatever picture frame holds. It copies out.size() bytes from the packet, so out
    // must not be larger than one compressed frame; the callers pass 120000 bytes.
    void encode(std::vector<std::uint8_t>& out)
    {
        avcodec_send_frame(ctx, frame);
        avcodec_receive_packet(ctx, packet);
        std::memcpy(out.data(), packet->data, out.size());
        av_packet_unref(packet);
    }
};

void BM_EncodeLibavcodecNative(benchmark::State& state)
{
    AvEncoder enc;
    SwsContext* sws = sws_getContext(kWidth, kLines, AV_PIX_FMT_YUYV422, kWidth, kLines, AV_PIX_FMT_YUV411P,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    const std::uint8_t* src[4] = {source_yuy2().data()};
    const int src_stride[4] = {kWidth * 2};
    // Converted once, before the loop, so that only the encoder and the copy of its packet are
    // timed.
    sws_scale(sws, src, src_stride, 0, kLines, enc.frame->data, enc.frame->linesize);
    sws_freeContext(sws);
    std::vector<std::uint8_t> out(120000);
    for (auto _ : state)
        enc.encode(out);
    set_fps(state);
}

void BM_EncodeLibavcodecSwscale(benchmark::State& state)
{
    AvEncoder enc;
    SwsContext* sws = sws_getContext(kWidth, kLines, AV_PIX_FMT_YUYV422, kWidth, kLines, AV_PIX_FMT_YUV411P,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    const std::uint8_t* src[4] = {source_yuy2().data()};
    const int src_stride[4] = {kWidth * 2};
    std::vector<std::uint8_t> out(120000);
    for (auto _ : state) {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame a buffer of its own in that case, before the next conversion writes into it.
        av_frame_make_writable(enc.frame);
        sws_scale(sws, src, src_stride, 0, kLines, enc.frame->data, enc.frame->linesize);
        enc.encode(out);
    }
    sws_freeContext(sws);
    state.SetLabel("YUY2 720x480");
    set_fps(state);
}

void BM_EncodeSoftCodecEncodeDV(benchmark::State& state)
{
    const BITMAPINFOHEADER bi = header(kWidth, kLines, 16, ZRSOFTDV_YUY2);
    std::vector<std::uint8_t> out(120000);
    for (auto _ : state)
        if (!SoftCodecEncodeDV(&bi, source_yuy2().data(), out.data()))
            state.SkipWithError("encode failed");
    state.SetLabel("YUY2 720x480");
    set_fps(state);
}

} // namespace

BENCHMARK(BM_DecodeLibavcodecNative);
// DenseRange includes both ends, so 0 to 3 runs each of the four kOutputs entries.
BENCHMARK(BM_DecodeLibavcodecSwscale)->DenseRange(0, 3);
BENCHMARK(BM_DecodeSoftCodecDecodeDV)->DenseRange(0, 3);
BENCHMARK(BM_EncodeLibavcodecNative);
BENCHMARK(BM_EncodeLibavcodecSwscale);
BENCHMARK(BM_EncodeSoftCodecEncodeDV);

BENCHMARK_MAIN();
