/*
 * Builds the mixer page: one strip per lane plus a master strip, with each control bound to its
 * parameter through an attachment and given a guarded range that shows a non-finite parameter
 * value as the default. Change callbacks send their text through post. Slider moves reach the
 * strip only as user actions. Mute and solo changes are always reported, except while the editor
 * is clearing one because the other came on. A 30 Hz timer, while the page shows, refreshes the
 * destination labels and drains the processor's meter levels into the faders' ballistics; while
 * the page is hidden it zeroes them. paint and resized share the same column arithmetic, derived
 * from the page width.
 */
#include "tabs/MixerTab.h"
#include "editor/TindraLookAndFeel.h"
#include "engine/DspHelpers.h"
#include "engine/ParameterLayout.h"
#include "engine/TindraAudioProcessor.h"

#include <cmath>

namespace tindra
{

namespace
{
    // Mute's on colour is fixed, while solo takes the theme's toggle colour in refreshColours.
    const juce::Colour muteOnColour { 0xffc24a4a };
    // These three arrays share the order low, mid, high, the same as the Band enum, so one index b
    // selects the name, the parameter and the knob alike.
    const char* const bandNames[3] = { "Low", "Mid", "High" };
    constexpr LaneParam laneEqParams[3] = { LaneParam::eqLow, LaneParam::eqMid, LaneParam::eqHigh };
    const char* const masterEqIds[3] = { ParamIds::masterEqLow, ParamIds::masterEqMid, ParamIds::masterEqHigh };

    /** A host can hand a parameter something that is not a number; the control then
        shows the parameter's default instead (and, as always, writes nothing back). */
    void showNonNumbersAsDefault (juce::Slider& slider, juce::RangedAudioParameter* parameter)
    {
        // Without a parameter there is no range to copy, and the slider keeps the range it already
        // has.
        if (parameter == nullptr)
            return;

        // The attachment's own mapping of the parameter range, with a guard in the snapping.
        const auto range = parameter->getNormalisableRange();
        // getDefaultValue is normalised, so it is mapped into the parameter's own units; for
        // example, a linear range of -12 to 12 with a default of 0.5 gives 0.
        const double fallback = range.convertFrom0to1 (parameter->getDefaultValue());
        // The first two functions forward to the parameter's range, so the slider maps positions
        // exactly as the parameter does; only the snapping differs.
        juce::NormalisableRange<double> guarded {
            (double) range.start, (double) range.end,
            [range] (double, double, double proportion) { return (double) range.convertFrom0to1 ((float) proportion); },
            [range] (double, double, double value) { return (double) range.convertTo0to1 ((float) value); },
            [range, fallback] (double, double, double value) {
                // A NaN or infinite value is swapped for the default before snapping, so the
                // slider never holds a non-finite position.
                return (double) range.snapToLegalValue ((float) (std::isfinite (value) ? value : fallback));
            }
        };
        // Set afterwards because the constructor that takes functions does not carry over the
        // interval or the skew, and the slider reads them, for example for its step.
        guarded.interval = range.interval;
        guarded.skew = range.skew;
        guarded.symmetricSkew = range.symmetricSkew;
        // This replaces the range the attachment's constructor put on the slider, so it has to run
        // after the attachment exists.
        slider.setNormalisableRange (guarded);
    }
} // namespace

// The strips come first, so refreshDestinations and refreshColours find every control already
// created; the timer starts only after everything it touches exists.
MixerTab::MixerTab (TindraAudioProcessor& p, PageContext& c) : processor (p),
                                                               context (c)
{
    for (int lane = 0; lane < numLanes; ++lane)
        setUpLaneStrip (lane);
    setUpMasterStrip();
    // shownLayout starts at -1, which no computed layout equals, so this first call always writes
    // the labels.
    refreshDestinations();
    refreshColours();
    startTimerHz (30);
}

MixerTab::~MixerTab()
{
    stopTimer();
}

void MixerTab::setUpKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // Knobs have no text box; their values appear only in the messages their callbacks post.
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (knob);
}

void MixerTab::setUpLabel (juce::Label& label, const juce::String& text, bool bold)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    if (bold)
        label.setFont (juce::Font (15.0f, juce::Font::bold));
    addAndMakeVisible (label);
}

