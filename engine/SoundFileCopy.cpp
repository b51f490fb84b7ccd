/*
 * Holds a file's original bytes gzip-compressed, together with their size and SHA-256. ofBytes
 * compresses and hashes fresh bytes. fromStored takes a project's fields after checking only their
 * shape, so a stored copy is proven only in restore, which decompresses and rechecks the size and
 * hash. holdsBytes compares size and hash without decompressing.
 */
#include "engine/SoundFileCopy.h"

#include <juce_cryptography/juce_cryptography.h>

namespace tindra
{

SoundFileCopy::SoundFileCopy (juce::MemoryBlock compressedBytes, juce::int64 size, juce::String hash)
    : compressed (std::move (compressedBytes)),
      originalSize (size),
      sha256 (std::move (hash))
{
}

juce::String SoundFileCopy::sha256Of (const void* data, size_t size)
{
    return juce::SHA256 (data, size).toHexString();
}

std::shared_ptr<const SoundFileCopy> SoundFileCopy::ofBytes (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || (juce::int64) size > maxOriginalBytes)
        return {};

    // Initial capacity only; the stream grows as needed.
    juce::MemoryOutputStream out (size / 2 + 64);
    {
        // Scoped so the compressor's destructor finishes the gzip stream into out before its block
        // is taken.
        juce::GZIPCompressorOutputStream zipper (out, 6);
        if (! zipper.write (data, size))
            return {};
        zipper.flush();
    }

    return std::shared_ptr<const SoundFileCopy> (
        new SoundFileCopy (out.getMemoryBlock(), (juce::int64) size, sha256Of (data, size)));
}

std::shared_ptr<const SoundFileCopy> SoundFileCopy::fromStored (juce::MemoryBlock compressedBytes, juce::int64 size,
                                                                const juce::String& hash)
{
    // Lower-cased so it compares equal to sha256Of's output.
    const auto lower = hash.toLowerCase();
    if (compressedBytes.isEmpty() || size <= 0 || size > maxOriginalBytes || lower.length() != 64
        || ! lower.containsOnly ("0123456789abcdef"))
        return {};

    return std::shared_ptr<const SoundFileCopy> (new SoundFileCopy (std::move (compressedBytes), size, lower));
}

bool SoundFileCopy::restore (juce::MemoryBlock& bytes) const
{
    bytes.reset();
    // Refers to compressed without copying it; the member outlives the stream.
    juce::MemoryInputStream source (compressed, false);
    juce::GZIPDecompressorInputStream unzipper (source);

    // Read in pieces rather than into the stated size at once: damaged data cannot make this
    // allocate more than it really holds. One byte past the stated size shows data that goes on.
    juce::int64 got = 0;
    {
        // Scoped so out has finished writing into bytes before their size is checked.
        juce::MemoryOutputStream out (bytes, false);
        got = out.writeFromInputStream (unzipper, originalSize + 1);
    }
    if (got != originalSize || (juce::int64) bytes.getSize() != originalSize
        || sha256Of (bytes.getData(), bytes.getSize()) != sha256)
    {
        bytes.reset();
        return false;
    }
    return true;
}

bool SoundFileCopy::holdsBytes (const void* data, size_t size) const
{
    // The size is compared first, so a different size skips hashing.
    return (juce::int64) size == originalSize && sha256Of (data, size) == sha256;
}

} // namespace tindra
