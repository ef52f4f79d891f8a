#pragma once

#include "core/LumoraFile.h"
#include "core/UpdateRecord.h"
#include "layout/UpdateFindings.h"

class LumoraContext;

/// One update as a value: the server's file list of the chosen distribution, the request to cancel its
/// check and extraction, what it found in the game folder and what it did there. Whoever runs updates
/// (the main window's logic, the update check) owns one and hands it to the context it runs in; the steps
/// take it from there.
class UpdateRun {
public:
    /// The file list the session client fills for this update (its CurrentFiles points here).
    LumoraFileList fileList;
    /// Set when the user cancels; the check and the extraction stop at the next file.
    bool cancelRequested = false;
    UpdateFindings findings;
    UpdateRecord record;

    /// The update of the context. Steps run on their own (a tool, a test) get one the context keeps.
    static UpdateRun& of(LumoraContext& context);
};