void MixerTab::setUpLaneStrip (int lane)
{
    const auto l = (size_t) lane;
    const auto& info = LaneTable[l];
    // Copied so the callbacks below can capture it by value and still hold it after this call
    // returns.
    const juce::String longName (info.longName);

    setUpLabel (nameLabels[l], info.shortName, true);
    setUpLabel (destinationLabels[l], {});
    destinationLabels[l].setFont (juce::Font (11.0f));
    destinationLabels[l].setBorderSize ({});
    // Hidden until refreshDestinations decides from the host's layout whether to show it.
    destinationLabels[l].setVisible (false);

    // laneEqKnobs is indexed [band][lane], so this sets up this lane's knob in each of the three
    // bands.
    for (auto& band : laneEqKnobs)
        setUpKnob (band[l]);
    setUpLabel (highLabels[l], "High");
    setUpLabel (midLabels[l], "Mid");
    setUpLabel (lowLabels[l], "Low");

    setUpKnob (panKnobs[l]);
    setUpLabel (panLabels[l], "Pan");

    for (auto* button : { &muteButtons[l], &soloButtons[l] })
    {
        // A click flips the toggle state itself; the button attachment then writes that state to
        // the parameter.
        button->setClickingTogglesState (true);
        addAndMakeVisible (*button);
    }
    muteButtons[l].setButtonText ("M");
    soloButtons[l].setButtonText ("S");

    auto& fader = laneFaders[l];
    fader.setSliderStyle (juce::Slider::LinearVertical);
    fader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (fader);
    setUpLabel (volLabels[l], "Vol");

    // Attachments: the controls take the parameter values from here on.
    auto& tree = processor.parameters;
    // Each ID serves both as the attachment's parameter and as the help key of the messages below.
    const auto volId = laneParamId (lane, LaneParam::vol);
    const auto panId = laneParamId (lane, LaneParam::pan);
    const auto muteId = laneParamId (lane, LaneParam::mute);
    const auto soloId = laneParamId (lane, LaneParam::solo);

    volAttachments[l] = std::make_unique<SliderAttachment> (tree, volId, fader);
    panAttachments[l] = std::make_unique<SliderAttachment> (tree, panId, panKnobs[l]);
    for (size_t b = 0; b < 3; ++b)
        laneEqAttachments[b][l] = std::make_unique<SliderAttachment> (tree, laneParamId (lane, laneEqParams[b]), laneEqKnobs[b][l]);
    muteAttachments[l] = std::make_unique<ButtonAttachment> (tree, muteId, muteButtons[l]);
    soloAttachments[l] = std::make_unique<ButtonAttachment> (tree, soloId, soloButtons[l]);
    // After the attachments, since each attachment's constructor sets its slider's range and would
    // otherwise replace the guarded one.
    showNonNumbersAsDefault (fader, tree.getParameter (volId));
    showNonNumbersAsDefault (panKnobs[l], tree.getParameter (panId));
    for (size_t b = 0; b < 3; ++b)
        showNonNumbersAsDefault (laneEqKnobs[b][l], tree.getParameter (laneParamId (lane, laneEqParams[b])));

    // Change callbacks: sliders report only what the user does; mute and solo report
    // however their state arrives, except when the editor switches one off because the
    // other came on.
    fader.onValueChange = [this, l, longName, volId] {
        const auto& f = laneFaders[l];
        post (f, longName + " Vol: " + gainToDbText (laneVolumeGain ((float) f.getValue())), volId, false);
    };
    panKnobs[l].onValueChange = [this, l, longName, panId] {
        post (panKnobs[l], longName + " Pan: " + panText (panKnobs[l].getValue()), panId, false);
    };
    for (size_t b = 0; b < 3; ++b)
    {
        const auto id = laneParamId (lane, laneEqParams[b]);
        const juce::String prefix = longName + " " + bandNames[b] + ": ";
        // b and l are captured by value because the loop variables are gone by the time the
        // callback runs.
        laneEqKnobs[b][l].onValueChange = [this, b, l, prefix, id] {
            post (laneEqKnobs[b][l], prefix + eqText (laneEqKnobs[b][l].getValue()), id, false);
        };
    }
    muteButtons[l].onClick = [this, l, longName, muteId] {
        if (context.isExcludingMuteOrSolo())
            return;
        // The state is read after the change, so the text tells where the switch now stands.
        const bool on = muteButtons[l].getToggleState();
        post (muteButtons[l], longName + (on ? " muted" : " unmuted"), muteId, true);
    };
    soloButtons[l].onClick = [this, l, longName, soloId] {
        if (context.isExcludingMuteOrSolo())
            return;
        const bool on = soloButtons[l].getToggleState();
        post (soloButtons[l], longName + (on ? " solo on" : " solo off"), soloId, true);
    };
}

