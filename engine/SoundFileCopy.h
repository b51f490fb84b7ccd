#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tindra
{

/** A user sound file's bytes exactly as they were read, compressed losslessly with zlib, with
    the size and SHA-256 of the original bytes. A host's saved project carries it, so that the
    sound comes back on a machine without the file, or after the file moved or changed.

    Made once when a file is read (or a project is restored) and never changed afterwards, so
    a slot, the undo history and a save in progress can share it. */
class SoundFileCopy
{
public:
    /** The most bytes a copy stands for: more than any file a slot accepts, and a bound on
        what a damaged or hostile project can make a restore allocate. */
    static constexpr juce::int64 maxOriginalBytes = 512 * 1024 * 1024;

    /** Compresses a file's bytes; nothing when there are none or too many. */
    static std::shared_ptr<const SoundFileCopy> ofBytes (const void* data, size_t size);

    /** A copy as a project stores it, taken on trust until restore checks it: nothing when the
        fields cannot describe one (no data, a size out of range, a hash that is not 64 hex digits). */
    static std::shared_ptr<const SoundFileCopy> fromStored (juce::MemoryBlock compressed, juce::int64 originalSize,
                                                            const juce::String& sha256);

    /** Decompresses the original bytes into bytes. False (and bytes empty) when the data is
        damaged or does not give back exactly the bytes the size and hash name. */
    bool restore (juce::MemoryBlock& bytes) const;

    /** Whether these bytes are the ones this copy holds (same size, same hash). */
    bool holdsBytes (const void* data, size_t size) const;

    const juce::MemoryBlock& getCompressed() const noexcept { return compressed; }
    juce::int64 getOriginalSize() const noexcept { return originalSize; }
    const juce::String& getSha256() const noexcept { return sha256; }

    /** The SHA-256 of some bytes as 64 lower-case hex digits. */
    static juce::String sha256Of (const void* data, size_t size);

private:
    SoundFileCopy (juce::MemoryBlock compressedBytes, juce::int64 size, juce::String hash);

    const juce::MemoryBlock compressed;
    const juce::int64 originalSize;
    const juce::String sha256;
};

} // namespace tindra
