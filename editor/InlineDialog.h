#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace tindra
{

/** A modal question drawn inside the plug-in window: a see-through cover that
    blocks the mouse, with a card holding a title, an optional message, labelled
    text fields and a row of buttons. Result 0 always means cancel. The opener
    removes and destroys the dialog, normally from onResult. */
class InlineDialog : public juce::Component
{
public:
    InlineDialog (const juce::String& title, const juce::String& message);
    ~InlineDialog() override;

    std::function<void (int result, InlineDialog* dialog)> onResult;

    void addButton (const juce::String& text, int resultCode);
    void addTextField (const juce::String& key, const juce::String& initialText, const juce::String& labelText);
    juce::String getFieldText (const juce::String& key) const;
    void setButtonTextColour (int resultCode, juce::Colour colour);
    void setEmphasis (bool shouldEmphasise);

    juce::Rectangle<int> getCardBounds() const noexcept { return card; }
    juce::TextButton* getButton (int resultCode) const;
    juce::TextEditor* getTextEditor (const juce::String& key) const;

    //==========================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void parentSizeChanged() override;
    bool hitTest (int x, int y) override;

private:
    struct Field
    {
        juce::String key;
        juce::Label label;
        juce::TextEditor editor;
    };
    struct Button
    {
        int result = 0;
        juce::TextButton button;
    };

    void report (int result);
    void submit();

    juce::String title, message;
    std::vector<std::unique_ptr<Field>> fields;
    std::vector<std::unique_ptr<Button>> buttons;
    bool emphasis = false;
    juce::Rectangle<int> card;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineDialog)
};

} // namespace tindra
