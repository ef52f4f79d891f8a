/*
 * Makes FreedesktopTrash the trash that SystemTrash forwards its calls to.
 */
#include "platform/SystemTrash.h"

#include "platform/FreedesktopTrash.h"

SystemTrash::SystemTrash()
    : m_trash(std::make_unique<FreedesktopTrash>()) {}

SystemTrash::~SystemTrash() = default;
