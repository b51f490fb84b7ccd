/*
 * Builds the settings page: host routing toggles, polyrhythm, phase and hat-choke switches, a MIDI
 * input channel, a theme button, an eight-row table of each lane's mute, solo, MIDI channel and
 * note, and two links. Controls with attachments need no syncing here. The engine flags, the input
 * channel and the note steppers are written on click and read back by syncFromProcessor, which
 * runs at construction, every syncIntervalMs while the page is on screen, and each time it is
 * shown. Every change posts a help message through the page context, and each engine-flag click
 * opens an undo step before storing.
 */
#include "tabs/SettingsTab.h"
#include "editor/TindraLookAndFeel.h"
#include "engine/TindraAudioProcessor.h"

namespace tindra
{

// resized gives each lane row a fixed 44-pixel band from y 122, so eight rows end at 474, inside
// the table panel that ends at 484.
static_assert (numLanes == 8, "the routing table has eight rows");

namespace
{
    juce::Font plainFont() { return juce::Font (15.0f, juce::Font::plain); }
    juce::Font boldFont() { return juce::Font (15.0f, juce::Font::bold); }
    // resized uses this to size the phase button and centre the link row.
    int textWidth (const juce::String& text) { return (int) plainFont().getStringWidthFloat (text); }
} // namespace

SettingsTab::SettingsTab (TindraAudioProcessor& p, PageContext& c) : processor (p),
                                                                     context (c)
{
    auto& tree = processor.parameters;
    auto& engine = processor.engine;

    // Routing toggles only post on click; their ButtonAttachments carry the state to the
    // parameters.
    midiInToggle.onClick = [this] { routingClicked (midiInToggle, "MIDI In", ParamIds::midiIn); };
    addAndMakeVisible (midiInToggle);
    midiInAttachment = std::make_unique<ButtonAttachment> (tree, ParamIds::midiIn, midiInToggle);
    midiOutToggle.onClick = [this] { routingClicked (midiOutToggle, "MIDI Out", ParamIds::midiOut); };
    addAndMakeVisible (midiOutToggle);
    midiOutAttachment = std::make_unique<ButtonAttachment> (tree, ParamIds::midiOut, midiOutToggle);
    audioOutToggle.onClick = [this] { routingClicked (audioOutToggle, "Audio Out", ParamIds::soundOut); };
    addAndMakeVisible (audioOutToggle);
    audioOutAttachment = std::make_unique<ButtonAttachment> (tree, ParamIds::soundOut, audioOutToggle);

    // The engine flags have no attachment: the toggles are set here without notification and kept
    // current by syncFromProcessor.
    polyrhythmToggle.setToggleState (engine.polyrhythm.load(), juce::dontSendNotification);
    polyrhythmToggle.onClick = [this] { polyrhythmClicked(); };
    addAndMakeVisible (polyrhythmToggle);

    phaseButton.setButtonText (phaseText());
    phaseButton.onClick = [this] { phaseClicked(); };
    // Phase matters only with polyrhythm on, so the button is added hidden and shown with it.
    addChildComponent (phaseButton);
    phaseButton.setVisible (engine.polyrhythm.load());

    chokeToggle.setToggleState (engine.chokeHats.load(), juce::dontSendNotification);
    chokeToggle.onClick = [this] { chokeClicked(); };
    addAndMakeVisible (chokeToggle);

    // The standalone app has no host to route MIDI or audio to.
    if (processor.isStandalone())
        for (auto* toggle : { &midiInToggle, &midiOutToggle, &audioOutToggle })
            toggle->setVisible (false);

    routingLabel.setText ("MIDI Routing", juce::dontSendNotification);
    routingLabel.setJustificationType (juce::Justification::centredLeft);
    routingLabel.setFont (boldFont());
    addAndMakeVisible (routingLabel);
    soundLabel.setText ("Sound", juce::dontSendNotification);
    soundLabel.setJustificationType (juce::Justification::centredLeft);
    soundLabel.setFont (boldFont());
    addAndMakeVisible (soundLabel);
    chokeCaption.setText ("A Closed Hat hit cuts a ringing Open Hat.", juce::dontSendNotification);
    chokeCaption.setJustificationType (juce::Justification::topLeft);
    chokeCaption.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (chokeCaption);
    midiInLabel.setText ("MIDI Input", juce::dontSendNotification);
    midiInLabel.setJustificationType (juce::Justification::centredLeft);
    midiInLabel.setFont (boldFont());
    addAndMakeVisible (midiInLabel);
    midiInChannelLabel.setText ("MIDI In channel", juce::dontSendNotification);
    midiInChannelLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (midiInChannelLabel);
    // Combo IDs are the stored value plus 1, as a ComboBox reserves ID 0 for no selection: Omni is
    // omniChannel + 1 and channels 1 to 16 are IDs 2 to 17.
    midiInChannelBox.addItem ("Omni", TindraAudioProcessor::omniChannel + 1);
    for (int ch = 1; ch <= 16; ++ch)
        midiInChannelBox.addItem (juce::String (ch), ch + 1);
    midiInChannelBox.setSelectedId (processor.midiInChannel.load() + 1, juce::dontSendNotification);
    midiInChannelBox.onChange = [this] { midiInChannelChanged(); };
    addAndMakeVisible (midiInChannelBox);

    themeLabel.setText ("Theme", juce::dontSendNotification);
    themeLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (themeLabel);
    themeButton.setButtonText ("Light");
    themeButton.onClick = [this] { themeClicked(); };
    addAndMakeVisible (themeButton);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        auto& row = rows[lane];
        const auto& info = LaneTable[(size_t) lane];

        row.nameLabel.setText (info.longName, juce::dontSendNotification);
        row.nameLabel.setJustificationType (juce::Justification::centredLeft);
        row.nameLabel.setFont (boldFont());
        addAndMakeVisible (row.nameLabel);
        row.chLabel.setText ("Ch", juce::dontSendNotification);
        row.chLabel.setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (row.chLabel);
        row.noteLabel.setText ("Note", juce::dontSendNotification);
        row.noteLabel.setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (row.noteLabel);
        row.noteNameLabel.setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (row.noteNameLabel);

        // dynamic_cast gives null if the ID is unknown or not an integer parameter; every later
        // use of noteParameter checks for it.
        row.noteParameter = dynamic_cast<juce::AudioParameterInt*> (tree.getParameter (laneParamId (lane, LaneParam::midiNote)));

        // Per-lane channel list: "Off" is ID 1 and channels 1 to 16 are IDs 2 to 17.
        row.channelBox.addItem ("Off", 1);
        for (int ch = 1; ch <= 16; ++ch)
            row.channelBox.addItem (juce::String (ch), ch + 1);
        addAndMakeVisible (row.channelBox);
        row.channelAttachment = std::make_unique<ComboBoxAttachment> (tree, laneParamId (lane, LaneParam::midiCh), row.channelBox);
        // onChange here only reports the new channel; the attachment writes the parameter.
        row.channelBox.onChange = [this, lane] { channelChanged (lane); };

        // The stepper has no attachment: noteChanged writes the parameter and syncFromProcessor
        // pulls outside changes back in.
        row.noteStepper.setRange (0.0, 127.0, 1.0);
        if (row.noteParameter != nullptr)
            row.noteStepper.setValue ((double) row.noteParameter->get(), false);
        row.noteStepper.onValueChange = [this, lane] (double v) { noteChanged (lane, v); };
        addAndMakeVisible (row.noteStepper);

        // Mute and solo flip their own state on click; the attachments tie them to each lane's
        // parameters.
        for (auto* button : { &row.muteButton, &row.soloButton })
        {
            button->setClickingTogglesState (true);
            addAndMakeVisible (*button);
        }
        row.muteAttachment = std::make_unique<ButtonAttachment> (tree, laneParamId (lane, LaneParam::mute), row.muteButton);
        row.soloAttachment = std::make_unique<ButtonAttachment> (tree, laneParamId (lane, LaneParam::solo), row.soloButton);
        row.muteButton.onClick = [this, lane] { muteClicked (lane); };
        row.soloButton.onClick = [this, lane] { soloClicked (lane); };
    }

