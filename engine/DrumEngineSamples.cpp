#include "engine/DrumEngine.h"
#include "engine/BuiltInKit.h"
#include "engine/SoundFileFormats.h"

#include <algorithm>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace tindra
{

namespace
{
    /** The reader of the framework's decoder for a kind of file, reading stream (which it
        takes, and which is deleted when no reader can be made). */
    std::unique_ptr<juce::AudioFormatReader> readerFor (juce::AudioFormatManager& formats, SoundFileFormats::Kind kind,
                                                        juce::InputStream* stream)
    {
        std::unique_ptr<juce::InputStream> owned (stream);
        if (kind != SoundFileFormats::Kind::unknown && owned != nullptr)
            for (auto* format : formats)
                if (format->getFormatName() == SoundFileFormats::frameworkFormatName (kind))
                    return std::unique_ptr<juce::AudioFormatReader> (format->createReaderFor (owned.release(), true));
        return {};
    }

    /** A plain file: not a folder, and not a pipe or device whose opening would wait forever. */
    bool isRegularFile (const juce::File& file)
    {
#if JUCE_WINDOWS
        return file.existsAsFile();
#else
        struct stat info;
        return stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
    }

    /** Why a sound with these stated properties cannot become a slot's sound; empty when it can. */
    juce::String checkStatedSound (double rate, juce::int64 channels, juce::int64 length)
    {
        if (! std::isfinite (rate) || rate < DrumEngine::minSampleRate || rate > DrumEngine::maxSampleRate)
            return "sample rate " + juce::String (juce::roundToInt (rate)) + " Hz is not supported";
        if (channels <= 0)
            return "no audio channels";
        if (channels > DrumEngine::maxSampleFileChannels)
            return juce::String (channels) + " channels, at most "
                + juce::String (DrumEngine::maxSampleFileChannels) + " are supported";
        if (length <= 0)
            return "no audio in the file";
        if ((double) length / rate > DrumEngine::maxSampleSeconds)
            return "longer than " + juce::String ((int) DrumEngine::maxSampleSeconds) + " seconds";

        const auto keptChannels = juce::jmin (channels, (juce::int64) 2);
        if (length * keptChannels * (juce::int64) sizeof (float) > DrumEngine::maxSampleBytes)
            return "more than " + juce::String (DrumEngine::maxSampleBytes / (1024 * 1024)) + " MB of audio";
        return {};
    }

    /** Why a user file of fileSize bytes cannot become a slot's sound, judged from its header
        before anything is decoded; empty when it can. */
    juce::String checkUserSound (const juce::AudioFormatReader& reader, juce::int64 fileSize)
    {
        // The WAV and AIFF readers pad a file that ends early with silence. Their headers take
        // at least 44 and 54 bytes, so a header promising more than the rest holds belongs to
        // a damaged or partly copied file. A file shorter than the header itself is cut short
        // whatever its fields say: the readers leave the fields past its end undefined.
        const auto format = reader.getFormatName();
        const int headerBytes = format == "WAV file" ? 44 : format == "AIFF file" ? 54
                                                                                  : -1;
        if (headerBytes > 0 && fileSize < headerBytes)
            return "the file is cut short";

        auto problem = checkStatedSound (reader.sampleRate, (juce::int64) reader.numChannels, reader.lengthInSamples);
        if (problem.isNotEmpty())
            return problem;

        if (headerBytes > 0 && reader.bitsPerSample > 0)
        {
            const auto promised = reader.lengthInSamples * (juce::int64) reader.numChannels
                * (juce::int64) (reader.bitsPerSample / 8);
            if (promised > fileSize - headerBytes)
                return "the file is cut short";
        }
        return {};
    }

    /** What a FLAC file's stream information allows, before a decoder sees it: the framework's
        decoder would scan a whole file whose length is not stated. */
    juce::String checkFlacInfo (const SoundFileFormats::FlacInfo& info, juce::int64 fileSize)
    {
        if (info.totalFrames == 0)
            return "the file does not state its length";

        auto problem = checkStatedSound (info.sampleRate, info.channels, info.totalFrames);
        if (problem.isNotEmpty())
            return problem;

        // Every frame holds at most maxBlockSize samples and takes at least minFrameBytes.
        if (info.maxBlockSize > 0 && info.minFrameBytes > 0)
        {
            const auto frames = (info.totalFrames + info.maxBlockSize - 1) / info.maxBlockSize;
            if (42 + frames * info.minFrameBytes > fileSize)
                return "the file is cut short";
        }
        return {};
    }
} // namespace

juce::String DrumEngine::sampleDisplayName (const juce::File& file)
{
    auto name = file.getFileNameWithoutExtension();
    if (name.length() > 20)
        name = name.substring (0, 19) + juce::String::charToString ((juce::juce_wchar) 0x2026);
    return name;
}

juce::String DrumEngine::getSlotName (int lane, int slot) const
{
    return validSlot (lane, slot) ? sampleSlots[lane][slot].name : juce::String();
}

juce::String DrumEngine::getSlotPath (int lane, int slot) const
{
    return validSlot (lane, slot) ? sampleSlots[lane][slot].path : juce::String();
}

bool DrumEngine::isSlotEmpty (int lane, int slot) const
{
    return ! validSlot (lane, slot) || sampleSlots[lane][slot].buffer.getNumSamples() == 0;
}

bool DrumEngine::isSlotMissing (int lane, int slot) const
{
    return validSlot (lane, slot) && sampleSlots[lane][slot].missing;
}

bool DrumEngine::isSlotInProject (int lane, int slot) const
{
    return validSlot (lane, slot) && sampleSlots[lane][slot].inProject;
}

void DrumEngine::loadDefaultSamples()
{
    for (int l = 0; l < numLanes; ++l)
    {
        defaultSamples[(size_t) l].clear();
        laneSampleSlot[l].store (0);
        for (auto& slot : sampleSlots[l])
        {
            slot.buffer = {};
            slot.sharedAudio = nullptr;
            slot.name = {};
            slot.serial = nextSlotSerial();
        }
    }

    // Decoded once per process: every slot refers to the kit's read-only samples until the user
    // loads a sound of their own into it.
    builtInKit = BuiltInKit::get (formatManager);
    for (int l = 0; l < numLanes; ++l)
        defaultSamples[(size_t) l] = builtInKit->lanes[(size_t) l];

    for (int l = 0; l < numLanes; ++l)
    {
        const auto& defaults = defaultSamples[(size_t) l];
        for (int b = 0; b < juce::jmin (slotsPerLane, (int) defaults.size()); ++b)
        {
            auto& slot = sampleSlots[l][b];
            const auto& sound = defaults[(size_t) b];
            slot.buffer = referToSound (*sound.octaves);
            slot.name = sound.name;
            slot.sourceRate = sound.sourceRate;
            slot.octaves = sound.octaves;
            slot.sharedAudio = sound.octaves;
        }
    }

    if (const double rate = renderedRate.load(); rate > 0.0)
        prepareRenderedSounds (rate);
}

bool DrumEngine::loadSampleFile (int lane, int slot, const juce::File& file)
{
    juce::String problem;
    return loadSampleFile (lane, slot, file, problem);
}

bool DrumEngine::loadSampleFile (int lane, int slot, const juce::File& file, juce::String& problem)
{
    problem = {};
    if (! validSlot (lane, slot))
    {
        problem = "no such slot";
        return false;
    }

    SampleSlot content;
    if (! readSampleFile (file, content, problem))
        return false;

    replaceSlot (lane, slot, std::move (content));
    return true;
}

bool DrumEngine::readSampleFile (const juce::File& file, SampleSlot& content, juce::String& problem)
{
    problem = {};
    if (file.isDirectory())
    {
        problem = "a folder, not a file";
        return false;
    }
    if (! file.existsAsFile())
    {
        problem = "file not found";
        return false;
    }
    if (! isRegularFile (file))
    {
        problem = "not a regular file";
        return false;
    }
    if (file.getSize() > SoundFileCopy::maxOriginalBytes)
    {
        // Too big to read whole; its header, read by the decoder its first bytes pick, mostly
        // says why in a user's terms.
        juce::uint8 head[42] = {};
        const auto got = juce::FileInputStream (file).read (head, (int) sizeof (head));
        SoundFileFormats::FlacInfo flac;
        const auto kind = SoundFileFormats::sniff (head, (size_t) juce::jmax (got, 0), &flac);
        if (kind == SoundFileFormats::Kind::flac)
            problem = checkFlacInfo (flac, file.getSize());
        else if (kind != SoundFileFormats::Kind::unknown)
            if (auto reader = readerFor (formatManager, kind, file.createInputStream().release()))
                problem = checkStatedSound (reader->sampleRate, (juce::int64) reader->numChannels, reader->lengthInSamples);
        if (problem.isEmpty())
            problem = "more than " + juce::String (SoundFileCopy::maxOriginalBytes / (1024 * 1024)) + " MB";
        return false;
    }

    // The whole file is read once: it is decoded from these bytes, and they are what a saved
    // project carries, whatever becomes of the file later.
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        problem = "the file could not be read";
        return false;
    }

    if (! readSoundBytes (bytes.getData(), bytes.getSize(), file, content, problem))
        return false;

    content.fileCopy = SoundFileCopy::ofBytes (bytes.getData(), bytes.getSize());
    return true;
}

