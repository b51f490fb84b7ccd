#include "tabs/DrumTab.h"
#include "editor/TindraLookAndFeel.h"
#include "engine/TindraAudioProcessor.h"
#include "engine/PatternGenerators.h"

#include <cmath>

namespace tindra
{

namespace
{
constexpr int cellSize = 38;
constexpr int columnPitch = 48;
constexpr int rowPitch = 48;
constexpr int laneLabelWidth = 52;
constexpr int gridTop = 98;
constexpr int stepNumberY = 78;
constexpr int sceneRowY = 506;
constexpr int laneBoxRoom = 42;

const juce::Colour white { 0xffffffff };
const juce::Colour muteOnColour { 0xffc24a4a };

/** "1" to "4" for the sample slots, "*" for per-step mode: shared, so that the
    timer and refreshSteps compare and assign texts without building strings. */
const juce::String& slotText (int index)
{
    static const juce::String texts[] = { "1", "2", "3", "4", "*" };
    return texts[juce::jlimit (0, 4, index)];
}

int rowY (int lane) noexcept { return (numLanes - 1 - lane) * rowPitch + gridTop; }

int shownSlot (int value) noexcept { return ScenePattern::slotOfStep (value); }
float cleanVolume (float v) noexcept { return ScenePattern::cleanVolume (v); }

juce::String laneName (int lane) { return LaneTable[(size_t) lane].longName; }
} // namespace

//==============================================================================
DrumTab::DrumTab (TindraAudioProcessor& p, PageContext& c)
    : processor (p), context (c), model (p.engine), midiHandle (p, c)
{
    setOpaque (true);

    sceneSelector.setListener (this);
    sceneSelector.setEditedKey (editedScene());
    sceneSelector.setPlayingKey (model.playingScene.load());
    addAndMakeVisible (sceneSelector);
    addAndMakeVisible (midiHandle);   // over the selector's empty left end, beside the Scene label

    for (int l = 0; l < numLanes; ++l)
        for (int i = 0; i < maxSteps; ++i)
        {
            auto& cell = stepButtons[l][i];
            cell.onClick = [this, l, i] { stepClicked (l, i); };
            cell.onVolumeChange = [this, l, i] (float v) { stepVolumeChanged (l, i, v); };
            addAndMakeVisible (cell);
        }

    for (int l = 0; l < numLanes; ++l)
    {
        stepCountBoxes[l].onValueChange = [this, l] (int n) { stepCountChanged (l, n); };
        lengthBoxes[l].setRange (3, 16);
        lengthBoxes[l].onValueChange = [this, l] (int n) { lengthChanged (l, n); };
        addChildComponent (stepCountBoxes[l]);
        addChildComponent (lengthBoxes[l]);
    }
    refreshLaneBoxes();
    polyrhythmCache = model.polyrhythm.load();

    auto& tree = processor.parameters;
    for (int l = 0; l < numLanes; ++l)
    {
        updateSampleSlotText (l);
        sampleSlotButtons[l].onClick = [this, l] { sampleSlotClicked (l); };
        addAndMakeVisible (sampleSlotButtons[l]);

        muteButtons[l].setButtonText ("M");
        muteButtons[l].setClickingTogglesState (true);
        muteButtons[l].onClick = [this, l] { muteClicked (l); };
        addAndMakeVisible (muteButtons[l]);
        muteAttachments[l] = std::make_unique<ButtonAttachment> (tree, laneParamId (l, LaneParam::mute), muteButtons[l]);

        soloButtons[l].setButtonText ("S");
        soloButtons[l].setClickingTogglesState (true);
        soloButtons[l].onClick = [this, l] { soloClicked (l); };
        addAndMakeVisible (soloButtons[l]);
        soloAttachments[l] = std::make_unique<ButtonAttachment> (tree, laneParamId (l, LaneParam::solo), soloButtons[l]);
    }

    randomButton.onClick = [this] { randomClicked(); };
    addAndMakeVisible (randomButton);
    mutateButton.onClick = [this] { mutateClicked(); };
    addAndMakeVisible (mutateButton);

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
    rateAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, ParamIds::rate, rateBox);

