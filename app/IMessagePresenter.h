#pragma once

#include "app/MessageIcon.h"

#include <string>

// Shows one message box (caption: the application title, one OK button) and returns when the
// user has closed it. Called on the GUI thread only. The Qt shell shows a real box; tests
// record what would have been shown.
class IMessagePresenter {
public:
    virtual ~IMessagePresenter() = default;
    virtual void Show(const std::wstring& text, MessageIcon icon) = 0;
};
