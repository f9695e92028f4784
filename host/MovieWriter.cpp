/*
 * Feeds RGBA pictures through an H.264 encoder into a mov file, and reads the GL surface back as
 * such a picture. create() must succeed first: it opens the encoder and the file and writes the
 * header. appendImage() then converts, encodes and drains one picture at a time, and finish()
 * flushes the encoder and writes the trailer. The FFmpeg objects and the progress flags live in
 * Impl, whose destructor releases them however far the setup came.
 */
#include "MovieWriter.h"

#include "HostDevice.h"
#include "Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>

namespace host {

// A frame's nominal duration in milliseconds (30 frames a second).
constexpr std::int64_t kFrameDuration = 33;

// Owns the raw FFmpeg pointers. They start null so that a setup that stops halfway can still be
// destroyed: the free functions accept null.
struct MovieWriter::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scale = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    Settings settings;
    // Starting at -1 lets the first frame have time 0, while the one comparison in appendImage()
    // also turns away negative times.
    std::int64_t lastTime = -1;
    int frames = 0;
    bool headerWritten = false;
    bool finished = false;

    ~Impl()
    {
        // The file handle hangs off the format context, so it is closed before that context is
        // freed. After finish() it is already null, because avio_closep clears it, and is not
        // closed twice.
        if (format && format->pb && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&codec);
        sws_freeContext(scale);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    // Every packet the encoder has ready goes to the file.
    bool drain()
    {
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants another frame before it gives more, EOF that a flush
            // is complete. Both end the loop as success.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            // The encoder leaves durations open; the container would then
            // give the last frame none, and readers drop it.
            if (packet->duration <= 0) packet->duration = kFrameDuration;
            // Packets come in the codec's milliseconds, but writing the header may have given the
            // stream another time base. The default duration is in milliseconds too, so it has to
            // be set before this conversion.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int w = av_interleaved_write_frame(format, packet);
            av_packet_unref(packet);
            if (w < 0) return false;
        }
    }
};

MovieWriter::MovieWriter() : impl_(std::make_unique<Impl>()) {}

MovieWriter::~MovieWriter()
{
    // A writer dropped without finish() still gets its trailer, without which a mov cannot be
    // read. This runs before impl_ goes, while the contexts still exist; the result is lost.
    if (impl_->headerWritten && !impl_->finished) finish();
}

std::unique_ptr<MovieWriter> MovieWriter::create(const std::string& path, const Settings& settings, std::string* error)
{
    auto fail = [&](const char* why) -> std::unique_ptr<MovieWriter> {
        if (error) *error = why;
        return nullptr;
    };
    std::unique_ptr<MovieWriter> writer(new MovieWriter);
    Impl& m = *writer->impl_;
    m.settings = settings;
    // The encoder's statistics lines are not ours to print.
    av_log_set_level(AV_LOG_ERROR);
    // Both sides must be even because 4:2:0 colour planes have half the width and height: 480 x
    // 320 has planes of 240 x 160, while a width of 481 is refused.
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 || settings.height % 2)
        return fail("frame size");
    if (avformat_alloc_output_context2(&m.format, nullptr, "mov", path.c_str()) < 0 || !m.format)
        return fail("container");
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder) encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!encoder) return fail("no H.264 encoder");
    m.stream = avformat_new_stream(m.format, nullptr);
    m.codec = avcodec_alloc_context3(encoder);
    if (!m.stream || !m.codec) return fail("encoder");
    m.codec->width = settings.width;
    m.codec->height = settings.height;
    m.codec->bit_rate = settings.averageBitRate;
    // One tick is a millisecond, so a caller's time can serve directly as a frame's pts. The frame
    // rate below is only nominal; frames may come at uneven intervals.
    m.codec->time_base = AVRational{1, 1000};
    m.codec->framerate = AVRational{30, 1};
    m.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    m.codec->gop_size = 30;
    // This container keeps the codec's parameter sets in its header rather than in the stream. The
    // encoder has to know that before it is opened.
    if (m.format->oformat->flags & AVFMT_GLOBALHEADER) m.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Frames come as they are drawn: no look-ahead held back.
    av_opt_set(m.codec->priv_data, "preset", "veryfast", 0);
    // The results of both option calls are ignored, so a fallback encoder that lacks these options
    // is still used.
    av_opt_set(m.codec->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(m.codec, encoder, nullptr) < 0) return fail("encoder settings");
    // Copied only after the encoder is open, since opening it fills in the extra data the header
    // needs.
    if (avcodec_parameters_from_context(m.stream->codecpar, m.codec) < 0) return fail("stream");
    m.stream->time_base = m.codec->time_base;
    if (!(m.format->oformat->flags & AVFMT_NOFILE) && avio_open(&m.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return fail("file");
    if (avformat_write_header(m.format, nullptr) < 0) return fail("header");
    m.headerWritten = true;
    m.frame = av_frame_alloc();
    m.packet = av_packet_alloc();
    if (!m.frame || !m.packet) return fail("memory");
    m.frame->format = m.codec->pix_fmt;
    m.frame->width = settings.width;
    m.frame->height = settings.height;
    if (av_frame_get_buffer(m.frame, 0) < 0) return fail("memory");
    // Source and target sizes are equal, so this changes only the pixel format.
    m.scale = sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGBA, settings.width, settings.height,
                             AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m.scale) return fail("conversion");
    return writer;
}

