#include "ZipUtils.h"

#include <climits>
#include <zlib.h>

namespace {

constexpr std::size_t kInitialInflateBytes = 256 * 1024;

bool grow(std::vector<uint8_t>& buffer)
{
    if (buffer.size() >= kCCMaxDecodedBytes) return false;
    std::size_t size = buffer.size() * 2;
    if (size > kCCMaxDecodedBytes) size = kCCMaxDecodedBytes;
    buffer.reserve(size);
    buffer.resize(size);
    return true;
}

}  // namespace

std::size_t ccInflateData(const uint8_t* in, std::size_t inLength, std::vector<uint8_t>& out)
{
    out.clear();
    if (!in || inLength == 0 || inLength > UINT_MAX) return 0;

    std::vector<uint8_t> buffer;
    buffer.reserve(kInitialInflateBytes);
    buffer.resize(kInitialInflateBytes);

    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(inLength);
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    // 15 + 32: a 32 KiB window, zlib or gzip header recognised.
    if (inflateInit2(&stream, 15 + 32) != Z_OK) return 0;

    bool ok = false;
    for (;;) {
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            ok = true;
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) break;  // data error, dictionary needed, out of memory
        if (stream.avail_out == 0) {
            // Output full: double the buffer, the new half is the window.
            const std::size_t used = buffer.size();
            if (!grow(buffer)) break;
            stream.next_out = buffer.data() + used;
            stream.avail_out = static_cast<uInt>(buffer.size() - used);
        } else if (stream.avail_in == 0 || status == Z_BUF_ERROR) {
            // The input ran out before the end of the stream: truncated.
            break;
        }
    }

    const std::size_t length = buffer.size() - stream.avail_out;
    inflateEnd(&stream);
    if (!ok) return 0;
    buffer.resize(length);
    out.swap(buffer);
    return length;
}
