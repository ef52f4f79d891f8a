#include "windows/WebLinks.h"

#include "core/LumoraConstants.h"
#include "core/LumoraPreferences.h"

namespace WebLinks {

namespace {

std::function<void(const QUrl&)>& opener() {
    static std::function<void(const QUrl&)> s_opener;
    return s_opener;
}

bool isWebAddress(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https"));
}

} // namespace

QString preferenceKey(Link link) {
    switch (link) {
    case Link::Home:
        return QStringLiteral("HomeURL");
    case Link::UsersGuide:
        return QStringLiteral("UsersGuideURL");
    case Link::Lorekeep:
        return QStringLiteral("LorekeepURL");
    case Link::IconDesigner:
        return QStringLiteral("IconDesignerURL");
    }
    return {};
}

QString defaultAddress(Link link) {
    switch (link) {
    case Link::Home:
        return QStringLiteral("https://lumora.example.org/");
    case Link::UsersGuide:
        return QStringLiteral("https://lumora.example.org/guide/");
    case Link::Lorekeep:
        return QStringLiteral("https://lorekeep.example.org/");
    case Link::IconDesigner:
        return QStringLiteral("https://icons.example.org/");
    }
    return {};
}

QUrl address(Link link) {
    if (LumoraPreferences* prefs = LumoraConstants::gPreferences) {
        QString stored;
        if (prefs->GetPref(preferenceKey(link), stored)) {
            const QUrl url(stored.trimmed(), QUrl::StrictMode);
            if (isWebAddress(url))
                return url;
        }
    }
    return QUrl(defaultAddress(link));
}

void open(Link link) {
    if (opener())
        opener()(address(link));
}

void setOpener(std::function<void(const QUrl&)> newOpener) {
    opener() = std::move(newOpener);
}

} // namespace WebLinks