    for (auto* link : { &manualLink, &makerLink })
    {
        link->setJustificationType (juce::Justification::centredLeft);
        link->setFont (juce::Font (15.0f, juce::Font::underlined), false);
        addAndMakeVisible (*link);
    }
    manualLink.setButtonText ("read the manual");
    // manualUrl prefers a manual shipped beside the binary and falls back to the web address.
    manualLink.setURL (manualUrl());
    manualLink.onClick = [this] { post ("Opening manual...", "action.manual"); };
    makerLink.setButtonText ("Discover more nice things from Quillfern");
    makerLink.setURL (juce::URL (makerAddress));
    makerLink.onClick = [this] { post ("Opening Quillfern...", "action.quillfern"); };

    orLabel.setText ("or", juce::dontSendNotification);
    orLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (orLabel);

    // Colours, then a full sync, then the periodic timer, so the page shows current values from
    // its first paint.
    refreshColours();
    syncFromProcessor();
    startTimer (syncIntervalMs);
}

SettingsTab::~SettingsTab()
{
    stopTimer();
}

//==============================================================================
juce::String SettingsTab::noteName (int note)
{
    // Sharps, with octave, middle C numbered in octave 4: 60 gives C4 and 61 gives C#4.
    return juce::MidiMessage::getMidiNoteName (note, true, true, 4);
}

