#pragma once

#include "decomposer/DeviceFilter.h"
#include "decomposer/DeviceFilterSink.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;

// View, Show Device...: asks for the device (ADDRESS or ADDRESS.ENDPOINT) whose transactions the
// picture shows alone, offering the addresses seen so far with their share of the bus time in
// the last second. A text that is not a device leaves the dialog open with the reason.
class ShowDeviceDialog : public QDialog {
public:
    ShowDeviceDialog(const std::vector<DeviceFilterSink::AddressSeen>& seen,
                     std::optional<DeviceFilter> current, QWidget* parent = nullptr);

    // The device chosen, once the dialog was accepted.
    std::optional<DeviceFilter> Chosen() const { return chosen; }

    // One line of the list: "3 (endpoints 0, 1): 12.5 % of the bus".
    static QString LineOf(const DeviceFilterSink::AddressSeen& seen);

    void accept() override;

private:
    QLineEdit* edit;
    QListWidget* list;
    QLabel* problem;
    std::vector<DeviceFilterSink::AddressSeen> addresses;
    std::optional<DeviceFilter> chosen;
};
