#pragma once

#include <QString>

class LumoraDistroSelect;

/// The distribution chooser as its logic sees it: the pop-up list LumoraDists and the window itself.
class LumoraDistroSelectView {
public:
    virtual ~LumoraDistroSelectView() = default;
    virtual void attach(LumoraDistroSelect* logic) = 0;
    /// Appends a row to LumoraDists.
    virtual void addRow(const QString& text) = 0;
    /// Selects a row of LumoraDists; -1 selects none.
    virtual void selectRow(int row) = 0;
    /// The selected row of LumoraDists, or -1.
    virtual int selectedRow() const = 0;
    /// Shows the window modally; returns once it has closed.
    virtual void runModal() = 0;
    virtual void closeWindow() = 0;
};
