#pragma once

#include "engine/TindraAudioProcessor.h"
#include "tests/support/FakePlayHead.h"

#include <memory>

namespace tindra
{

/** A prepared processor wired to a FakePlayHead, with an empty pattern, swing 0,
    the arranger off and every other parameter at its default. */
struct ProcessorRig
{
    explicit ProcessorRig (double rate = 48000.0, int blockSize = 512, bool standalone = false)
        : sampleRate (rate)
    {
        // The wrapper type is fixed when the processor is constructed.
        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_Undefined);
        processor = std::make_unique<TindraAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        for (auto* p : processor->getParameters())
            p->setValueNotifyingHost (p->getDefaultValue());
        set (ParamIds::swing, 0.0f);
        clearPattern();
        engine().hostSceneOverride = -1;   // resetting "drumscene" above counts as host automation

        processor->setPlayHead (&head);
        processor->prepareToPlay (rate, blockSize);
        buffer.setSize (2, blockSize);
        midi.ensureSize (4096);
    }

    ~ProcessorRig() { processor->setPlayHead (nullptr); }

    DrumEngine& engine() { return processor->engine; }

    /** Sets a parameter as the host does (listeners run). */
    void set (const juce::String& id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        jassert (p != nullptr);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void setLane (int lane, LaneParam param, float value) { set (laneParamId (lane, param), value); }

    /** Every step of every scene empty at full volume, 16 steps per lane, polyrhythm off, chain reset. */
    void clearPattern()
    {
        auto& e = engine();
        for (int s = 0; s < numScenes; ++s)
            for (int l = 0; l < numLanes; ++l)
            {
                e.laneStepCounts[s][l] = 16;
                e.laneLengths[s][l] = 16;
                for (int k = 0; k < maxSteps; ++k)
                {
                    e.steps[s][l][k] = 0;
                    e.stepVolumes[s][l][k] = 1.0f;
                }
            }
        e.polyrhythm = false;
        e.phaseSync = true;
        e.resetChain();
        e.setEditedScene (0);
    }

    /** Puts a mono sound into a slot. */
    void loadSound (int lane, int slot, const std::vector<float>& samples, double sourceRate)
    {
        juce::AudioBuffer<float> sound (1, (int) samples.size());
        sound.copyFrom (0, 0, samples.data(), (int) samples.size());
        auto octaves = std::make_shared<const OctaveCopies> (makeOctaveCopies (sound));

        const juce::ScopedLock lock (engine().sampleLock);
        auto& s = engine().sampleSlots[lane][slot];
        s.buffer = std::move (sound);
        s.octaves = std::move (octaves);
        s.sourceRate = sourceRate;
    }

    /** Runs one block of numSamples (input MIDI is whatever the test put in midi), then moves the play head on. */
    void process (int numSamples)
    {
        buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);
        processor->processBlock (buffer, midi);
        head.advance (numSamples, sampleRate);
    }

    double sampleRate;
    FakePlayHead head;
    std::unique_ptr<TindraAudioProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

} // namespace tindra

namespace tindra
{

/** Follows a MIDI output stream and checks that it stays balanced: every
    note-off ends a note-on of the same channel and note, and events lie inside their block. */
struct NoteLedger
{
    int sounding[16][128] {};
    int noteOns = 0, noteOffs = 0;
    juce::String firstFault;

    void read (const juce::MidiBuffer& midi, int numSamples)
    {
        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();
            if (metadata.samplePosition < 0 || metadata.samplePosition >= numSamples)
                fault ("event outside its block at " + juce::String (metadata.samplePosition));

            if (m.isNoteOn())
            {
                ++noteOns;
                ++sounding[m.getChannel() - 1][m.getNoteNumber()];
            }
            else if (m.isNoteOff())
            {
                ++noteOffs;
                auto& count = sounding[m.getChannel() - 1][m.getNoteNumber()];
                if (count == 0)
                    fault ("note-off without a note-on: channel " + juce::String (m.getChannel())
                           + " note " + juce::String (m.getNoteNumber()));
                else
                    --count;
            }
            else
            {
                fault ("unexpected event " + m.getDescription());
            }
        }
    }

    int stillSounding() const
    {
        int total = 0;
        for (const auto& channel : sounding)
            for (int count : channel)
                total += count;
        return total;
    }

private:
    void fault (const juce::String& text)
    {
        if (firstFault.isEmpty())
            firstFault = text;
    }
};

} // namespace tindra
