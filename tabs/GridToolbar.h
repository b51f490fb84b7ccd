#pragma once

#include "engine/ScenePattern.h"
#include "tabs/PageContext.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace tindra
{

class DrumEngine;
class TindraAudioProcessor;

/** The Grid page's toolbar, on its own panel: Random and Mutate with their lane filter,
    the rate and swing (bound to their parameters), Follow, Step edit (what a drag on a
    cell sets), and the scene tools Shift, Clear, Copy and Paste. Each writes the edited scene through the pattern model and
    posts one line; the page refreshes its cells when asked. */
class GridToolbar : public juce::Component
{
public:
    GridToolbar (TindraAudioProcessor&, PageContext&);

    /** Random and Mutate on the lanes the lane filter names, drawing from the
        toolbar's pattern generator; both end with onStepsChange. */
    void randomizeScene();
    void mutateScene();

    /** The generator behind Random and Mutate: seeded randomly when the page is
        built, and seedable (unlike the framework's shared generator, which
        ignores setSeed) so that a seed always gives the same scene. */
    juce::Random& getPatternRandom() noexcept { return patternRandom; }

    /** Enables Follow only while something other than the grid picks the playing scene. */
    void updateFollowToggle();

    /** Asked for when the edited scene's steps changed. */
    std::function<void()> onStepsChange;
    /** Asked for when the whole edited scene changed, its lanes' counts and lengths too. */
    std::function<void()> onSceneChange;
    /** Asked for when Step edit names what a drag on a cell sets: the volume (none) or an attribute. */
    std::function<void (std::optional<StepAttribute>)> onEditedChange;

    /** What Step edit names now. */
    std::optional<StepAttribute> getEdited() const noexcept;

    void refreshColours();
    void lookAndFeelChanged() override;
    void resized() override;

    juce::TextButton& getRandomButton() { return randomButton; }
    juce::TextButton& getMutateButton() { return mutateButton; }
    juce::ComboBox& getLaneFilterBox() { return laneFilterBox; }
    juce::ComboBox& getRateBox() { return rateBox; }
    juce::Slider& getSwingSlider() { return swingSlider; }
    juce::ToggleButton& getFollowToggle() { return followToggle; }
    juce::ComboBox& getStepEditBox() { return stepEditBox; }
    juce::TextButton& getShiftLeftButton() { return shiftLeftButton; }
    juce::TextButton& getShiftRightButton() { return shiftRightButton; }
    juce::TextButton& getClearButton() { return clearButton; }
    juce::TextButton& getCopyButton() { return copyButton; }
    juce::TextButton& getPasteButton() { return pasteButton; }

private:
    void randomClicked();
    void mutateClicked();
    void laneFilterChanged();
    void rateChanged();
    void swingChanged();
    void followClicked();
    void stepEditChanged();
    void shiftClicked (int direction);
    void clearClicked();
    void copyClicked();
    void pasteClicked();

    void post (const juce::String& text, const juce::String& helpKey);
    bool followMeansSomething() const noexcept;
    void stepsChanged();

    DrumEngine& model;
    PageContext& context;

    juce::TextButton randomButton { "Random" };
    juce::TextButton mutateButton { "Mutate" };
    juce::ComboBox laneFilterBox;
    juce::Label rateLabel;
    juce::ComboBox rateBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> rateAttachment;
    juce::Label swingLabel;
    juce::Slider swingSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> swingAttachment;
    juce::TextButton shiftLeftButton { "<" };
    juce::TextButton shiftRightButton { ">" };
    juce::TextButton clearButton { "Clear" };
    juce::TextButton copyButton { "Copy" };
    juce::TextButton pasteButton { "Paste" };
    juce::ToggleButton followToggle { "Follow" };
    juce::Label stepEditLabel;
    juce::ComboBox stepEditBox;

    std::optional<ScenePattern> clipboard; // Copy and Paste: one scene
    juce::Random patternRandom;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridToolbar)
};

} // namespace tindra
