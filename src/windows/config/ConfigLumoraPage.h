#pragma once

#include <QList>

#include "core/LumoraContext.h"
#include "windows/config/ConfigPage.h"

/// The tab "Lumora": the distribution to follow, the cleaning of foreign addons and its immediate actions,
/// the file checks, and the update server (HOST or HOST:PORT; empty for the built-in one).
class ConfigLumoraPage : public ConfigPage {
public:
    using ConfigPage::ConfigPage;

    ConfigWindowView::Tab tab() const override { return ConfigWindowView::Tab::Lumora; }
    QList<CheckBox> checkBoxes() const override;
    void applyEnabling() override;

    void loadDistributions();
    void loadCleaning();
    void loadUpdateServer();

    /// KeepClean, and while it is on CleanBlizzard and DeleteCleaned (with the context's cleanBlizzard); both are
    /// removed while it is off.
    void saveCleaning();
    void saveMirroredFlags();
    /// A distribution other than the stored one is stored and empties the stored file list, so the next
    /// update starts from its whole list.
    void saveDistribution();
    void saveUpdateServer();

    /// What is wrong with the update server's text, as the message the user sees; empty when it can be
    /// stored (an empty text stands for the built-in server).
    static QString updateServerProblem(const QString& text);

private:
    /// The context the window was opened in.
    LumoraContext& m_app = LumoraContext::current();
    /// The DistValue of each entry of LumoraDists, in the pop-up's order.
    QList<qint32> m_distValues;
};
