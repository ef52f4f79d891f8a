/*
 * Turns each link into an address and hands it to a replaceable opener. keyOf maps a link to its
 * preference key, from which address reads the stored value and falls back to the key's default.
 * open falls back in turn to a log warning and a dialog that shows the address.
 */
#include "windows/WebLinks.h"

#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

namespace WebLinks {

namespace {

// Holds the one opener that open and setOpener share. As a function-local static it is created on
// first use, empty until setOpener fills it.
std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> s_opener;
    return s_opener;
}

bool isWebAddress(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https"));
}

const PreferenceKey& keyOf(Link link) {
    switch (link) {
    case Link::Home:
        return PreferenceKeys::HomeURL;
    case Link::UsersGuide:
        return PreferenceKeys::UsersGuideURL;
    case Link::Lorekeep:
        return PreferenceKeys::LorekeepURL;
    case Link::IconDesigner:
        break;
    }
    return PreferenceKeys::IconDesignerURL;
}

} // namespace

QString preferenceKey(Link link) {
    return keyOf(link).key();
}

QString defaultAddress(Link link) {
    return keyOf(link).missingValue();
}

QUrl address(Link link) {
    // Strict parsing does not tolerate stray blanks, hence the trimming. A stored "example.org"
    // has neither scheme nor host, so the default is used.
    const QUrl url(keyOf(link).read(LumoraContext::current().installation.preferences).trimmed(), QUrl::StrictMode);
    return isWebAddress(url) ? url : QUrl(defaultAddress(link));
}

QString pageName(Link link) {
    switch (link) {
    case Link::Home:
        return QStringLiteral("the Lumora home page");
    case Link::UsersGuide:
        return QStringLiteral("the Users Guide");
    case Link::Lorekeep:
        return QStringLiteral("the Lorekeep website");
    case Link::IconDesigner:
        break;
    }
    return QStringLiteral("the icon designer's page");
}

bool open(Link link) {
    const QUrl url = address(link);
    // The opener is tested first because calling an empty std::function throws. A missing opener
    // and one that answers false end in the same message.
    if (opener() && opener()(url))
        return true;
    const QString shown = url.toString();
    if (LoggingClass* log = LumoraContext::current().log)
        log->WarnString(QStringLiteral("No web browser could be started for ") + shown);
    // The address stands in the message itself, where it can be selected and copied.
    MessageDialogRequest request;
    request.icon = DialogIcon::Caution;
    request.message = QStringLiteral("No web browser could be started to show %1. Copy its address into a web "
                                     "browser:\n\n%2")
                          .arg(pageName(link), shown);
    LumoraContext::current().platform.prompter().showMessageDialog(request);
    return false;
}

void setOpener(std::function<bool(const QUrl&)> newOpener) {
    opener() = std::move(newOpener);
}

} // namespace WebLinks
