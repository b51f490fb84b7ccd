// Lanes on outputs of their own: the layouts a host may ask for, and what each output plays.

#include "engine/ParameterLayout.h"
#include "engine/TindraAudioProcessor.h"
#include "tools/render/Bounce.h"
#include "tools/render/RenderTool.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace tindra;

namespace
{
using Set = juce::AudioChannelSet;
// Both helpers render at this rate and tempo, and the render tool is given the same values and the
// same bar count in SetUpTestSuite. Any mismatch would make the stems a different length from the
// live render, and the sample-count assertion in the stems test would fail.
constexpr double rate = 48000.0, bpm = 120.0;
constexpr int bars = 2;

// The value is in the parameter's own units (dB for EQ, -1..1 for pan) and is mapped through the
// parameter's range before it reaches the host. ASSERT_NE inside a void helper returns only from
// this helper, so an unknown id fails the test but the caller keeps running.
void setParameter (TindraAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** "Techno 1" with every lane's strip and the master bus away from neutral: a pan, EQs, a mute,
        and a master that compresses, boosts the lows and raises the level. */
juce::var busyState()
{
    TindraAudioProcessor p;
    p.presetStore.applyPresetById ("8875a11f");
    // Lanes the preset leaves empty get two hits a bar, so that every lane is heard.
    for (int scene = 0; scene < numScenes; ++scene)
        for (int l = 0; l < numLanes; ++l)
        {
            // A lane counts as empty only if it has no nonzero step in this scene across all
            // maxSteps steps.
            bool any = false;
            for (int k = 0; k < maxSteps; ++k)
                any = any || p.engine.steps[scene][l][k] != 0;
            // The two hits are eight steps apart and staggered per lane. For example, lane 3 gets
            // steps (3*3)%8 = 1 and 8+1 = 9.
            if (! any)
                p.engine.steps[scene][l][(l * 3) % 8] = p.engine.steps[scene][l][8 + (l * 3) % 8] = 1;
        }
    for (int l = 0; l < numLanes; ++l)
    {
        // Half volume on every lane keeps the sum below clipping even when the master volume is
        // raised to 1.2.
        setParameter (p, laneParamId (l, LaneParam::vol), 0.5f);
        // Spreads the lanes across the stereo field, from -0.7 for lane 0 to 0.7 for lane 7, in
        // steps of 0.2.
        setParameter (p, laneParamId (l, LaneParam::pan), -0.7f + 0.2f * (float) l);
    }
    setParameter (p, laneParamId (0, LaneParam::eqLow), 6.0f);
    setParameter (p, laneParamId (1, LaneParam::eqHigh), -9.0f);
    // Lane 4 is muted; the stems test relies on this and skips its "plays" checks for lane 4.
    setParameter (p, laneParamId (4, LaneParam::mute), 1.0f);
    setParameter (p, ParamIds::masterComp, 0.6f);
    setParameter (p, ParamIds::masterEqLow, 5.0f);
    setParameter (p, ParamIds::masterVol, 1.2f);
    // The returned state is applied to fresh processors in renderOutputs and written as JSON for
    // the render tool, so both paths start from the same settings.
    return p.captureState();
}

/** What a host hears from each output over a render from the start at a fixed tempo,
        played the way the render tool plays it. */
struct MultiOutRender
{
    // Has as many channels as the main bus, so one for a mono main output. Each lane buffer is
    // always stereo and starts cleared, so a lane without its own output stays silent.
    juce::AudioBuffer<float> main;
    std::array<juce::AudioBuffer<float>, numLanes> lanes;
    // Each peak is the largest meter value seen across all blocks of the render.
    float laneMeterPeak[numLanes] {};
    float masterMeterPeak = 0.0f;
};

struct Layout
{
    Set main = Set::stereo();
    // Lane indexes that get a stereo bus of their own; every other lane bus is disabled.
    std::set<int> ownOutputs;
    int missingChannels = 0; // the host's buffer has this many channels fewer than the layout
};

MultiOutRender renderOutputs (const juce::var& state, const Layout& wanted, int blockSize,
                              juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Undefined,
                              const std::set<int>& silencedLanes = {})
{
    // The wrapper type must be set before the processor is constructed, and it is reset straight
    // after so later processors are not affected.
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    TindraAudioProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    p.applyState (state);
    // Used for the reference render: a lane at zero volume stands in for a lane that has left the
    // main mix.
    for (const int lane : silencedLanes)
        setParameter (p, laneParamId (lane, LaneParam::vol), 0.0f);

    auto layout = p.getBusesLayout();
    // Bus 0 is the main output; bus 1 + l is lane l's own output.
    layout.outputBuses.getReference (0) = wanted.main;
    for (int l = 0; l < numLanes; ++l)
        layout.outputBuses.getReference (1 + l) = wanted.ownOutputs.count (l) > 0 ? Set::stereo() : Set::disabled();
    // In LV2 every bus is enabled regardless of the wanted layout, so the wanted layout is ignored
    // here.
    if (wrapper == juce::AudioProcessor::wrapperType_LV2)
        p.enableAllBuses(); // as the LV2 client does
    else
        EXPECT_TRUE (p.setBusesLayout (layout));

    const auto numSamples = (int) renderLengthInSamples (bars * 4.0, bpm, rate);
    FixedTempoPlayHead head (bpm, rate);
    p.setPlayHead (&head);
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);

    // The buffer given to processBlock can have fewer channels than the layout declares, mimicking
    // a host that passes a short buffer.
    const int numChannels = p.getTotalNumOutputChannels() - wanted.missingChannels;
    const int mainChannels = p.getChannelCountOfBus (false, 0);
    MultiOutRender out;
    out.main.setSize (mainChannels, numSamples);
    for (auto& lane : out.lanes)
    {
        lane.setSize (2, numSamples);
        lane.clear();
    }

    // Allocated at full block size once. setSize below keeps the allocation, only shortening the
    // final partial block.
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < numSamples;)
    {
        const int n = juce::jmin (blockSize, numSamples - done);
        buffer.setSize (numChannels, n, false, false, true);
        // The play head is moved to this block's first sample before each processBlock, so
        // tempo-synced playback matches a continuous render.
        head.setSamplePosition (done);
        p.processBlock (buffer, midi);
        midi.clear();

        for (int c = 0; c < mainChannels; ++c)
            out.main.copyFrom (c, done, buffer, c, 0, n);
        for (int l = 0; l < numLanes; ++l)
            if (p.getBus (false, 1 + l)->isEnabled())
            {
                // Looks up where the lane's first channel sits in the combined buffer.
                const int first = p.getChannelIndexInProcessBlockBuffer (false, 1 + l, 0);
                // Channels past the end of a short buffer are skipped, leaving zeros. For example,
                // with main stereo plus lanes 2 and 7, the layout has 6 channels. With 2 missing
                // the buffer has 4, so lane 2 gets channels 2-3 and lane 7 gets nothing.
                for (int c = 0; c < 2 && first + c < numChannels; ++c)
                    out.lanes[(size_t) l].copyFrom (c, done, buffer, first + c, 0, n);
            }

        for (int l = 0; l < numLanes; ++l)
            out.laneMeterPeak[l] = juce::jmax (out.laneMeterPeak[l], p.laneMeters[l].exchange (0.0f));
        out.masterMeterPeak = juce::jmax (out.masterMeterPeak, p.masterMeter.exchange (0.0f));
        done += n;
    }