juce::File SettingsTab::findLocalManual (const juce::File& binary)
{
    const auto folder = binary.getParentDirectory();
    // Tries Manual beside the binary, then Resources/Manual next to the binary's parent folder; an
    // empty File means neither exists.
    for (const auto& candidate : { folder.getChildFile ("Manual/manual.html"),
                                   folder.getParentDirectory().getChildFile ("Resources/Manual/manual.html") })
        if (candidate.existsAsFile())
            return candidate;
    return {};
}

juce::URL SettingsTab::manualUrl()
{
    const auto local = findLocalManual (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
    return local.existsAsFile() ? juce::URL (local) : juce::URL (webManualAddress);
}

void SettingsTab::showTheme (int theme)
{
    // Out-of-range values clamp: anything above 1 shows Dark, anything below 0 shows Light.
    themeButton.setButtonText (juce::jlimit (0, 1, theme) == 1 ? "Dark" : "Light");
}

juce::String SettingsTab::phaseText() const
{
    return processor.engine.phaseSync.load() ? "Phase: Sync" : "Phase: Drift";
}

//==============================================================================
void SettingsTab::timerCallback()
{
    // A hidden page mirrors nothing; it catches up when it is shown again.
    if (onScreen.isShowing (*this))
        syncFromProcessor();
}

void SettingsTab::visibilityChanged()
{
    // Component::isShowing is called directly here since this runs only when visibility changes,
    // not on every timer tick.
    if (isShowing())
        syncFromProcessor();
}

void SettingsTab::syncFromProcessor()
{
    // A host restore may bring another channel.
    midiInChannelBox.setSelectedId (processor.midiInChannel.load() + 1, juce::dontSendNotification);

    for (auto& row : rows)
    {
        if (row.noteParameter == nullptr)
            continue;
        // Each control is set only when its value differs, so the periodic sync leaves unchanged
        // controls alone.
        const int n = juce::roundToInt (row.noteParameter->get());
        if (n != (int) row.noteStepper.getValue())
            row.noteStepper.setValue ((double) n, false);
        // shownNote remembers the note whose name the label shows, so the name is rebuilt only
        // when the note changes.
        if (n != row.shownNote)
        {
            row.shownNote = n;
            row.noteNameLabel.setText (noteName (n), juce::dontSendNotification);
        }
    }

    const bool poly = processor.engine.polyrhythm.load();
    if (polyrhythmToggle.getToggleState() != poly)
        polyrhythmToggle.setToggleState (poly, juce::dontSendNotification);
    // The phase button follows polyrhythm, whichever side changed it.
    if (phaseButton.isVisible() != poly)
        phaseButton.setVisible (poly);

    const auto text = phaseText();
    if (phaseButton.getButtonText() != text)
        phaseButton.setButtonText (text);

    const bool choke = processor.engine.chokeHats.load();
    if (chokeToggle.getToggleState() != choke)
        chokeToggle.setToggleState (choke, juce::dontSendNotification);
}

//==============================================================================
void SettingsTab::post (const juce::String& text, const juce::String& helpKey)
{
    context.postHelpMessage (*this, text, helpKey);
}

void SettingsTab::routingClicked (juce::ToggleButton& toggle, const char* name, const char* helpKey)
{
    post (juce::String (name) + (toggle.getToggleState() ? ": on" : ": off"), helpKey);
}

void SettingsTab::polyrhythmClicked()
{
    // The toggle flips before onClick runs, so its state is already the new value.
    const bool on = polyrhythmToggle.getToggleState();
    processor.undoHistory.beginEdit ("Polyrhythm");
    processor.engine.polyrhythm.store (on);
    // The phase text is refreshed as the button appears; while it is hidden, syncFromProcessor
    // still updates the text.
    if (on)
        phaseButton.setButtonText (phaseText());
    phaseButton.setVisible (on);
    post (on ? "Polyrhythm: on" : "Polyrhythm: off", "action.polyrhythm");
}

void SettingsTab::phaseClicked()
{
    auto& flag = processor.engine.phaseSync;
    processor.undoHistory.beginEdit ("Phase");
    // The phase button is not a toggle: the flag is read from the engine and flipped here.
    const bool sync = ! flag.load();
    flag.store (sync);
    phaseButton.setButtonText (phaseText());
    post (sync ? "Poly phase: Sync" : "Poly phase: Drift", "action.polyphase");
}

void SettingsTab::chokeClicked()
{
    const bool on = chokeToggle.getToggleState();
    processor.undoHistory.beginEdit ("Choke hats");
    processor.engine.chokeHats.store (on);
    post (on ? "Choke hats: on" : "Choke hats: off", "action.choke");
}

void SettingsTab::themeClicked()
{
    // The button names the current theme, so "Light" means this click switches to dark.
    const bool toDark = themeButton.getButtonText() == "Light";
    themeButton.setButtonText (toDark ? "Dark" : "Light");
    context.setTheme (toDark ? 1 : 0);
    post ("Theme: " + themeButton.getButtonText(), "action.theme");
}

void SettingsTab::channelChanged (int lane)
{
    // The help key for a lane's channel, note, mute and solo is that lane's parameter ID.
    post (juce::String (LaneTable[(size_t) lane].longName) + " MIDI Ch: " + rows[lane].channelBox.getText(),
          laneParamId (lane, LaneParam::midiCh));
}

void SettingsTab::noteChanged (int lane, double value)
{
    auto& row = rows[lane];
    // The stepper's range of 0 to 127 in steps of 1 keeps this cast exact.
    const int n = (int) value;
    if (row.noteParameter != nullptr)
        *row.noteParameter = n;
    row.shownNote = n;
    row.noteNameLabel.setText (noteName (n), juce::dontSendNotification);
    post (juce::String (LaneTable[(size_t) lane].longName) + " MIDI Note: " + juce::String (n) + " (" + noteName (n) + ")",
          laneParamId (lane, LaneParam::midiNote));
}

void SettingsTab::midiInChannelChanged()
{
    // IDs map back by minus 1 and clamp to 0..16: item "5" (ID 6) stores 5, and no selection (ID
    // 0) gives -1, clamped to 0.
    const int channel = juce::jlimit (0, 16, midiInChannelBox.getSelectedId() - 1);
    processor.midiInChannel.store (channel);
    // Omni prints as "Omni", any other channel as its number.
    post ("MIDI In channel: " + (channel == TindraAudioProcessor::omniChannel ? juce::String ("Omni") : juce::String (channel)),
          "action.midiinchannel");
}

void SettingsTab::muteClicked (int lane)
{
    // When the page context reports an excluded mute or solo, the click posts no message.
    if (context.isExcludingMuteOrSolo())
        return;
    const bool on = rows[lane].muteButton.getToggleState();
    post (juce::String (LaneTable[(size_t) lane].longName) + (on ? " muted" : " unmuted"), laneParamId (lane, LaneParam::mute));
}

void SettingsTab::soloClicked (int lane)
{
    if (context.isExcludingMuteOrSolo())
        return;
    const bool on = rows[lane].soloButton.getToggleState();
    post (juce::String (LaneTable[(size_t) lane].longName) + (on ? " solo on" : " solo off"), laneParamId (lane, LaneParam::solo));
}

//==============================================================================
void SettingsTab::refreshColours()
{
    const auto& p = paletteOf (*this);
    for (auto* toggle : { &midiInToggle, &midiOutToggle, &audioOutToggle, &polyrhythmToggle, &chokeToggle })
        toggle->setColour (juce::ToggleButton::textColourId, p.text);
    for (auto* label : { &routingLabel, &themeLabel, &orLabel, &soundLabel, &midiInLabel, &midiInChannelLabel })
        label->setColour (juce::Label::textColourId, p.text);
    chokeCaption.setColour (juce::Label::textColourId, p.textDim);

    for (auto& row : rows)
    {
        for (auto* label : { &row.nameLabel, &row.chLabel, &row.noteLabel })
            label->setColour (juce::Label::textColourId, p.text);
        row.noteNameLabel.setColour (juce::Label::textColourId, p.textDim);

        for (auto* button : { &row.muteButton, &row.soloButton })
        {
            button->setColour (juce::TextButton::buttonColourId, p.control);
            button->setColour (juce::TextButton::textColourOffId, p.text);
            button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
        }
        // Mute's on colour is fixed for both themes; solo's follows the palette's toggleOn.
        row.muteButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffc24a4a));
        row.soloButton.setColour (juce::TextButton::buttonOnColourId, p.toggleOn);
    }

    for (auto* link : { &manualLink, &makerLink })
        link->setColour (juce::HyperlinkButton::textColourId, p.accent);
    repaint();
}

