// The audio thread must never touch the heap. Every allocation entry point
// (operator new in all its forms and, on glibc, malloc and friends) is
// replaced by a counting version; only allocations made on the test thread
// while processBlock runs are counted.

#include "tests/support/ScopedTempHome.h"
#include "tests/support/ProcessorRig.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
    // Set only by countAllocations on the thread that runs it, so allocations made by other
    // threads at the same time are never tallied.
    thread_local bool countingThisThread = false;
    // Running totals that only grow; a measurement takes the difference before and after, so
    // earlier counts never need resetting. Relaxed ordering is enough because the values are read
    // on the same thread that wrote them.
    std::atomic<long> newCalls { 0 }, mallocCalls { 0 };

    // Counts one operator new call, but only while the calling thread has counting switched on.
    void noteNew() noexcept
    {
        if (countingThisThread)
            newCalls.fetch_add (1, std::memory_order_relaxed);
    }

    // Counts one malloc-family call under the same per-thread switch as noteNew.
    void noteMalloc() noexcept
    {
        if (countingThisThread)
            mallocCalls.fetch_add (1, std::memory_order_relaxed);
    }
}

#if defined(__GLIBC__)
// On glibc the C allocation functions are replaced here and forward to glibc's internal __libc_
// entry points. This catches code that calls malloc directly, such as juce::HeapBlock, which
// operator new alone would miss.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    // Each allocating entry point counts once, whether or not the underlying call succeeds.
    void* malloc (size_t size) { noteMalloc(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size) { noteMalloc(); return __libc_calloc (count, size); }
    void* realloc (void* p, size_t size) { noteMalloc(); return __libc_realloc (p, size); }
    void* memalign (size_t alignment, size_t size) { noteMalloc(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) { noteMalloc(); return __libc_memalign (alignment, size); }
    // Follows the posix_memalign contract: zero on success, an error code on failure, with the
    // pointer written in both cases.
    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteMalloc();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }
    // Frees are not counted; only acquiring memory matters to the test.
    void free (void* p) { __libc_free (p); }
}

// These raw helpers back operator new and skip the counting malloc above, so one new is tallied
// once and not also as a malloc. A request of zero bytes becomes one byte so that new still
// returns a unique non-null pointer.
static void* rawAllocate (std::size_t size) { return __libc_malloc (size == 0 ? 1 : size); }
static void* rawAllocateAligned (std::size_t size, std::align_val_t a) { return __libc_memalign ((size_t) a, size == 0 ? 1 : size); }
static void rawFree (void* p) { __libc_free (p); }
#else
static void* rawAllocate (std::size_t size) { return std::malloc (size == 0 ? 1 : size); }
static void* rawAllocateAligned (std::size_t size, std::align_val_t a)
{
    // aligned_alloc requires a size that is a multiple of the alignment, so the size is rounded
    // up. For example, 10 bytes at 64-byte alignment gives (10 + 63) / 64 * 64 = 64, and 0 bytes
    // becomes 1 and then 64.
    return std::aligned_alloc ((size_t) a, ((size == 0 ? 1 : size) + (size_t) a - 1) / (size_t) a * (size_t) a);
}
static void rawFree (void* p) { std::free (p); }
#endif

// Throwing new: counts the call, then either returns memory or throws std::bad_alloc, as the
// standard requires of the replaceable operator.
static void* countedNew (std::size_t size)
{
    noteNew();
    if (auto* p = rawAllocate (size))
        return p;
    throw std::bad_alloc();
}

// Same as countedNew for over-aligned types, for example alignas(64), which the compiler routes to
// the align_val_t overloads.
static void* countedNewAligned (std::size_t size, std::align_val_t alignment)
{
    noteNew();
    if (auto* p = rawAllocateAligned (size, alignment))
        return p;
    throw std::bad_alloc();
}

