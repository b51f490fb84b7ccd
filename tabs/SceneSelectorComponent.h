#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tindra
{

/** The row of 16 scene keys under the step grid: the edited scene's key is drawn
    in the accent colour, the playing scene's key carries a halo. A click on any
    key (also the edited one) is reported to the listener; the component never
    changes its own keys, the owner pushes both scenes back in. */
class SceneSelectorComponent : public juce::Component
{
public:
    static constexpr int numKeys = 16;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sceneClicked (int sceneIndex) = 0;
    };

    SceneSelectorComponent();
    ~SceneSelectorComponent() override;

    void setListener (Listener* newListener) noexcept { listener = newListener; }
    void setEditedKey (int key);
    void setPlayingKey (int key);
    void setCellMetrics (int size, int pitch);
    void setKeyOffset (int x);
    void updateKeyColours();

    int getEditedKey() const noexcept { return editedKey; }
    int getPlayingKey() const noexcept { return playingKey; }
    juce::TextButton& getKey (int index) { return keys[juce::jlimit (0, numKeys - 1, index)]; }

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Rectangle<int> haloBounds (int key) const;

    int keyOffset = 0;
    int cellSize = 0;
    int cellPitch = 0;
    juce::TextButton keys[numKeys];
    int editedKey = 0;
    int playingKey = -1;
    Listener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SceneSelectorComponent)
};

} // namespace tindra
