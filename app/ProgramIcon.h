#pragma once

#include <QIcon>
#include <QPixmap>

// The program icon (resource 128): a small frame composition picture, a colour strip above
// cyan, yellow and magenta bars, painted at the usual icon sizes.
class ProgramIcon {
public:
    static QIcon Create();
    // One size of it; the installed PNG icons are written from this too.
    static QPixmap Paint(int size);
};