    swingLabel.setText ("Swing", juce::dontSendNotification);
    swingLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (swingLabel);
    swingSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    swingSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    refreshColours();
    swingSlider.onValueChange = [this] { swingChanged(); };
    addAndMakeVisible (swingSlider);
    swingAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, ParamIds::swing, swingSlider);

    followToggle.setToggleState (model.followPlayback.load(), juce::dontSendNotification);
    followToggle.setEnabled (followMeansSomething());
    followToggle.onClick = [this] { followClicked(); };
    addAndMakeVisible (followToggle);

    shiftLeftButton.onClick = [this] { shiftClicked (-1); };
    shiftRightButton.onClick = [this] { shiftClicked (1); };
    clearButton.onClick = [this] { clearClicked(); };
    copyButton.onClick = [this] { copyClicked(); };
    pasteButton.onClick = [this] { pasteClicked(); };
    for (auto* b : { &shiftLeftButton, &shiftRightButton, &clearButton, &copyButton, &pasteButton })
        addAndMakeVisible (*b);

    for (int l = 0; l < numLanes; ++l)
        playPositions[l] = model.playPosition[l].load();

    refreshSteps();
    startTimerHz (20);
}

DrumTab::~DrumTab()
{
    stopTimer();
}

int DrumTab::editedScene() const noexcept
{
    return juce::jlimit (0, numScenes - 1, model.editedScene.load());
}

//==============================================================================
void DrumTab::refreshSteps()
{
    const int s = editedScene();
    for (int l = 0; l < numLanes; ++l)
    {
        const bool perStep = model.perStepMode[l].load();
        for (int i = 0; i < maxSteps; ++i)
        {
            const int value = model.steps[s][l][i].load (std::memory_order_relaxed);
            auto& cell = stepButtons[l][i];
            cell.setOn (value != 0);
            cell.setVolume (model.stepVolumes[s][l][i].load (std::memory_order_relaxed));
            cell.setLabel (perStep && value != 0 ? slotText (shownSlot (value) - 1) : juce::String());
        }
    }
}

void DrumTab::refreshLaneBoxes()
{
    const int s = editedScene();
    for (int l = 0; l < numLanes; ++l)
    {
        const int count = model.laneStepCounts[s][l].load();
        const int length = model.laneLengths[s][l].load();
        laneCountCache[l] = count;
        laneLengthCache[l] = length;
        stepCountBoxes[l].setRange (2, juce::jmax (2, juce::jmin (2 * length, maxSteps)));
        stepCountBoxes[l].setValue (count);
        lengthBoxes[l].setValue (length);
    }
}

void DrumTab::refreshColours()
{
    const auto& p = paletteOf (*this);

    for (auto& lane : stepButtons)
        for (auto& cell : lane)
            if (cell.offColour != p.inset || cell.onColour != p.accent || cell.labelColour != white)
            {
                cell.offColour = p.inset;
                cell.onColour = p.accent;
                cell.labelColour = white;
                cell.repaint();
            }

    for (int l = 0; l < numLanes; ++l)
    {
        auto& slot = sampleSlotButtons[l];
        slot.setColour (juce::TextButton::buttonColourId, p.inset);
        slot.setColour (juce::TextButton::textColourOffId, p.text);
        slot.setColour (juce::TextButton::textColourOnId, p.text);

        for (auto* box : { &stepCountBoxes[l], &lengthBoxes[l] })
            if (box->backgroundColour != p.inset || box->textColour != p.text)
            {
                box->backgroundColour = p.inset;
                box->textColour = p.text;
                box->repaint();
            }

        muteButtons[l].setColour (juce::TextButton::buttonColourId, p.control);
        muteButtons[l].setColour (juce::TextButton::buttonOnColourId, muteOnColour);
        muteButtons[l].setColour (juce::TextButton::textColourOffId, p.text);
        muteButtons[l].setColour (juce::TextButton::textColourOnId, white);

        soloButtons[l].setColour (juce::TextButton::buttonColourId, p.control);
        soloButtons[l].setColour (juce::TextButton::buttonOnColourId, p.toggleOn);
        soloButtons[l].setColour (juce::TextButton::textColourOffId, p.text);
        soloButtons[l].setColour (juce::TextButton::textColourOnId, white);
    }

    swingSlider.setColour (juce::Slider::backgroundColourId, p.inset);
    swingSlider.setColour (juce::Slider::trackColourId, p.accent);
    swingSlider.setColour (juce::Slider::thumbColourId, p.accent);
    followToggle.setColour (juce::ToggleButton::textColourId, p.text);
}

