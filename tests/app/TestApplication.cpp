/*
 * Creates the QApplication once, unless one exists; argc and argv are static because Qt keeps
 * referring to them.
 */
#include "tests/app/TestApplication.h"

#include <QApplication>

void EnsureTestApplication() {
    static int argc = 1;
    static char name[] = "lattice-test";
    static char* argv[] = {name, nullptr};
    static QApplication* application =
        QApplication::instance() != nullptr ? nullptr : new QApplication(argc, argv);
    (void)application;
}
