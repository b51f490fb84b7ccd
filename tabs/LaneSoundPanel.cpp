/*
 * Builds a grid of shaping knobs, one per lane and shaping parameter, each bound to its host
 * parameter by a slider attachment the panel owns. When a knob changes or is reset by a
 * double-click, messageFor turns its value into a status text. That text goes to onUserChange or
 * onUserReset, if set, together with the knob and the parameter ID. resized stacks the rows upward
 * from the bottom edge, and refreshColours reads the palette again at construction and on each
 * look-and-feel change.
 */
#include "tabs/LaneSoundPanel.h"
#include "editor/ThemePalette.h"
#include "editor/TindraLookAndFeel.h"

namespace tindra
{

namespace
{
    constexpr const char* columnNames[LaneSoundPanel::numKnobs] = { "Tune", "Decay", "Filter", "Drive" };

    // The shaping parameters follow the strip parameters in LaneParam, so column 0 maps to
    // numStripParams; getKnob undoes this by subtracting it.
    LaneParam paramOf (int column) { return static_cast<LaneParam> (numStripParams + column); }
} // namespace

LaneSoundPanel::LaneSoundPanel (juce::AudioProcessorValueTreeState& tree)
{
    for (int c = 0; c < numKnobs; ++c)
    {
        headers[c].setText (columnNames[c], juce::dontSendNotification);
        headers[c].setJustificationType (juce::Justification::centred);
        headers[c].setFont (juce::Font (13.0f, juce::Font::bold));
        addAndMakeVisible (headers[c]);
    }

    for (int l = 0; l < numLanes; ++l)
        for (int c = 0; c < numKnobs; ++c)
        {
            const auto which = paramOf (c);
            const auto id = laneParamId (l, which);
            auto& knob = knobs[l][c];
            knob.setDefault (laneParamDefault (l, which));
            knob.setName (juce::String (LaneTable[(size_t) l].longName) + " " + columnNames[c]);
            addAndMakeVisible (knob);
            attachments[l][c] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, id, knob);

            // Assigned after the attachment exists, so the value the attachment gives the knob
            // when it is made does not reach onUserChange; the text uses the knob's value at call
            // time.
            knob.onValueChange = [this, l, c, which, id] {
                if (onUserChange != nullptr)
                    onUserChange (knobs[l][c], messageFor (l, which, knobs[l][c].getValue()), id);
            };
            knob.onReset = [this, l, c, which, id] {
                if (onUserReset != nullptr)
                    onUserReset (knobs[l][c], messageFor (l, which, knobs[l][c].getValue()), id);
            };
        }

    refreshColours();
}

LaneSoundPanel::~LaneSoundPanel() = default;

ShapeKnob& LaneSoundPanel::getKnob (int lane, LaneParam which)
{
    // Both indices are clamped, so an out-of-range lane or parameter yields the nearest edge knob.
    return knobs[juce::jlimit (0, numLanes - 1, lane)][juce::jlimit (0, numKnobs - 1, static_cast<int> (which) - numStripParams)];
}

juce::String LaneSoundPanel::messageFor (int lane, LaneParam which, double value)
{
    const juce::String name (LaneTable[(size_t) juce::jlimit (0, numLanes - 1, lane)].longName);
    const auto v = (float) value;
    switch (which)
    {
        case LaneParam::tune: return name + " tune " + tuneText (v);
        case LaneParam::decay: return name + " decay " + decayText (v);
        case LaneParam::filter: return name + " filter " + filterText (v);
        case LaneParam::drive: return name + " drive " + driveText (v);
        // A parameter other than the four shaping ones gets just the lane's name.
        default: return name;
    }
}

void LaneSoundPanel::resized()
{
    const int column = getWidth() / numKnobs;
    for (int c = 0; c < numKnobs; ++c)
        headers[c].setBounds (c * column, 0, column, headerHeight);

    // At the preferred width of 184 each column is 46 px and the knob is 42 px, the lesser of 46 −
    // 4 and 53 − 9; it sits 2 px in from the left and 5 px down from the top of its cell.
    const int knobSize = juce::jmin (column - 4, rowHeight - 9);
    for (int l = 0; l < numLanes; ++l)
    {
        // Lane 0's row ends at the bottom edge, and lane 7's row starts 480 px above it (53 + 7 ×
        // 61).
        const int rowTop = getHeight() - rowHeight - rowPitch * l;
        for (int c = 0; c < numKnobs; ++c)
            knobs[l][c].setBounds (c * column + (column - knobSize) / 2, rowTop + (rowHeight - knobSize) / 2, knobSize, knobSize);
    }
}

void LaneSoundPanel::lookAndFeelChanged()
{
    refreshColours();
}

void LaneSoundPanel::refreshColours()
{
    for (auto& header : headers)
        header.setColour (juce::Label::textColourId, paletteOf (*this).textDim);
    for (auto& row : knobs)
        for (auto& knob : row)
            knob.repaint();
}

} // namespace tindra