void DrumTab::lookAndFeelChanged()
{
    refreshColours();
    repaint();
}

void DrumTab::randomizeScene()
{
    PatternGenerators::randomizeScene (model, LaneRange::fromFilterId (laneFilterBox.getSelectedId()),
                                       patternRandom);
    refreshSteps();
}

void DrumTab::mutateScene()
{
    PatternGenerators::mutateScene (model, LaneRange::fromFilterId (laneFilterBox.getSelectedId()),
                                    patternRandom);
    refreshSteps();
}

//==============================================================================
int DrumTab::effectiveStepCount (int lane) const noexcept
{
    if (lane < 0 || lane >= numLanes)
        return 0;
    return polyrhythmCache ? juce::jlimit (1, maxSteps, laneCountCache[lane]) : 16;
}

juce::Rectangle<int> DrumTab::stepBounds (int lane, int step) const noexcept
{
    if (lane < 0 || lane >= numLanes)
        return {};

    const int n = effectiveStepCount (lane);
    const int length = polyrhythmCache ? juce::jlimit (1, 16, laneLengthCache[lane]) : 16;
    const double f = (double) columnPitch * length / n;
    // std::round takes halves away from zero.
    const int x = gridLeft + (int) std::round (step * f);
    const int x2 = gridLeft + (int) std::round ((step + 1) * f);
    return { x, rowY (lane), juce::jmax (12, x2 - x - columnPitch + cellSize), cellSize };
}

juce::Rectangle<int> DrumTab::haloBounds (int lane, int position) const noexcept
{
    if (position < 0 || position >= effectiveStepCount (lane))
        return {};
    return stepBounds (lane, position).expanded (4);
}

void DrumTab::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w > 0 && h > 0)
    {
        toolbarPanel = { 16, 10, w - 32, 46 };
        gridPanel = { 16, 66, w - 32, 418 };
        scenePanel = { 16, 494, w - 32, 62 };
        const int e = polyrhythmCache ? laneBoxRoom : 0;
        gridLeft = 172 + juce::jmax (12, (w - 32 - e - 914) / 2);
    }

    const int y = 20;
    const int right = toolbarPanel.getRight();
    randomButton.setBounds (24, y, 60, 26);
    mutateButton.setBounds (89, y, 60, 26);
    laneFilterBox.setBounds (159, y, 80, 26);
    rateLabel.setBounds (255, y, 40, 26);
    rateBox.setBounds (299, y, 70, 26);
    swingLabel.setBounds (385, y, 45, 26);
    swingSlider.setBounds (434, y, 70, 26);
    followToggle.setBounds (528, y, 90, 26);
    shiftLeftButton.setBounds (right - 271, y, 25, 26);
    shiftRightButton.setBounds (right - 243, y, 25, 26);
    clearButton.setBounds (right - 208, y, 60, 26);
    copyButton.setBounds (right - 138, y, 60, 26);
    pasteButton.setBounds (right - 68, y, 60, 26);

    for (int l = 0; l < numLanes; ++l)
    {
        const int count = effectiveStepCount (l);
        for (int i = 0; i < maxSteps; ++i)
        {
            auto& cell = stepButtons[l][i];
            cell.setBounds (stepBounds (l, i));
            cell.setVisible (i < count);
        }

        const int ry = rowY (l);
        sampleSlotButtons[l].setBounds (gridLeft - 96, ry + 7, 24, 24);
        muteButtons[l].setBounds (gridLeft - 64, ry + 7, 24, 24);
        soloButtons[l].setBounds (gridLeft - 32, ry + 7, 24, 24);
        stepCountBoxes[l].setBounds (gridLeft + 766, ry, 34, 18);
        lengthBoxes[l].setBounds (gridLeft + 766, ry + 20, 34, 18);
        stepCountBoxes[l].setVisible (polyrhythmCache);
        lengthBoxes[l].setVisible (polyrhythmCache);
    }

    sceneSelector.setCellMetrics (cellSize, columnPitch);
    sceneSelector.setBounds (0, sceneRowY, w, 38);
    sceneSelector.setKeyOffset (gridLeft);

    // Under the lanes' slot, mute and solo column, between the Scene label and the first key.
    midiHandle.setBounds (gridLeft - 96, sceneRowY + 7, 88, 24);
}

