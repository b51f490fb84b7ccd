/*
 * Tests an InlineDialog laid over a 1012x672 parent: the card's size and centring for mixes of
 * message, buttons and fields, which keys and clicks report which result codes, what happens with
 * no handler, a handler that destroys the dialog, and refitting when the parent resizes. Each test
 * opens a dialog through the fixture, which records every reported code in order in results.
 */
#include "editor/InlineDialog.h"
#include "tests/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <vector>

namespace tindra
{
namespace
{

struct DialogFixture : ::testing::Test
{
    // Replaces any earlier dialog, fills the parent with it, then adds fields before buttons;
    // button i gets code i + 5, so no button shares code 0, which Escape and a click outside the
    // card report.
    InlineDialog& open (const juce::String& message, int numButtons, int numFields)
    {
        dialog = std::make_unique<InlineDialog> ("Title", message);
        parent.setSize (1012, 672);
        parent.addAndMakeVisible (*dialog);
        dialog->setBounds (parent.getLocalBounds());
        for (int i = 0; i < numFields; ++i)
            dialog->addTextField ("f" + juce::String (i), "text " + juce::String (i), "Field " + juce::String (i));
        for (int i = 0; i < numButtons; ++i)
            dialog->addButton ("B" + juce::String (i), i + 5);   // codes 5, 6, ...
        dialog->onResult = [this] (int r, InlineDialog*) { results.push_back (r); };
        return *dialog;
    }

    juce::Component parent;
    std::unique_ptr<InlineDialog> dialog;
    std::vector<int> results;
};

TEST_F (DialogFixture, CardSizes)
{
    struct Case { const char* message; int buttons, fields, width, height; };
    // Worked numbers: a message adds 24 px of height (114 against 90), each field adds 52 (90 + 3
    // * 52 = 246), and width stays 340 up to two buttons but grows to 472 for five.
    const Case cases[] = {
        { "A message", 2, 0, 340, 114 },
        { "", 2, 0, 340, 90 },
        { "", 5, 0, 472, 90 },
        { "A message", 1, 1, 340, 166 },
        { "", 0, 3, 340, 246 },
    };
    for (const auto& c : cases)
    {
        auto& d = open (c.message, c.buttons, c.fields);
        const auto card = d.getCardBounds();
        EXPECT_EQ (card.getWidth(), c.width) << c.buttons << " buttons";
        EXPECT_EQ (card.getHeight(), c.height) << c.fields << " fields";
        EXPECT_EQ (card.getX(), 1012 / 2 - c.width / 2);
        EXPECT_EQ (card.getY(), (672 - c.height) / 2);
        if (c.fields > 0)
            EXPECT_EQ (d.getTextEditor ("f0")->getY() - 18, card.getY() + (juce::String (c.message).isEmpty() ? 46 : 70));
        if (c.buttons > 0)   // the row ends 16 from the card's right edge
            EXPECT_EQ (d.getButton (5 + c.buttons - 1)->getRight(), card.getRight() - 16);
    }
}

TEST_F (DialogFixture, KeysAndClicksReportResults)
{
    auto& d = open ("Message", 2, 1);
    EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (d.keyPressed (juce::KeyPress ('x')));

    // Return inside the text field submits the first button's code (the editor reports it asynchronously).
    d.getTextEditor ("f0")->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // Return in a text field reports asynchronously, so the message loop must run before results
    // is read.
    pumpMessages();

    const auto card = d.getCardBounds().toFloat();
    syntheticClick (d, card.getTopLeft() - juce::Point<float> (10.0f, 10.0f));   // outside the card
    syntheticClick (d, card.getTopLeft() + juce::Point<float> (5.0f, 5.0f));     // empty space of the card
    d.getButton (6)->triggerClick();
    pumpMessages();

    // Escape gives 0, Return and field Return give the first button's 5, the outside click gives
    // 0, the click in the card's empty space gives nothing, and button 6 gives 6.
    EXPECT_EQ (results, (std::vector<int> { 0, 5, 5, 0, 6 }));
    EXPECT_EQ (d.getFieldText ("f0"), "text 0");
    EXPECT_EQ (d.getFieldText ("nope"), "");
}

TEST_F (DialogFixture, WithoutAHandlerNothingHappensAndReturnIsNotConsumed)
{
    auto& d = open ("", 1, 0);
    d.onResult = nullptr;
    EXPECT_FALSE (d.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    syntheticClick (d, { 1.0f, 1.0f });
    EXPECT_TRUE (results.empty());
}

TEST_F (DialogFixture, AHandlerMayCloseTheDialogFromAButton)
{
    auto& d = open ("", 2, 1);
    // The handler destroys the dialog from within the button's own click, after recording the
    // code.
    d.onResult = [this] (int r, InlineDialog*) { results.push_back (r); dialog.reset(); };
    d.getButton (5)->triggerClick();
    pumpMessages();
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (results, (std::vector<int> { 5 }));
}

TEST_F (DialogFixture, FollowsItsParentsSize)
{
    auto& d = open ("M", 2, 0);
    // Only the parent is resized; the dialog must refit itself, centring its card at half the new
    // width.
    parent.setSize (500, 300);
    EXPECT_EQ (d.getBounds(), parent.getLocalBounds());
    EXPECT_EQ (d.getCardBounds().getCentreX(), 250);
}

} // namespace
} // namespace tindra
