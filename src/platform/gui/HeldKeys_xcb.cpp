/*
 * Finds the keycodes that produce a letter in the X server's keyboard mapping and looks them up in
 * its map of pressed keys. Both are fetched anew on each call, which waits for the server's
 * replies, so a changed layout is followed. No value comes back without an X11 connection, for a
 * character that is no Latin-1 letter, or when a reply fails.
 */
#include "platform/gui/HeldKeys.h"

#include <cstdlib>

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

namespace HeldKeys {

namespace {

xcb_connection_t* x11Connection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    // The interface is null when Qt runs on another platform, such as Wayland.
    return x11 ? x11->connection() : nullptr;
}

// The keysym of a Latin-1 letter is its code point, in either case.
bool keycodeProduces(const xcb_keysym_t* syms, int perKeycode, xcb_keysym_t lower, xcb_keysym_t upper) {
    for (int i = 0; i < perKeycode; ++i) {
        if (syms[i] == lower || syms[i] == upper)
            return true;
    }
    return false;
}

} // namespace

std::optional<bool> isLetterHeld(QChar letter) {
    xcb_connection_t* connection = x11Connection();
    if (!connection || !letter.isLetter() || letter.unicode() > 0xFF)
        return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_keycode_t first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, first, static_cast<uint8_t>(count)), nullptr);
    xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    std::optional<bool> held;
    if (mapping && keymap) {
        // From here the answer is known: a letter that no key produces counts as not held.
        held = false;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perKeycode = mapping->keysyms_per_keycode;
        const auto lower = static_cast<xcb_keysym_t>(letter.toLower().unicode());
        const auto upper = static_cast<xcb_keysym_t>(letter.toUpper().unicode());
        // Several keys may produce the same letter, so the search goes on until one of them is
        // held.
        for (int i = 0; i < count && !*held; ++i) {
            const int keycode = first + i;
            if (!keycodeProduces(syms + i * perKeycode, perKeycode, lower, upper))
                continue;
            // The key map has one bit per keycode: keycode 38 is bit 6 of byte 4.
            held = (keymap->keys[keycode / 8] & (1 << (keycode % 8))) != 0;
        }
    }
    // xcb replies are allocated with malloc and belong to the caller; free() accepts the null of a
    // failed request.
    std::free(mapping);
    std::free(keymap);
    return held;
}

} // namespace HeldKeys
