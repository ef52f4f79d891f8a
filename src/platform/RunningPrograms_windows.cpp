/*
 * Walks a snapshot of the process list and asks each process for the full path of its executable,
 * falling back to the bare file name. Without a snapshot the list is empty, just as if no other
 * program were running.
 */
#include "platform/RunningPrograms.h"

#include <windows.h>

#include <tlhelp32.h>

#include <QDir>

namespace RunningPrograms {

QList<Program> others(const QString&) {
    QList<Program> programs;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return programs;
    const DWORD self = GetCurrentProcessId();
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (bool more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        // Process 0 is the system's idle process, which has no program file.
        if (entry.th32ProcessID == self || entry.th32ProcessID == 0)
            continue;
        Program program;
        program.id = QString::number(entry.th32ProcessID);
        // The limited right is granted for the processes of other users and elevated ones too, mostly.
        const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        wchar_t path[32768];
        // Goes in as the room in path and comes back as the length of the text, without its ending
        // null.
        DWORD length = DWORD(std::size(path));
        if (process && QueryFullProcessImageNameW(process, 0, path, &length))
            program.paths.append(QDir::fromNativeSeparators(QString::fromWCharArray(path, int(length))));
        else
            program.nameOnly = QString::fromWCharArray(entry.szExeFile);
        if (process)
            CloseHandle(process);
        programs.append(program);
    }
    CloseHandle(snapshot);
    return programs;
}

} // namespace RunningPrograms