void DrumTab::relayout()
{
    resized();
    repaint();
}

//==============================================================================
void DrumTab::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    g.fillAll (p.background);

    for (const auto& panel : { toolbarPanel, gridPanel, scenePanel })
    {
        const auto r = panel.toFloat();
        g.setColour (p.panel);
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (p.border);
        g.drawRoundedRectangle (r.reduced (0.5f), 6.0f, 1.0f);
    }

    g.setColour (p.text);
    if (g.clipRegionIntersects ({ gridLeft, stepNumberY, 16 * columnPitch, 20 }))
    {
        g.setFont (juce::Font (12.0f, juce::Font::plain));
        for (int i = 0; i < 16; ++i)
            g.drawText (juce::String (i + 1), gridLeft + i * columnPitch, stepNumberY, cellSize, 20,
                        juce::Justification::centred, false);
    }

    const int labelX = gridLeft - 156;
    if (g.clipRegionIntersects ({ labelX, gridTop, laneLabelWidth, sceneRowY + 38 - gridTop }))
    {
        g.setFont (juce::Font (14.0f, juce::Font::plain));
        for (int l = 0; l < numLanes; ++l)
            g.drawText (LaneTable[(size_t) l].shortName, labelX, rowY (l), laneLabelWidth, cellSize,
                        juce::Justification::centredRight, true);
        g.drawText ("Scene", labelX, sceneRowY, laneLabelWidth, 38, juce::Justification::centredRight, true);
    }

    // A file hovering over a lane's name lights the lane's name and buttons.
    if (dropLane >= 0)
    {
        const auto r = laneDropBounds (dropLane).toFloat();
        g.setColour (p.accent.withAlpha (0.25f));
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (p.accent);
        g.drawRoundedRectangle (r.reduced (1.0f), 5.0f, 2.0f);
    }

    // The cells paint over this, leaving a 4-pixel halo around each playing cell.
    g.setColour (p.toggleOn.withAlpha (0.4f));
    for (int l = 0; l < numLanes; ++l)
    {
        const auto halo = haloBounds (l, playPositions[l]);
        if (! halo.isEmpty())
            g.fillRoundedRectangle (halo.toFloat(), 5.0f);
    }
}

//==============================================================================
juce::Rectangle<int> DrumTab::laneDropBounds (int lane) const noexcept
{
    if (lane < 0 || lane >= numLanes)
        return {};
    const int left = gridLeft - 156;
    return { left, rowY (lane), gridLeft - 4 - left, cellSize };
}

int DrumTab::laneAt (juce::Point<int> position) const noexcept
{
    for (int l = 0; l < numLanes; ++l)
        if (laneDropBounds (l).contains (position))
            return l;
    return -1;
}

int DrumTab::dropSlot (int lane) const noexcept
{
    if (lane < 0 || lane >= numLanes || model.perStepMode[lane].load())
        return 0;
    return juce::jlimit (0, slotsPerLane - 1, model.getLaneSampleSlot (lane));
}

