/*
 * Makes RecycleBinTrash the trash that SystemTrash forwards its calls to.
 */
#include "platform/SystemTrash.h"

#include "platform/RecycleBinTrash.h"

SystemTrash::SystemTrash()
    : m_trash(std::make_unique<RecycleBinTrash>()) {}

SystemTrash::~SystemTrash() = default;
