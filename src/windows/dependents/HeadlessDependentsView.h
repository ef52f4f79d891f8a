#pragma once

#include <QString>

#include "windows/dependents/DependentsView.h"

/// The addon information window of a run without windows: showing it writes its title and text to
/// standard error.
class HeadlessDependentsView : public DependentsView {
public:
    void attach(Dependents*) override {}
    void setTitle(const QString& title) override { m_title = title; }
    void setDependText(const QString& text) override { m_text = text; }
    void showModal() override;
    void closeWindow() override {}

private:
    QString m_title;
    QString m_text;
};