bool DrumEngine::readSoundBytes (const void* data, size_t size, const juce::File& namedAs, SampleSlot& content,
                                 juce::String& problem)
{
    problem = {};
    const auto fileSize = (juce::int64) size;

    // The first bytes pick the decoder; the name only words the refusal of a file they don't fit.
    using Kind = SoundFileFormats::Kind;
    SoundFileFormats::FlacInfo flac;
    const auto kind = SoundFileFormats::sniff (data, size, &flac);
    const auto namedKind = kind != Kind::unknown ? kind : SoundFileFormats::kindOfName (namedAs);
    const auto unreadable = namedKind == Kind::unknown
        ? juce::String ("not a WAV, AIFF, FLAC or Ogg Vorbis file")
        : "not a readable " + SoundFileFormats::displayName (namedKind) + " file";

    if (kind == Kind::flac)
    {
        problem = checkFlacInfo (flac, fileSize);
        if (problem.isNotEmpty())
            return false;
    }

    auto reader = readerFor (formatManager, kind, new juce::MemoryInputStream (data, size, false));

    if (reader == nullptr)
    {
        problem = unreadable;
        return false;
    }

    problem = checkUserSound (*reader, fileSize);
    if (problem.isNotEmpty())
        return false;

    // A FLAC file that ends early or breaks off decodes to fewer samples than it states.
    if (kind == Kind::flac && SoundFileFormats::countFlacFrames (data, size, reader->lengthInSamples) < reader->lengthInSamples)
    {
        problem = "the file is cut short";
        return false;
    }

    juce::AudioBuffer<float> incoming;
    if (! SoundFileFormats::readWhole (*reader, incoming))
    {
        problem = "the file could not be read";
        return false;
    }

    content.octaves = std::make_shared<const OctaveCopies> (makeOctaveCopies (incoming));
    content.buffer = std::move (incoming);
    content.sharedAudio = nullptr;
    content.name = sampleDisplayName (namedAs);
    content.path = namedAs.getFullPathName();
    content.sourceRate = reader->sampleRate;
    content.missing = false;
    content.inProject = false;
    content.fileCopy = nullptr;
    content.serial = nextSlotSerial();
    return true;
}

