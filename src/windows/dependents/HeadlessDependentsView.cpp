/*
 * Prints the addon information to standard error and returns at once, without waiting for a user.
 */
#include "windows/dependents/HeadlessDependentsView.h"

#include <cstdio>

void HeadlessDependentsView::showModal() {
    std::fprintf(stderr, "%s\n%s", qPrintable(m_title), qPrintable(m_text));
}
