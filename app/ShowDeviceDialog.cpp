/*
 * Builds a dialog around one text field, which alone decides the result. Choosing a row in the
 * list merely writes that row's address into the field, and accept parses whatever the field then
 * holds. The chosen filter is stored only when parsing succeeds, so it stays empty after a cancel.
 */
#include "app/ShowDeviceDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

ShowDeviceDialog::ShowDeviceDialog(const std::vector<DeviceFilterSink::AddressSeen>& seen,
                                   std::optional<DeviceFilter> current, QWidget* parent)
    : QDialog(parent), edit(new QLineEdit), list(new QListWidget), problem(new QLabel),
      addresses(seen) {
    setWindowTitle(QStringLiteral("Show Device"));
    // The widgets are created without a parent; adding them to this layout makes the dialog their
    // owner.
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(QStringLiteral("&Device address, or address.endpoint:"));
    prompt->setBuddy(edit);
    layout->addWidget(prompt);
    edit->setPlaceholderText(QStringLiteral("such as 3 or 3.1"));
    if (current) {
        edit->setText(QString::fromStdString(current->ToString()));
    }
    layout->addWidget(edit);
    auto* seenLabel = new QLabel(QStringLiteral("Devices &seen (share of the bus in the last "
                                                "second):"));
    seenLabel->setBuddy(list);
    layout->addWidget(seenLabel);
    // Rows are added in the order of addresses, so a row number is also an index into it.
    for (const auto& address : addresses) {
        list->addItem(LineOf(address));
    }
    // The placeholder row has no entry in addresses, which is why the list is disabled and the row
    // handler below checks the upper bound.
    if (addresses.empty()) {
        list->addItem(QStringLiteral("(no device seen yet)"));
        list->setEnabled(false);
    }
    layout->addWidget(list);
    problem->setStyleSheet(QStringLiteral("color: #b00000"));
    problem->setVisible(false);
    layout->addWidget(problem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && static_cast<std::size_t>(row) < addresses.size()) {
            // Replaces the whole text, including an endpoint typed before.
            edit->setText(QString::number(addresses[static_cast<std::size_t>(row)].address));
        }
    });
    connect(list, &QListWidget::itemActivated, this, [this] { accept(); });
    edit->setFocus();
    edit->selectAll();
}

QString ShowDeviceDialog::LineOf(const DeviceFilterSink::AddressSeen& seen) {
    QStringList endpoints;
    for (int e = 0; e < 16; ++e) {
        // Bit e stands for endpoint e: a mask of 0x3 lists "0, 1", and 0x2 lists "1" with the
        // singular "endpoint".
        if ((seen.endpoints & (1u << e)) != 0) {
            endpoints << QString::number(e);
        }
    }
    return QStringLiteral("%1 (endpoint%2 %3): %4 % of the bus")
        .arg(seen.address)
        .arg(endpoints.size() == 1 ? "" : "s")
        .arg(endpoints.join(QStringLiteral(", ")))
        .arg(seen.busShare * 100.0, 0, 'f', 1);
}

// Both the OK button and an activated row end up here. Returning without calling the base class
// keeps the dialog open, with the text selected for retyping.
void ShowDeviceDialog::accept() {
    std::string why;
    const auto filter = DeviceFilter::Parse(edit->text().toStdString(), &why);
    if (!filter) {
        problem->setText(QString::fromStdString(why) + QStringLiteral("."));
        problem->setVisible(true);
        edit->setFocus();
        edit->selectAll();
        return;
    }
    chosen = filter;
    QDialog::accept();
}
