#include "editor/ThemePalette.h"
#include "editor/TindraLookAndFeel.h"
#include "editor/TindraAudioProcessorEditor.h"
#include "engine/TindraAudioProcessor.h"

#include <gtest/gtest.h>

namespace tindra
{
namespace
{

struct LookAndFeelFixture : ::testing::Test
{
    LookAndFeelFixture() { lookAndFeel.setPalette (lightPalette); }
    juce::Image render (juce::Component& c)
    {
        c.setLookAndFeel (&lookAndFeel);
        auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        c.setLookAndFeel (nullptr);
        return image;
    }
    TindraLookAndFeel lookAndFeel;
};

TEST_F (LookAndFeelFixture, AStarButtonDrawsAStarInItsTextColourAndNoCharacter)
{
    juce::TextButton star ("*"), letter ("x");
    for (auto* b : { &star, &letter })
    {
        b->setBounds (0, 0, 40, 40);
        b->setColour (juce::TextButton::textColourOffId, juce::Colours::red);
    }
    const auto starImage = render (star);
    const auto letterImage = render (letter);
    EXPECT_EQ (starImage.getPixelAt (20, 20), juce::Colours::red);     // the star's solid centre
    EXPECT_EQ (starImage.getPixelAt (20, 13), juce::Colours::red);     // its top point reaches 0.27 x 40 up
    EXPECT_NE (starImage.getPixelAt (12, 12), juce::Colours::red);     // between the points: no fill
    EXPECT_NE (letterImage.getPixelAt (20, 13), juce::Colours::red);   // a character is smaller
}

TEST_F (LookAndFeelFixture, ComboBoxesHaveNoArrowAndUseTheWholeWidth)
{
    juce::ComboBox box;
    box.addItem ("Item", 1);
    box.setBounds (0, 0, 160, 26);
    box.setLookAndFeel (&lookAndFeel);
    box.resized();
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 1, 158, 24));
    box.setLookAndFeel (nullptr);

    const auto image = render (box);
    const auto body = lookAndFeel.getPalette().control;
    for (int x = 120; x < 155; ++x)   // where the framework draws its arrow
        for (int y = 6; y < 20; ++y)
            ASSERT_EQ (image.getPixelAt (x, y), body) << x << ", " << y;
}

TEST_F (LookAndFeelFixture, PopupMenusOpenInsideThePluginWindow)
{
    TindraAudioProcessor processor;
    TindraAudioProcessorEditor editor (processor);
    auto& box = editor.getPresetBox();
    const auto options = lookAndFeel.getOptionsForComboBoxPopupMenu (box, *dynamic_cast<juce::Label*> (box.getChildComponent (0)));
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (options), &editor);
    EXPECT_EQ (options.getMinimumWidth(), box.getWidth());
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    EXPECT_EQ (options.getInitiallySelectedItemId(), box.getSelectedId());
}

TEST_F (LookAndFeelFixture, SegmentedTabsRoundOnlyTheOuterCorners)
{
    TindraAudioProcessor processor;
    TindraAudioProcessorEditor editor (processor);
    editor.setSize (1012, 672);
    const auto image = editor.getContent().createComponentSnapshot ({ 0, 16, 1012, 38 }, true, 1.0f);
    // The content paints nothing of its own: where no tab is drawn the snapshot stays clear.
    const auto background = juce::Colours::transparentBlack;
    auto& bar = editor.getTabs().getTabbedButtonBar();
    const int firstLeft = 16, lastRight = bar.getTabButton (4)->getRight() - 16;

    EXPECT_EQ (image.getPixelAt (firstLeft, 10), background);            // "Grid": rounded top-left corner
    EXPECT_NE (image.getPixelAt (firstLeft, 20), background);            // its left edge lower down
    EXPECT_EQ (image.getPixelAt (lastRight - 1, 10), background);        // "Settings": rounded top-right corner
    const int joint = bar.getTabButton (1)->getX();
    EXPECT_NE (image.getPixelAt (joint, 10), background);                // square corners where tabs meet
    EXPECT_EQ (image.getPixelAt (firstLeft - 4, 20), background);        // nothing left of the bar's start
}

} // namespace
} // namespace tindra
