#include "app/QtMessagePresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

void QtMessagePresenter::Show(const std::wstring& text, MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Warning,
                    QStringLiteral("Lattice"), QString::fromStdWString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}
