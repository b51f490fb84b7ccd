/*
 * Builds and wires the Grid page's toolbar. Each control's callback runs one private handler: the
 * ones that change the pattern call the context's beginEdit, write the edited scene through the
 * engine's pattern model, ask the page to refresh through onStepsChange or onSceneChange, and post
 * one help line. Rate and swing are bound to their parameters by attachments, so their handlers
 * only report. Random and Mutate draw from the toolbar's own generator on the lanes the lane
 * filter names. Copy keeps one scene in the toolbar, and Paste writes it into whichever scene is
 * edited at that moment.
 */
#include "tabs/GridToolbar.h"
#include "editor/TindraLookAndFeel.h"
#include "engine/PatternGenerators.h"
#include "engine/TindraAudioProcessor.h"
#include "tabs/GridMetrics.h"

namespace tindra
{

using GridMetrics::editedScene;

//==============================================================================
GridToolbar::GridToolbar (TindraAudioProcessor& processor, PageContext& c)
    : model (processor.engine),
      context (c)
{
    auto& tree = processor.parameters;

    randomButton.onClick = [this] { randomClicked(); };
    addAndMakeVisible (randomButton);
    mutateButton.onClick = [this] { mutateClicked(); };
    addAndMakeVisible (mutateButton);

    // Filter ids: All is 1 and lane l gets l + 2, so lane 0 is id 2; LaneRange::fromFilterId turns
    // the selected id back into lanes on each Random or Mutate.
    laneFilterBox.addItem ("All", 1);
    for (int l = 0; l < numLanes; ++l)
        laneFilterBox.addItem (LaneTable[(size_t) l].shortName, l + 2);
    laneFilterBox.onChange = [this] { laneFilterChanged(); };
    // Arrives once the editor is built, so the strip opens on the filter's state.
    laneFilterBox.setSelectedId (1, juce::sendNotificationAsync);
    addAndMakeVisible (laneFilterBox);

    rateLabel.setText ("Rate", juce::dontSendNotification);
    rateLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (rateLabel);
    rateBox.addItem ("1/32", 1);
    rateBox.addItem ("1/16", 2);
    rateBox.addItem ("1/8", 3);
    rateBox.onChange = [this] { rateChanged(); };
    addAndMakeVisible (rateBox);
    // The attachment maps the parameter to the box by item index, so the order of these three
    // items must match the parameter's choices.
    rateAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, ParamIds::rate, rateBox);

    swingLabel.setText ("Swing", juce::dontSendNotification);
    swingLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (swingLabel);
    swingSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    swingSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Colours are set here once and again from lookAndFeelChanged whenever the look and feel
    // changes.
    refreshColours();
    swingSlider.onValueChange = [this] { swingChanged(); };
    addAndMakeVisible (swingSlider);
    swingAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, ParamIds::swing, swingSlider);

    // Follow reads the engine's flag once here; after that followClicked writes it and
    // updateFollowToggle is the only path that re-enables or disables it.
    followToggle.setToggleState (model.followPlayback.load(), juce::dontSendNotification);
    followToggle.setEnabled (followMeansSomething());
    followToggle.onClick = [this] { followClicked(); };
    addAndMakeVisible (followToggle);

    stepEditLabel.setText ("Step edit", juce::dontSendNotification);
    stepEditLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (stepEditLabel);
    stepEditBox.addItem ("Volume", 1);
    stepEditBox.addItem ("Chance", 2);
    stepEditBox.addItem ("Repeats", 3);
    stepEditBox.addItem ("Nudge", 4);
    // Volume (id 1) is chosen without notification, so building the toolbar neither posts a line
    // nor calls onEditedChange.
    stepEditBox.setSelectedId (1, juce::dontSendNotification);
    stepEditBox.onChange = [this] { stepEditChanged(); };
    addAndMakeVisible (stepEditBox);

    shiftLeftButton.onClick = [this] { shiftClicked (-1); };
    shiftRightButton.onClick = [this] { shiftClicked (1); };
    clearButton.onClick = [this] { clearClicked(); };
    copyButton.onClick = [this] { copyClicked(); };
    pasteButton.onClick = [this] { pasteClicked(); };
    for (auto* b : { &shiftLeftButton, &shiftRightButton, &clearButton, &copyButton, &pasteButton })
        addAndMakeVisible (*b);
}

//==============================================================================
void GridToolbar::refreshColours()
{
    const auto& p = paletteOf (*this);
    swingSlider.setColour (juce::Slider::backgroundColourId, p.inset);
    swingSlider.setColour (juce::Slider::trackColourId, p.accent);
    swingSlider.setColour (juce::Slider::thumbColourId, p.accent);
    followToggle.setColour (juce::ToggleButton::textColourId, p.text);
}

void GridToolbar::lookAndFeelChanged()
{
    refreshColours();
    repaint();
}

void GridToolbar::resized()
{
    // Left to right from the panel's left edge; the scene tools from its right edge.
    const int y = 10, right = getWidth();
    randomButton.setBounds (8, y, 60, 26);
    mutateButton.setBounds (72, y, 60, 26);
    laneFilterBox.setBounds (138, y, 72, 26);
    rateLabel.setBounds (214, y, 38, 26);
    rateBox.setBounds (254, y, 64, 26);
    swingLabel.setBounds (322, y, 44, 26);
    swingSlider.setBounds (368, y, 62, 26);
    followToggle.setBounds (438, y, 74, 26);
    stepEditLabel.setBounds (512, y, 66, 26);
    stepEditBox.setBounds (580, y, 92, 26);
    // The right-hand tools hang from the panel's width: with right = 700, Shift left starts at 429
    // and Paste spans 632 to 692. The left group ends at 672 (580 + 92), so the two groups meet at
    // a width of 943 pixels.
    shiftLeftButton.setBounds (right - 271, y, 25, 26);
    shiftRightButton.setBounds (right - 243, y, 25, 26);
    clearButton.setBounds (right - 208, y, 60, 26);
    copyButton.setBounds (right - 138, y, 60, 26);
    pasteButton.setBounds (right - 68, y, 60, 26);
}

