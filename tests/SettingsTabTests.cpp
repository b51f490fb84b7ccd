/*
 * Drives the Settings page of the editor and checks what each control writes to the message strip
 * and to parameters, the engine or the processor. The SettingsPage fixture opens the real editor
 * on that page. Other tests build a SettingsTab alone with a FakePageContext, which records the
 * theme and message requests the page would send to its window. Host-side changes reach the page
 * through syncFromProcessor, which these tests call directly. Further tests pin down the pixel
 * layout, the theme colours, note naming and the search for a manual next to the binary.
 */
#include "editor/HelpTable.h"
#include "editor/ThemePalette.h"
#include "editor/TindraAudioProcessorEditor.h"
#include "tests/support/FakePageContext.h"
#include "tests/support/ProcessorRig.h"
#include "tests/support/SyntheticMouse.h"

#include <gtest/gtest.h>

using namespace tindra;

namespace
{
    // The tab index the fixture selects, so the Settings page is the current tab of the editor.
    constexpr int settingsPage = 4;


    /** A processor rig with the real editor open on the Settings page. */
    struct SettingsPage
    {
        // The rig runs at 48 kHz with 512-sample blocks. The standalone flag is passed through,
        // and it decides whether the MIDI and audio toggles appear in the top bar.
        explicit SettingsPage (bool standalone = false) : rig (48000.0, 512, standalone)
        {
            editor = std::make_unique<TindraAudioProcessorEditor> (*rig.processor);
            editor->getTabs().setCurrentTabIndex (settingsPage);
        }

        SettingsTab& tab() { return editor->getSettingsTab(); }
        DrumEngine& engine() { return rig.engine(); }
        juce::String strip() { return editor->getMessageStrip().getText(); }
        // This reads the raw parameter value, not the normalised one, so a MIDI channel of 16
        // reads as 16.0.
        float param (const juce::String& id) { return rig.processor->parameters.getRawParameterValue (id)->load(); }

        /** What a mouse click on a button does: toggling buttons flip their state with a
            synchronous notification, the others only run their click handler. */
        static void click (juce::Button& b)
        {
            // A toggling button changes state synchronously, so its listeners have run by the time
            // the test checks the strip.
            if (b.getClickingTogglesState())
                b.setToggleState (! b.getToggleState(), juce::sendNotificationSync);
            else
                b.onClick();
        }

        // The rig is declared before the editor, so members destroy in reverse and the editor goes
        // before the processor it refers to.
        ProcessorRig rig;
        std::unique_ptr<TindraAudioProcessorEditor> editor;
    };
}

