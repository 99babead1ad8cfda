#pragma once

#include <QDialog>

// The About box (dialog 100): the program icon, "Lattice" with the sample line, and OK.
class AboutDialog : public QDialog {
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};
