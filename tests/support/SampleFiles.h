#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

#include <unistd.h>

namespace tindra
{

/** Writes a sound file through one of the framework's writers: channels x frames of
    fill (channel, frame) at the given rate and bit depth. False if the writer failed. */
inline bool writeTestSound (juce::AudioFormat& format, const juce::File& file, int channels, double rate, int bits,
                            int frames, const std::function<float (int, int)>& fill, int quality = 0)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, quality));
    if (writer == nullptr)
        return false;
    stream.release();   // the writer owns it now

    juce::AudioBuffer<float> data (channels, juce::jmax (frames, 1));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            data.setSample (c, i, fill (c, i));
    return frames == 0 || writer->writeFromAudioSampleBuffer (data, 0, frames);
}

/** The same as a WAV file (32 bits write floating point). */
inline bool writeTestWav (const juce::File& file, int channels, double rate, int bits, int frames,
                          const std::function<float (int, int)>& fill)
{
    juce::WavAudioFormat wav;
    return writeTestSound (wav, file, channels, rate, bits, frames, fill);
}

/** The 44 bytes of a plain PCM (format 1) or float (format 3) WAV header whose fields
    say whatever a test wants, true or not. */
inline juce::MemoryBlock rawWavHeader (int channels, juce::uint32 rate, int bits, juce::uint32 dataBytes, int format = 1)
{
    juce::MemoryOutputStream out;
    const int blockAlign = channels * bits / 8;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort ((short) format);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * (juce::uint32) blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    return out.getMemoryBlock();
}

/** A file holding that header followed by presentBytes of zeros; when sparseSize is larger,
    the file is stretched to that size without writing (the file system keeps it sparse). */
inline bool writeRawWav (const juce::File& file, const juce::MemoryBlock& header, size_t presentBytes,
                         juce::int64 sparseSize = 0)
{
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        if (! out.openedOk())
            return false;
        out.write (header.getData(), header.getSize());
        juce::HeapBlock<char> zeros (presentBytes + 1, true);
        out.write (zeros, presentBytes);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return sparseSize <= file.getSize() || ::truncate (file.getFullPathName().toRawUTF8(), (off_t) sparseSize) == 0;
}

} // namespace tindra