    // The play head is a local object, so it is detached before it goes out of scope.
    p.setPlayHead (nullptr);
    return out;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Returns infinity for mismatched shapes so that both EXPECT_LE and EXPECT_EQ comparisons
    // fail.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int n = 0; n < a.getNumSamples(); ++n)
            worst = juce::jmax (worst, std::abs (a.getSample (c, n) - b.getSample (c, n)));
    return worst;
}

/** The render tool's stems of a state, read back from its 24-bit WAVs. */
class StemsFixture : public ::testing::Test
{
protected:
    // The bounce runs once for the whole suite. The statics are raw pointers created here and
    // deleted in TearDownTestSuite, and the random directory name keeps concurrent runs apart.
    static void SetUpTestSuite()
    {
        state = new juce::var (busyState());
        dir = new juce::File (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("tindra-lane-outputs-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())));
        dir->createDirectory();
        const auto stateFile = dir->getChildFile ("state.json");
        stateFile.replaceWithText (juce::JSON::toString (*state));

        std::ostringstream out, err;
        const juce::StringArray args { "--state", stateFile.getFullPathName(), "--bars", juce::String (bars),
                                       "--bpm", "120", "--rate", "48000", "--block", "300",
                                       "--stems", dir->getChildFile ("stems").getFullPathName(), "--quiet" };
        // Block size 300 here is one of the sizes the stems test renders, but the comparison to
        // the stems holds at every block size.
        ASSERT_EQ (runRenderTool (args, out, err, false), renderOk) << err.str();

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        stems = new std::array<juce::AudioBuffer<float>, numLanes>();
        for (int l = 0; l < numLanes; ++l)
        {
            // Stem files are numbered from 1. For example, lane 0 is read from "01 " + its long
            // name + ".wav".
            const auto name = juce::String::formatted ("%02d ", l + 1) + LaneTable[(size_t) l].longName + ".wav";
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (dir->getChildFile ("stems").getChildFile (name)));
            ASSERT_NE (reader, nullptr) << name;
            auto& stem = (*stems)[(size_t) l];
            stem.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            // Reads every channel from the start of the file into a buffer sized to the file.
            reader->read (&stem, 0, stem.getNumSamples(), 0, true, true);
        }
    }

    static void TearDownTestSuite()
    {
        dir->deleteRecursively();
        delete dir;
        delete state;
        delete stems;
    }

    static juce::var* state;
    static juce::File* dir;
    static std::array<juce::AudioBuffer<float>, numLanes>* stems;
};

juce::var* StemsFixture::state = nullptr;
juce::File* StemsFixture::dir = nullptr;
std::array<juce::AudioBuffer<float>, numLanes>* StemsFixture::stems = nullptr;

// Half a step of the stems' 24-bit WAVs, and a little for the rounding of reading them back.
constexpr float stemTolerance = 1.5e-7f;
} // namespace