void SettingsTab::lookAndFeelChanged()
{
    refreshColours();
    // The editor sends this after every theme change, whoever asked for it.
    showTheme (paletteOf (*this).isDark ? 1 : 0);
}

void SettingsTab::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    g.fillAll (p.background);
    // The panel rectangles come from resized; before the first layout they are empty.
    for (const auto& r : { topPanel, tablePanel, linkPanel })
        drawPanel (g, r.toFloat(), p);
}

void SettingsTab::resized()
{
    const int w = getWidth();
    // Three stacked panels, 46, 418 and 46 tall, with 10-pixel gaps: y 10 to 56, 66 to 484 and 494
    // to 540.
    topPanel = { 16, 10, w - 32, 46 };
    tablePanel = { 16, 66, w - 32, 418 };
    linkPanel = { 16, 494, w - 32, 46 };

    themeLabel.setBounds (32, 19, 54, 28);
    themeButton.setBounds (94, 19, 80, 28);
    // Standalone hides the routing toggles, so polyrhythm takes their start at x 254; in a plugin
    // it follows them at 744.
    int x = 254;
    if (! processor.isStandalone())
    {
        midiInToggle.setBounds (254, 19, 110, 28);
        midiOutToggle.setBounds (404, 19, 110, 28);
        audioOutToggle.setBounds (554, 19, 110, 28);
        x = 744;
    }
    polyrhythmToggle.setBounds (x, 19, 110, 28);
    // Sized once from the "Phase: Drift" text plus 24, never under 100, so switching the text does
    // not move the layout.
    phaseButton.setBounds (x + 126, 19, juce::jmax (100, textWidth ("Phase: Drift") + 24), 28);

    routingLabel.setBounds (32, 80, 300, 28);
    for (int i = 0; i < numLanes; ++i)
    {
        auto& row = rows[i];
        // Row i's 40-pixel band starts at 122 + 44i; its controls sit 6 pixels down and are 28
        // tall.
        const int e = 122 + 44 * i;
        row.nameLabel.setBounds (32, e, 110, 40);
        row.muteButton.setBounds (154, e + 6, 28, 28);
        row.soloButton.setBounds (188, e + 6, 28, 28);
        row.chLabel.setBounds (240, e, 30, 40);
        row.channelBox.setBounds (270, e + 6, 80, 28);
        row.noteLabel.setBounds (374, e, 44, 40);
        row.noteStepper.setBounds (418, e + 6, 90, 28);
        row.noteNameLabel.setBounds (520, e, 60, 40);
    }

    // Sound switches in the free right half of the table panel.
    const int soundX = 640;
    // The switches fill from x 640 to 16 pixels short of the table panel's right edge; a narrow
    // page gives width 0.
    const int soundWidth = juce::jmax (0, tablePanel.getRight() - 16 - soundX);
    soundLabel.setBounds (soundX, 80, soundWidth, 28);
    chokeToggle.setBounds (soundX, 128, juce::jmin (soundWidth, 130), 28);
    // The caption is indented 21 pixels under the choke toggle.
    chokeCaption.setBounds (soundX + 21, 158, soundWidth - 21, 22);
    midiInLabel.setBounds (soundX, 210, soundWidth, 28);
    midiInChannelLabel.setBounds (soundX, 254, 120, 28);
    midiInChannelBox.setBounds (soundX + 124, 254, 90, 28);

    const int t = textWidth (manualLink.getButtonText());
    const int o = textWidth (makerLink.getButtonText());
    const int m = textWidth (orLabel.getText());
    // The maker link, "or" and manual link are centred as one run: three text widths plus 32
    // pixels of padding and gaps span exactly from x0 to the manual link's right edge. With o 200,
    // m 14, t 100 and w 1000, x0 = 16 + (968 - 346) / 2 = 327.
    const int x0 = 16 + (w - 32 - (o + m + t + 32)) / 2;
    makerLink.setBounds (x0, 503, o + 4, 28);
    orLabel.setBounds (x0 + o + 10, 503, m + 12, 28);
    manualLink.setBounds (x0 + o + m + 28, 503, t + 4, 28);
}

} // namespace tindra
