/*
 * Holds just the defaulted constructor; the record's accessors are inline.
 */
#include "addons/AddOnTOC.h"

AddOnTOC::AddOnTOC() = default;
