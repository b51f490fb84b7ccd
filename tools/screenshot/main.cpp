// Renders the real editor offscreen, page by page, into PNG files:
//
//   tindra-screenshot OUT_DIR [--preset NAME] [--page NAME] [--theme light|dark]
//                     [--scale 1|2] [--wrapper plugin|standalone] [--polyrhythm] [--play SECONDS]
//                     [--lane-outputs]
//                     [--missing-sample] [--in-project-sample] [--drop-hover]
//
// Without filters it writes every page in both themes, as plug-in and as standalone,
// at 1x and 2x: OUT_DIR/<wrapper>-<theme>-<scale>x-<page>.png. The user's own settings
// and presets are never touched (HOME points at a temporary folder while it runs).

#include "editor/TindraAudioProcessorEditor.h"
#include "editor/ThemePalette.h"
#include "engine/TindraAudioProcessor.h"
#include "tests/support/FakePlayHead.h"
#include "tests/support/ScopedTempHome.h"

#include <BinaryData.h>

#include <iostream>

namespace
{
struct Options
{
    juce::File outDir;
    juce::String preset, page, theme, wrapper;
    int scale = 0;
    bool polyrhythm = false, missingSample = false, inProjectSample = false, dropHover = false;
    bool laneOutputs = false; // the host has switched on the snare's and the open hat's own outputs
    double playSeconds = 0.0;
};

bool parse (int argc, char** argv, Options& o)
{
    if (argc < 2)
        return false;
    o.outDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        auto next = [&]() -> juce::String { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };
        if (arg == "--preset") o.preset = next();
        else if (arg == "--page") o.page = next();
        else if (arg == "--theme") o.theme = next();
        else if (arg == "--scale") o.scale = next().getIntValue();
        else if (arg == "--wrapper") o.wrapper = next();
        else if (arg == "--polyrhythm") o.polyrhythm = true;
        else if (arg == "--lane-outputs") o.laneOutputs = true;
        else if (arg == "--missing-sample") o.missingSample = true;
        else if (arg == "--in-project-sample") o.inProjectSample = true;
        else if (arg == "--drop-hover") o.dropHover = true;
        else if (arg == "--play") o.playSeconds = next().getDoubleValue();
        else return false;
    }
    return true;
}

/** Plays the processor for a while so that play positions and meters have something to show:
    the standalone on its own transport, the plug-in under a playing host (a fake play head). */
struct Player
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 512;

    Player (tindra::TindraAudioProcessor& p, double seconds) : processor (p), active (seconds > 0.0)
    {
        if (! active)
            return;
        head.playing = true;
        if (! processor.isStandalone())
            processor.setPlayHead (&head);
        processor.prepareToPlay (rate, block);
        if (processor.isStandalone())
            processor.setStandalonePlaying (true);
        render (seconds);
    }

    ~Player() { processor.setPlayHead (nullptr); }

    void render (double seconds)
    {
        for (int done = 0; done < (int) (seconds * rate); done += block)
        {
            midi.clear();
            processor.processBlock (buffer, midi);
            head.advance (block, rate);
        }
    }

    /** Plays on for a moment with the editor open, ticking the pages that follow playback
        (meters, play marker) as their timers would. */
    void settle (tindra::TindraAudioProcessorEditor& editor)
    {
        if (! active)
            return;
        for (int tick = 0; tick < 12; ++tick)
        {
            render (1.0 / 30.0);
            editor.getMixerTab().timerTick();
            editor.getArrangerTab().timerTick();
        }
    }

    tindra::TindraAudioProcessor& processor;
    const bool active;
    tindra::FakePlayHead head;
    juce::AudioBuffer<float> buffer { 2, block };
    juce::MidiBuffer midi;
};

