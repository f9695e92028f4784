/*
 * Turns sound files into PCM blocks ready for an OpenAL buffer, using the host's decoder.
 * CDLoadPcmForUrl picks a reader by the file's extension, and both readers pass their result to
 * blockFrom, which works out the OpenAL format and takes over the bytes. CDConvertFileToPcm16In
 * makes no block: it asks the caller for the memory once the file's shape is known.
 */
#include "CDPcmLoading.h"

#include "HostAudio.h"
#include "SoundFile.h"

#include <cctype>

namespace {

std::optional<CDPcmBlock> blockFrom(host::SoundFilePcm&& pcm)
{
    CDPcmBlock block;
    // The four formats are consecutive values from AL_FORMAT_MONO8 on: 16-bit stereo adds 2 and 1,
    // which gives AL_FORMAT_STEREO16.
    block.format = AL_FORMAT_MONO8 + (pcm.channels > 1 ? 2 : 0) + (pcm.bitsPerSample == 16 ? 1 : 0);
    // The size is read before the move below empties pcm.bytes.
    block.size = ALsizei(pcm.bytes.size());  // capped well below ALsizei's range by the decoder
    block.frequency = pcm.sampleRate;
    block.data = std::move(pcm.bytes);
    return block;
}

std::string lowercaseExtension(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    const std::string::size_type dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/track" has no extension, while
    // "a/Track.WAV" gives "wav".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

std::optional<CDPcmBlock> CDReadWholePcmFile(const std::string& path)
{
    host::SoundFilePcm pcm;
    if (!host::readSoundFilePcm(path, pcm)) return std::nullopt;
    return blockFrom(std::move(pcm));
}

std::optional<CDPcmBlock> CDConvertFileToPcm16(const std::string& path)
{
    host::SoundFilePcm pcm;
    if (!host::decodeSoundFileToPcm16(path, pcm)) return std::nullopt;
    return blockFrom(std::move(pcm));
}

bool CDConvertFileToPcm16In(const std::string& path, const CDPcmPlace& place)
{
    return host::decodeSoundFileToPcm16In(path, [&place](const host::SoundFileShape& shape) {
        const ALenum format = shape.channels > 1 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        return place(format, ALsizei(shape.bytes), shape.sampleRate);  // the cap keeps the size in range
    });
}

bool CDLoadsPcmByConverting(const std::string& path)
{
    const std::string ext = lowercaseExtension(path);
    return !ext.empty() && ext != "wav";
}

std::optional<CDPcmBlock> CDLoadPcmForUrl(const std::string& path)
{
    if (CDLoadsPcmByConverting(path)) return CDConvertFileToPcm16(path);
    return CDReadWholePcmFile(path);
}

void CDSetMixerRate(double hertz)
{
    host::setMixerOutputRate(hertz);
}