// Every replaceable form of new is overridden: plain, array, nothrow and aligned. The nothrow
// forms count too and return null on failure instead of throwing.
void* operator new (std::size_t size) { return countedNew (size); }
void* operator new[] (std::size_t size) { return countedNew (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { noteNew(); return rawAllocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { noteNew(); return rawAllocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return countedNewAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedNewAligned (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { noteNew(); return rawAllocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { noteNew(); return rawAllocateAligned (size, a); }

// Every delete form returns memory to the same raw allocator that new used; the size and alignment
// arguments are not needed for that.
void operator delete (void* p) noexcept { rawFree (p); }
void operator delete[] (void* p) noexcept { rawFree (p); }
void operator delete (void* p, std::size_t) noexcept { rawFree (p); }
void operator delete[] (void* p, std::size_t) noexcept { rawFree (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { rawFree (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { rawFree (p); }
void operator delete (void* p, std::align_val_t) noexcept { rawFree (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { rawFree (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { rawFree (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { rawFree (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { rawFree (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { rawFree (p); }

using namespace tindra;

namespace
{
    /** Counts the heap calls made by f on this thread. */
    template <typename Function>
    long countAllocations (Function&& f)
    {
        // Reads the totals before switching counting on, so the load itself is never counted. The
        // function is not reentrant: a nested call would switch counting off early.
        const long before = newCalls.load() + mallocCalls.load();
        countingThisThread = true;
        f();
        countingThisThread = false;
        return newCalls.load() + mallocCalls.load() - before;
    }

    void store (ProcessorRig& rig, const juce::String& id, float value)
    {
        // Writes directly to the processor's atomic parameter value, the same value the audio
        // thread reads during a block.
        rig.processor->parameters.getRawParameterValue (id)->store (value);
    }

    void storeLane (ProcessorRig& rig, int lane, LaneParam p, float value)
    {
        store (rig, laneParamId (lane, p), value);
    }

    // One 16-bit mask per lane. Bit 15 - k selects step k, so the highest bit is step 0.
    constexpr int lanePatterns[numLanes] = { 0x8888, 0x0808, 0xAAAA, 0xFFFF, 0x2222, 0x9249, 0x4104, 0x8421 };
}

TEST (RealtimeAllocation, theCounterSeesEveryKindOfAllocation)
{
    // Self-check: each allocation path must be seen by the counter, or a zero count in the real
    // tests would prove nothing.
    EXPECT_EQ (countAllocations ([] { delete new int (1); }), 1);
    EXPECT_EQ (countAllocations ([] { delete[] new float[8]; }), 1);
    EXPECT_EQ (countAllocations ([] { struct alignas (64) Wide { float x[16]; }; delete new Wide; }), 1);
    // A string this long needs heap storage, so constructing it makes exactly one allocation.
    EXPECT_EQ (countAllocations ([] { juce::String s ("a fairly long string that cannot be stored inline"); }), 1);
    // At least one rather than exactly one, because the malloc-family count may include more than
    // one call.
    EXPECT_GE (countAllocations ([] { juce::HeapBlock<char> block (100); }), 1);   // malloc underneath
    EXPECT_GE (countAllocations ([] { juce::MidiBuffer m; m.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0); }), 1);
}

/** The bus layouts the busy run goes through, one after another between activations: the main
    output alone, then lanes on their own outputs, and a host whose buffer lacks the last lane's. */
struct BusyLayout
{
    // Label printed when the layout cannot be applied.
    const char* name;
    std::vector<int> ownOutputs; // lanes switched on
    int missingChannels = 0;     // fewer channels in the buffer than the layout has
};

// Drives 30000 blocks through one processor, split evenly over the given layouts, while random
// host and editor changes happen between blocks. Heap calls are counted only inside processBlock.
void runBusyBlocks (const std::vector<BusyLayout>& layouts)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 128;
    ProcessorRig rig (rate, blockSize);
    auto& e = rig.engine();

    // Two patterns, s = 0 and 1. A set bit gives step k the value 1 + (k + s) % 4, cycling 1 to 4;
    // a clear bit gives 0.
    for (int s = 0; s < 2; ++s)
        for (int l = 0; l < numLanes; ++l)
            for (int k = 0; k < 16; ++k)
                e.steps[s][l][k] = (lanePatterns[l] >> (15 - k)) & 1 ? 1 + (k + s) % 4 : 0;
    e.setChainSlot (0, 0, 1);
    e.insertChainSlot (1, 1, 1);

    // A groove: chances, repeats and early and late nudges on most steps.
    for (int s = 0; s < 2; ++s)
        for (int l = 0; l < numLanes; ++l)
            for (int k = 0; k < 16; ++k)
            {
                // Deterministic spread. Where (k * 37 + l * 11) % 3 is 0, for example k = 0 and l
                // = 0, chance is 40; otherwise it is 100.
                e.patterns.setStepAttribute (s, l, k, StepAttribute::chance, (k * 37 + l * 11) % 3 == 0 ? 40 : 100);
                // Repeats cycle from 1 to 4.
                e.patterns.setStepAttribute (s, l, k, StepAttribute::repeats, 1 + (k + l) % 4);
                // The nudge is one of -50, -25, 0, 25 or 50. For example k = 1, l = 0 gives 13 % 5
                // = 3, so (3 - 2) * 25 = 25.
                e.patterns.setStepAttribute (s, l, k, StepAttribute::nudge, ((k * 13 + l * 7) % 5 - 2) * 25);
            }

    for (int l = 0; l < numLanes; ++l)
    {
        rig.setLane (l, LaneParam::eqLow, 3.0f + (float) l);
        rig.setLane (l, LaneParam::eqMid, -4.0f);
        rig.setLane (l, LaneParam::eqHigh, 2.5f);
        rig.setLane (l, LaneParam::pan, -0.8f + 0.2f * (float) l);
        rig.setLane (l, LaneParam::midiCh, (float) (l + 1));
    }
    rig.set (ParamIds::masterEqLow, 4.0f);
    rig.set (ParamIds::masterEqMid, -2.0f);
    rig.set (ParamIds::masterEqHigh, 3.0f);
    rig.set (ParamIds::masterComp, 0.5f);
    rig.head.playing = true;
    // Reserves MIDI storage up front so that events written during processBlock fit without
    // growing the buffer inside the counted call.
    rig.midi.ensureSize (4096);

    // A fixed seed makes each run replay the same sequence of changes.
    juce::Random random (77);
    long allocations = 0;
    int blocksWithSound = 0, blocksWithMidiOut = 0;
    int numChannels = 2;
    // With four layouts this is 7500 blocks each; with one layout, the whole run.
    const int blocksPerLayout = 30000 / (int) layouts.size();

    for (int b = 0; b < 30000; ++b)
    {
        // Skips the first 300 blocks after each layout change, so that allocations made while
        // warming up after preparation are not charged.
        const bool measuring = b % blocksPerLayout >= 300;   // after warming up

        // A new layout between activations, as a host switches outputs on and off.
        if (b % blocksPerLayout == 0 && (size_t) (b / blocksPerLayout) < layouts.size())
        {
            const auto& wanted = layouts[(size_t) (b / blocksPerLayout)];
            auto layout = rig.processor->getBusesLayout();
            // Disables every auxiliary output first, then enables stereo only on the listed lanes.
            // Bus 1 + lane belongs to that lane.
            for (int bus = 1; bus < layout.outputBuses.size(); ++bus)
                layout.outputBuses.getReference (bus) = juce::AudioChannelSet::disabled();
            for (const int lane : wanted.ownOutputs)
                layout.outputBuses.getReference (1 + lane) = juce::AudioChannelSet::stereo();
            // Release, then relayout, then prepare, in the order a host uses. Preparation happens
            // outside the counted call, so it may allocate.
            rig.processor->releaseResources();
            ASSERT_TRUE (rig.processor->setBusesLayout (layout)) << wanted.name;
            rig.processor->prepareToPlay (rate, blockSize);
            // A nonzero missingChannels hands processBlock fewer channels than the layout
            // announces, for example two fewer when the last lane's stereo pair is absent.
            numChannels = rig.processor->getTotalNumOutputChannels() - wanted.missingChannels;
            // Allocated at the largest block size here, outside counting. Later resizes up to 8192
            // samples can then reuse this storage.
            rig.buffer.setSize (numChannels, 8192);
        }

        // Between blocks, as a host and the editor would: move parameters, the transport, the pattern.
        const int lane = random.nextInt (numLanes);
        // Picks one of twelve kinds of change. The parameter changes apply to the single randomly
        // chosen lane.
        switch (random.nextInt (12))
        {
            case 0:  storeLane (rig, lane, LaneParam::eqLow, random.nextFloat() * 24.0f - 12.0f); break;
            case 1:  storeLane (rig, lane, LaneParam::eqHigh, random.nextFloat() * 24.0f - 12.0f); break;
            case 2:  storeLane (rig, lane, LaneParam::pan, random.nextFloat() * 2.0f - 1.0f); break;
            case 3:  storeLane (rig, lane, LaneParam::vol, random.nextFloat()); break;
            case 4:  storeLane (rig, lane, LaneParam::mute, random.nextInt (5) == 0 ? 1.0f : 0.0f); break;
            case 5:  storeLane (rig, lane, LaneParam::midiNote, (float) (30 + random.nextInt (20))); break;
            case 6:  store (rig, ParamIds::masterEqMid, random.nextFloat() * 24.0f - 12.0f); break;
            case 7:  store (rig, ParamIds::masterComp, random.nextInt (4) == 0 ? 0.0f : 0.5f); break;
            case 8:  store (rig, ParamIds::swing, random.nextFloat()); break;
            case 9:  store (rig, ParamIds::arrangerOn, random.nextInt (3) == 0 ? 1.0f : 0.0f); break;
            case 10: e.polyrhythm = random.nextInt (4) == 0; break;
            case 11: e.chokeHats = ! e.chokeHats.load(); break;
            default: break;
        }
        if (random.nextInt (200) == 0)
            rig.head.playing = ! rig.head.playing;
        if (random.nextInt (300) == 0)
            rig.head.ppq = random.nextDouble() * 16.0;
        if (random.nextInt (500) == 0)
            e.requestAudition (lane, random.nextInt (slotsPerLane));

        if (random.nextInt (50) == 0)
            e.patterns.setStepAttribute (random.nextInt (2), lane, random.nextInt (16), StepAttribute::nudge, random.nextInt (101) - 50);

        rig.midi.clear();
        if (random.nextInt (10) == 0)
        {
            // Incoming MIDI on some blocks: a random note-on at a random sample position, a
            // note-off on the last sample and a controller change at sample 3.
            rig.midi.addEvent (juce::MidiMessage::noteOn (1, 36 + random.nextInt (14), (juce::uint8) (1 + random.nextInt (127))), random.nextInt (blockSize));
            rig.midi.addEvent (juce::MidiMessage::noteOff (1, 40), blockSize - 1);
            rig.midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 3);
        }

        // Mostly the announced size, now and then smaller, and sometimes a host's largest block.
        const int n = random.nextInt (50) == 0 ? 8192 : random.nextInt (8) == 0 ? 1 + random.nextInt (blockSize) : blockSize;
        // Asks JUCE to avoid reallocating and skips clearing, so resizing within the capacity set
        // earlier reuses memory.
        rig.buffer.setSize (numChannels, n, false, false, true);

        const long count = countAllocations ([&] { rig.processor->processBlock (rig.buffer, rig.midi); });
        // Advances the playhead by the samples just processed, so the next block continues the
        // timeline.
        rig.head.advance (n, rate);

        if (measuring)
        {
            allocations += count;
            // Only channel 0 is checked for sound.
            blocksWithSound += rig.buffer.getMagnitude (0, n) > 0.0f ? 1 : 0;
            blocksWithMidiOut += rig.midi.isEmpty() ? 0 : 1;
        }
    }

    // The totals in the message cover every counted call, including those in warm-up blocks.
    EXPECT_EQ (allocations, 0) << newCalls.load() << " operator new, " << mallocCalls.load() << " malloc-family calls";
    // These lower bounds guard against a silent or stalled run passing the zero-allocation check
    // trivially.
    EXPECT_GT (blocksWithSound, 20000);     // the run really was busy
    EXPECT_GT (blocksWithMidiOut, 1000);
}

TEST (RealtimeAllocation, busyBlocksNeverTouchTheHeap)
{
    // A single layout: no lane outputs and no missing channels.
    runBusyBlocks ({ { "the main output", {} } });
}

TEST (RealtimeAllocation, busyBlocksOnLaneOutputsNeverTouchTheHeap)
{
    // Four layouts in sequence, so each layout change exercises the processor's relayout path
    // before its 7300 measured blocks.
    runBusyBlocks ({ { "every lane on its own output", { 0, 1, 2, 3, 4, 5, 6, 7 } },
                     { "the main output", {} },
                     { "three lanes on their own", { 1, 3, 4 } },
                     { "a buffer short of the last lane's channels", { 0, 6, 7 }, 2 } });
}

// Tune, decay, filter and drive automated on every lane while a busy pattern plays: the
// band-limited voices, the decay envelopes, the gliding filters and the drive stay off the heap.
TEST (RealtimeAllocation, shapedAndAutomatedLanesNeverTouchTheHeap)
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 256;
    ProcessorRig rig (rate, blockSize);
    auto& e = rig.engine();

    for (int l = 0; l < numLanes; ++l)
        for (int k = 0; k < 16; ++k)
            e.steps[0][l][k] = (lanePatterns[l] >> (15 - k)) & 1 ? 1 + k % 4 : 0;
    // Every lane is switched into per-step mode before playing.
    for (int l = 0; l < numLanes; ++l)
        e.storePerStepMode (l, true);
    rig.head.playing = true;

    juce::Random random (78);
    long allocations = 0;
    int blocksWithSound = 0;

    for (int b = 0; b < 12000; ++b)
    {
        for (int l = 0; l < numLanes; ++l)
        {
            // Each lane changes tune and decay in about 1 of 8 blocks, and filter and drive in 1
            // of 3. A quarter of those changes snap to a neutral value, so transitions from and
            // back to neutral are covered.
            if (random.nextInt (8) == 0)
                storeLane (rig, l, LaneParam::tune, random.nextInt (4) == 0 ? 0.0f : random.nextFloat() * 48.0f - 24.0f);
            if (random.nextInt (8) == 0)
                storeLane (rig, l, LaneParam::decay, random.nextInt (4) == 0 ? 1.0f : random.nextFloat());
            if (random.nextInt (3) == 0)
                storeLane (rig, l, LaneParam::filter, random.nextInt (4) == 0 ? 0.0f : random.nextFloat() * 2.0f - 1.0f);
            if (random.nextInt (3) == 0)
                storeLane (rig, l, LaneParam::drive, random.nextInt (4) == 0 ? 0.0f : random.nextFloat());
        }
        if (random.nextInt (300) == 0)
            rig.head.playing = ! rig.head.playing;

        rig.midi.clear();
        // Same scheme as the busy run: occasionally a 4096-sample block, sometimes a short one,
        // otherwise blockSize.
        const int n = random.nextInt (40) == 0 ? 4096 : random.nextInt (6) == 0 ? 1 + random.nextInt (blockSize) : blockSize;
        rig.buffer.setSize (2, n, false, false, true);

        const long count = countAllocations ([&] { rig.processor->processBlock (rig.buffer, rig.midi); });
        rig.head.advance (n, rate);

        // The first 100 blocks are warm-up and are not counted.
        if (b >= 100)
        {
            allocations += count;
            blocksWithSound += rig.buffer.getMagnitude (0, n) > 0.0f ? 1 : 0;
        }
    }

    EXPECT_EQ (allocations, 0) << newCalls.load() << " operator new, " << mallocCalls.load() << " malloc-family calls";
    EXPECT_GT (blocksWithSound, 5000);   // the run really was busy (decays and stops leave gaps)
}

// The temporary home directory lives for the whole run. JUCE is initialised in an inner scope, so
// it shuts down before that directory is removed.
int main (int argc, char** argv)
{
    // Keep the processor's preset store away from the real user's files.
    const tindra::ScopedTempHome home ("tindra-realtime");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        testing::InitGoogleTest (&argc, argv);
        // The result is kept outside the scope so it survives the JUCE shutdown.
        result = RUN_ALL_TESTS();
    }
    return result;
}
