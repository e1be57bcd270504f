#include "ui/ControlCallbacks.h"

namespace controlcallbacks
{
namespace
{
void disconnectOne (juce::Component& c)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&c))
    {
        slider->onValueChange = nullptr;
        slider->onDragStart = nullptr;
        slider->onDragEnd = nullptr;
    }
    else if (auto* button = dynamic_cast<juce::Button*> (&c))
    {
        button->onClick = nullptr;
        button->onStateChange = nullptr;
    }
    else if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
    {
        box->onChange = nullptr;
    }
    else if (auto* editor = dynamic_cast<juce::TextEditor*> (&c))
    {
        editor->onTextChange = nullptr;
        editor->onReturnKey = nullptr;
        editor->onEscapeKey = nullptr;
        editor->onFocusLost = nullptr;
    }
    else if (auto* label = dynamic_cast<juce::Label*> (&c))
    {
        label->onTextChange = nullptr;
        label->onEditorShow = nullptr;
        label->onEditorHide = nullptr;
    }
}
} // namespace

void disconnect (juce::Component& root)
{
    disconnectOne (root);
    for (auto* child : root.getChildren())
        disconnect (*child);
}

void disconnect (std::initializer_list<juce::Component*> roots)
{
    for (auto* root : roots)
        if (root != nullptr)
            disconnect (*root);
}
} // namespace controlcallbacks
