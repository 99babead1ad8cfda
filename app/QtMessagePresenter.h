#pragma once

#include "app/IMessagePresenter.h"

// Shows a Qt message box captioned with the application title and an OK button.
//
// Before the main window is shown the box is application-modal. Over the main window it blocks
// nothing: the window's close button keeps working while a status box raised from the
// recording thread is open, and closing the window ends the program, which ends every box's
// wait and closes it.
class QtMessagePresenter : public IMessagePresenter {
public:
    void Show(const std::wstring& text, MessageIcon icon) override;
};