TEST (LaneOutputs, layoutsAHostMayAsk)
{
    TindraAudioProcessor processor;
    // One main bus plus one bus per lane.
    ASSERT_EQ (processor.getBusCount (false), 1 + numLanes);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    for (int l = 0; l < numLanes; ++l)
    {
        const auto* bus = processor.getBus (false, 1 + l);
        EXPECT_EQ (bus->getName(), LaneTable[(size_t) l].longName);
        EXPECT_FALSE (bus->isEnabled()) << "a lane's own output waits for the host";
    }
    // Only the stereo main output is enabled by default.
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    struct Case
    {
        const char* name;
        Set main;
        std::vector<Set> lanes; // buses 1.., the rest disabled
        bool inputOn;
        // Whether the processor should support the layout and, when there is no input, accept it.
        bool accepted;
    };
    const auto st = Set::stereo(), mono = Set::mono(), off = Set::disabled();
    // A lanes list shorter than numLanes is padded with disabled buses.
    const Case cases[] = {
        { "the default", st, {}, false, true },
        { "a mono main output", mono, {}, false, true },
        { "every lane on its own output", st, { st, st, st, st, st, st, st, st }, false, true },
        { "a mix, with a mono main output", mono, { off, st, off, st, st }, false, true },
        { "the last lane only", st, { off, off, off, off, off, off, off, st }, false, true },
        { "a mono lane output", st, { st, mono }, false, false },
        { "a 5.1 lane output", st, { Set::create5point1() }, false, false },
        { "a 5.1 main output", Set::create5point1(), {}, false, false },
        { "a quadraphonic main output", Set::quadraphonic(), { st }, false, false },
        { "no main output, lanes on", off, { st, st }, false, false },
        { "an input", st, {}, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.main);
        for (int l = 0; l < numLanes; ++l)
            layout.outputBuses.add (l < (int) c.lanes.size() ? c.lanes[(size_t) l] : off);
        if (c.inputOn)
            layout.inputBuses.add (st);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted);
        // The input case is checked only through isBusesLayoutSupported. Cases run in sequence on
        // one processor, so a rejected layout leaves the last accepted one in place.
        if (! c.inputOn)
        {
            EXPECT_EQ (processor.setBusesLayout (layout), c.accepted);
        }
    }

    // Buses switched off again give back the default's channels.
    auto layout = processor.getBusesLayout();
    // Disables every lane bus and restores a stereo main, whatever the last case left.
    for (int bus = 1; bus < layout.outputBuses.size(); ++bus)
        layout.outputBuses.getReference (bus) = off;
    layout.outputBuses.getReference (0) = st;
    ASSERT_TRUE (processor.setBusesLayout (layout));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

// Both the host-type static and the next-plugin type are set for construction and then reset, so
// other tests see an undefined wrapper.
TEST (LaneOutputs, theStandaloneAppHasTheMainOutputAlone)
{
    // As the standalone wrapper sets it before it creates the plug-in.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    TindraAudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;

    // Without lane buses the processor has only the main output.
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_FALSE (processor.hasLaneOutputs());
    for (const auto& set : { Set::stereo(), Set::mono() })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        EXPECT_TRUE (processor.checkBusesLayoutSupported (layout)) << set.getDescription();
    }
}

