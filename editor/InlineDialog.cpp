/*
 * Implements a modal dialog as a child that covers its parent and takes every click, with a
 * centred card holding the title, the message, text fields and buttons. Buttons, Escape, Return
 * and a click outside the card all end in report, which passes a result code to onResult. Return
 * submits the first button added, and code 0 is cancel. Fields and buttons may be added before or
 * after the dialog has a parent; once it has one, each addition lays the card out again.
 */
#include "editor/InlineDialog.h"
#include "editor/TindraLookAndFeel.h"

namespace tindra
{

InlineDialog::InlineDialog (const juce::String& titleText, const juce::String& messageText)
    : title (titleText),
      message (messageText)
{
    // Keyboard focus lets Escape and Return reach keyPressed; always-on-top keeps the cover above
    // its siblings.
    setWantsKeyboardFocus (true);
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (true, true);
}

InlineDialog::~InlineDialog() = default;

// Without a handler a result is dropped and the dialog stays open.
void InlineDialog::report (int result)
{
    if (onResult)
        onResult (result, this); // may destroy this dialog: touch nothing after it
}

// The first button added acts as the default, for example "Save As" in the save dialog.
void InlineDialog::submit()
{
    if (! buttons.empty())
        report (buttons.front()->result);
}

void InlineDialog::addButton (const juce::String& text, int resultCode)
{
    auto entry = std::make_unique<Button>();
    entry->result = resultCode;
    entry->button.setButtonText (text);
    // The result code is captured by value, so each button reports its own code.
    entry->button.onClick = [this, resultCode] { report (resultCode); };
    addAndMakeVisible (entry->button);
    buttons.push_back (std::move (entry));
    // Before the dialog has a parent, layout waits until parentSizeChanged or setBounds gives it a
    // size.
    if (getParentComponent() != nullptr)
        resized();
}

void InlineDialog::addTextField (const juce::String& key, const juce::String& initialText, const juce::String& labelText)
{
    const auto& p = paletteOf (*this);
    auto field = std::make_unique<Field>();
    field->key = key;
    field->label.setText (labelText, juce::dontSendNotification);
    field->label.setColour (juce::Label::textColourId, p.text.withAlpha (0.85f));

    auto& editor = field->editor;
    editor.setMultiLine (false);
    editor.setText (initialText, true);
    editor.setColour (juce::TextEditor::backgroundColourId, p.inset);
    editor.setColour (juce::TextEditor::textColourId, p.text);
    editor.setColour (juce::TextEditor::outlineColourId, p.controlOutline);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, p.controlOutline);
    editor.setColour (juce::CaretComponent::caretColourId, p.text);
    // The text editor reports Return and Escape asynchronously, so the handler
    // may safely destroy the dialog.
    editor.onReturnKey = [this] {
        // Return submits only when a handler is set, the same rule keyPressed keeps.
        if (onResult)
            submit();
    };
    editor.onEscapeKey = [this] { report (0); };

    addAndMakeVisible (field->label);
    addAndMakeVisible (editor);
    fields.push_back (std::move (field));
    if (getParentComponent() != nullptr)
        resized();
}

juce::String InlineDialog::getFieldText (const juce::String& key) const
{
    for (const auto& field : fields)
        if (field->key == key)
            return field->editor.getText();
    return {};
}

juce::TextEditor* InlineDialog::getTextEditor (const juce::String& key) const
{
    for (const auto& field : fields)
        if (field->key == key)
            return &field->editor;
    return nullptr;
}

juce::TextButton* InlineDialog::getButton (int resultCode) const
{
    for (const auto& entry : buttons)
        if (entry->result == resultCode)
            return &entry->button;
    return nullptr;
}

void InlineDialog::setButtonTextColour (int resultCode, juce::Colour colour)
{
    if (auto* button = getButton (resultCode))
    {
        button->setColour (juce::TextButton::textColourOffId, colour);
        button->setColour (juce::TextButton::textColourOnId, colour);
    }
}

void InlineDialog::setEmphasis (bool shouldEmphasise)
{
    emphasis = shouldEmphasise;
    repaint();
}

//==============================================================================
void InlineDialog::resized()
{
    const int numFields = (int) fields.size(), numButtons = (int) buttons.size();
    // Card size example: with a message and one field the height is 70 + 52 + 44 = 166. The width
    // is at least 340; four buttons need 4 * 90 + 22 = 382, so the card grows to 382.
    const int top = message.isNotEmpty() ? 70 : 46;
    const int cardHeight = top + 52 * numFields + 44;
    const int cardWidth = (numButtons > 0 && numButtons * 90 + 22 > 340) ? numButtons * 90 + 22 : 340;
    card = { getWidth() / 2 - cardWidth / 2, (getHeight() - cardHeight) / 2, cardWidth, cardHeight };

    int y = card.getY() + top;
    for (auto& field : fields)
    {
        field->label.setBounds (card.getX() + 16, y, card.getWidth() - 32, 18);
        field->editor.setBounds (card.getX() + 16, y + 18, card.getWidth() - 32, 28);
        y += 52;
    }

    // Buttons are right-aligned 16 px inside the card, 80 px wide with 10 px gaps; three buttons
    // span 3 * 80 + 2 * 10 = 260 px.
    int x = card.getRight() - 16 - (80 * numButtons + 10 * (numButtons - 1));
    for (auto& entry : buttons)
    {
        entry->button.setBounds (x, card.getBottom() - 44, 80, 28);
        x += 90;
    }

    // The first field gets focus so a name can be typed at once; this is done only when the dialog
    // is on screen.
    if (! fields.empty() && isShowing())
        fields.front()->editor.grabKeyboardFocus();
}

void InlineDialog::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    const auto cardArea = card.toFloat();
    g.setColour (p.panel);
    g.fillRoundedRectangle (cardArea, 8.0f);
    g.setColour (p.border);
    g.drawRoundedRectangle (cardArea, 8.0f, 1.5f);

    g.setColour (p.text);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText (title, card.getX() + 16, card.getY() + 16, card.getWidth() - 32, 30, juce::Justification::centredLeft, true);

    if (message.isNotEmpty())
    {
        g.setColour (p.text.withAlpha (0.85f));
        g.setFont (juce::Font (13.0f, emphasis ? juce::Font::bold : juce::Font::plain));
        g.drawText (message, card.getX() + 16, card.getY() + 46, card.getWidth() - 32, 18, juce::Justification::centredLeft, true);
    }
}

// Return is passed on when there is no button or no handler, so it can reach other key listeners.
bool InlineDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        report (0);
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        if (buttons.empty() || ! onResult)
            return false;
        submit();
        return true;
    }
    return false;
}

// A click outside the card cancels. A click on the card's empty area does nothing.
void InlineDialog::mouseDown (const juce::MouseEvent& e)
{
    if (! card.contains (e.getPosition()))
        report (0);
}

bool InlineDialog::hitTest (int, int)
{
    return true; // the whole cover blocks the mouse
}

// Follows its parent's size so the cover always spans the whole parent.
void InlineDialog::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

} // namespace tindra
