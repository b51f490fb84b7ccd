/*
 * Lays out a row of numbered keys and reports each click to a listener without changing its own
 * state; the owner pushes the edited and playing scenes back through setEditedKey and
 * setPlayingKey. The edited key shows through its button colours, the playing key through a
 * translucent halo painted behind it. Only colour changes and the old and new halo rectangles
 * cause repaints.
 */
#include "tabs/SceneSelectorComponent.h"
#include "editor/TindraLookAndFeel.h"

namespace tindra
{

SceneSelectorComponent::SceneSelectorComponent()
{
    setOpaque (false);
    for (int i = 0; i < numKeys; ++i)
    {
        auto& key = keys[i];
        key.setButtonText (juce::String (i + 1));
        // Keys never toggle themselves; highlighting comes only from setEditedKey, and a click
        // with no listener set is dropped.
        key.setClickingTogglesState (false);
        key.onClick = [this, i] {
            if (listener != nullptr)
                listener->sceneClicked (i);
        };
        addAndMakeVisible (key);
    }
    updateKeyColours();
}

SceneSelectorComponent::~SceneSelectorComponent() = default;

void SceneSelectorComponent::setEditedKey (int key)
{
    if (key == editedKey)
        return;
    editedKey = key;
    updateKeyColours();
}

void SceneSelectorComponent::setPlayingKey (int key)
{
    if (key == playingKey)
        return;
    // Only the old and the new halo need drawing again.
    const auto oldHalo = haloBounds (playingKey);
    // The old halo was measured before playingKey changes; an out-of-range key on either side
    // gives an empty rectangle and no repaint.
    playingKey = key;
    const auto newHalo = haloBounds (playingKey);
    if (! oldHalo.isEmpty())
        repaint (oldHalo);
    if (! newHalo.isEmpty())
        repaint (newHalo);
}

void SceneSelectorComponent::setCellMetrics (int size, int pitch)
{
    // Values below 1 become 0, which resized reads as the defaults, size 40 and pitch 50.
    cellSize = size < 1 ? 0 : size;
    cellPitch = pitch < 1 ? 0 : pitch;
    resized();
}

void SceneSelectorComponent::setKeyOffset (int x)
{
    keyOffset = x;
    resized();
}

void SceneSelectorComponent::updateKeyColours()
{
    const auto& p = paletteOf (*this);
    for (int i = 0; i < numKeys; ++i)
    {
        const bool selected = i == editedKey;
        auto& key = keys[i];
        const auto body = selected ? p.accent : p.inset;
        const auto text = selected ? juce::Colour (0xffffffff) : p.text;
        // setColour repaints only when a colour really changes.
        key.setColour (juce::TextButton::buttonColourId, body);
        key.setColour (juce::TextButton::textColourOffId, text);
        key.setColour (juce::TextButton::textColourOnId, text);
    }
}

void SceneSelectorComponent::lookAndFeelChanged()
{
    updateKeyColours();
    repaint();
}

//==============================================================================
juce::Rectangle<int> SceneSelectorComponent::haloBounds (int key) const
{
    if (key < 0 || key >= numKeys)
        return {};
    const auto b = keys[key].getBounds();
    // The halo reaches 3 pixels beyond the key on every side.
    return { b.getX() - 3, b.getY() - 3, juce::jmax (0, b.getWidth() + 6), juce::jmax (0, b.getHeight() + 6) };
}

void SceneSelectorComponent::resized()
{
    // Keys are at most 30 tall and keep 3 pixels above and below for the halo; a height of 40
    // gives h 30 and y (40 - 30 - 6) / 2 + 3 = 5.
    const int h = juce::jmax (0, juce::jmin (getHeight() - 6, 30));
    const int pitch = cellPitch < 1 ? 50 : cellPitch;
    const int size = cellSize < 1 ? 40 : cellSize;
    const int y = (getHeight() - h - 6) / 2 + 3;
    for (int i = 0; i < numKeys; ++i)
        keys[i].setBounds (keyOffset + i * pitch, y, size, h);
}

void SceneSelectorComponent::paint (juce::Graphics& g)
{
    if (playingKey < 0 || playingKey >= numKeys)
        return;
    const auto halo = haloBounds (playingKey);
    g.setColour (paletteOf (*this).toggleOn.withAlpha (0.3f));
    g.fillRoundedRectangle (halo.toFloat(), 5.0f);
}

} // namespace tindra
