/*
 * Makes a text label open a web address by mouse, keyboard or a screen reader's press action.
 * Pressing switches to the pressed colour, and the release restores the idle one before the
 * address is opened. The colour lives in the label's own palette, so changeEvent has to tell the
 * label's own palette changes from those made outside, which it does through m_settingColor. The
 * first label made also registers the accessible wrapper for all of them.
 */
#include "ui/LinkLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include "ui/ReadableColor.h"

namespace {

// What a screen reader sees of a link label: a link, named by its text, that can be pressed.
class AccessibleLinkLabel : public QAccessibleWidget {
public:
    explicit AccessibleLinkLabel(LinkLabel* label)
        : QAccessibleWidget(label, QAccessible::Link) {
        addControllingSignal(QStringLiteral("linkActivated(QString)"));
    }

    QString text(QAccessible::Text kind) const override {
        const auto* label = static_cast<const LinkLabel*>(widget());
        // An accessible name set on the label wins over its text.
        if (kind == QAccessible::Name && label->accessibleName().isEmpty())
            return label->text();
        if (kind == QAccessible::Value)
            return WebLinks::address(label->link()).toString();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& action) override {
        if (action == pressAction())
            static_cast<LinkLabel*>(widget())->activate();
    }
};

// Qt asks the factory by class name, and the match on LinkLabel is what makes the cast valid.
// Returning nullptr leaves other objects to Qt's remaining factories; Qt takes ownership of the
// wrapper.
QAccessibleInterface* linkLabelAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("LinkLabel") && object && object->isWidgetType())
        return new AccessibleLinkLabel(static_cast<LinkLabel*>(object));
    return nullptr;
}

} // namespace

LinkLabel::LinkLabel(const QString& text, WebLinks::Link link, QWidget* parent)
    : QLabel(text, parent)
    , m_link(link) {
    // A function's static is initialised once, so the factory is installed once however many
    // labels are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(linkLabelAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Keeps any markup in the text literal, so what is shown matches the name given to screen
    // readers.
    setTextFormat(Qt::PlainText);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setTextColor(idleColor());
    setFocusPolicy(Qt::StrongFocus);
}

QColor LinkLabel::textColor() const {
    return palette().color(QPalette::WindowText);
}

QColor LinkLabel::idleColor() const {
    return ReadableColor::on(palette().color(QPalette::Active, QPalette::Link),
                             palette().color(QPalette::Active, QPalette::Window));
}

QColor LinkLabel::pressedColor() const {
    // Shown only while pressed: a lower contrast than for reading will do, which keeps the plain red.
    return ReadableColor::on(QColor(255, 0, 0), palette().color(QPalette::Active, QPalette::Window), 3.0);
}

void LinkLabel::activate() {
    WebLinks::open(m_link);
}

void LinkLabel::setTextColor(const QColor& color) {
    QPalette colours = palette();
    // Setting all three groups keeps the colour the same when the window loses focus or the label
    // is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::WindowText, color);
    // setPalette delivers PaletteChange before it returns; without the flag, changeEvent would
    // call back into this method.
    m_settingColor = true;
    setPalette(colours);
    m_settingColor = false;
}

void LinkLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // The desktop's palette changed (a dark theme switched on): the link follows it.
    if (event->type() == QEvent::PaletteChange && !m_settingColor)
        setTextColor(m_pressed ? pressedColor() : idleColor());
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    m_pressed = true;
    setTextColor(pressedColor());
    // Accepting the press makes Qt send the matching release here too, even when the pointer has
    // left the label by then.
    event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    m_pressed = false;
    setTextColor(idleColor());
    event->accept();
    WebLinks::open(m_link);
}

bool LinkLabel::isActivationKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    if (!isActivationKey(event)) {
        QLabel::keyPressEvent(event);
        return;
    }
    // A held key repeats its press; only the first one changes the state, and the repeats are just
    // swallowed.
    if (!event->isAutoRepeat()) {
        m_keyHeld = true;
        m_pressed = true;
        setTextColor(pressedColor());
    }
    event->accept();
}

void LinkLabel::keyReleaseEvent(QKeyEvent* event) {
    if (!isActivationKey(event)) {
        QLabel::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // Repeats also send releases, which must not open the address. m_keyHeld filters out a release
    // whose press went elsewhere, such as to a control that then passed the focus here.
    if (event->isAutoRepeat() || !m_keyHeld)
        return;
    m_keyHeld = false;
    m_pressed = false;
    setTextColor(idleColor());
    WebLinks::open(m_link);
}

void LinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // Painted after the base class, so that the frame lies on top of the label's content.
    QStylePainter painter(this);
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.rect = contentsRect();
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
}