// Each lane on its own output is its stem (the strip's output before the master bus); the main
// output is the other lanes through the master bus, exactly as if the lanes that left were
// silent. Every layout at several block sizes, against one bounce of the render tool.
TEST_F (StemsFixture, eachOwnOutputIsTheLanesStemAndTheMainOutputTheRestThroughTheMaster)
{
    struct Case
    {
        const char* name;
        Layout layout;
        // Usually the same set as the own outputs, except where a short buffer leaves a lane's bus
        // enabled but without channels.
        std::set<int> leaving; // the lanes that should have left the main mix
    };
    const Case cases[] = {
        { "every lane on its own output", { Set::stereo(), { 0, 1, 2, 3, 4, 5, 6, 7 } }, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { "kick, closed and muted open hat", { Set::stereo(), { 0, 3, 4 } }, { 0, 3, 4 } },
        { "a mono main output, the snare apart", { Set::mono(), { 1 } }, { 1 } },
        { "a buffer short of the cymbal's channels", { Set::stereo(), std::set<int> { 2, 7 }, 2 }, { 2 } },
    };

    for (const auto& c : cases)
        for (const int blockSize : { 300, 37, 2048 })
        {
            SCOPED_TRACE (juce::String (c.name) + ", blocks of " + juce::String (blockSize));
            const auto outputs = renderOutputs (*state, c.layout, blockSize);
            // The reference renders with the same main set, no own outputs, and the leaving lanes
            // at zero volume. The main output must match it exactly, hence the tolerance of 0.0f
            // at the check below.
            const auto reference = renderOutputs (*state, Layout { c.layout.main, {}, 0 }, blockSize, juce::AudioProcessor::wrapperType_Undefined, c.leaving);

            for (const int lane : c.leaving)
            {
                const auto& stem = (*stems)[(size_t) lane];
                ASSERT_EQ (stem.getNumSamples(), outputs.lanes[(size_t) lane].getNumSamples());
                EXPECT_LE (largestDifference (outputs.lanes[(size_t) lane], stem), stemTolerance) << "lane " << lane;
                // The muted lane's stem and meter are expected to be silent, so only its sample
                // match is checked.
                if (lane != 4) // muted
                {
                    EXPECT_GT (stem.getMagnitude (0, stem.getNumSamples()), 0.01f) << "lane " << lane << " plays";
                    EXPECT_GT (outputs.laneMeterPeak[lane], 0.0f) << "lane " << lane << "'s meter follows it";
                }
            }

            EXPECT_EQ (largestDifference (outputs.main, reference.main), 0.0f) << "the main output";
            // With every lane on its own output, nothing reaches the master, so the main output
            // and its meter must both read zero.
            if (c.leaving.size() == numLanes)
            {
                EXPECT_EQ (outputs.main.getMagnitude (0, outputs.main.getNumSamples()), 0.0f);
                EXPECT_EQ (outputs.masterMeterPeak, 0.0f) << "the master meter shows the main output";
            }
            else
            {
                EXPECT_GT (outputs.main.getMagnitude (0, outputs.main.getNumSamples()), 0.05f);
            }
        }
}

// In LV2 every port exists and every bus is on: the main output keeps the whole mix, as if no
// lane had an output of its own, and each lane's port carries a copy of its stem.
TEST_F (StemsFixture, inLv2TheMainOutputKeepsTheWholeMixAndEachPortCopiesItsLane)
{
    // Default Layout{} is passed, but LV2 enables every bus anyway. The plain render uses the
    // default layout with only the main output.
    const auto lv2 = renderOutputs (*state, {}, 300, juce::AudioProcessor::wrapperType_LV2);
    const auto plain = renderOutputs (*state, {}, 300);

    EXPECT_EQ (largestDifference (lv2.main, plain.main), 0.0f);
    EXPECT_GT (lv2.main.getMagnitude (0, lv2.main.getNumSamples()), 0.05f);
    for (int l = 0; l < numLanes; ++l)
        EXPECT_LE (largestDifference (lv2.lanes[(size_t) l], (*stems)[(size_t) l]), stemTolerance) << "lane " << l;
}

TEST (LaneOutputs, theStripSaysWhereEachLanePlays)
{
    TindraAudioProcessor processor;
    // Every lane goes to the main output by default.
    for (int l = 0; l < numLanes; ++l)
        EXPECT_EQ (processor.laneDestination (l), "Main");

    auto layout = processor.getBusesLayout();
    layout.outputBuses.getReference (1 + 3) = Set::stereo();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    // Bus 1 + 3 is the host's fifth output, counting the main output as the first.
    EXPECT_EQ (processor.laneDestination (3), "Out 5") << "the closed hat's output, the host's fifth";
    EXPECT_EQ (processor.laneDestination (2), "Main");

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    TindraAudioProcessor lv2;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    lv2.enableAllBuses();
    // In LV2 the main output keeps lane 0 and bus 1 also carries it, so both destinations are
    // shown.
    EXPECT_EQ (lv2.laneDestination (0), "Main + Out 2");
}