//==============================================================================
bool GridToolbar::followMeansSomething() const noexcept
{
    // Only while something other than the grid picks the playing scene.
    return model.hostSceneOverride.load() >= 0 || model.params.get (model.params.arrangerOn) >= 0.5f;
}

std::optional<StepAttribute> GridToolbar::getEdited() const noexcept
{
    // Ids map to attributes by id - 2: Chance (id 2) is attribute 0, Repeats 1, Nudge 2. Volume
    // (id 1), no selection (id 0) and any id past 1 + numStepAttributes all give nullopt, meaning
    // a drag sets the volume.
    const int id = stepEditBox.getSelectedId();
    if (id < 2 || id > 1 + numStepAttributes)
        return std::nullopt;
    return static_cast<StepAttribute> (id - 2);
}

void GridToolbar::stepEditChanged()
{
    // The line is posted first, then the page learns what a drag on a cell now sets; with no
    // callback set only the line appears.
    post ("Step edit: " + stepEditBox.getText(), "action.stepedit");
    if (onEditedChange)
        onEditedChange (getEdited());
}

void GridToolbar::updateFollowToggle()
{
    followToggle.setEnabled (followMeansSomething());
}

void GridToolbar::post (const juce::String& text, const juce::String& helpKey)
{
    context.postHelpMessage (*this, text, helpKey);
}

void GridToolbar::stepsChanged()
{
    if (onStepsChange)
        onStepsChange();
}

void GridToolbar::randomizeScene()
{
    // The lanes are re-read from the filter on every call. patternRandom advances with each call,
    // so a seed set through getPatternRandom fixes the whole sequence of scenes that follows.
    PatternGenerators::randomizeScene (model, LaneRange::fromFilterId (laneFilterBox.getSelectedId()),
                                       patternRandom);
    stepsChanged();
}

void GridToolbar::mutateScene()
{
    PatternGenerators::mutateScene (model, LaneRange::fromFilterId (laneFilterBox.getSelectedId()),
                                    patternRandom);
    stepsChanged();
}

//==============================================================================
void GridToolbar::randomClicked()
{
    // beginEdit is called here, not in randomizeScene, so the public randomizeScene and
    // mutateScene change the scene without opening an edit.
    context.beginEdit ("Random", {});
    randomizeScene();
    post ("Random pattern", "action.randomize");
}

void GridToolbar::mutateClicked()
{
    context.beginEdit ("Mutate", {});
    mutateScene();
    post ("Mutate", "action.mutate");
}

void GridToolbar::laneFilterChanged()
{
    post ("Lane filter: " + laneFilterBox.getText(), "action.lanefilter");
}

void GridToolbar::rateChanged()
{
    post ("Rate: " + rateBox.getText(), ParamIds::rate);
}

void GridToolbar::swingChanged()
{
    // The slider goes to the context with the text, so the context decides whether this change is
    // posted. A value of 0.37 reads "Swing: 37%".
    context.postIfUserAction (swingSlider, "Swing: " + juce::String (juce::roundToInt (swingSlider.getValue() * 100.0)) + "%",
                              ParamIds::swing);
}

void GridToolbar::followClicked()
{
    const bool on = followToggle.getToggleState();
    // The new state is stored atomically for the audio side; the previous value that exchange
    // returns is discarded.
    model.followPlayback.exchange (on);
    post (on ? "Follow: on" : "Follow: off", "action.arrangerfollow");
}

void GridToolbar::shiftClicked (int direction)
{
    context.beginEdit (direction < 0 ? "Shift left" : "Shift right", {});
    // direction is -1 or +1. editedScene clamps the engine's edited index to 0..numScenes-1, so an
    // out-of-range index never reaches the pattern model.
    model.patterns.shift (editedScene (model), direction);
    stepsChanged();
    post (direction < 0 ? "Shifted left" : "Shifted right", direction < 0 ? "action.shiftleft" : "action.shiftright");
}

void GridToolbar::clearClicked()
{
    context.beginEdit ("Clear", {});
    model.patterns.clear (editedScene (model));
    stepsChanged();
    post ("Cleared scene", "action.clear");
}

void GridToolbar::copyClicked()
{
    // Copy changes no pattern, so it opens no edit. The optional holds its own ScenePattern value
    // and keeps it until the next Copy.
    clipboard = model.patterns.read (editedScene (model));
    post ("Copied scene", "action.copy");
}

void GridToolbar::pasteClicked()
{
    // Before any Copy the clipboard is empty, so Paste only posts a line and leaves the scene
    // unchanged.
    if (! clipboard.has_value())
    {
        post ("Clipboard empty", "action.paste");
        return;
    }

    context.beginEdit ("Paste", {});
    model.patterns.paste (editedScene (model), *clipboard);
    // Paste calls onSceneChange rather than onStepsChange, because a pasted scene also replaces
    // the lanes' step counts and lengths.
    if (onSceneChange)
        onSceneChange();
    post ("Pasted scene", "action.paste");
}

} // namespace tindra