void DrumTab::loadFileIntoLane (int lane, const juce::File& file)
{
    if (lane < 0 || lane >= numLanes)
        return;
    // The Samples page loads, reports and shows the new sound, as if the file were dropped there.
    context.loadSoundIntoSlot (lane, dropSlot (lane), file, *this);
}

void DrumTab::setDropLane (int lane)
{
    if (lane == dropLane)
        return;
    if (dropLane >= 0)
        repaint (laneDropBounds (dropLane));
    dropLane = lane;
    if (dropLane >= 0)
        repaint (laneDropBounds (dropLane));
}

bool DrumTab::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! files.isEmpty();
}

void DrumTab::fileDragEnter (const juce::StringArray&, int x, int y)
{
    setDropLane (laneAt ({ x, y }));
}

void DrumTab::fileDragMove (const juce::StringArray&, int x, int y)
{
    setDropLane (laneAt ({ x, y }));
}

void DrumTab::fileDragExit (const juce::StringArray&)
{
    setDropLane (-1);
}

void DrumTab::filesDropped (const juce::StringArray& files, int x, int y)
{
    setDropLane (-1);
    const int lane = laneAt ({ x, y });
    if (lane >= 0 && ! files.isEmpty())
        loadFileIntoLane (lane, juce::File (files[0]));
}

//==============================================================================
void DrumTab::visibilityChanged()
{
    // Catch up at once with what changed while the page was hidden.
    if (isShowing())
        timerTick();
}

void DrumTab::timerCallback()
{
    // A hidden page has nothing to mirror; it catches up when it is shown again.
    if (isShowing())
        timerTick();
}

void DrumTab::timerTick()
{
    // 1. Play positions: only the old and the new halo of a lane are drawn again.
    for (int l = 0; l < numLanes; ++l)
    {
        const int position = model.playPosition[l].load (std::memory_order_relaxed);
        if (position == playPositions[l])
            continue;
        const auto oldHalo = haloBounds (l, playPositions[l]);
        playPositions[l] = position;
        if (! oldHalo.isEmpty())
            repaint (oldHalo);
        const auto newHalo = haloBounds (l, position);
        if (! newHalo.isEmpty())
            repaint (newHalo);
    }

    // 2-4. Polyrhythm and the edited scene's step counts and lengths.
    bool layoutChanged = false;
    const bool poly = model.polyrhythm.load();
    if (poly != polyrhythmCache)
    {
        polyrhythmCache = poly;
        layoutChanged = true;
    }

    const int s = editedScene();
    for (int l = 0; l < numLanes; ++l)
    {
        const int count = model.laneStepCounts[s][l].load (std::memory_order_relaxed);
        const int length = model.laneLengths[s][l].load (std::memory_order_relaxed);
        if (count == laneCountCache[l] && length == laneLengthCache[l])
            continue;
        laneCountCache[l] = count;
        laneLengthCache[l] = length;
        stepCountBoxes[l].setRange (2, juce::jmax (2, juce::jmin (2 * length, maxSteps)));
        stepCountBoxes[l].setValue (count);
        lengthBoxes[l].setValue (length);
        layoutChanged = true;
    }

    if (layoutChanged)
        relayout();

    // 5. Follow: jump to the playing scene when it changes, and only then.
    const int hostScene = model.hostSceneOverride.load();
    if (model.followPlayback.load() && (model.playingSlot.load() >= 0 || hostScene >= 0))
    {
        const int playing = model.playingScene.load();
        if (playing != lastFollowedScene)
        {
            lastFollowedScene = playing;
            if (playing != model.editedScene.load())
            {
                model.setEditedScene (playing);
                refreshSteps();
                refreshLaneBoxes();
                relayout();
            }
        }
    }
    else
    {
        lastFollowedScene = -1;
    }

    // 6.
    followToggle.setEnabled (followMeansSomething());

    // 7. Scene keys.
    sceneSelector.setEditedKey (editedScene());
    sceneSelector.setPlayingKey (model.playingScene.load());

    // 8. Sample slot buttons (Random or a preset may have changed them).
    for (int l = 0; l < numLanes; ++l)
        updateSampleSlotText (l);
}

