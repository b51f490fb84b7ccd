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

// A repaint inside a panel takes a plain fill instead of the rounded outline: wherever the
// repaint falls (inside, across the border, over a corner, outside), it must give the pixels
// a whole drawing gives there, in both themes and at the editor's scales.
TEST (PanelDrawing, aRepaintAnywhereGivesWhatTheWholeDrawingGives)
{
    const juce::Rectangle<float> area (16.0f, 10.0f, 300.0f, 200.0f);
    const juce::Rectangle<int> repaints[] = { { 100, 60, 40, 30 }, { 10, 60, 20, 10 }, { 14, 8, 12, 12 },
                                              { 300, 190, 30, 30 }, { 330, 0, 10, 10 }, { 24, 18, 200, 184 },
                                              { 100, 207, 20, 5 }, { 313, 100, 6, 20 } };
    using namespace tindra;
    for (const auto* palette : { &lightPalette, &darkPalette })
        for (const float scale : { 1.0f, 0.95f, 2.0f })
        {
            const int w = (int) std::ceil (340 * scale), h = (int) std::ceil (230 * scale);
            auto draw = [&] (const juce::Rectangle<int>* only) {
                juce::Image image (juce::Image::ARGB, w, h, true);
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                if (only != nullptr)
                {
                    // A repaint in two pieces, the second far away inside the panel.
                    juce::RectangleList<int> pieces (*only);
                    pieces.addWithoutMerging ({ 200, 120, 10, 10 });
                    g.reduceClipRegion (pieces);
                }
                drawPanel (g, area, *palette);
                return image;
            };
            const auto whole = draw (nullptr);
            for (const auto& r : repaints)
            {
                const auto part = draw (&r);
                const auto device = r.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();
                int differing = 0;
                for (int y = device.getY() + 1; y < juce::jmin (h, device.getBottom() - 1); ++y)
                    for (int x = device.getX() + 1; x < juce::jmin (w, device.getRight() - 1); ++x)
                        differing += part.getPixelAt (x, y) != whole.getPixelAt (x, y) ? 1 : 0;
                EXPECT_EQ (differing, 0) << (palette->isDark ? "dark" : "light") << " at " << scale << ", repaint "
                                         << r.toString();
            }
        }
}
