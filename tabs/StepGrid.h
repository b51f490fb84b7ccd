#pragma once

#include "engine/LaneTable.h"
#include "tabs/NumberDragBox.h"
#include "tabs/PageContext.h"
#include "tabs/StepButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tindra
{

class DrumEngine;

/** The Grid page's cells: eight rows of up to 32 StepButtons for the edited scene, the
    column numbers above them, the halo around each lane's playing cell, and under
    polyrhythm each lane's step-count and length boxes at the end of its row. A lane's
    n steps spread evenly over its L columns. Clicks, drags (volume, or the attribute the
    toolbar's Step edit names) and the two boxes write the scene through the pattern
    model and post one line each.

    Its left edge is the halo's edge of the first column; cells start haloRoom pixels in. */
class StepGrid : public juce::Component
{
public:
    /** Room for 16 columns with their halos and the lane boxes after them: on a narrow page
        the grid runs past its panel rather than cutting cells off. */
    static constexpr int minimumWidth = 804;

    StepGrid (DrumEngine&, PageContext&);

    /** Pushes the edited scene's steps, volumes and per-step labels into the cells. */
    void refreshSteps();

    /** Pushes the edited scene's step counts and lengths into the lane boxes. */
    void refreshLaneBoxes();

    /** Takes in what changed elsewhere (the polyrhythm switch, counts and lengths set by a
        preset, the undo history or automation); true if the cells must be laid out again. */
    bool syncLaneShapes();

    /** What a drag on a cell sets: the volume (none) or an attribute of a lit step. */
    void setEdited (std::optional<StepAttribute> attribute);

    /** Follows each lane's play position; only the old and the new halo of a lane repaint. */
    void updatePlayPositions();

    /** Whether the cells are laid out for polyrhythm (as last taken in). */
    bool showsPolyrhythm() const noexcept { return polyrhythm; }

    /** How many cells of a lane show: its step count under polyrhythm, else 16. */
    int effectiveStepCount (int lane) const noexcept;

    /** Where a lane's cell sits, in this component. */
    juce::Rectangle<int> stepBounds (int lane, int step) const noexcept;

    /** Asked for when a box changed how a lane's cells spread. */
    std::function<void()> onLayoutChange;

    void refreshColours();
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    StepButton& getStepButton (int lane, int step) { return stepButtons[lane][step]; }
    NumberDragBox& getStepCountBox (int lane) { return stepCountBoxes[lane]; }
    NumberDragBox& getLengthBox (int lane) { return lengthBoxes[lane]; }
    int getPlayPosition (int lane) const noexcept { return playPositions[lane]; }

private:
    void stepClicked (int lane, int step);
    void stepVolumeChanged (int lane, int step, float volume);
    void stepAttributeChanged (int lane, int step, StepAttribute attribute, int value);
    void showStep (int lane, int step);
    void stepCountChanged (int lane, int count);
    void lengthChanged (int lane, int length);
    void post (const juce::String& text, const juce::String& helpKey);
    juce::Rectangle<int> haloBounds (int lane, int position) const noexcept;
    void setBoxes (int lane, int count, int length);

    DrumEngine& model;
    PageContext& context;

    StepButton stepButtons[numLanes][maxSteps];
    NumberDragBox stepCountBoxes[numLanes];
    NumberDragBox lengthBoxes[numLanes];

    int playPositions[numLanes] {};
    int laneCountCache[numLanes] {};
    int laneLengthCache[numLanes] {};
    bool polyrhythm = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepGrid)
};

} // namespace tindra
