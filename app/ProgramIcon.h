#pragma once

#include <QIcon>

// The program icon (resource 128): a small frame composition picture, a colour strip above
// cyan, yellow and magenta bars, painted at the usual icon sizes.
class ProgramIcon {
public:
    static QIcon Create();
};
