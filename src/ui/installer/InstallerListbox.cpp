/*
 * Passes the parent on to HoverListbox and adds nothing more.
 */
#include "ui/installer/InstallerListbox.h"

InstallerListbox::InstallerListbox(QWidget* parent)
    : HoverListbox(parent) {}