int renderAll (const Options& o)
{
    if (! o.outDir.createDirectory())
    {
        std::cerr << "cannot create " << o.outDir.getFullPathName() << "\n";
        return 1;
    }

    int written = 0;
    for (const juce::String wrapper : { "plugin", "standalone" })
    {
        if (o.wrapper.isNotEmpty() && o.wrapper != wrapper)
            continue;

        const bool standalone = wrapper == "standalone";
        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_Undefined);
        tindra::TindraAudioProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        if (o.laneOutputs && ! standalone)
        {
            auto layout = processor.getBusesLayout();
            for (const int bus : { 2, 5 })
                layout.outputBuses.getReference (bus) = juce::AudioChannelSet::stereo();
            processor.setBusesLayout (layout);
        }

        if (o.preset.isNotEmpty())
        {
            bool found = false;
            for (const auto& entry : processor.presetStore.getPresets())
                if (entry.name.equalsIgnoreCase (o.preset))
                    found = processor.presetStore.applyPresetById (entry.id);
            if (! found)
            {
                std::cerr << "no preset named \"" << o.preset << "\"\n";
                return 1;
            }
        }
        if (o.polyrhythm)
        {
            // One lane of 5 steps over 16, one of 6 steps over 3.
            auto& engine = processor.engine;
            const int scene = engine.editedScene.load();
            engine.polyrhythm = true;
            engine.laneStepCounts[scene][0] = 5;
            engine.laneLengths[scene][0] = 16;
            engine.laneStepCounts[scene][1] = 6;
            engine.laneLengths[scene][1] = 3;
        }
        if (o.missingSample)
        {
            // A user file that was moved away since the state was saved: the kick's slot 2.
            const juce::String path ("/home/musician/Samples/Kick From Tape.wav");
            processor.engine.markSlotMissing (0, 1, path);
            processor.missingSamples.add (juce::File (path).getFileName());
        }
        if (o.inProjectSample)
        {
            // A user file gone since the project was saved, played from the project's copy: the
            // snare's slot 1 (a built-in sound's bytes stand in for the user's file).
            int size = 0;
            const auto* bytes = BinaryData::getNamedResource ("Snare_3_wav", size);
            tindra::SampleSlot content;
            juce::String problem;
            if (bytes != nullptr
                && processor.engine.readProjectSound ("/home/musician/Samples/Snare Room.wav", tindra::SoundFileCopy::ofBytes (bytes, (size_t) size),
                                                      content, problem)
                       == tindra::DrumEngine::ProjectSound::fromProject)
                processor.engine.replaceSlot (1, 0, std::move (content));
        }
        Player player (processor, o.playSeconds);

        for (const juce::String theme : { "light", "dark" })
        {
            if (o.theme.isNotEmpty() && o.theme != theme)
                continue;
            for (const int scale : { 1, 2 })
            {
                if (o.scale != 0 && o.scale != scale)
                    continue;

                tindra::TindraAudioProcessorEditor editor (processor);
                editor.setTheme (theme == "dark" ? 1 : 0);
                if (o.preset.isNotEmpty())
                {
                    // Show the preset as if it had been chosen in the preset bar.
                    auto& box = editor.getPresetBox();
                    for (int i = 0; i < box.getNumItems(); ++i)
                        if (box.getItemText (i).equalsIgnoreCase (o.preset))
                            box.setSelectedItemIndex (i, juce::dontSendNotification);
                }
                editor.setSize (tindra::TindraAudioProcessorEditor::NominalWidth * scale, editor.getNominalHeight() * scale);
                if (o.missingSample)
                    editor.refreshFromProcessor();   // as after the host restored the state

                auto& tabs = editor.getTabs();
                for (int t = 0; t < tabs.getNumTabs(); ++t)
                {
                    const auto page = tabs.getTabNames()[t];
                    if (o.page.isNotEmpty() && ! o.page.equalsIgnoreCase (page))
                        continue;
                    tabs.setCurrentTabIndex (t);
                    if (o.dropHover)
                    {
                        // A sound file dragged in from the file manager, hovering over the
                        // snare's name on the Grid page and the closed hat's slot 2 on the Samples page.
                        const juce::StringArray files { "/home/musician/Samples/Rim Shot.flac" };
                        const auto lane = editor.getDrumTab().laneDropBounds (1).getCentre();
                        const auto cell = editor.getSamplesTab().getCellBounds (3, 1).getCentre();
                        editor.getDrumTab().fileDragEnter (files, lane.x, lane.y);
                        editor.getSamplesTab().fileDragEnter (files, cell.x, cell.y);
                    }
                    player.settle (editor);
                    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
                    const auto file = o.outDir.getChildFile (wrapper + "-" + theme + "-" + juce::String (scale) + "x-"
                                                             + page.toLowerCase() + ".png");
                    file.deleteFile();
                    juce::FileOutputStream out (file);
                    juce::PNGImageFormat png;
                    if (! out.openedOk() || ! png.writeImageToStream (image, out))
                    {
                        std::cerr << "cannot write " << file.getFullPathName() << "\n";
                        return 1;
                    }
                    ++written;
                }
            }
        }
    }
    std::cout << "wrote " << written << " PNG files to " << o.outDir.getFullPathName() << "\n";
    return written > 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::cerr << "usage: tindra-screenshot OUT_DIR [--preset NAME] [--page NAME] [--theme light|dark] [--scale 1|2]\n"
                     "                         [--wrapper plugin|standalone] [--polyrhythm] [--play SECONDS]\n"
                     "                         [--missing-sample] [--in-project-sample] [--drop-hover]\n";
        return 2;
    }
    const tindra::ScopedTempHome home ("tindra-screenshot");
    juce::ScopedJuceInitialiser_GUI gui;
    return renderAll (options);
}