DrumEngine::ProjectSound DrumEngine::readProjectSound (const juce::String& path, const std::shared_ptr<const SoundFileCopy>& copy,
                                                       SampleSlot& content, juce::String& problem)
{
    problem = {};
    if (copy == nullptr)
    {
        problem = "no copy in the project";
        return ProjectSound::damaged;
    }

    const auto named = juce::File::createFileWithoutCheckingPath (path);
    const bool absolute = juce::File::isAbsolutePath (path);

    // The file when it is still the same sound. Its size is compared before anything is read,
    // and its bytes are let go before the copy is decompressed.
    if (absolute && isRegularFile (named) && named.getSize() == copy->getOriginalSize())
    {
        juce::MemoryBlock bytes;
        if (named.loadFileAsData (bytes) && copy->holdsBytes (bytes.getData(), bytes.getSize())
            && readSoundBytes (bytes.getData(), bytes.getSize(), named, content, problem))
        {
            content.fileCopy = copy;
            return ProjectSound::fromFile;
        }
    }

    bool decoded = false;
    {
        juce::MemoryBlock bytes;
        if (! copy->restore (bytes))
            problem = "the copy in the project is damaged";
        else
            decoded = readSoundBytes (bytes.getData(), bytes.getSize(), named, content, problem);
    }
    if (! decoded)
        return ProjectSound::damaged;

    content.path = path;
    content.fileCopy = copy;
    content.inProject = true;
    return ProjectSound::fromProject;
}

