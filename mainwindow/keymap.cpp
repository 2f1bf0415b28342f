/*
 * Turns a key and its modifiers into a TKeyCommand through three tables, one for each moment the
 * window looks at a key: WindowKeyCommand before the focused control acts, UnhandledPageKeyCommand
 * for Backspace in the page, and ReturnedPageKeyCommand for keys the page gave back unused. Each
 * table compares only the modifiers kept by relevant and returns None for any key it does not
 * know, so a caller can either test for one command or switch on all of them.
 */
#include "keymap.h"

namespace {

// Masks off every modifier but Shift, Control, Alt and Meta, so the exact comparisons below treat,
// for example, a keypad arrow with Alt as plain Alt.
Qt::KeyboardModifiers relevant(Qt::KeyboardModifiers m)
{
    // The arrows of the number pad are the same keys to a reader.
    return m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

TKeyCommand WindowKeyCommand(int key, Qt::KeyboardModifiers modifiers)
{
    // These four match whatever the modifiers are: Shift+F4 still gives ShowLinks.
    switch (key) {
    case Qt::Key_Escape: return TKeyCommand::LeaveFullScreen;
    case Qt::Key_F1: return TKeyCommand::PasteAndOpen;
    case Qt::Key_F4: return TKeyCommand::ShowLinks;
    case Qt::Key_F11: return TKeyCommand::ToggleFullScreen;
    default: break;
    }
    const Qt::KeyboardModifiers m = relevant(modifiers);
    // With Alt alone, every unlisted key ends here as None and never reaches the later tables.
    if (m == Qt::AltModifier) {
        switch (key) {
        case Qt::Key_Left: return TKeyCommand::Back;
        case Qt::Key_Right: return TKeyCommand::Forward;
        case Qt::Key_D: return TKeyCommand::FocusAddress;
        default: return TKeyCommand::None;
        }
    }
    if (m == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_R: return TKeyCommand::Refresh;
        case Qt::Key_L: return TKeyCommand::FocusAddress;
        case Qt::Key_F: return TKeyCommand::Find;
        case Qt::Key_P: return TKeyCommand::Print;
        case Qt::Key_Equal:
        case Qt::Key_Plus: return TKeyCommand::ZoomIn;
        case Qt::Key_Minus: return TKeyCommand::ZoomOut;
        case Qt::Key_0: return TKeyCommand::ZoomReset;
        default: return TKeyCommand::None;
        }
    }
    // "+" is Shift+= on most keyboards.
    if (m == (Qt::ControlModifier | Qt::ShiftModifier) && (key == Qt::Key_Plus || key == Qt::Key_Equal))
        return TKeyCommand::ZoomIn;
    if (m == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_S)
        return TKeyCommand::SaveBook;
    if (m == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_F5: return TKeyCommand::Refresh;
        case Qt::Key_F6: return TKeyCommand::FocusAddress;
        case Qt::Key_F3: return TKeyCommand::FindNext;
        case Qt::Key_F9: return TKeyCommand::ToggleReading;
        case Qt::Key_F7: return TKeyCommand::ToggleAutoScroll;
        case Qt::Key_F8: return TKeyCommand::ReadAloud;
        default: return TKeyCommand::None;
        }
    }
    // With Shift alone, only F3, F9 and F8 mean anything; Shift+F5 falls through to None.
    if (m == Qt::ShiftModifier && key == Qt::Key_F3)
        return TKeyCommand::FindPrevious;
    if (m == Qt::ShiftModifier && key == Qt::Key_F9)
        return TKeyCommand::NextReadingTheme;
    if (m == Qt::ShiftModifier && key == Qt::Key_F8)
        return TKeyCommand::StopReadAloud;
    return TKeyCommand::None;
}

TKeyCommand UnhandledPageKeyCommand(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Backspace && relevant(modifiers) == Qt::NoModifier)
        return TKeyCommand::Back;
    return TKeyCommand::None;
}

TKeyCommand ReturnedPageKeyCommand(int key, Qt::KeyboardModifiers modifiers)
{
    // Any of the four modifiers turns the arrows off: Shift+Right gives None.
    if (relevant(modifiers) != Qt::NoModifier)
        return TKeyCommand::None;
    switch (key) {
    case Qt::Key_Left: return TKeyCommand::PreviousChapter;
    case Qt::Key_Right: return TKeyCommand::NextChapter;
    default: return TKeyCommand::None;
    }
}