bool DrumTab::followMeansSomething() const noexcept
{
    // Only while something other than the grid picks the playing scene.
    return model.hostSceneOverride.load() >= 0 || model.params.get (model.params.arrangerOn) >= 0.5f;
}

void DrumTab::updateSampleSlotText (int lane)
{
    const auto& text = slotText (model.perStepMode[lane].load() ? 4 : juce::jlimit (0, 3, model.getLaneSampleSlot (lane)));
    if (sampleSlotButtons[lane].getButtonText() != text)
        sampleSlotButtons[lane].setButtonText (text);
}

//==============================================================================
void DrumTab::beginEdit (const juce::String& name, const juce::String& mergeKey)
{
    context.beginEdit (name, mergeKey);
}

void DrumTab::post (const juce::String& text, const juce::String& helpKey)
{
    context.postHelpMessage (*this, text, helpKey);
}

void DrumTab::sceneClicked (int sceneIndex)
{
    model.setEditedScene (sceneIndex);
    refreshSteps();
    refreshLaneBoxes();
    relayout();

    const juce::String text = "Editing scene " + juce::String (sceneIndex + 1);
    if (model.params.get (model.params.arrangerOn) >= 0.5f || model.hostSceneOverride.load() < 0)
        post (text, "action.scene");
    else
        context.postMessage (*this, text + " - playback follows the host Scene parameter");
}

void DrumTab::stepClicked (int lane, int step)
{
    const int s = editedScene();
    beginEdit (laneName (lane) + " step " + juce::String (step + 1));
    const bool perStep = model.perStepMode[lane].load();
    const int next = model.patterns.clickStep (s, lane, step);

    auto& cell = stepButtons[lane][step];
    cell.setOn (next != 0);
    cell.setVolume (model.patterns.getStepVolume (s, lane, step));
    cell.setLabel (perStep && next != 0 ? slotText (next - 1) : juce::String());

    juce::String text = laneName (lane) + " step " + juce::String (step + 1);
    if (next == 0)
        text << ": off";
    else if (perStep)
        text << ": slot " << next;
    else
        text << ": on";
    post (text, "action.step");
}

void DrumTab::stepVolumeChanged (int lane, int step, float v)
{
    v = cleanVolume (v);
    const int s = editedScene();
    beginEdit (laneName (lane) + " step " + juce::String (step + 1) + " volume",
               "volume " + juce::String (s) + " " + juce::String (lane) + " " + juce::String (step));
    model.patterns.setStepVolume (s, lane, step, v);
    post (laneName (lane) + " step " + juce::String (step + 1) + ": volume "
              + juce::String ((int) std::lround (v * 100.0f)) + "%",
          "action.stepvolume");
}

void DrumTab::stepCountChanged (int lane, int count)
{
    const int s = editedScene();
    beginEdit (laneName (lane) + " steps", "steps " + juce::String (s) + " " + juce::String (lane));
    model.patterns.setStepCount (s, lane, count);
    laneCountCache[lane] = count;
    relayout();

    const int length = juce::jlimit (1, 16, model.patterns.getLength (s, lane));
    post (laneName (lane) + ": " + juce::String (count) + " steps over " + juce::String (length), "action.lanesteps");
}

void DrumTab::lengthChanged (int lane, int length)
{
    const int s = editedScene();
    beginEdit (laneName (lane) + " loop length", "length " + juce::String (s) + " " + juce::String (lane));
    const int oldCount = model.patterns.getStepCount (s, lane);
    const int oldLength = model.patterns.getLength (s, lane);

    const int count = model.patterns.setLength (s, lane, length);
    laneLengthCache[lane] = length;

    const int cap = ScenePattern::maxStepCount (length);
    stepCountBoxes[lane].setRange (2, juce::jmax (2, cap));
    if (count != oldCount)
    {
        laneCountCache[lane] = count;
        stepCountBoxes[lane].setValue (count);
    }
    relayout();

    const bool cut = oldCount != oldLength && oldCount > cap;
    if (cut)
        post (laneName (lane) + ": " + juce::String (count) + " steps over " + juce::String (length), "action.lanelength");
    else
        post (laneName (lane) + ": loop length " + juce::String (length) + " of 16", "action.lanelength");
}

