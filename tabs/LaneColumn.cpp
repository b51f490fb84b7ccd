/*
 * Draws and runs the Grid page's lane column. Each lane has a short name, a sample-slot button,
 * and mute and solo buttons bound to the lane's parameters, and each row is placed by rowOffset,
 * so the kick sits at the bottom. The slot button cycles the lane through its slots and then
 * per-step mode in the engine. updateSampleSlotText re-reads the engine to set the button's text
 * and the lane's "in project" note. A file dragged over the column lights the lane under the
 * pointer through setDropLane, and a drop hands the first file to the page context for the lane's
 * current slot.
 */
#include "tabs/LaneColumn.h"
#include "editor/TindraLookAndFeel.h"
#include "engine/TindraAudioProcessor.h"
#include "tabs/GridMetrics.h"

namespace tindra
{

using namespace GridMetrics;

namespace
{
    const juce::Colour white { 0xffffffff };
    const juce::Colour muteOnColour { 0xffc24a4a };

    /** The buttons' left edges, from the column's right edge (the halo of the first cell). */
    constexpr int slotButtonX = laneColumnWidth - 92;
    // With laneColumnWidth 152 the buttons start at 60, 92 and 124. Each is 24 wide with 8 pixels
    // between, so solo ends at 148, 4 pixels (haloRoom) short of the column's edge.
    constexpr int muteButtonX = laneColumnWidth - 60;
    constexpr int soloButtonX = laneColumnWidth - 28;
} // namespace

//==============================================================================
LaneColumn::LaneColumn (TindraAudioProcessor& processor, PageContext& c)
    : model (processor.engine),
      context (c)
{
    auto& tree = processor.parameters;
    for (int l = 0; l < numLanes; ++l)
    {
        // Reads the engine once, so the button opens on the lane's current slot or per-step mode.
        updateSampleSlotText (l);
        sampleSlotButtons[l].onClick = [this, l] { sampleSlotClicked (l); };
        addAndMakeVisible (sampleSlotButtons[l]);

        muteButtons[l].setButtonText ("M");
        muteButtons[l].setClickingTogglesState (true);
        muteButtons[l].onClick = [this, l] { muteClicked (l); };
        addAndMakeVisible (muteButtons[l]);
        // Mute and solo state lives in the parameter tree. The attachment keeps the toggle and the
        // parameter in step both ways, so the click handlers only report.
        muteAttachments[l] = std::make_unique<ButtonAttachment> (tree, laneParamId (l, LaneParam::mute), muteButtons[l]);

        soloButtons[l].setButtonText ("S");
        soloButtons[l].setClickingTogglesState (true);
        soloButtons[l].onClick = [this, l] { soloClicked (l); };
        addAndMakeVisible (soloButtons[l]);
        soloAttachments[l] = std::make_unique<ButtonAttachment> (tree, laneParamId (l, LaneParam::solo), soloButtons[l]);
    }
    // Called after the loop, so every lane's buttons exist when they are coloured.
    refreshColours();
}

//==============================================================================
void LaneColumn::refreshColours()
{
    const auto& p = paletteOf (*this);
    for (int l = 0; l < numLanes; ++l)
    {
        auto& slot = sampleSlotButtons[l];
        slot.setColour (juce::TextButton::buttonColourId, p.inset);
        slot.setColour (juce::TextButton::textColourOffId, p.text);
        slot.setColour (juce::TextButton::textColourOnId, p.text);

        muteButtons[l].setColour (juce::TextButton::buttonColourId, p.control);
        // A lit mute uses a fixed red and a lit solo uses the palette's toggleOn; both show white
        // text when on.
        muteButtons[l].setColour (juce::TextButton::buttonOnColourId, muteOnColour);
        muteButtons[l].setColour (juce::TextButton::textColourOffId, p.text);
        muteButtons[l].setColour (juce::TextButton::textColourOnId, white);

        soloButtons[l].setColour (juce::TextButton::buttonColourId, p.control);
        soloButtons[l].setColour (juce::TextButton::buttonOnColourId, p.toggleOn);
        soloButtons[l].setColour (juce::TextButton::textColourOffId, p.text);
        soloButtons[l].setColour (juce::TextButton::textColourOnId, white);
    }
}

void LaneColumn::lookAndFeelChanged()
{
    refreshColours();
    repaint();
}

void LaneColumn::resized()
{
    for (int l = 0; l < numLanes; ++l)
    {
        // Lane 0 sits at (numLanes - 1) * 48 and the top lane at 0. The offset of 7 centres the
        // 24-pixel buttons in the 38-pixel cell row: (38 - 24) / 2.
        const int ry = rowOffset (l);
        sampleSlotButtons[l].setBounds (slotButtonX, ry + 7, 24, 24);
        muteButtons[l].setBounds (muteButtonX, ry + 7, 24, 24);
        soloButtons[l].setBounds (soloButtonX, ry + 7, 24, 24);
    }
}

void LaneColumn::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);

    g.setColour (p.text);
    // Names and notes live only in the first 52 pixels, so they are skipped when the area being
    // repainted doesn't touch that strip.
    if (g.clipRegionIntersects ({ 0, 0, laneLabelWidth, getHeight() }))
    {
        g.setFont (juce::Font (14.0f, juce::Font::plain));
        for (int l = 0; l < numLanes; ++l)
            g.drawText (LaneTable[(size_t) l].shortName, 0, rowOffset (l), laneLabelWidth, cellSize,
                        juce::Justification::centredRight, true);

        // A quiet note under the name of a lane whose sound came from the project.
        g.setColour (p.textDim);
        // The note runs from 31 to 43 pixels into the row, past the 38-pixel cell into the
        // 10-pixel gap before the next row.
        g.setFont (juce::Font (9.5f, juce::Font::plain));
        for (int l = 0; l < numLanes; ++l)
            if (soundInProject[l])
                g.drawText ("in project", 0, rowOffset (l) + cellSize - 7, laneLabelWidth, 12,
                            juce::Justification::centredRight, true);
    }

    // A file hovering over a lane's name lights the lane's name and buttons.
    if (dropLane >= 0)
    {
        // The outline is inset by 1 pixel so its 2-pixel stroke stays inside the bounds that
        // setDropLane repaints.
        const auto r = laneDropBounds (dropLane).toFloat();
        g.setColour (p.accent.withAlpha (0.25f));
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (p.accent);
        g.drawRoundedRectangle (r.reduced (1.0f), 5.0f, 2.0f);
    }
}