SampleSlot DrumEngine::missingSlotContent (const juce::String& path)
{
    SampleSlot content;
    content.name = sampleDisplayName (juce::File::createFileWithoutCheckingPath (path));
    content.path = path;
    content.missing = true;
    return content;
}

void DrumEngine::markSlotMissing (int lane, int slot, const juce::String& path)
{
    if (! validSlot (lane, slot))
        return;

    auto content = missingSlotContent (path);
    content.sourceRate = sampleSlots[lane][slot].sourceRate;
    content.serial = nextSlotSerial();
    replaceSlot (lane, slot, std::move (content));
}

SampleSlot DrumEngine::defaultSlotContent (int lane, int slot) const
{
    SampleSlot content;
    if (! validSlot (lane, slot))
        return content;

    const auto& defaults = defaultSamples[(size_t) lane];
    if (slot < (int) defaults.size())
    {
        const auto& sound = defaults[(size_t) slot];
        content.buffer = referToSound (*sound.octaves); // shares the kit's samples: nothing is copied
        content.name = sound.name;
        content.sourceRate = sound.sourceRate;
        content.octaves = sound.octaves;
        content.sharedAudio = sound.octaves;
    }
    else
    {
        content.sourceRate = sampleSlots[lane][slot].sourceRate;
    }
    return content;
}

void DrumEngine::resetSlotToDefault (int lane, int slot)
{
    if (! validSlot (lane, slot))
        return;

    auto content = defaultSlotContent (lane, slot);
    content.serial = nextSlotSerial();
    replaceSlot (lane, slot, std::move (content));
}

void DrumEngine::replaceSlot (int lane, int slot, SampleSlot&& content)
{
    if (! validSlot (lane, slot))
        return;

    // The new sound's rendered copy is made before the lock and the old one let go after it.
    auto rendered = renderSlot (content);
    {
        const juce::ScopedLock lock (sampleLock);
        std::swap (sampleSlots[lane][slot], content);
        std::swap (renderedSlots[lane][slot], rendered);
    }
    rendered = {};

    // The slot's old sound is kept or freed here, outside the lock.
    if (replacedSoundListener != nullptr)
        replacedSoundListener->soundReplaced (lane, slot, std::move (content));
}

DrumEngine::RenderedSlot DrumEngine::renderSlot (const SampleSlot& content) const
{
    const double rate = renderedRate.load();
    if (rate <= 0.0 || content.missing || content.buffer.getNumSamples() == 0)
        return {};

    // Built-in sounds are the same in every instance, so their copies are shared.
    const bool builtIn = content.path.isEmpty();
    return { content.serial, builtIn ? RenderedSound::shared (content.buffer, content.sourceRate, rate)
                                     : RenderedSound::make (content.buffer, content.sourceRate, rate) };
}

void DrumEngine::prepareRenderedSounds (double hostRate)
{
    if (! (hostRate > 0.0) || ! std::isfinite (hostRate))
        return;
    renderedRate.store (hostRate);

    for (int l = 0; l < numLanes; ++l)
        for (int j = 0; j < slotsPerLane; ++j)
        {
            RenderedSlot rendered;
            {
                // The message thread may be swapping a slot meanwhile: render under the lock.
                const juce::ScopedLock lock (sampleLock);
                const auto& slot = sampleSlots[l][j];
                const auto& current = renderedSlots[l][j];
                if (current.serial == slot.serial && current.sound != nullptr
                    && current.sound->plays (slot.buffer.getNumSamples(), slot.sourceRate, hostRate))
                    continue;
                rendered = renderSlot (slot);
                std::swap (renderedSlots[l][j], rendered);
            }
        }
}

size_t DrumEngine::renderedSoundBytes() const
{
    const juce::ScopedLock lock (sampleLock);
    std::vector<const RenderedSound*> counted;
    size_t bytes = 0;
    for (const auto& lane : renderedSlots)
        for (const auto& slot : lane)
            if (slot.sound != nullptr && std::find (counted.begin(), counted.end(), slot.sound.get()) == counted.end())
            {
                counted.push_back (slot.sound.get());
                bytes += slot.sound->bytes();
            }
    return bytes;
}

juce::uint64 DrumEngine::getSlotSerial (int lane, int slot) const noexcept
{
    return validSlot (lane, slot) ? sampleSlots[lane][slot].serial : 0;
}

} // namespace tindra
