/*
 * Checks the visibility flag of every component from the page up to its window, and asks that
 * window's peer whether it is minimised at most once per askEveryMs for each peer.
 */
#include "tabs/PageVisibility.h"

namespace tindra
{

bool PageVisibility::isShowing (const juce::Component& page) noexcept
{
    const juce::Component* window = &page;
    for (auto* c = &page; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;
        window = c;
    }

    const auto* peer = window->getPeer();
    if (peer == nullptr)
        return false;

    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned subtraction keeps the age right when the millisecond counter wraps.
    if (peer != askedPeer || now - askedAt >= askEveryMs)
    {
        askedPeer = peer;
        askedAt = now;
        minimised = peer->isMinimised();
    }
    return ! minimised;
}

} // namespace tindra