//==============================================================================
void LaneColumn::updateSampleSlotText (int lane)
{
    // In per-step mode the button shows "*"; otherwise the slot, clamped to 0..3, shows one-based,
    // so slot 2 reads "3". Comparing first means an unchanged text makes no setButtonText call.
    const bool perStep = model.perStepMode[lane].load();
    const int slot = juce::jlimit (0, 3, model.getLaneSampleSlot (lane));
    const auto& text = slotText (perStep ? 4 : slot);
    if (sampleSlotButtons[lane].getButtonText() != text)
        sampleSlotButtons[lane].setButtonText (text);

    // In per-step mode any of the lane's slots may play.
    bool inProject = model.isSlotInProject (lane, slot);
    // The loop runs only in per-step mode (perStep is in its condition). The note then shows if
    // any of the lane's slots came from the project.
    for (int j = 0; perStep && j < slotsPerLane; ++j)
        inProject = inProject || model.isSlotInProject (lane, j);
    // Only a changed flag repaints, and then only that lane's name strip.
    if (inProject != soundInProject[lane])
    {
        soundInProject[lane] = inProject;
        repaint (0, rowOffset (lane), laneLabelWidth, rowPitch);
    }
}

void LaneColumn::updateSampleSlotTexts()
{
    for (int l = 0; l < numLanes; ++l)
        updateSampleSlotText (l);
}

void LaneColumn::post (const juce::String& text, const juce::String& helpKey)
{
    context.postHelpMessage (*this, text, helpKey);
}

