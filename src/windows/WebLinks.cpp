#include "windows/WebLinks.h"

#include "core/LumoraConstants.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"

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
    const QUrl url(keyOf(link).read(LumoraConstants::gPreferences).trimmed(), QUrl::StrictMode);
    return isWebAddress(url) ? url : QUrl(defaultAddress(link));
}

void open(Link link) {
    if (opener())
        opener()(address(link));
}

void setOpener(std::function<void(const QUrl&)> newOpener) {
    opener() = std::move(newOpener);
}

} // namespace WebLinks
