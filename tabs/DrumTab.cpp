#include "tabs/DrumTab.h"
#include "editor/TindraLookAndFeel.h"
#include "engine/TindraAudioProcessor.h"
#include "tabs/GridMetrics.h"

namespace tindra
{

using namespace GridMetrics;

//==============================================================================
DrumTab::DrumTab (TindraAudioProcessor& p, PageContext& c)
    : model (p.engine),
      context (c),
      toolbar (p, c),
      laneColumn (p, c),
      stepGrid (p.engine, c),
      midiHandle (p, c)
{
    setOpaque (true);

    sceneSelector.setListener (this);
    sceneSelector.setEditedKey (editedScene (model));
    sceneSelector.setPlayingKey (model.playingScene.load());
    addAndMakeVisible (sceneSelector);
    addAndMakeVisible (midiHandle); // over the selector's empty left end, beside the Scene label

    addAndMakeVisible (stepGrid);
    addAndMakeVisible (laneColumn);
    addAndMakeVisible (toolbar);

    stepGrid.onLayoutChange = [this] { relayout(); };
    laneColumn.onSampleSlotChange = [this] { refreshSteps(); };
    toolbar.onStepsChange = [this] { refreshSteps(); };
    toolbar.onEditedChange = [this] (std::optional<StepAttribute> attribute) { stepGrid.setEdited (attribute); };
    toolbar.onSceneChange = [this] {
        refreshSteps();
        refreshLaneBoxes();
        relayout();
    };

    refreshSteps();
    startTimerHz (20);
}

DrumTab::~DrumTab()
{
    stopTimer();
}

//==============================================================================
void DrumTab::refreshSteps()
{
    stepGrid.refreshSteps();
}

void DrumTab::refreshLaneBoxes()
{
    stepGrid.refreshLaneBoxes();
}

void DrumTab::refreshColours()
{
    toolbar.refreshColours();
    laneColumn.refreshColours();
    stepGrid.refreshColours();
}

void DrumTab::lookAndFeelChanged()
{
    repaint(); // the pieces recolour themselves
}

//==============================================================================
juce::Rectangle<int> DrumTab::stepBounds (int lane, int step) const noexcept
{
    const auto b = stepGrid.stepBounds (lane, step);
    return b.isEmpty() ? b : b + stepGrid.getPosition();
}

juce::Rectangle<int> DrumTab::laneDropBounds (int lane) const noexcept
{
    const auto b = laneColumn.laneDropBounds (lane);
    return b.isEmpty() ? b : b + laneColumn.getPosition();
}

int DrumTab::laneAt (juce::Point<int> position) const noexcept
{
    return laneColumn.laneAt (position - laneColumn.getPosition());
}

void DrumTab::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w > 0 && h > 0)
    {
        // Three panels, 16 px in from the sides, 10 px apart.
        juce::Rectangle<int> area (16, 10, w - 32, h - 10);
        toolbarPanel = area.removeFromTop (46);
        area.removeFromTop (10);
        gridPanel = area.removeFromTop (418);
        area.removeFromTop (10);
        scenePanel = area.removeFromTop (62);

        // The lane column and the cells, centred in the grid panel; under polyrhythm the
        // lane boxes at the rows' ends take room too.
        const int e = stepGrid.showsPolyrhythm() ? laneBoxRoom : 0;
        const int margin = juce::jmax (12, (w - 32 - e - 914) / 2);
        auto rows = gridPanel.withTop (stepNumberY).withHeight (gridTop - stepNumberY + numLanes * rowPitch);
        rows.removeFromLeft (margin);
        laneColumnArea = rows.removeFromLeft (laneColumnWidth).withTop (gridTop);
        stepGridArea = rows.withWidth (juce::jmax (rows.getWidth(), StepGrid::minimumWidth));
        gridLeft = stepGridArea.getX() + haloRoom;
    }

    toolbar.setBounds (toolbarPanel);
    laneColumn.setBounds (laneColumnArea);
    stepGrid.setBounds (stepGridArea);

    sceneSelector.setCellMetrics (cellSize, columnPitch);
    sceneSelector.setBounds (0, sceneRowY, w, 38);
    sceneSelector.setKeyOffset (gridLeft);

    // Under the lanes' slot, mute and solo column, between the Scene label and the first key.
    midiHandle.setBounds (gridLeft - 96, sceneRowY + 7, 88, 24);
}

void DrumTab::relayout()
{
    resized();
    stepGrid.resized(); // its cells follow the lanes' counts and lengths, not only its size
    repaint();
}

//==============================================================================
void DrumTab::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    g.fillAll (p.background);

    for (const auto& panel : { toolbarPanel, gridPanel, scenePanel })
        drawPanel (g, panel.toFloat(), p);

    // The scene row's name, under the lanes' names.
    const int labelX = laneColumnArea.getX();
    if (g.clipRegionIntersects ({ labelX, sceneRowY, laneLabelWidth, 38 }))
    {
        g.setColour (p.text);
        g.setFont (juce::Font (14.0f, juce::Font::plain));
        g.drawText ("Scene", labelX, sceneRowY, laneLabelWidth, 38, juce::Justification::centredRight, true);
    }
}

//==============================================================================
bool DrumTab::isInterestedInFileDrag (const juce::StringArray& files)
{
    return laneColumn.isInterestedInFileDrag (files);
}

void DrumTab::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    const auto at = juce::Point<int> (x, y) - laneColumn.getPosition();
    laneColumn.fileDragEnter (files, at.x, at.y);
}

void DrumTab::fileDragMove (const juce::StringArray& files, int x, int y)
{
    const auto at = juce::Point<int> (x, y) - laneColumn.getPosition();
    laneColumn.fileDragMove (files, at.x, at.y);
}

void DrumTab::fileDragExit (const juce::StringArray& files)
{
    laneColumn.fileDragExit (files);
}

void DrumTab::filesDropped (const juce::StringArray& files, int x, int y)
{
    const auto at = juce::Point<int> (x, y) - laneColumn.getPosition();
    laneColumn.filesDropped (files, at.x, at.y);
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
    if (onScreen.isShowing (*this))
        timerTick();
}

void DrumTab::timerTick()
{
    // Play positions: only the old and the new halo of a lane are drawn again.
    stepGrid.updatePlayPositions();

    // Polyrhythm and the edited scene's step counts and lengths.
    if (stepGrid.syncLaneShapes())
        relayout();

    // Follow: jump to the playing scene when it changes, and only then.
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

    toolbar.updateFollowToggle();

    // Scene keys.
    sceneSelector.setEditedKey (editedScene (model));
    sceneSelector.setPlayingKey (model.playingScene.load());

    // Sample slot buttons (Random or a preset may have changed them).
    laneColumn.updateSampleSlotTexts();
}

//==============================================================================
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

} // namespace tindra