void MixerTab::setUpMasterStrip()
{
    // Set up like a lane strip, but with a compressor knob and without a destination label, pan,
    // mute or solo.
    setUpLabel (masterLabel, "Master", true);
    for (auto& knob : masterEqKnobs)
        setUpKnob (knob);
    setUpLabel (masterHighLabel, "High");
    setUpLabel (masterMidLabel, "Mid");
    setUpLabel (masterLowLabel, "Low");
    setUpKnob (compKnob);
    setUpLabel (compLabel, "Comp");

    masterFader.setSliderStyle (juce::Slider::LinearVertical);
    masterFader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (masterFader);
    setUpLabel (masterVolLabel, "Vol");

    auto& tree = processor.parameters;
    // The same order as for the lanes: attachments first, then the guarded ranges that replace
    // theirs.
    masterVolAttachment = std::make_unique<SliderAttachment> (tree, ParamIds::masterVol, masterFader);
    for (size_t b = 0; b < 3; ++b)
        masterEqAttachments[b] = std::make_unique<SliderAttachment> (tree, masterEqIds[b], masterEqKnobs[b]);
    compAttachment = std::make_unique<SliderAttachment> (tree, ParamIds::masterComp, compKnob);
    showNonNumbersAsDefault (masterFader, tree.getParameter (ParamIds::masterVol));
    for (size_t b = 0; b < 3; ++b)
        showNonNumbersAsDefault (masterEqKnobs[b], tree.getParameter (masterEqIds[b]));
    showNonNumbersAsDefault (compKnob, tree.getParameter (ParamIds::masterComp));

    masterFader.onValueChange = [this] {
        post (masterFader, "Master Vol: " + gainToDbText (masterVolumeGain ((float) masterFader.getValue())),
              ParamIds::masterVol, false);
    };
    for (size_t b = 0; b < 3; ++b)
    {
        // The prefix is built once per band outside the lambda, so each callback only appends the
        // value.
        const juce::String prefix = juce::String ("Master ") + bandNames[b] + ": ";
        masterEqKnobs[b].onValueChange = [this, b, prefix] {
            post (masterEqKnobs[b], prefix + eqText (masterEqKnobs[b].getValue()), masterEqIds[b], false);
        };
    }
    compKnob.onValueChange = [this] {
        // The compressor value is shown with two decimals and no unit.
        post (compKnob, "Master Comp: " + juce::String (compKnob.getValue(), 2), ParamIds::masterComp, false);
    };
}

void MixerTab::post (const juce::Component& source, const juce::String& text, const juce::String& helpKey, bool always)
{
    // always chooses between posting unconditionally and posting only while the pointer is over
    // the source or pressing it.
    if (always)
        context.postHelpMessage (source, text, helpKey);
    else
        context.postIfUserAction (source, text, helpKey);
}

//==============================================================================
juce::String MixerTab::panText (double value)
{
    // Non-finite values and anything within half a percent of centre read as "C": 0.003 gives "C",
    // -0.35 gives "L 35", and 1.0 gives "R 100".
    if (! std::isfinite (value) || std::abs (value) < 0.005)
        return "C";
    return juce::String (value < 0.0 ? "L " : "R ") + juce::String (juce::roundToInt (std::abs (value) * 100.0));
}

juce::String MixerTab::eqText (double decibels)
{
    // A non-finite value is shown as 0 dB rather than as a NaN text.
    if (! std::isfinite (decibels))
        decibels = 0.0;
    // Only non-negative values get a "+", because negatives already carry their sign: 3 gives
    // "+3.0 dB" and -12 gives "-12.0 dB".
    return (decibels >= 0.0 ? "+" : "") + juce::String (decibels, 1) + " dB";
}

