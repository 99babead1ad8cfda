#include "app/UsbAnalyzerSelectionDialog.h"

#include "app/SystemAnalyzers.h"

#include "app/DialogUnits.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QString>

UsbAnalyzerSelectionDialog::UsbAnalyzerSelectionDialog(usbdk::AnalyzerRegistry* registry,
                                                       QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      listBox(new QListWidget(this)), registry(registry) {
    setWindowTitle(QStringLiteral("Available analyzers"));
    const DialogUnits units(font());

    auto* prompt = new QLabel(QStringLiteral("Please select an analyzer:"), this);
    prompt->setGeometry(units.Rect(7, 7, 84, 8));
    // The text may be wider than its box with some fonts; let it run on rather than clip.
    prompt->adjustSize();

    listBox->setGeometry(units.Rect(7, 19, 207, 51));
    listBox->setSortingEnabled(false);
    listBox->setSelectionMode(QAbstractItemView::SingleSelection);
    listBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    listBox->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    connect(listBox, &QListWidget::currentRowChanged, this, [this](int row) { selection = row; });
    // A click below the lines (or Ctrl+Space) would clear the highlight but not the current
    // line, and OK would then record a line that no longer looks chosen: keep it highlighted.
    connect(listBox, &QListWidget::itemSelectionChanged, this, [this] {
        const int row = listBox->currentRow();
        if (row >= 0 && listBox->selectedItems().isEmpty()) {
            listBox->item(row)->setSelected(true);
        }
    });

    auto* rescan = new QPushButton(QStringLiteral("&Rescan"), this);
    // Rescan and Cancel keep Qt's auto-default: Enter presses whichever push button has the
    // focus, and OK (the default) only while the focus is on the list or on OK itself.
    rescan->setGeometry(units.Rect(7, 76, 41, 14));
    connect(rescan, &QPushButton::clicked, this, [this] { Rescan(); });

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setGeometry(units.Rect(125, 76, 41, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setGeometry(units.Rect(173, 76, 41, 14));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    setFixedSize(units.Size(221, 97));
}

void UsbAnalyzerSelectionDialog::showEvent(QShowEvent* event) {
    if (!initialised) {
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void UsbAnalyzerSelectionDialog::OnInitDialog() {
    initialised = true;
    Rescan();
    listBox->setFocus();
}

void UsbAnalyzerSelectionDialog::Rescan() {
    // A device-layer failure of the interface enumeration must not end the program from
    // inside the dialog: it lists what was found before.
    descriptions = EnumerateAnalyzers(*registry);
    listBox->clear();
    for (const usbdk::AnalyzerDescription& description : descriptions) {
        listBox->addItem(QString::fromStdWString(LineText(description)));
    }
    selection = 0;
    if (!descriptions.empty()) {
        listBox->setCurrentRow(0);
    }
}

std::wstring UsbAnalyzerSelectionDialog::LineText(const usbdk::AnalyzerDescription& description) {
    return AnalyzerLineText(description);
}

int UsbAnalyzerSelectionDialog::LineCount() const {
    return listBox->count();
}

void UsbAnalyzerSelectionDialog::SelectLine(int line) {
    listBox->setCurrentRow(line);
}

usbdk::IUsbAnalyzer* UsbAnalyzerSelectionDialog::CreateSelectedAnalyzer() {
    if (descriptions.empty() || selection < 0 ||
        static_cast<std::size_t>(selection) >= descriptions.size()) {
        return nullptr;
    }
    const usbdk::AnalyzerDescription chosen = descriptions[static_cast<std::size_t>(selection)];
    return registry->CreateAnalyzer(chosen.factoryClassId, chosen.devicePath);
}
