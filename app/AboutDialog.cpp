/*
 * Lays out a small modal box of fixed size by hand, from positions in dialog units that are turned
 * into pixels for the dialog's font.
 */
#include "app/AboutDialog.h"

#include "app/DialogUnits.h"
#include "app/ProgramIcon.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("About Lattice"));
    setModal(true);
    const DialogUnits units(font());

    auto* icon = new QLabel(this);
    const QRect iconBox = units.Rect(7, 7, 21, 20);
    // The unit box need not be square in pixels; its shorter side gives a square icon that still
    // fits, so 32 by 30 pixels would give 30.
    const int side = std::min(iconBox.width(), iconBox.height());
    icon->setPixmap(ProgramIcon::Create().pixmap(side, side));
    icon->setGeometry(QRect(iconBox.topLeft(), QSize(side, side)));

    auto* text = new QLabel(QStringLiteral("Lattice\nUSB Kestrel SDK Sample"), this);
    text->setGeometry(units.Rect(40, 7, 119, 18));
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(units.Rect(186, 7, 42, 16));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(units.Size(235, 46));
}