//==============================================================================
void MixerTab::timerCallback()
{
    if (onScreen.isShowing (*this))
    {
        timerTick();
        return;
    }

    // Hidden: drop the levels, so that the meters do not show an old peak when the page returns.
    for (auto& meter : processor.laneMeters)
        meter.exchange (0.0f);
    processor.masterMeter.exchange (0.0f);
    // meterHold has one entry per strip: indexes below numLanes belong to the lane faders, and the
    // last one to the master fader.
    for (size_t s = 0; s < meterHold.size(); ++s)
    {
        meterHold[s] = 0.0f;
        (s < (size_t) numLanes ? laneFaders[s] : masterFader).meterLevel = 0.0f;
    }
}

void MixerTab::refreshDestinations()
{
    // The texts change only when the host changes the layout: the timer compares which lane
    // outputs are on, and writes the labels only then.
    const bool shown = processor.hasLaneOutputs() && ! processor.isStandalone();
    // Bit 0 records that the labels are shown at all, and bit l+1 that lane l's output bus (bus
    // 1+l) is enabled. For example, shown with lanes 0 and 2 enabled gives 1 | 2 | 8 = 11. When
    // the labels are not shown, the loop does not run and layout is 0.
    int layout = shown ? 1 : 0;
    for (int l = 0; shown && l < numLanes; ++l)
        if (const auto* bus = processor.getBus (false, 1 + l); bus != nullptr && bus->isEnabled())
            layout |= 2 << l;
    // An unchanged layout is already on the labels, so nothing is rewritten on every tick.
    if (layout == shownLayout)
        return;
    shownLayout = layout;

    for (int l = 0; l < numLanes; ++l)
    {
        auto& label = destinationLabels[(size_t) l];
        // The labels are hidden in the standalone app and when the processor has no lane outputs.
        label.setVisible (shown);
        if (shown)
            label.setText (processor.laneDestination (l), juce::dontSendNotification);
    }
}

void MixerTab::timerTick()
{
    // Runs on every tick, so a layout the host changes shows within one tick; it returns early
    // when nothing changed.
    refreshDestinations();

    // Each exchange takes the level stored since the last tick and zeroes it, so any stored level
    // is used in exactly one tick.
    for (size_t l = 0; l < (size_t) numLanes; ++l)
        stepMeterBallistics (meterHold[l], processor.laneMeters[l].exchange (0.0f), laneFaders[l]);
    // The master's hold sits after the lanes', at index numLanes.
    stepMeterBallistics (meterHold[(size_t) numLanes], processor.masterMeter.exchange (0.0f), masterFader);
}

//==============================================================================
void MixerTab::lookAndFeelChanged()
{
    // Colours are set on each control from the palette, so a new look and feel needs them set
    // again.
    refreshColours();
}

void MixerTab::refreshColours()
{
    const auto& p = paletteOf (*this);

    auto colourFader = [&p] (MeterFader& fader) {
        fader.setColour (juce::Slider::backgroundColourId, p.inset);
        fader.setColour (juce::Slider::trackColourId, p.accent);
        fader.setColour (juce::Slider::thumbColourId, p.controlOutline);
    };
    for (auto& fader : laneFaders)
        colourFader (fader);
    colourFader (masterFader);

    // Lane labels take the main text colour; the destination labels take the dimmer one.
    for (auto* labels : { &nameLabels, &highLabels, &midLabels, &lowLabels, &volLabels, &panLabels })
        for (auto& label : *labels)
            label.setColour (juce::Label::textColourId, p.text);
    for (auto& label : destinationLabels)
        label.setColour (juce::Label::textColourId, p.textDim);
    for (auto* label : { &masterLabel, &masterVolLabel, &masterLowLabel, &masterMidLabel, &masterHighLabel, &compLabel })
        label->setColour (juce::Label::textColourId, p.text);

    auto colourButton = [&p] (juce::TextButton& button, juce::Colour onColour) {
        button.setColour (juce::TextButton::buttonColourId, p.control);
        button.setColour (juce::TextButton::buttonOnColourId, onColour);
        button.setColour (juce::TextButton::textColourOffId, p.text);
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    };
    for (auto& button : muteButtons)
        colourButton (button, muteOnColour);
    for (auto& button : soloButtons)
        colourButton (button, p.toggleOn);

    // The strip panels drawn in paint also come from the palette, so the whole page repaints.
    repaint();
}

