#pragma once

#include "app/IMessagePresenter.h"

// Shows a modal Qt message box captioned with the application title and an OK button.
class QtMessagePresenter : public IMessagePresenter {
public:
    void Show(const std::wstring& text, MessageIcon icon) override;
};