void LaneColumn::sampleSlotClicked (int lane)
{
    context.beginEdit (laneName (lane) + " sample slot", {});
    // Leaving per-step mode always returns the lane to slot 0.
    if (model.perStepMode[lane].load())
    {
        model.setPerStepMode (lane, false);
        model.setLaneSampleSlot (lane, 0);
    }
    else
    {
        // Slot s moves to s + 1, and reaching slotsPerLane switches on per-step mode instead. With
        // four slots, slot 3 gives (3 + 1) % 5 = 4, which means per-step; turning per-step on
        // leaves the stored slot unchanged.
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

    // The text is updated at once rather than on a later refresh, and then the owner hears of the
    // change.
    updateSampleSlotText (lane);
    if (onSampleSlotChange)
        onSampleSlotChange();

    // The message shows the slot one-based, as the button does.
    if (model.perStepMode[lane].load())
        post (laneName (lane) + " sample: per-step", "action.sampleslot");
    else
        post (laneName (lane) + " sample: slot " + juce::String (model.getLaneSampleSlot (lane) + 1), "action.sampleslot");
}

void LaneColumn::muteClicked (int lane)
{
    // The attachment has already written the parameter. The button also "clicks"
    // when automation, a preset or another page moves the parameter: only the
    // user's own click reports.
    if (! muteButtons[lane].isUserClick())
        return;

    const bool on = muteButtons[lane].getToggleState();
    post (laneName (lane) + (on ? " muted" : " unmuted"), laneParamId (lane, LaneParam::mute));
}

void LaneColumn::soloClicked (int lane)
{
    // Same guard as mute: moves of the parameter from elsewhere report nothing.
    if (! soloButtons[lane].isUserClick())
        return;

    const bool on = soloButtons[lane].getToggleState();
    post (laneName (lane) + (on ? " solo on" : " solo off"), laneParamId (lane, LaneParam::solo));
}

//==============================================================================
juce::Rectangle<int> LaneColumn::laneDropBounds (int lane) const noexcept
{
    if (lane < 0 || lane >= numLanes)
        return {};
    // Each drop area spans the full column width but only the cell's 38-pixel height, so the
    // 10-pixel gap between rows belongs to no lane and laneAt returns -1 there.
    return { 0, rowOffset (lane), laneColumnWidth, cellSize };
}

int LaneColumn::laneAt (juce::Point<int> position) const noexcept
{
    for (int l = 0; l < numLanes; ++l)
        if (laneDropBounds (l).contains (position))
            return l;
    return -1;
}

int LaneColumn::dropSlot (int lane) const noexcept
{
    // An out-of-range lane or per-step mode gives slot 0; otherwise the lane's slot is clamped to
    // 0..slotsPerLane-1.
    if (lane < 0 || lane >= numLanes || model.perStepMode[lane].load())
        return 0;
    return juce::jlimit (0, slotsPerLane - 1, model.getLaneSampleSlot (lane));
}

void LaneColumn::loadFileIntoLane (int lane, const juce::File& file)
{
    if (lane < 0 || lane >= numLanes)
        return;
    // The Samples page loads, reports and shows the new sound, as if the file were dropped there.
    context.loadSoundIntoSlot (lane, dropSlot (lane), file, *this);
}

void LaneColumn::setDropLane (int lane)
{
    // Drag moves within one lane return here without repainting. On a change, both the old and the
    // new highlight areas are repainted.
    if (lane == dropLane)
        return;
    if (dropLane >= 0)
        repaint (laneDropBounds (dropLane));
    dropLane = lane;
    if (dropLane >= 0)
        repaint (laneDropBounds (dropLane));
}

bool LaneColumn::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Any non-empty list is accepted, without looking at file types. Whether the point lies over a
    // lane is decided on move and on drop.
    return ! files.isEmpty();
}

void LaneColumn::fileDragEnter (const juce::StringArray&, int x, int y)
{
    setDropLane (laneAt ({ x, y }));
}

void LaneColumn::fileDragMove (const juce::StringArray&, int x, int y)
{
    setDropLane (laneAt ({ x, y }));
}

void LaneColumn::fileDragExit (const juce::StringArray&)
{
    setDropLane (-1);
}

void LaneColumn::filesDropped (const juce::StringArray& files, int x, int y)
{
    // The highlight is cleared first, so it disappears even when the drop misses every lane. Only
    // files[0] is loaded, and any other files are ignored.
    setDropLane (-1);
    const int lane = laneAt ({ x, y });
    if (lane >= 0 && ! files.isEmpty())
        loadFileIntoLane (lane, juce::File (files[0]));
}

} // namespace tindra
