// DV frame to pixels: libavcodec's dvvideo decoder, then libswscale straight
// into the caller's buffer in the format and size asked for (4:1:1 into YUY2
// of its size by our own widening, which gives libswscale's bytes).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <vector>

#include "codec_error.h"
#include "dv_frame.h"
#include "pixel_layout.h"
#include "yuyv411.h"
#include "zrsoftdv.h"

namespace zrsoftdv {

namespace {

// Widths libswscale fills exactly, and the room its blocks need otherwise.
constexpr int kSafeWidthMultiple = 16;
constexpr int kScratchPad = 64 * 4;

} // namespace

// Holds what is costly to build and reused from frame to frame. The codec is opened by the first
// frame that passes the checks, so a bad header or frame costs no codec setup.
struct DvDecoder::Impl {
    AVCodecContext* ctx = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* picture = nullptr;
    SwsContext* sws = nullptr;
    std::vector<std::uint8_t> scratch;
    std::string error;

    ~Impl()
    {
        sws_freeContext(sws);
        av_frame_free(&picture);
        av_packet_free(&packet);
        avcodec_free_context(&ctx);
    }

    Result fail(Result r, std::string why)
    {
        error = std::move(why);
        return r;
    }

    Result open()
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
        if (!codec)
            return fail(Result::CodecError, "libavcodec has no DV decoder");
        ctx = avcodec_alloc_context3(codec);
        packet = av_packet_alloc();
        picture = av_frame_alloc();
        if (!ctx || !packet || !picture)
            return fail(Result::OutOfMemory, "out of memory opening the DV decoder");
        // With one thread there is no frame-threading delay, which suits decode(): it sends one
        // packet and expects its picture at once.
        ctx->thread_count = 1;
        const int err = avcodec_open2(ctx, codec, nullptr);
        if (err < 0) {
            avcodec_free_context(&ctx);
            return fail(Result::CodecError, av_error_text("cannot open the DV decoder", err));
        }
        return Result::Ok;
    }

    Result decode(const std::uint8_t* frame, std::size_t size, const BITMAPINFOHEADER& format, void* pixels)
    {
        PixelLayout out;
        std::string why;
        if (!parse_pixel_layout(format, HeaderUse::Decode, &out, &why))
            return fail(Result::BadFormat, why);
        // A size of 0 from the caller is replaced by the size the frame's header announces, so
        // everything below uses frame_size. A result of 0 means refused.
        const std::size_t frame_size = checked_frame_size(frame, size, &why);
        if (frame_size == 0)
            return fail(Result::BadFrame, why);
        if (!ctx) {
            const Result r = open();
            if (r != Result::Ok)
                return r;
        }

        // libavcodec may read past the end of its input. The new packet has that padding and the
        // caller's buffer need not, hence the copy.
        int err = av_new_packet(packet, static_cast<int>(frame_size));
        if (err < 0)
            return fail(Result::OutOfMemory, av_error_text("cannot hold the DV frame", err));
        std::memcpy(packet->data, frame, frame_size);
        err = avcodec_send_packet(ctx, packet);
        // Released before the error check, so the copy is freed whether or not the decoder took
        // it.
        av_packet_unref(packet);
        if (err >= 0)
            err = avcodec_receive_frame(ctx, picture);
        if (err < 0)
            return fail(Result::CodecError, av_error_text("DV decoding failed", err));

        // One field shown twice: scale that field's lines up to the picture.
        const Fields fields = shown_fields(frame, frame_size);
        const int rows = fields == Fields::Both ? picture->height : picture->height / 2;
        const int skip = fields == Fields::Second ? 1 : 0;
        const int step = fields == Fields::Both ? 1 : 2;
        const std::uint8_t* src[4] = {};
        int src_stride[4] = {};
        for (int p = 0; p < 4 && picture->data[p]; ++p) {
            src[p] = picture->data[p] + skip * picture->linesize[p];
            src_stride[p] = picture->linesize[p] * step;
        }

        // The shortcut needs the same size and both fields, because it widens chroma but does not
        // scale. Each 4:1:1 chroma sample covers four pixels, hence the multiple of 4.
        if (picture->format == AV_PIX_FMT_YUV411P && out.format == AV_PIX_FMT_YUYV422 && out.width == picture->width &&
            out.height == picture->height && fields == Fields::Both && out.width % 4 == 0 && out.width <= kWidest411) {
            widen_411(src, src_stride, out.width, out.height, top_row(pixels, out), top_step(out));
            av_frame_unref(picture);
            return Result::Ok;
        }
        // Area averaging is chosen only when both directions shrink. A 480-line picture shown at
        // 360 x 240 uses it; a single field of that picture has just 240 rows, so the same request
        // is bilinear.
        const int flags = (out.width < picture->width && out.height < rows) ? SWS_AREA : SWS_BILINEAR;
        // The context is kept while the parameters stay the same and replaced when they change.
        // The old pointer is consumed by the call, so the result must be stored back even when it
        // is null.
        sws = sws_getCachedContext(sws, picture->width, rows, static_cast<AVPixelFormat>(picture->format), out.width,
                                   out.height, out.format, flags, nullptr, nullptr, nullptr);
        if (!sws) {
            av_frame_unref(picture);
            return fail(Result::BadFormat, "libswscale cannot convert the decoded picture to this format");
        }
        // libswscale writes packed rows in blocks of pixels and may run past
        // a row's end by part of a block: narrow pictures go through a padded
        // buffer so that nothing past the caller's rows is touched.
        if (out.width % kSafeWidthMultiple == 0) {
            std::uint8_t* dst[4] = {top_row(pixels, out)};
            // The step is signed: in a bottom-up bitmap the next row down lies earlier in memory.
            const int dst_stride[4] = {top_step(out)};
            sws_scale(sws, src, src_stride, 0, rows, dst, dst_stride);
        } else {
            // Adds the pad and rounds up to a multiple of 64: row_bytes of 180 gives 180 + 256 +
            // 63 = 499, so 448.
            const int padded = static_cast<int>((out.row_bytes + kScratchPad + 63) / 64 * 64);
            scratch.resize(static_cast<std::size_t>(padded) * out.height);
            std::uint8_t* dst[4] = {scratch.data()};
            const int dst_stride[4] = {padded};
            sws_scale(sws, src, src_stride, 0, rows, dst, dst_stride);
            std::uint8_t* row = top_row(pixels, out);
            // Copies row_bytes per row and steps by the caller's own pitch, so the bytes between a
            // surface's rows are not written.
            for (int y = 0; y < out.height; ++y, row += top_step(out))
                std::memcpy(row, scratch.data() + static_cast<std::size_t>(y) * padded, static_cast<std::size_t>(out.row_bytes));
        }
        av_frame_unref(picture);
        return Result::Ok;
    }
};

DvDecoder::DvDecoder() : impl_(std::make_unique<Impl>()) {}
DvDecoder::~DvDecoder() = default;

Result DvDecoder::decode(const std::uint8_t* frame, std::size_t frame_size, const BITMAPINFOHEADER& format, void* pixels)
{
    // Checked before the frame is read; the header check that follows dereferences it.
    if (!frame || !pixels)
        return impl_->fail(Result::BadArgument, "null frame or pixel buffer");
    impl_->error.clear();
    return impl_->decode(frame, frame_size, format, pixels);
}

// The reference is to the object's own string: the next decode() changes it, and it ends with the
// decoder. After a success it is empty.
const std::string& DvDecoder::error() const { return impl_->error; }

} // namespace zrsoftdv
