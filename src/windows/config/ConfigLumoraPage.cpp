/*
 * Fills and stores the controls of the tab that need more than the plain check box handling, and
 * judges the typed server address. The pop-up deals only in positions, so loadDistributions
 * rebuilds m_distValues along with the entries, and saveDistribution uses it to turn the selected
 * position back into a DistValue; loading has to come before saving. saveUpdateServer stores its
 * text unchecked and relies on ConfigWindow having run updateServerProblem first.
 */
#include "windows/config/ConfigLumoraPage.h"

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "core/TextUtil.h"
#include "net/ServerAddress.h"

using C = ConfigWindowView::Control;

// keepclean and cleanblizzard are listed for loading only. ConfigWindow's save order leaves them
// out, because saveCleaning stores them together with DeleteCleaned.
QList<ConfigPage::CheckBox> ConfigLumoraPage::checkBoxes() const {
    return {
        {C::keepclean, &PreferenceKeys::KeepClean, PreferenceKeys::KeepClean.missing},
        {C::cleanblizzard, &PreferenceKeys::CleanBlizzard, PreferenceKeys::CleanBlizzard.missing},
        {C::alwayscomplete, &PreferenceKeys::AlwaysCompleteCheck, PreferenceKeys::AlwaysCompleteCheck.missing},
        {C::skipmissing, &PreferenceKeys::SkipMissing, PreferenceKeys::SkipMissing.missing},
    };
}

void ConfigLumoraPage::applyEnabling() {
    enable(C::cleanoptions, checked(C::keepclean));
}

void ConfigLumoraPage::loadDistributions() {
    const qint64 wanted = TextUtil::leadingNumber(
        read(PreferenceKeys::UseDistribution, PreferenceKeys::UseDistributionInTheConfigWindow));
    QStringList names;
    m_distValues.clear();
    qint32 selected = -1;
    for (qint32 i = 0; i <= m_prefs.GetDistCount(); ++i) {
        const LumoraDistributionPtr dist = m_prefs.GetDist(i);
        // An index without a distribution is skipped, so the loop index can run ahead of the
        // pop-up's position. Name and value are therefore appended as a pair, and selected is
        // taken from the size of names.
        if (!dist)
            continue;
        names.append(dist->DistName);
        m_distValues.append(dist->DistValue);
        if (dist->DistValue == wanted)
            selected = static_cast<qint32>(names.size()) - 1;
    }
    m_view.setItems(C::LumoraDists, names);
    // Stays -1 when no distribution has the stored value; saveDistribution then leaves the
    // preference alone.
    m_view.setSelectedIndex(C::LumoraDists, selected);
}

void ConfigLumoraPage::loadCleaning() {
    const QString value = read(PreferenceKeys::DeleteCleaned, PreferenceKeys::DeleteCleaned.missing);
    // "0" and "1" are matched exactly; another text sets neither button. saveCleaning writes the
    // same two values.
    if (value == QStringLiteral("0"))
        m_view.setChecked(C::deletecleaned, true);
    else if (value == QStringLiteral("1"))
        m_view.setChecked(C::deletemanual, true);
}

void ConfigLumoraPage::loadUpdateServer() {
    QString value;
    stored(PreferenceKeys::UpdateServer, &value);
    m_view.setText(C::updateserver, value);
}

void ConfigLumoraPage::saveCleaning() {
    const CheckBox keepClean{C::keepclean, &PreferenceKeys::KeepClean, PreferenceKeys::KeepClean.missing};
    SaveCheckBox(keepClean);
    if (checked(C::keepclean)) {
        SaveCheckBox({C::cleanblizzard, &PreferenceKeys::CleanBlizzard, PreferenceKeys::CleanBlizzard.missing});
        m_app.cleanBlizzard = checked(C::cleanblizzard);
        m_prefs.SetPref(PreferenceKeys::DeleteCleaned.key(),
                        checked(C::deletecleaned) ? QStringLiteral("0") : QStringLiteral("1"));
    } else {
        m_prefs.RemovePref(PreferenceKeys::DeleteCleaned.key());
        // Cleared here as well, or the running program would go on with the flag of an option
        // whose key has just been removed.
        m_app.cleanBlizzard = false;
        m_prefs.RemovePref(PreferenceKeys::CleanBlizzard.key());
    }
}

