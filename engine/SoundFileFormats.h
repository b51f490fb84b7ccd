#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tindra
{

/** The kinds of sound file a sample slot loads, told apart by their first bytes rather than
    by their names, so that a file is only ever handed to the decoder that fits it. */
namespace SoundFileFormats
{
    enum class Kind
    {
        unknown,
        wav,
        aiff,
        flac,
        oggVorbis
    };

    /** What a FLAC file's stream information block states. */
    struct FlacInfo
    {
        juce::int64 totalFrames = 0; // 0: the file does not say
        int sampleRate = 0, channels = 0, bitsPerSample = 0;
        int maxBlockSize = 0, minFrameBytes = 0;
    };

    /** The kind of a file from its opening bytes (all of it or at least its first 42 bytes);
        a FLAC file's stream information is read into flac (when given), and a FLAC file
        without a readable one counts as unknown. */
    Kind sniff (const void* data, size_t size, FlacInfo* flac = nullptr);

    /** The kind a file name promises (.wav, .aif, .aiff, .aifc, .flac, .ogg). */
    Kind kindOfName (const juce::File& file);

    /** "WAV", "AIFF", "FLAC" or "Ogg Vorbis". */
    juce::String displayName (Kind kind);

    /** The name the framework's format gives itself, to find its decoder. */
    juce::String frameworkFormatName (Kind kind);

    /** The patterns a file chooser offers. */
    extern const char* const chooserPatterns;

    /** Decodes a FLAC file held in memory only to count its frames, stopping once more than
        limit have come; a file cut short or damaged gives fewer than it states. -1 if no
        decoder can be made. */
    juce::int64 countFlacFrames (const void* data, size_t size, juce::int64 limit);

    /** Decodes a whole reader, at most its first two channels (a voice plays no more), into
        dest; false when it holds nothing or is too long to address. */
    bool readWhole (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& dest);
} // namespace SoundFileFormats

} // namespace tindra
