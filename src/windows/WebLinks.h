#pragma once

#include <functional>

#include <QString>
#include <QUrl>

/// The compilation's four web addresses. Each is a setting: its preference key overrides the built-in
/// default, which the preference key table keeps.
namespace WebLinks {

enum class Link { Home, UsersGuide, Lorekeep, IconDesigner };

QString preferenceKey(Link link);
QString defaultAddress(Link link);
/// The address to open: the stored preference when it is a valid http or https address, else the default.
QUrl address(Link link);
/// What the link leads to, as a message names it ("the Lumora home page").
QString pageName(Link link);
/// Opens the address with the opener: in the windowed program, the system's web browser. When nothing
/// could open it, the user is told, with the address to copy into a browser. Answers whether it opened.
bool open(Link link);

/// What opens an address and answers whether it could; the windowed program installs the system's
/// browser, tests their own. Without one (an empty function), no address can be opened.
void setOpener(std::function<bool(const QUrl&)> opener);

} // namespace WebLinks