void ConfigLumoraPage::saveMirroredFlags() {
    m_app.skipMissingCheck = checked(C::skipmissing);
}

void ConfigLumoraPage::saveDistribution() {
    const qint32 index = m_view.selectedIndex(C::LumoraDists);
    if (index < 0 || index >= m_distValues.size())
        return;
    const qint32 value = m_distValues.at(index);
    QString old;
    // Choosing the stored distribution again must end here, or each save would empty the file
    // list.
    if (stored(PreferenceKeys::UseDistribution, &old) && TextUtil::leadingNumber(old) == value)
        return;
    m_prefs.SetPref(PreferenceKeys::UseDistribution.key(), QString::number(value));
    m_prefs.ClearFiles();
}

void ConfigLumoraPage::saveUpdateServer() {
    const QString value = m_view.text(C::updateserver).trimmed();
    QString old;
    const bool present = stored(PreferenceKeys::UpdateServer, &old);
    // An emptied field removes the key instead of storing an empty text. The old text is compared
    // untrimmed, so one stored with blanks around it is rewritten without them.
    if (value.isEmpty()) {
        if (present)
            m_prefs.RemovePref(PreferenceKeys::UpdateServer.key());
    } else if (!present || old != value) {
        m_prefs.SetPref(PreferenceKeys::UpdateServer.key(), value);
    }
}

QString ConfigLumoraPage::updateServerProblem(const QString& text) {
    const QString value = text.trimmed();
    if (value.isEmpty())
        return {};
    // In the returns below, arg applies to the literal behind the plus sign, not to this text, so
    // a "%1" typed by the user is not replaced later.
    const QString where = QStringLiteral("The update server \"%1\" on the Lumora tab cannot be used: ").arg(value);
    // Split as the reader does: "[IPV6]:PORT", "HOST:PORT", or a host alone (a bare IPv6 address included).
    QString host = value;
    QString port;
    bool hasPort = false;
    if (value.startsWith(u'[')) {
        const qsizetype close = value.indexOf(u']');
        if (close < 0)
            return where + QStringLiteral("the \"[\" of an IPv6 address has no \"]\".");
        // "[::1]:8087" has its "]" at position 4, which gives the host "::1", the rest ":8087" and
        // the port "8087". "[::1]:" counts as having a port, an empty one, and is refused below.
        host = value.mid(1, close - 1);
        const QString rest = value.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return where + QStringLiteral("after the \"]\" only \":\" and a port may follow.");
        hasPort = !rest.isEmpty();
        port = rest.mid(1);
    } else if (value.count(u':') == 1) {
        // Exactly one colon parts host and port. With two or more, as in "fe80::1", the whole text
        // stays the host.
        const qsizetype colon = value.indexOf(u':');
        host = value.left(colon);
        port = value.mid(colon + 1);
        hasPort = true;
    }
    if (host.isEmpty())
        return where + QStringLiteral("the host name is empty. Write HOST or HOST:PORT, for example "
                                      "updates.example.org:8087.");
    for (const QChar c : std::as_const(host)) {
        if (c.isSpace())
            return where + QStringLiteral("the host name \"%1\" contains a blank.").arg(host);
    }
    if (hasPort) {
        // At most five characters keep toUInt far from overflowing, and the comparison with '0' to
        // '9' refuses signs and digits of other scripts.
        bool digits = !port.isEmpty() && port.size() <= 5;
        for (const QChar c : std::as_const(port))
            digits = digits && c >= u'0' && c <= u'9';
        if (!digits || port.toUInt() < 1 || port.toUInt() > 65535)
            return where + QStringLiteral("the port \"%1\" is not a number from 1 to 65535.").arg(port);
    }
    // The parser has the last word. The checks above exist to name the exact slip; what passes
    // them and is still refused is put down to the host name.
    if (!ServerAddress::parse(value, nullptr))
        return where + QStringLiteral("the host name \"%1\" holds a character a host name cannot have.").arg(host);
    return {};
}