void DrumTab::sampleSlotClicked (int lane)
{
    beginEdit (laneName (lane) + " sample slot");
    if (model.perStepMode[lane].load())
    {
        model.setPerStepMode (lane, false);
        model.setLaneSampleSlot (lane, 0);
    }
    else
    {
        const int next = (juce::jlimit (0, 3, model.getLaneSampleSlot (lane)) + 1) % (slotsPerLane + 1);
        if (next == slotsPerLane)
        {
            model.setPerStepMode (lane, true);
        }
        else
        {
            model.setPerStepMode (lane, false);
            model.setLaneSampleSlot (lane, next);
        }
    }

    updateSampleSlotText (lane);
    refreshSteps();

    if (model.perStepMode[lane].load())
        post (laneName (lane) + " sample: per-step", "action.sampleslot");
    else
        post (laneName (lane) + " sample: slot " + juce::String (model.getLaneSampleSlot (lane) + 1), "action.sampleslot");
}

//==============================================================================

void DrumTab::muteClicked (int lane)
{
    // The attachment has already written the parameter. The button also "clicks"
    // when automation, a preset or another page moves the parameter: only the
    // user's own click reports.
    if (! muteButtons[lane].isUserClick())
        return;

    const bool on = muteButtons[lane].getToggleState();
    post (laneName (lane) + (on ? " muted" : " unmuted"), laneParamId (lane, LaneParam::mute));
}

void DrumTab::soloClicked (int lane)
{
    if (! soloButtons[lane].isUserClick())
        return;

    const bool on = soloButtons[lane].getToggleState();
    post (laneName (lane) + (on ? " solo on" : " solo off"), laneParamId (lane, LaneParam::solo));
}

//==============================================================================
void DrumTab::randomClicked()
{
    beginEdit ("Random");
    randomizeScene();
    post ("Random pattern", "action.randomize");
}

void DrumTab::mutateClicked()
{
    beginEdit ("Mutate");
    mutateScene();
    post ("Mutate", "action.mutate");
}

void DrumTab::laneFilterChanged()
{
    post ("Lane filter: " + laneFilterBox.getText(), "action.lanefilter");
}

void DrumTab::rateChanged()
{
    post ("Rate: " + rateBox.getText(), ParamIds::rate);
}

void DrumTab::swingChanged()
{
    context.postIfUserAction (swingSlider, "Swing: " + juce::String (juce::roundToInt (swingSlider.getValue() * 100.0)) + "%",
                              ParamIds::swing);
}

void DrumTab::followClicked()
{
    const bool on = followToggle.getToggleState();
    model.followPlayback.exchange (on);
    post (on ? "Follow: on" : "Follow: off", "action.arrangerfollow");
}

void DrumTab::shiftClicked (int direction)
{
    beginEdit (direction < 0 ? "Shift left" : "Shift right");
    model.patterns.shift (editedScene(), direction);
    refreshSteps();
    post (direction < 0 ? "Shifted left" : "Shifted right", direction < 0 ? "action.shiftleft" : "action.shiftright");
}

void DrumTab::clearClicked()
{
    beginEdit ("Clear");
    model.patterns.clear (editedScene());
    refreshSteps();
    post ("Cleared scene", "action.clear");
}

void DrumTab::copyClicked()
{
    clipboard = model.patterns.read (editedScene());
    post ("Copied scene", "action.copy");
}

void DrumTab::pasteClicked()
{
    if (! clipboard.has_value())
    {
        post ("Clipboard empty", "action.paste");
        return;
    }

    beginEdit ("Paste");
    model.patterns.paste (editedScene(), *clipboard);

    refreshSteps();
    refreshLaneBoxes();
    relayout();
    post ("Pasted scene", "action.paste");
}

} // namespace tindra
