// Pixels to a DV frame: libswscale into the DV sampling (4:1:1 for NTSC and
// DVCPRO, 4:2:0 for consumer PAL), libavcodec's dvvideo encoder, then the
// consumer marking the encoder does not write.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstring>

#include "codec_error.h"
#include "dv_frame.h"
#include "pixel_layout.h"
#include "yuyv411.h"
#include "zrsoftdv.h"

namespace zrsoftdv {

namespace {

constexpr int kDvWidth = 720;

} // namespace

// Holds one open encoder and the picture it reads from. Each call goes through open(), convert()
// and the codec, and consumer frames are then marked in the caller's buffer.
struct DvEncoder::Impl {
    AVCodecContext* ctx = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    Yuyv411 yuyv411; // YUY2 into 4:1:1, the usual case
    int height = 0;        // of the open context
    bool dvcpro = false;
    // Counts on through a change of standard or form, since close() leaves it alone.
    std::int64_t pts = 0;
    std::string error;

    ~Impl()
    {
        close();
        av_packet_free(&packet);
    }

    // Drops what depends on the standard and form, and leaves the pointers null so that open() can
    // start again. The packet suits any context, so only the destructor frees it.
    void close()
    {
        sws_freeContext(sws);
        sws = nullptr;
        av_frame_free(&picture);
        avcodec_free_context(&ctx);
    }

    Result fail(Result r, std::string why)
    {
        error = std::move(why);
        return r;
    }

    // One context per standard and form; a change of either opens a new one.
    Result open(int lines, bool want_dvcpro)
    {
        // Alternating between PAL and NTSC, or between the two forms, on one object therefore
        // reopens the codec each time; a run of like pictures opens it once.
        if (ctx && height == lines && dvcpro == want_dvcpro)
            return Result::Ok;
        close();
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
        if (!codec)
            return fail(Result::CodecError, "libavcodec has no DV encoder");
        ctx = avcodec_alloc_context3(codec);
        picture = av_frame_alloc();
        if (!packet)
            packet = av_packet_alloc();
        if (!ctx || !picture || !packet)
            return fail(Result::OutOfMemory, "out of memory opening the DV encoder");
        const bool pal = lines == 576;
        ctx->width = kDvWidth;
        ctx->height = lines;
        // At 576 lines the sampling is what tells the encoder which form to write: 4:2:0 for
        // consumer DV, 4:1:1 for DVCPRO. At 480 lines both forms are 4:1:1 and differ here only in
        // the marking at the end of encode().
        ctx->pix_fmt = (pal && !want_dvcpro) ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
        ctx->time_base = pal ? AVRational{1, 25} : AVRational{1001, 30000};
        ctx->thread_count = 1;
        int err = avcodec_open2(ctx, codec, nullptr);
        if (err < 0) {
            close();
            return fail(Result::CodecError, av_error_text("cannot open the DV encoder", err));
        }
        // av_frame_get_buffer sizes the planes from these three fields, so they must be set first.
        picture->format = ctx->pix_fmt;
        picture->width = ctx->width;
        picture->height = ctx->height;
        err = av_frame_get_buffer(picture, 0);
        if (err < 0) {
            close();
            return fail(Result::OutOfMemory, av_error_text("cannot allocate the encoder's picture", err));
        }
        // Recorded only once everything is open, because the test at the top of open() relies on
        // them describing a usable context.
        height = lines;
        dvcpro = want_dvcpro;
        return Result::Ok;
    }

