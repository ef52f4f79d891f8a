#pragma once

#include <functional>

#include <QString>
#include <QUrl>

/// The compilation's four web addresses. Each is a setting: its preference key overrides the built-in
/// default, which is kept here and nowhere else.
namespace WebLinks {

enum class Link { Home, UsersGuide, Lorekeep, IconDesigner };

QString preferenceKey(Link link);
QString defaultAddress(Link link);
/// The address to open: the stored preference when it is a valid http or https address, else the default.
QUrl address(Link link);
/// Opens the address in the system's web browser.
void open(Link link);

/// Replaces the browser (tests, unattended runs); an empty function restores it.
void setOpener(std::function<void(const QUrl&)> opener);

} // namespace WebLinks