bool MovieWriter::isReadyForMoreMediaData() const { return impl_->headerWritten && !impl_->finished; }

int MovieWriter::framesWritten() const { return impl_->frames; }

bool MovieWriter::appendImage(const PixelImage& image, std::int64_t milliseconds)
{
    Impl& m = *impl_;
    if (!isReadyForMoreMediaData()) return false;
    // The byte count is checked as well as the size, because the conversion reads height rows of
    // width * 4 bytes: 614400 for 480 x 320.
    if (image.width != m.settings.width || image.height != m.settings.height ||
        image.rgba.size() != std::size_t(image.width) * std::size_t(image.height) * 4) {
        CCLog("movie writer: dropped a %d x %d image (the movie is %d x %d)", image.width, image.height,
              m.settings.width, m.settings.height);
        return false;
    }
    // The muxer needs times that rise.
    if (milliseconds <= m.lastTime) return false;
    // The encoder may still hold a reference to the last picture's buffers. This gives the frame
    // new ones in that case, so the conversion cannot overwrite a picture in use.
    if (av_frame_make_writable(m.frame) < 0) return false;
    const uint8_t* source[1] = {image.rgba.data()};
    const int stride[1] = {image.width * 4};
    sws_scale(m.scale, source, stride, 0, image.height, m.frame->data, m.frame->linesize);
    // Times count from the movie's start (0), so a frame sits in the movie
    // at the time it was taken. The first frame is shown from the start
    // whatever its time: a leading gap would be an edit list, which players
    // and probes treat unevenly, and the first picture is what the gap
    // would show anyway.
    m.frame->pts = m.frames == 0 ? 0 : milliseconds;
    if (avcodec_send_frame(m.codec, m.frame) < 0 || !m.drain()) {
        CCLog("movie writer: the encoder refused a frame");
        return false;
    }
    // The caller's time is kept, not the pts. If the first frame comes at 500 it gets pts 0, and
    // the next must come after 500, so the pts values rise as well.
    m.lastTime = milliseconds;
    ++m.frames;
    return true;
}

bool MovieWriter::finish()
{
    Impl& m = *impl_;
    if (!isReadyForMoreMediaData()) return false;
    // Set before the flush, so that a failed finish() is not tried again by the destructor.
    m.finished = true;
    // A null frame tells the encoder that no more input comes; drain() then runs until EOF.
    bool ok = avcodec_send_frame(m.codec, nullptr) >= 0 && m.drain();
    // The trailer is tried even after a failed flush, and the earlier failure stays in the result.
    ok = av_write_trailer(m.format) >= 0 && ok;
    if (m.format->pb && !(m.format->oformat->flags & AVFMT_NOFILE)) ok = avio_closep(&m.format->pb) >= 0 && ok;
    return ok;
}

bool readSurfaceAsShown(PixelImage& out)
{
    GLDisplay* display = GLDisplay::shared();
    PixelImage surface;
    if (!display || !display->readSurface(surface) || surface.width <= 0 || surface.height <= 0) return false;
    const int orientation = statusBarOrientation();
    const bool turned = orientation == 3 || orientation == 4;
    out.width = turned ? surface.height : surface.width;
    out.height = turned ? surface.width : surface.height;
    // Filled with zeros first, so a pixel whose source lies outside the surface stays transparent
    // black.
    out.rgba.assign(std::size_t(out.width) * std::size_t(out.height) * 4, 0);
    // The same mapping the window is drawn with, at one pixel per point.
    const ScreenMapping map(orientation, CGSizeMake(float(out.width), float(out.height)),
                            CGSizeMake(float(surface.width), float(surface.height)));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // Goes from each output pixel back to its source, which leaves no holes. Pixel centres
            // are mapped because an edge could fall outside: on a reversed axis of 320, 0 would
            // give 320, but 0.5 gives 319.5 and so pixel 319.
            const CGPoint v = map.windowToView(CGPointMake(float(x) + 0.5f, float(y) + 0.5f));
            const int sx = int(std::floor(v.x)), sy = int(std::floor(v.y));
            if (sx < 0 || sy < 0 || sx >= surface.width || sy >= surface.height) continue;
            const uint8_t* s = &surface.rgba[(std::size_t(sy) * std::size_t(surface.width) + std::size_t(sx)) * 4];
            std::copy(s, s + 4, &out.rgba[(std::size_t(y) * std::size_t(out.width) + std::size_t(x)) * 4]);
        }
    return true;
}

}  // namespace host
