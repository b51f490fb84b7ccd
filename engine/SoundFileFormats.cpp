/*
 * Identifies sound files by their first bytes or by their extension, names each kind for display
 * and for the framework's format lookup, counts a FLAC stream's frames by decoding it up to a cap,
 * and reads a whole file into a buffer of at most two channels. sniff copies up to 42 leading
 * bytes into a zeroed array. FLAC is the one kind that needs all 42, since its stream information
 * is checked and can be handed back.
 */
#include "engine/SoundFileFormats.h"

#include <FLAC/stream_decoder.h>

#include <limits>

namespace tindra::SoundFileFormats
{

// Semicolon-separated wildcards for a file chooser, covering the same extensions as kindOfName.
const char* const chooserPatterns = "*.wav;*.aif;*.aiff;*.aifc;*.flac;*.ogg";

namespace
{
    bool tagIs (const juce::uint8* bytes, const char* tag) noexcept
    {
        // Reads four bytes at bytes; callers pass offsets within sniff's 42-byte array.
        return std::memcmp (bytes, tag, 4) == 0;
    }

    /** The 34-byte stream information block that must follow "fLaC" (big-endian bit fields). */
    bool readFlacInfo (const juce::uint8* b, FlacInfo& info) noexcept
    {
        // Byte 4 opens the first metadata block header: its low seven bits give the type, and the
        // top bit (last block) is masked off. Bytes 5..7 give a 24-bit length, and 4 + 4 + 34 =
        // 42, the size of sniff's array.
        const bool isStreamInfo = (b[4] & 0x7f) == 0;
        const int blockLength = (b[5] << 16) | (b[6] << 8) | b[7];
        if (! isStreamInfo || blockLength != 34)
            return false;

        const auto* s = b + 8;
        // The minimum block size (s[0..1]) and maximum frame size (s[7..9]) are skipped. The
        // sample rate takes 20 bits, channels and bits per sample are stored minus one, and total
        // frames take 36 bits.
        info.maxBlockSize = (s[2] << 8) | s[3];
        info.minFrameBytes = (s[4] << 16) | (s[5] << 8) | s[6];
        info.sampleRate = (s[10] << 12) | (s[11] << 4) | (s[12] >> 4);
        info.channels = ((s[12] >> 1) & 0x07) + 1;
        info.bitsPerSample = (((s[12] & 0x01) << 4) | (s[13] >> 4)) + 1;
        info.totalFrames = ((juce::int64) (s[13] & 0x0f) << 32) | ((juce::int64) s[14] << 24)
            | ((juce::int64) s[15] << 16) | ((juce::int64) s[16] << 8) | (juce::int64) s[17];
        return true;
    }
} // namespace

Kind sniff (const void* data, size_t size, FlacInfo* flac)
{
    juce::uint8 head[42] = {};
    const int got = (int) juce::jmin (size, sizeof (head));
    // Twelve bytes hold a four-byte tag, a four-byte size and the form type at offset 8.
    if (data == nullptr || got < 12)
        return Kind::unknown;
    std::memcpy (head, data, (size_t) got);

    if ((tagIs (head, "RIFF") || tagIs (head, "RF64")) && tagIs (head + 8, "WAVE"))
        return Kind::wav;
    if (tagIs (head, "FORM") && (tagIs (head + 8, "AIFF") || tagIs (head + 8, "AIFC")))
        return Kind::aiff;
    if (tagIs (head, "OggS"))
        return Kind::oggVorbis;

    if (tagIs (head, "fLaC"))
    {
        FlacInfo info;
        if (got < (int) sizeof (head) || ! readFlacInfo (head, info))
            return Kind::unknown;
        if (flac != nullptr)
            *flac = info;
        return Kind::flac;
    }

    return Kind::unknown;
}

Kind kindOfName (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == ".wav")
        return Kind::wav;
    if (extension == ".aif" || extension == ".aiff" || extension == ".aifc")
        return Kind::aiff;
    if (extension == ".flac")
        return Kind::flac;
    if (extension == ".ogg")
        return Kind::oggVorbis;
    return Kind::unknown;
}

juce::String displayName (Kind kind)
{
    switch (kind)
    {
        case Kind::wav: return "WAV";
        case Kind::aiff: return "AIFF";
        case Kind::flac: return "FLAC";
        case Kind::oggVorbis: return "Ogg Vorbis";
        case Kind::unknown: break;
    }
    return {};
}

juce::String frameworkFormatName (Kind kind)
{
    switch (kind)
    {
        case Kind::wav: return "WAV file";
        case Kind::aiff: return "AIFF file";
        case Kind::flac: return "FLAC file";
        case Kind::oggVorbis: return "Ogg-Vorbis file";
        case Kind::unknown: break;
    }
    return {};
}

juce::int64 countFlacFrames (const void* data, size_t size, juce::int64 limit)
{
    struct Count
    {
        const juce::uint8* bytes = nullptr;
        size_t size = 0, position = 0;
        juce::int64 frames = 0, limit = 0;
    } count { static_cast<const juce::uint8*> (data), data != nullptr ? size : 0, 0, 0, limit };

    auto onRead = [] (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* context) -> FLAC__StreamDecoderReadStatus {
        auto& c = *static_cast<Count*> (context);
        // Gives at most what the decoder asked for and what is left.
        const auto n = juce::jmin (*bytes, c.size - c.position);
        if (n == 0)
        {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }
        std::memcpy (buffer, c.bytes + c.position, n);
        c.position += n;
        *bytes = n;
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    };
    auto onFrame = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[],
                       void* context) -> FLAC__StreamDecoderWriteStatus {
        auto& c = *static_cast<Count*> (context);
        c.frames += (juce::int64) frame->header.blocksize;
        // Aborting once past the limit leaves frames above it, which is how the caller sees a
        // stream that is too long.
        return c.frames > c.limit ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    auto onError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return -1;

    // Stays -1 only when the decoder cannot start; after that, decoding errors are ignored and the
    // frames counted so far are returned.
    juce::int64 result = -1;
    if (FLAC__stream_decoder_init_stream (decoder, onRead, nullptr, nullptr, nullptr, nullptr, onFrame, nullptr, onError, &count)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        FLAC__stream_decoder_process_until_end_of_stream (decoder);
        FLAC__stream_decoder_finish (decoder);
        result = count.frames;
    }

    FLAC__stream_decoder_delete (decoder);
    return result;
}

bool readWhole (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& dest)
{
    const auto length = reader.lengthInSamples;
    const auto channels = (int) reader.numChannels;

    // Refuse empty files and anything too long to address (about 13 hours at 44.1 kHz).
    if (length <= 0 || length > std::numeric_limits<int>::max() / 2 || channels <= 0 || channels > 64)
        return false;

    // Only the first two of the reader's channels fit in dest.
    dest.setSize (juce::jmin (channels, 2), (int) length);
    return reader.read (&dest, 0, (int) length, 0, true, true);
}

} // namespace tindra::SoundFileFormats