    // The caller's picture into the encoder's; false when libswscale cannot.
    bool convert(const PixelLayout& in, const void* pixels)
    {
        // The picture is read only; libswscale's interface is not const.
        const std::uint8_t* top = top_row(const_cast<void*>(pixels), in);
        // Takes YUY2 at 480 lines and YUY2 for DVCPRO. Consumer PAL needs 4:2:0, so its YUY2 goes
        // through libswscale below.
        if (in.format == AV_PIX_FMT_YUYV422 && ctx->pix_fmt == AV_PIX_FMT_YUV411P)
            return yuyv411.convert(top, top_step(in), picture);
        // Both sides have the same size, since encode() admits only the sizes the context is
        // opened with; just the pixel format changes.
        sws = sws_getCachedContext(sws, in.width, in.height, in.format, ctx->width, ctx->height, ctx->pix_fmt,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws)
            return false;
        const std::uint8_t* src[4] = {top};
        const int src_stride[4] = {top_step(in)};
        sws_scale(sws, src, src_stride, 0, in.height, picture->data, picture->linesize);
        return true;
    }

    Result encode(const BITMAPINFOHEADER& format, const void* pixels, std::uint8_t* frame, std::size_t capacity)
    {
        PixelLayout in;
        std::string why;
        if (!parse_pixel_layout(format, HeaderUse::Encode, &in, &why))
            return fail(Result::BadFormat, why);
        if (in.width != kDvWidth || (in.height != 480 && in.height != 576))
            return fail(Result::BadFormat, "DV encodes 720 x 480 or 720 x 576 pictures, not " +
                                               std::to_string(in.width) + " x " + std::to_string(in.height));
        const std::size_t frame_size = in.height == 576 ? kPalFrameBytes : kNtscFrameBytes;
        // A capacity of 0 skips this test, and the caller then answers for 120000 or 144000 bytes
        // of room.
        if (capacity != 0 && capacity < frame_size)
            return fail(Result::BadArgument, "output buffer of " + std::to_string(capacity) +
                                                 " bytes cannot hold a DV frame of " + std::to_string(frame_size));
        Result r = open(in.height, in.dvcpro);
        if (r != Result::Ok)
            return r;

        // The encoder may still hold a reference to the planes of the last picture. This gives the
        // frame planes of its own in that case, so convert() does not overwrite shared data.
        int err = av_frame_make_writable(picture);
        if (err < 0)
            return fail(Result::OutOfMemory, av_error_text("cannot reuse the encoder's picture", err));
        if (!convert(in, pixels))
            return fail(Result::BadFormat, "libswscale cannot convert this format for the DV encoder");

        // Advances for each picture handed to the encoder, even one it then fails on, so no
        // timestamp is used twice.
        picture->pts = pts++;
        err = avcodec_send_frame(ctx, picture);
        if (err >= 0)
            err = avcodec_receive_packet(ctx, packet);
        if (err < 0)
            return fail(Result::CodecError, av_error_text("DV encoding failed", err));
        // The copy below takes exactly frame_size bytes: a shorter packet would be read past its
        // end, and a longer one would be cut.
        if (static_cast<std::size_t>(packet->size) != frame_size) {
            av_packet_unref(packet);
            return fail(Result::CodecError, "the DV encoder gave a frame of " + std::to_string(packet->size) + " bytes");
        }
        // The caller's frame is first written here, so any failure above leaves it as it was.
        std::memcpy(frame, packet->data, frame_size);
        av_packet_unref(packet);
        // The marking rewrites the header, subcode and VAUX bytes for consumer DV; a DVCPRO frame
        // keeps what the encoder wrote.
        if (!in.dvcpro)
            mark_consumer(frame, frame_size);
        return Result::Ok;
    }
};

DvEncoder::DvEncoder() : impl_(std::make_unique<Impl>()) {}
DvEncoder::~DvEncoder() = default;

Result DvEncoder::encode(const BITMAPINFOHEADER& format, const void* pixels, std::uint8_t* frame, std::size_t capacity)
{
    if (!pixels || !frame)
        return impl_->fail(Result::BadArgument, "null pixel buffer or frame");
    // Cleared at the start of each call with usable pointers, so a success leaves no old reason
    // behind.
    impl_->error.clear();
    return impl_->encode(format, pixels, frame, capacity);
}

const std::string& DvEncoder::error() const { return impl_->error; }

} // namespace zrsoftdv