//==============================================================================
void MixerTab::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    g.fillAll (p.background);

    // Nine columns of width sw share what is left after 112 pixels: a 16-pixel margin on each side
    // and eight 10-pixel gaps. For example, a width of 1012 gives sw = 100.
    const int sw = (getWidth() - 112) / 9;
    // Too narrow for a column: only the background is painted.
    if (sw <= 0)
        return;

    // Column c starts at 16 + c * (sw + 10); with sw = 100, the master's column (c = 8) starts at
    // 896.
    for (int c = 0; c < numStrips; ++c)
        drawPanel (g, { (float) (16 + c * (sw + 10)), 10.0f, (float) sw, 546.0f }, p);
}

void MixerTab::resized()
{
    // Fixed vertical positions; the widths follow the page width.
    const int sw = (getWidth() - 112) / 9;
    // Knobs are at most 40 pixels and leave 6 pixels on each side; faders are at most 32 pixels
    // and leave 9. jmax keeps every size non-negative when the page is very narrow.
    const int k = juce::jmax (0, juce::jmin (sw - 12, 40));
    const int fw = juce::jmax (0, juce::jmin (sw - 18, 32));
    // Two buttons with 6 pixels at each edge and 4 between them, so 2 * bw + 16 fills the column.
    const int bw = juce::jmax (0, (sw - 16) / 2);
    const int colW = juce::jmax (0, sw);

    // The top and bottom rows are fixed, and the middle rows stack from the knob size k, so
    // smaller knobs leave a taller fader.
    for (size_t l = 0; l < (size_t) numLanes; ++l)
    {
        const int x0 = 16 + (int) l * (sw + 10);
        const int kx = x0 + (sw - k) / 2;

        nameLabels[l].setBounds (x0, 16, colW, 18);
        destinationLabels[l].setBounds (x0, 34, colW, 13);
        laneEqKnobs[high][l].setBounds (kx, 48, k, k);
        highLabels[l].setBounds (x0, k + 49, colW, 14);
        laneEqKnobs[mid][l].setBounds (kx, k + 65, k, k);
        midLabels[l].setBounds (x0, 2 * k + 66, colW, 14);
        laneEqKnobs[low][l].setBounds (kx, 2 * k + 82, k, k);
        lowLabels[l].setBounds (x0, 3 * k + 83, colW, 14);
        // The fader fills the gap between the Low label and the Vol label. With k = 40 it starts
        // at 223 and is 219 pixels tall, ending at 442, just above the Vol label at 444. It is
        // never shorter than 40 pixels.
        laneFaders[l].setBounds (x0 + (sw - fw) / 2, 3 * k + 103, fw, juce::jmax (40, 379 - 4 * k));
        volLabels[l].setBounds (x0, 484 - k, colW, 18);
        panKnobs[l].setBounds (kx, 506 - k, k, k);
        panLabels[l].setBounds (x0, 508, colW, 18);
        muteButtons[l].setBounds (x0 + 6, 530, bw, 20);
        soloButtons[l].setBounds (x0 + 10 + bw, 530, bw, 20);
    }

    // 8 * sw + 96 equals 16 + 8 * (sw + 10), the ninth column, the same position paint uses.
    const int mx = 8 * sw + 96;
    const int kx = mx + (sw - k) / 2;
    masterLabel.setBounds (mx, 16, colW, 18);
    masterEqKnobs[high].setBounds (kx, 48, k, k);
    masterHighLabel.setBounds (mx, k + 49, colW, 14);
    masterEqKnobs[mid].setBounds (kx, k + 65, k, k);
    masterMidLabel.setBounds (mx, 2 * k + 66, colW, 14);
    masterEqKnobs[low].setBounds (kx, 2 * k + 82, k, k);
    masterLowLabel.setBounds (mx, 3 * k + 83, colW, 14);
    // The comp knob sits where a lane's fader would start, so the master fader starts one knob
    // lower yet still ends at 530, above its Vol label at 534.
    compKnob.setBounds (kx, 3 * k + 103, k, k);
    compLabel.setBounds (mx, 4 * k + 104, colW, 14);
    masterFader.setBounds (mx + (sw - fw) / 2, 4 * k + 124, fw, juce::jmax (40, 406 - 4 * k));
    masterVolLabel.setBounds (mx, 534, colW, 18);
}

} // namespace tindra
