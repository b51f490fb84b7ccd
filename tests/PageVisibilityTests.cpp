#include "tabs/PageVisibility.h"
#include "tests/support/HeadlessWindow.h"

#include <gtest/gtest.h>

using namespace tindra;

// The pages' timers ask whether they are on screen many times a second; the answer must be
// Component::isShowing's, whichever way the page is hidden.
TEST (PageVisibility, answersAsIsShowingDoes)
{
    juce::Component content, page;
    content.addAndMakeVisible (page);
    page.setBounds (0, 0, 50, 50);

    PageVisibility visibility;
    EXPECT_FALSE (visibility.isShowing (page)) << "in no window";
    EXPECT_EQ (page.isShowing(), visibility.isShowing (page));

    {
        HeadlessWindow window (content, 100, 100);
        EXPECT_TRUE (visibility.isShowing (page));

        page.setVisible (false);
        EXPECT_FALSE (visibility.isShowing (page)) << "the page hidden (another tab showing)";
        page.setVisible (true);
        content.setVisible (false);
        EXPECT_FALSE (visibility.isShowing (page)) << "its parent hidden";
        content.setVisible (true);
        EXPECT_TRUE (visibility.isShowing (page));

        // A minimised window is found out when the window system is next asked: at once for a
        // page that has not asked before, within the interval for one that has.
        window.peer().minimised = true;
        PageVisibility fresh;
        EXPECT_FALSE (fresh.isShowing (page));
        EXPECT_EQ (page.isShowing(), fresh.isShowing (page));
        window.peer().minimised = false;
    }
    EXPECT_FALSE (visibility.isShowing (page)) << "the window closed";
}
