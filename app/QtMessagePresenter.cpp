#include "app/QtMessagePresenter.h"

#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QString>

namespace {

// The program's main window while it is shown, else null.
QWidget* ShownMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget) != nullptr && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace

void QtMessagePresenter::Show(const std::wstring& text, MessageIcon icon) {
    const QMessageBox::Icon shape =
        icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Warning;
    QWidget* mainWindow = ShownMainWindow();
    if (mainWindow == nullptr) {
        QMessageBox box(shape, QStringLiteral("Lattice"), QString::fromStdWString(text),
                        QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
        return;
    }
    // A child of the main window (centred on it); the pointer guards against the window going
    // first.
    QPointer<QMessageBox> box =
        new QMessageBox(shape, QStringLiteral("Lattice"), QString::fromStdWString(text),
                        QMessageBox::Ok, mainWindow);
    box->setWindowModality(Qt::NonModal);
    QEventLoop wait;
    QObject::connect(box.data(), &QDialog::finished, &wait, &QEventLoop::quit);
    box->show();
    // Ends when the user closes the box, or when the program quits (which ends every loop).
    wait.exec();
    delete box.data();
}
