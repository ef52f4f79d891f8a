#pragma once

#include "windows/uninstall/UninstallWindowView.h"

/// The uninstall window without a display: each text of UninstallText becomes a line on standard output.
class HeadlessUninstallView : public UninstallWindowView {
public:
    void attach(UninstallWindow* logic) override;
    void showWindow() override {}
    void closeWindow() override;
    void setUninstallText(const QString& text) override;
    void setProgressMaximum(qint32) override {}
    void setProgressValue(qint32) override {}
    void setWaitCursor(bool) override {}

private:
    UninstallWindow* m_logic = nullptr;
};
