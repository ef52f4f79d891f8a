/*
 * Passes closing straight to the logic's Close and flushes each printed text, so a piped reader
 * sees progress as it happens.
 */
#include "windows/uninstall/HeadlessUninstallView.h"

#include <cstdio>

#include "windows/uninstall/UninstallWindow.h"

void HeadlessUninstallView::attach(UninstallWindow* logic) {
    m_logic = logic;
}

void HeadlessUninstallView::closeWindow() {
    if (m_logic)
        m_logic->Close();
}

void HeadlessUninstallView::setUninstallText(const QString& text) {
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}
