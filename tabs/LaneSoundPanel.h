#pragma once

#include "engine/LaneTable.h"
#include "engine/ParameterLayout.h"
#include "tabs/ShapeKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace tindra
{

/** The sound-shaping knobs of the eight lanes (Tune, Decay, Filter, Drive), one row per lane
    under a row of column names, each knob attached to its lane's host parameter. Rows are laid
    out from the bottom, 61 px apart and 53 px high, lane 0 lowest, so that they line up with
    the rows of a page that lists the lanes the same way. */
class LaneSoundPanel : public juce::Component
{
public:
    static constexpr int numKnobs = numShapeParams;
    static constexpr int headerHeight = 22, rowPitch = 61, rowHeight = 53;
    static constexpr int preferredWidth = 184;

    explicit LaneSoundPanel (juce::AudioProcessorValueTreeState& tree);
    ~LaneSoundPanel() override;

    /** Told of every change the user makes: the knob, a text such as "Kick tune +12.00 st"
        and the help key (the parameter ID). */
    std::function<void (const juce::Component&, const juce::String&, const juce::String&)> onUserChange;

    /** Told when a double-click has put a knob back to its default, with the same three. */
    std::function<void (const juce::Component&, const juce::String&, const juce::String&)> onUserReset;

    ShapeKnob& getKnob (int lane, LaneParam which);
    juce::Label& getHeader (int column) { return headers[column]; }

    /** The message a knob posts for a value, such as "Kick tune +12.00 st". */
    static juce::String messageFor (int lane, LaneParam which, double value);

    void resized() override;
    void lookAndFeelChanged() override;

private:
    void refreshColours();

    ShapeKnob knobs[numLanes][numKnobs];
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachments[numLanes][numKnobs];
    juce::Label headers[numKnobs];
};

} // namespace tindra
