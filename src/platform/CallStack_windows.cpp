#include "platform/CallStack.h"

#include <windows.h>

#include <QFileInfo>

namespace CallStack {

// Each frame as its module and the offset in it ("lumora-patcher.exe+0x1a2b3"), which a map file or a
// debugger turns into a function.
QStringList capture(int skip) {
    void* frames[64];
    const USHORT count = CaptureStackBackTrace(DWORD(1 + skip), 64, frames, nullptr);
    QStringList lines;
    for (USHORT i = 0; i < count; ++i) {
        HMODULE module = nullptr;
        wchar_t name[MAX_PATH] = {};
        const bool known =
            GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(frames[i]), &module) &&
            GetModuleFileNameW(module, name, MAX_PATH) > 0;
        const quintptr address = reinterpret_cast<quintptr>(frames[i]);
        if (known) {
            lines.append(
                QStringLiteral("%1+0x%2").arg(QFileInfo(QString::fromWCharArray(name)).fileName(),
                                              QString::number(address - reinterpret_cast<quintptr>(module), 16)));
        } else {
            lines.append(QStringLiteral("0x%1").arg(QString::number(address, 16)));
        }
    }
    return lines;
}

} // namespace CallStack
