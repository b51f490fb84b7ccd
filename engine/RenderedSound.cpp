/*
 * Renders a sound once through the lane mixer's interpolation and shares the renderings across the
 * process. make checks the input, then runs renderLane one chunk at a time into an interleaved
 * scratch buffer, splitting frames into left and right until a chunk comes back short. shared
 * keeps a list of weak references under one static mutex, keyed by content hash and channel count
 * and checked for length and rates with plays. It makes and records a rendering only when nothing
 * in the list matches.
 */
#include "engine/RenderedSound.h"
#include "engine/VoiceInterpolation.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace tindra
{

namespace
{
    /** A 64-bit FNV-1a hash of a sound's samples: tells built-in sounds apart without keeping them. */
    juce::uint64 contentHash (const juce::AudioBuffer<float>& sound) noexcept
    {
        // The channel count is not mixed into the hash; shared compares it separately.
        juce::uint64 hash = 0xcbf29ce484222325ull;
        for (int c = 0; c < sound.getNumChannels(); ++c)
        {
            const auto* bytes = reinterpret_cast<const unsigned char*> (sound.getReadPointer (c));
            const size_t size = (size_t) sound.getNumSamples() * sizeof (float);
            for (size_t i = 0; i < size; ++i)
                hash = (hash ^ bytes[i]) * 0x100000001b3ull;
        }
        return hash;
    }
} // namespace

std::shared_ptr<const RenderedSound> RenderedSound::make (const juce::AudioBuffer<float>& sound, double sourceRate, double hostRate)
{
    const int length = sound.getNumSamples();
    // Written as ! (x > 0.0) so that a NaN rate, which fails every comparison, is refused too.
    if (length == 0 || sound.getNumChannels() == 0 || ! (hostRate > 0.0) || ! std::isfinite (hostRate)
        || ! (sourceRate > 0.0) || ! std::isfinite (sourceRate))
        return {};

    auto copy = std::make_shared<RenderedSound>();
    copy->sourceRate = sourceRate;
    copy->hostRate = hostRate;
    copy->sourceLength = length;

    const float* left = sound.getReadPointer (0);
    // For a mono buffer jmin (1, 0) picks channel 0, so both pointers are equal and the copy is
    // mono.
    const float* right = sound.getReadPointer (juce::jmin (1, sound.getNumChannels() - 1));
    copy->stereo = left != right;

    // The mixer's increment, worked out the same way, and its interpolation in pieces of a
    // chunk: the pieces do not change the frames (see renderLane).
    const double increment = sourceRate / hostRate;
    // The frames the voice can play, plus a margin. Example: 1000 samples at 48000 Hz for a 44100
    // Hz host give an increment of about 1.088; 1000 / 1.088 is about 918.8, so 919 + 4 = 923 are
    // reserved.
    const size_t expected = (size_t) std::ceil ((double) length / increment) + 4;
    copy->left.reserve (expected);
    if (copy->stereo)
        copy->right.reserve (expected);

    constexpr int chunk = 1024;
    // Interleaved pairs; in mono only the even entries are read below.
    std::vector<float> pairs ((size_t) chunk * 2);
    double position = 0.0;
    for (;;)
    {
        const int n = copy->stereo
            ? voiceInterpolation::renderLane<true, 2> (pairs.data(), chunk, left, right, length, position, increment, 1.0f, 1.0f)
            : voiceInterpolation::renderLane<false, 2> (pairs.data(), chunk, left, right, length, position, increment, 1.0f, 1.0f);
        for (int i = 0; i < n; ++i)
        {
            copy->left.push_back (pairs[(size_t) i * 2]);
            if (copy->stereo)
                copy->right.push_back (pairs[(size_t) i * 2 + 1]);
        }
        // A short chunk means the voice reached the sound's end; a chunk that fills exactly leads
        // to one more call.
        if (n < chunk)
            break;
    }

    copy->numFrames = (int) copy->left.size();
    // Drops the reserve margin so bytes() counts only what the frames hold.
    copy->left.shrink_to_fit();
    copy->right.shrink_to_fit();
    return copy;
}

std::shared_ptr<const RenderedSound> RenderedSound::shared (const juce::AudioBuffer<float>& sound, double sourceRate, double hostRate)
{
    struct Entry
    {
        juce::uint64 hash;
        int channels;
        std::weak_ptr<const RenderedSound> copy;
    };
    static std::mutex mutex;
    static std::vector<Entry> made;

    // Hashed before taking the lock, so reading a long sound does not hold other callers up.
    const auto hash = contentHash (sound);
    const std::lock_guard<std::mutex> lock (mutex);

    // Copies nobody holds any more are forgotten as the list is searched.
    std::shared_ptr<const RenderedSound> found;
    for (size_t i = 0; i < made.size();)
    {
        auto copy = made[i].copy.lock();
        if (copy == nullptr)
        {
            // Erasing moves the next entry to i, so i is not incremented.
            made.erase (made.begin() + (std::ptrdiff_t) i);
            continue;
        }
        // The search goes on after a match so every expired entry is pruned in the same pass.
        if (made[i].hash == hash && made[i].channels == sound.getNumChannels()
            && copy->plays (sound.getNumSamples(), sourceRate, hostRate))
            found = std::move (copy);
        ++i;
    }
    if (found != nullptr)
        return found;

    // Made under the lock, so two callers asking for the same sound at once render it only once; a
    // null result is not recorded.
    auto copy = make (sound, sourceRate, hostRate);
    if (copy != nullptr)
        made.push_back ({ hash, sound.getNumChannels(), copy });
    return copy;
}

} // namespace tindra