//==============================================================================
TEST (SettingsTabMessages, everyControlReportsWhatItDid)
{
    SettingsPage page;
    auto& tab = page.tab();
    auto& e = page.engine();

    struct Case
    {
        const char* name;
        std::function<void()> act;
        juce::String message, helpKey;
        std::function<bool()> effect;
    };
    // The cases run in order on one page, and each relies on what the earlier ones left. MIDI In
    // reads "off" on the first click, so it starts on. The phase button is only shown once
    // polyrhythm is on, and it flips Drift, then Sync. Combo box ids are one above the value: id 1
    // is Off or Omni, id 17 is channel 16, id 6 is MIDI In channel 5.
    const Case cases[] = {
        { "MIDI In off", [&] { page.click (tab.getMidiInToggle()); }, "MIDI In: off", "drummidiin",
          [&] { return page.param ("drummidiin") == 0.0f; } },
        { "MIDI In on", [&] { page.click (tab.getMidiInToggle()); }, "MIDI In: on", "drummidiin",
          [&] { return page.param ("drummidiin") == 1.0f; } },
        { "MIDI Out off", [&] { page.click (tab.getMidiOutToggle()); }, "MIDI Out: off", "drummidiout",
          [&] { return page.param ("drummidiout") == 0.0f; } },
        { "Audio Out off", [&] { page.click (tab.getAudioOutToggle()); }, "Audio Out: off", "drumsoundout",
          [&] { return page.param ("drumsoundout") == 0.0f; } },
        { "Audio Out on", [&] { page.click (tab.getAudioOutToggle()); }, "Audio Out: on", "drumsoundout",
          [&] { return page.param ("drumsoundout") == 1.0f; } },
        { "Polyrhythm on", [&] { page.click (tab.getPolyrhythmToggle()); }, "Polyrhythm: on", "action.polyrhythm",
          [&] { return e.polyrhythm.load() && tab.getPhaseButton().isVisible(); } },
        { "Phase to Drift", [&] { page.click (tab.getPhaseButton()); }, "Poly phase: Drift", "action.polyphase",
          [&] { return ! e.phaseSync.load() && tab.getPhaseButton().getButtonText() == "Phase: Drift"; } },
        { "Phase to Sync", [&] { page.click (tab.getPhaseButton()); }, "Poly phase: Sync", "action.polyphase",
          [&] { return e.phaseSync.load() && tab.getPhaseButton().getButtonText() == "Phase: Sync"; } },
        { "Polyrhythm off", [&] { page.click (tab.getPolyrhythmToggle()); }, "Polyrhythm: off", "action.polyrhythm",
          [&] { return ! e.polyrhythm.load() && ! tab.getPhaseButton().isVisible(); } },
        { "Choke on", [&] { page.click (tab.getChokeToggle()); }, "Choke hats: on", "action.choke",
          [&] { return e.chokeHats.load() && page.rig.processor->undoHistory.canUndo(); } },
        { "Choke off", [&] { page.click (tab.getChokeToggle()); }, "Choke hats: off", "action.choke",
          [&] { return ! e.chokeHats.load(); } },
        { "Theme dark", [&] { page.click (tab.getThemeButton()); }, "Theme: Dark", "action.theme",
          [&] { return &page.editor->getPalette() == &darkPalette && tab.getThemeButton().getButtonText() == "Dark"
                       && page.editor->getStoredTheme() == 1; } },
        { "Theme light", [&] { page.click (tab.getThemeButton()); }, "Theme: Light", "action.theme",
          [&] { return &page.editor->getPalette() == &lightPalette && page.editor->getStoredTheme() == 0; } },
        { "Kick channel Off", [&] { tab.getChannelBox (0).setSelectedId (1, juce::sendNotificationSync); }, "Kick MIDI Ch: Off", "drumkickmidich",
          [&] { return page.param ("drumkickmidich") == 0.0f; } },
        { "Closed Hat channel 16", [&] { tab.getChannelBox (3).setSelectedId (17, juce::sendNotificationSync); }, "Closed Hat MIDI Ch: 16", "drumchatmidich",
          [&] { return page.param ("drumchatmidich") == 16.0f; } },
        { "Kick note 36 to 38", [&] { tab.getNoteStepper (0).setValue (38.0, true); }, "Kick MIDI Note: 38 (D2)", "drumkickmidinote",
          [&] { return page.param ("drumkickmidinote") == 38.0f && tab.getNoteNameLabel (0).getText() == "D2"; } },
        { "Cymbal note 127", [&] { tab.getNoteStepper (7).setValue (127.0, true); }, "Cymbal MIDI Note: 127 (G9)", "drumcymbalmidinote",
          [&] { return page.param ("drumcymbalmidinote") == 127.0f; } },
        { "Snare mute", [&] { page.click (tab.getMuteButton (1)); }, "Snare muted", "drumsnaremute",
          [&] { return page.param ("drumsnaremute") == 1.0f; } },
        { "Snare unmute", [&] { page.click (tab.getMuteButton (1)); }, "Snare unmuted", "drumsnaremute",
          [&] { return page.param ("drumsnaremute") == 0.0f; } },
        { "Open Hat solo", [&] { page.click (tab.getSoloButton (4)); }, "Open Hat solo on", "drumohatsolo",
          [&] { return page.param ("drumohatsolo") == 1.0f; } },
        { "Open Hat solo off", [&] { page.click (tab.getSoloButton (4)); }, "Open Hat solo off", "drumohatsolo",
          [&] { return page.param ("drumohatsolo") == 0.0f; } },
        { "MIDI In channel 5", [&] { tab.getMidiInChannelBox().setSelectedId (6, juce::sendNotificationSync); }, "MIDI In channel: 5",
          "action.midiinchannel", [&] { return page.rig.processor->midiInChannel.load() == 5; } },
        { "MIDI In channel Omni", [&] { tab.getMidiInChannelBox().setSelectedId (1, juce::sendNotificationSync); }, "MIDI In channel: Omni",
          "action.midiinchannel", [&] { return page.rig.processor->midiInChannel.load() == TindraAudioProcessor::omniChannel; } },
        { "manual link", [&] { tab.getManualLink().onClick(); }, "Opening manual...", "action.manual", [] { return true; } },
        { "maker link", [&] { tab.getMakerLink().onClick(); }, "Opening Quillfern...", "action.quillfern", [] { return true; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.act();
        // The strip must show the action's message joined with the help text found under the
        // case's key, by the same messageWithHelp the page uses.
        EXPECT_EQ (page.strip(), messageWithHelp (c.message, c.helpKey));
        EXPECT_TRUE (c.effect());
    }

    // The two links have no help text: their messages stand alone.
    EXPECT_EQ (lookupHelp ("action.manual"), "");
    // With empty help text, messageWithHelp for the two links gives their bare messages.
    EXPECT_EQ (lookupHelp ("action.quillfern"), "");
}

TEST (SettingsTabMessages, muteAndSoloExcludeEachOtherWhicheverWayTheChangeArrives)
{
    SettingsPage page;
    auto& tab = page.tab();

    // The clap lane is soloed first, so the mute click that follows has a solo to clear.
    page.click (tab.getSoloButton (2));
    page.click (tab.getMuteButton (2));           // by the page
    pumpMessages();                               // the other switch goes off on the loop's next turn
    EXPECT_EQ (page.param ("drumclapmute"), 1.0f);
    EXPECT_EQ (page.param ("drumclapsolo"), 0.0f);
    EXPECT_FALSE (tab.getSoloButton (2).getToggleState());
    // The strip shows only the mute message; turning the solo off does not replace it.
    EXPECT_EQ (page.strip(), messageWithHelp ("Clap muted", "drumclapmute"));

    // Changing the solo parameter through the rig, not through the page, must still clear the mute
    // and update both buttons once messages are pumped.
    page.rig.setLane (2, LaneParam::solo, 1.0f);   // by the host
    pumpMessages();
    EXPECT_EQ (page.param ("drumclapsolo"), 1.0f);
    EXPECT_EQ (page.param ("drumclapmute"), 0.0f);
    EXPECT_TRUE (tab.getSoloButton (2).getToggleState());
    EXPECT_FALSE (tab.getMuteButton (2).getToggleState());
}

TEST (SettingsTabMessages, aPageBuiltAloneAsksItsContext_andRecoloursNothingItself)
{
    ProcessorRig rig;
    FakePageContext context;
    // Built without an editor, the page sends theme changes to the fake context, which records
    // them in themes.
    SettingsTab tab (*rig.processor, context);
    tab.getThemeButton().onClick();
    EXPECT_EQ (context.themes, std::vector<int> { 1 });   // the window switches themes, not the page
    // The page keeps the light palette: it only asked for the change, and the window would do the
    // recolouring.
    EXPECT_EQ (&paletteOf (tab), &lightPalette);
    EXPECT_EQ (context.messages.strings.getLast(), messageWithHelp ("Theme: Dark", "action.theme"));

    // The phase button flips the engine's phaseSync directly even without an editor; it reads
    // false afterwards.
    tab.getPhaseButton().onClick();               // engine work still happens
    EXPECT_FALSE (rig.engine().phaseSync.load());
}

//==============================================================================
TEST (SettingsTabNotes, namesUseSharpsWithMiddleCInOctaveFour)
{
    // Notes are named with sharps, octave = note / 12 - 1: 60 is C4, 0 is C-1, and 127 is 10 × 12
    // + 7, so G in octave 9.
    const std::pair<int, const char*> cases[] = {
        { 0, "C-1" }, { 36, "C2" }, { 37, "C#2" }, { 38, "D2" }, { 42, "F#2" }, { 46, "A#2" },
        { 49, "C#3" }, { 60, "C4" }, { 69, "A4" }, { 127, "G9" },
    };
    for (const auto& [note, name] : cases)
        EXPECT_EQ (SettingsTab::noteName (note), name) << note;
}

// The page mirrors the processor every 100 ms while it is showing (syncFromProcessor is
// what the timer runs then; an editor in a test is never on screen).
TEST (SettingsTabNotes, hostChangesReachTheStepperWithinOneTickWithoutAMessage)
{
    SettingsPage page;
    auto& tab = page.tab();
    EXPECT_EQ (tab.getNoteStepper (0).getValue(), 36.0);
    EXPECT_EQ (tab.getNoteNameLabel (0).getText(), "C2");
    EXPECT_EQ (tab.getNoteNameLabel (3).getText(), "F#2");

    // A known message is posted first so the test can show that syncing from the processor writes
    // nothing to the strip.
    page.editor->postMessage ("before");
    // The note and both polyrhythm switches are changed behind the page's back, the way a host or
    // preset would.
    page.rig.setLane (0, LaneParam::midiNote, 38.0f);
    page.engine().polyrhythm = true;
    page.engine().phaseSync = false;
    tab.syncFromProcessor();

    EXPECT_EQ (tab.getNoteStepper (0).getValue(), 38.0);
    EXPECT_EQ (tab.getNoteNameLabel (0).getText(), "D2");
    EXPECT_TRUE (tab.getPolyrhythmToggle().getToggleState());
    EXPECT_TRUE (tab.getPhaseButton().isVisible());
    EXPECT_EQ (tab.getPhaseButton().getButtonText(), "Phase: Drift");
    EXPECT_EQ (page.strip(), "before");

    // A preset that turns polyrhythm off hides the phase button at the next tick.
    page.engine().polyrhythm = false;
    tab.syncFromProcessor();
    EXPECT_FALSE (tab.getPolyrhythmToggle().getToggleState());
    EXPECT_FALSE (tab.getPhaseButton().isVisible());
}

//==============================================================================
TEST (SettingsTabNotes, aRestoredMidiInChannelShowsAtOnce)
{
    SettingsPage page;
    auto& box = page.tab().getMidiInChannelBox();
    EXPECT_EQ (box.getText(), "Omni");
    // Seventeen entries: Omni plus channels 1 to 16.
    EXPECT_EQ (box.getNumItems(), 17);

    // A separate processor saves a state with channel 12, and the page's processor restores it.
    // The box shows the channel without a sync call, and the restore leaves the strip empty.
    TindraAudioProcessor saved;
    saved.midiInChannel.store (12);
    juce::MemoryBlock state;
    saved.getStateInformation (state);
    page.rig.processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (box.getText(), "12");
    EXPECT_EQ (page.strip(), "");
}

TEST (SettingsTabLayout, pluginAndStandaloneTopBars)
{
    struct Case { bool standalone; int polyX; };
    // In the standalone the polyrhythm toggle moves to x 254, where the plug-in places the MIDI In
    // toggle, because the three I/O toggles are hidden.
    for (const auto& c : { Case { false, 744 }, Case { true, 254 } })
    {
        SCOPED_TRACE (c.standalone ? "standalone" : "plug-in");
        SettingsPage page (c.standalone);
        auto& tab = page.tab();
        ASSERT_EQ (tab.getWidth(), 1012);

        for (auto* toggle : { &tab.getMidiInToggle(), &tab.getMidiOutToggle(), &tab.getAudioOutToggle() })
            EXPECT_EQ (toggle->isVisible(), ! c.standalone);
        if (! c.standalone)
        {
            EXPECT_EQ (tab.getMidiInToggle().getBounds(), juce::Rectangle<int> (254, 19, 110, 28));
            EXPECT_EQ (tab.getAudioOutToggle().getBounds(), juce::Rectangle<int> (554, 19, 110, 28));
        }
        EXPECT_EQ (tab.getPolyrhythmToggle().getBounds(), juce::Rectangle<int> (c.polyX, 19, 110, 28));
        // The phase button starts 126 pixels right of the 110-wide polyrhythm toggle, which leaves
        // a 16-pixel gap.
        EXPECT_EQ (tab.getPhaseButton().getX(), c.polyX + 126);
        EXPECT_GE (tab.getPhaseButton().getWidth(), 100);
        EXPECT_EQ (tab.getThemeButton().getBounds(), juce::Rectangle<int> (94, 19, 80, 28));

        // Turning polyrhythm on shows the phase button with the current phase.
        EXPECT_FALSE (tab.getPhaseButton().isVisible());
        page.engine().phaseSync = false;
        // phaseSync is cleared before the click, so the newly shown button must read Drift.
        page.click (tab.getPolyrhythmToggle());
        EXPECT_TRUE (tab.getPhaseButton().isVisible());
        EXPECT_EQ (tab.getPhaseButton().getButtonText(), "Phase: Drift");
    }
}

TEST (SettingsTabLayout, laneRowsAndTheCentredLinkRow)
{
    ProcessorRig rig;
    FakePageContext context;
    SettingsTab tab (*rig.processor, context);
    // The lane rows are checked at two widths to show that they are placed from the left edge and
    // do not move with the width.
    for (const int width : { 1012, 800 })
    {
        SCOPED_TRACE (width);
        tab.setBounds (0, 0, width, 556);
        for (int i = 0; i < 8; ++i)
        {
            // Row tops start at 122 and step by 44. The 28-high buttons sit 6 pixels below the row
            // top, and the name label fills a 40-high row.
            const int e = 122 + 44 * i;
            EXPECT_EQ (tab.getMuteButton (i).getBounds(), juce::Rectangle<int> (154, e + 6, 28, 28));
            EXPECT_EQ (tab.getSoloButton (i).getBounds(), juce::Rectangle<int> (188, e + 6, 28, 28));
            EXPECT_EQ (tab.getChannelBox (i).getBounds(), juce::Rectangle<int> (270, e + 6, 80, 28));
            EXPECT_EQ (tab.getNoteStepper (i).getBounds(), juce::Rectangle<int> (418, e + 6, 90, 28));
            EXPECT_EQ (tab.getNoteNameLabel (i).getBounds(), juce::Rectangle<int> (520, e, 60, 40));
        }

        // maker link, 6, "or", 6, manual link: centred in the panel from 16 to width - 16.
        const auto maker = tab.getMakerLink().getBounds(), orBox = tab.getOrLabel().getBounds(),
                   manual = tab.getManualLink().getBounds();
        EXPECT_EQ (orBox.getX(), maker.getRight() + 6);
        EXPECT_EQ (manual.getX(), orBox.getRight() + 6);
        // Centring is checked to within one pixel, since an odd leftover width cannot split evenly
        // between the two gaps.
        EXPECT_NEAR (maker.getX() - 16, (width - 16) - manual.getRight(), 1);
        // The link row sits at a fixed y of 503 for both widths.
        EXPECT_EQ (maker.getY(), 503);
    }
}

TEST (SettingsTabTheme, showThemeClampsAndNamesTheTheme)
{
    ProcessorRig rig;
    FakePageContext context;
    SettingsTab tab (*rig.processor, context);
    // showTheme treats anything above 1 as Dark and anything below 0 as Light.
    const std::pair<int, const char*> cases[] = { { 0, "Light" }, { 1, "Dark" }, { 5, "Dark" }, { -1, "Light" } };
    for (const auto& [theme, text] : cases)
    {
        tab.showTheme (theme);
        EXPECT_EQ (tab.getThemeButton().getButtonText(), text) << theme;
    }
}

TEST (SettingsTabTheme, coloursFollowThePalette)
{
    SettingsPage page;
    auto& tab = page.tab();
    // Themes are set through the editor, Dark then Light, so each pass checks colours applied
    // after a real switch.
    for (const int theme : { 1, 0 })
    {
        page.editor->setTheme (theme);
        const auto& p = paletteForTheme (theme);
        EXPECT_EQ (tab.getPolyrhythmToggle().findColour (juce::ToggleButton::textColourId), p.text);
        EXPECT_EQ (tab.getNoteNameLabel (2).findColour (juce::Label::textColourId), p.textDim);
        // The mute colour is fixed and does not come from the palette, so both themes must give
        // the same red.
        EXPECT_EQ (tab.getMuteButton (0).findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffc24a4a));
        EXPECT_EQ (tab.getSoloButton (0).findColour (juce::TextButton::buttonOnColourId), p.toggleOn);
        EXPECT_EQ (tab.getManualLink().findColour (juce::HyperlinkButton::textColourId), p.accent);
        EXPECT_EQ (tab.getThemeButton().getButtonText(), theme == 1 ? "Dark" : "Light");   // whoever switched it
    }
}

//==============================================================================
// The manual sits in the bundle the binary came from; without it the link goes to the web.
TEST (SettingsTabManual, theLocalManualIsFoundFromTheBinary)
{
    // A fresh temporary folder keeps the placed manuals apart from any earlier run.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tindra-manual", {});
    auto place = [&] (const juce::String& manualPath)
    {
        auto f = root.getChildFile (manualPath);
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("<html></html>");
        return f;
    };

    struct Case { const char* name; juce::String binary, manual; };
    const Case cases[] = {
        { "VST3 on Linux", "a/Tindra.vst3/Contents/x86_64-linux/Tindra.so", "a/Tindra.vst3/Contents/Resources/Manual/manual.html" },
        { "VST3 on Windows", "b/Tindra.vst3/Contents/x86_64-win/Tindra.vst3", "b/Tindra.vst3/Contents/Resources/Manual/manual.html" },
        { "VST3 on macOS", "c/Tindra.vst3/Contents/MacOS/Tindra", "c/Tindra.vst3/Contents/Resources/Manual/manual.html" },
        { "LV2", "d/Tindra.lv2/Tindra.so", "d/Tindra.lv2/Manual/manual.html" },
        { "standalone", "e/Standalone/Tindra", "e/Standalone/Manual/manual.html" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto binary = root.getChildFile (c.binary);
        // Before the manual file is written, the lookup gives a file that does not exist, which is
        // the condition for falling back to the web address.
        EXPECT_FALSE (SettingsTab::findLocalManual (binary).existsAsFile());   // not built: the web page
        const auto manual = place (c.manual);
        EXPECT_EQ (SettingsTab::findLocalManual (binary), manual);
    }
    // An empty File also gives a result that does not exist.
    EXPECT_FALSE (SettingsTab::findLocalManual (juce::File()).existsAsFile());
    root.deleteRecursively();

    // This test program has no manual beside it, so the link falls back to the web.
    EXPECT_EQ (SettingsTab::manualUrl().toString (false), SettingsTab::webManualAddress);
    // The maker address must come through juce::URL unchanged.
    EXPECT_EQ (juce::URL (SettingsTab::makerAddress).toString (false), "https://quillfern.com");
}
