#include "ui/main/QtLumoraMainView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMoveEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "ui/LinkLabel.h"
#include "ui/SelectedBkgColor.h"
#include "ui/main/HeldKeys.h"
#include "ui/main/LumraMenu.h"
#include "windows/app/App.h"
#include "windows/main/LumoraMain.h"

namespace {

constexpr int kWidth = 536;
constexpr int kHeight = 203;
constexpr double kSmallestFont = 6.0;

// The places are the design's at its width. Buttons grow in height around the same middle when the style
// needs more than the design's 20 points for its frame.
void place(QWidget* widget, int left, int top, int width, int height) {
    int shownHeight = height;
    if (qobject_cast<QPushButton*>(widget))
        shownHeight = std::clamp(widget->sizeHint().height(), height, height + 8);
    widget->setGeometry(left, top - (shownHeight - height) / 2, width, shownHeight);
}

// A wider window shares the extra width: the text lines and the bar take all of it, each of the four
// button columns a quarter, the version label moves with the right edge.
struct ButtonPlace {
    int column;
    int left;
    int top;
    int width;
};

bool textFits(const QLabel* label, const QFont& font, const QString& text) {
    return QFontMetrics(font).horizontalAdvance(text) <= label->contentsRect().width();
}

// A caption fits when the style's own button for it, in this font, is no wider than the design's place.
bool captionFits(const QPushButton* button, const QString& caption, int designWidth, const QFont& font) {
    QPushButton probe(caption);
    probe.setStyle(button->style());
    probe.setFont(font);
    return probe.sizeHint().width() <= designWidth;
}

} // namespace

QtLumoraMainView::QtLumoraMainView(QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Lumora Patcher"));
    // As tall as designed, and at least as wide: more width gives the status and progress texts (long file
    // names) more room. The window is never narrower than its controls.
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    content->setMinimumWidth(kWidth);
    content->setFixedHeight(kHeight);
    content->installEventFilter(this);
    setCentralWidget(content);

    auto label = [content](const QString& name, const QString& text) {
        auto* widget = new QLabel(text, content);
        widget->setObjectName(name);
        widget->setTextFormat(Qt::PlainText);
        return widget;
    };
    auto button = [content](const QString& name, const QString& caption) {
        auto* widget = new QPushButton(caption, content);
        widget->setObjectName(name);
        widget->setAutoDefault(false);
        return widget;
    };
    auto link = [content](const QString& name, const QString& text, WebLinks::Link target) {
        auto* widget = new LinkLabel(text, target, content);
        widget->setObjectName(name);
        return widget;
    };

    LumoraProgress = new QProgressBar(content);
    LumoraProgress->setObjectName(QStringLiteral("LumoraProgress"));
    LumoraProgress->setRange(0, 100);
    LumoraProgress->setValue(0);
    LumoraProgress->setTextVisible(false);
    ProgressText = label(QStringLiteral("ProgressText"), QString());
    status = label(QStringLiteral("status"), QString());
    patch = button(QStringLiteral("patch"), QStringLiteral("Patch Lumora"));
    uninstalllumora = button(QStringLiteral("uninstalllumora"), QStringLiteral("Uninstall Lumora"));
    Configure = button(QStringLiteral("Configure"), QStringLiteral("Configure"));
    uploaddata = button(QStringLiteral("uploaddata"), QStringLiteral("Upload Data"));
    quitButton = button(QStringLiteral("quitButton"), QStringLiteral("Exit"));
    addonmanager = button(QStringLiteral("addonmanager"), QStringLiteral("Manage AddOns"));
    runtest = button(QStringLiteral("runtest"), QStringLiteral("Run Test WoW"));
    runwow = button(QStringLiteral("runwow"), QStringLiteral("Run WoW"));
    urllink = link(QStringLiteral("urllink"), QStringLiteral("Lumora Home"), WebLinks::Link::Home);
    StaticText2 = link(QStringLiteral("StaticText2"), QStringLiteral("Lorekeep website"), WebLinks::Link::Lorekeep);
    StaticText1 = link(QStringLiteral("StaticText1"), QStringLiteral("Users Guide"), WebLinks::Link::UsersGuide);
    autoruncancel = label(QStringLiteral("autoruncancel"), QStringLiteral("WoW Autorun canceled"));
    autorunkey = label(QStringLiteral("autorunkey"), QStringLiteral("Hit k to cancel autorun"));
    lumoraVersion = label(QStringLiteral("lumoraVersion"), QString());

    placeControls(kWidth);
    resize(minimumSizeHint());
    keepDesignHeight();

    m_controls[static_cast<size_t>(Control::LumoraProgress)] = LumoraProgress;
    m_controls[static_cast<size_t>(Control::ProgressText)] = ProgressText;
    m_controls[static_cast<size_t>(Control::status)] = status;
    m_controls[static_cast<size_t>(Control::patch)] = patch;
    m_controls[static_cast<size_t>(Control::uninstalllumora)] = uninstalllumora;
    m_controls[static_cast<size_t>(Control::Configure)] = Configure;
    m_controls[static_cast<size_t>(Control::uploaddata)] = uploaddata;
    m_controls[static_cast<size_t>(Control::quitButton)] = quitButton;
    m_controls[static_cast<size_t>(Control::addonmanager)] = addonmanager;
    m_controls[static_cast<size_t>(Control::runtest)] = runtest;
    m_controls[static_cast<size_t>(Control::runwow)] = runwow;
    m_controls[static_cast<size_t>(Control::urllink)] = urllink;
    m_controls[static_cast<size_t>(Control::StaticText2)] = StaticText2;
    m_controls[static_cast<size_t>(Control::StaticText1)] = StaticText1;
    m_controls[static_cast<size_t>(Control::autoruncancel)] = autoruncancel;
    m_controls[static_cast<size_t>(Control::autorunkey)] = autorunkey;
    m_controls[static_cast<size_t>(Control::lumoraVersion)] = lumoraVersion;

    LumoraProgress->hide();
    uploaddata->hide();
    patch->setEnabled(false);
    patch->setDefault(true);
    patch->setMouseTracking(true);
    fitTopRowFont();
    fitButtonFont();
    // Tab goes as the eye reads: the links of the top row, then the buttons row by row.
    const QList<QWidget*> order = {urllink,    StaticText2, StaticText1,  patch,   uninstalllumora, Configure,
                                   uploaddata, quitButton,  addonmanager, runtest, runwow};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    for (QPushButton* watched : {patch, quitButton})
        watched->installEventFilter(this);
    connect(patch, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->patch_Action();
    });
    connect(quitButton, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->quitButton_Action();
    });
    connect(Configure, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->Configure_Action();
    });
    connect(addonmanager, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->addonmanager_Action();
    });
    connect(uninstalllumora, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->uninstalllumora_Action();
    });
    connect(runwow, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->runwow_Action();
    });
    connect(runtest, &QPushButton::clicked, this, [this] {
        if (m_logic)
            m_logic->runtest_Action();
    });
}

QtLumoraMainView::~QtLumoraMainView() = default;

void QtLumoraMainView::placeControls(int width) {
    const int extra = std::max(width - kWidth, 0);
    place(status, 20, 43, 496 + extra, 20);
    place(ProgressText, 20, 67, 496 + extra, 20);
    place(LumoraProgress, 20, 100, 496 + extra, 20);
    const std::pair<QPushButton*, ButtonPlace> buttons[] = {
        {patch, {0, 20, 131, 115}},       {uninstalllumora, {1, 145, 131, 126}}, {Configure, {2, 280, 131, 115}},
        {uploaddata, {3, 403, 131, 113}}, {quitButton, {0, 20, 163, 115}},       {addonmanager, {1, 145, 163, 126}},
        {runtest, {2, 280, 163, 115}},    {runwow, {3, 401, 163, 115}},
    };
    for (const auto& [button, at] : buttons) {
        const int before = extra * at.column / 4;
        const int after = extra * (at.column + 1) / 4;
        place(button, at.left + before, at.top, at.width + after - before, 20);
    }
    place(urllink, 20, 15, 70, 20);
    place(StaticText2, 100, 15, 83, 20);
    place(StaticText1, 195, 15, 63, 20);
    place(autoruncancel, 264, 15, 127, 20);
    place(autorunkey, 265, 15, 127, 20);
    place(lumoraVersion, 401 + extra, 15, 115, 20);
}

void QtLumoraMainView::fitTopRowFont() {
    // The top row's captions share one font, as large as the application's but small enough for every
    // caption (and the longest version text) to fit its place.
    const QList<std::pair<QLabel*, QString>> captions = {
        {urllink, urllink->text()},         {StaticText2, StaticText2->text()},
        {StaticText1, StaticText1->text()}, {autoruncancel, autoruncancel->text()},
        {autorunkey, autorunkey->text()},   {lumoraVersion, QStringLiteral("Lumora Version r00000 ")},
    };
    QFont font = this->font();
    double size = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    for (; size > kSmallestFont; size -= 0.5) {
        font.setPointSizeF(size);
        bool fits = true;
        for (const auto& [widget, text] : captions)
            fits = fits && textFits(widget, font, text);
        if (fits)
            break;
    }
    font.setPointSizeF(std::max(size, kSmallestFont));
    for (const auto& [widget, text] : captions) {
        QFont own = font;
        own.setUnderline(widget->font().underline());
        widget->setFont(own);
    }
}

void QtLumoraMainView::fitButtonFont() {
    // The buttons share one font too, as large as the application's but small enough for every caption to
    // fit its button at the design's width, so that a larger desktop font never cuts a caption off.
    struct Place {
        QPushButton* button;
        int width;
        QStringList captions; // every caption the button shows
    };
    const Place buttons[] = {
        {patch,
         115,
         {QStringLiteral("Patch Lumora"), QStringLiteral("Install Lumora"), QStringLiteral("Cancel Patch"),
          QStringLiteral("Cancel Install")}},
        {uninstalllumora, 126, {uninstalllumora->text()}},
        {Configure, 115, {Configure->text()}},
        {uploaddata, 113, {uploaddata->text()}},
        {quitButton, 115, {quitButton->text()}},
        {addonmanager, 126, {addonmanager->text()}},
        {runtest, 115, {runtest->text()}},
        {runwow, 115, {runwow->text()}},
    };
    QFont font = this->font();
    double size = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    for (; size > kSmallestFont; size -= 0.5) {
        font.setPointSizeF(size);
        bool fits = true;
        for (const Place& at : buttons) {
            for (const QString& caption : at.captions)
                fits = fits && captionFits(at.button, caption, at.width, font);
        }
        if (fits)
            break;
    }
    font.setPointSizeF(std::max(size, kSmallestFont));
    for (const Place& at : buttons)
        at.button->setFont(font);
}

void QtLumoraMainView::setLumraMenu(LumraMenu* menu) {
    m_menu = menu;
    setMenuBar(menu);
    keepDesignHeight();
}

void QtLumoraMainView::keepDesignHeight() {
    // The content is as tall as designed; the window, with its menu bar, neither more nor less.
    setMaximumHeight(QWIDGETSIZE_MAX);
    const QSize least = minimumSizeHint();
    setMaximumHeight(least.height());
    resize(std::max(width(), least.width()), least.height());
}

QWidget* QtLumoraMainView::widgetFor(Control control) const {
    return m_controls[static_cast<size_t>(control)];
}

void QtLumoraMainView::setControlVisible(Control control, bool visible) {
    widgetFor(control)->setVisible(visible);
}

bool QtLumoraMainView::isControlVisible(Control control) const {
    return !widgetFor(control)->isHidden();
}

void QtLumoraMainView::setControlEnabled(Control control, bool enabled) {
    QWidget* widget = widgetFor(control);
    // A busy state disables the focused button, and the toolkit hands the focus on to the next control
    // that can take it, in the end a link. When the button comes back, so does the focus: Return must
    // press the default button again, not open a web page.
    if (!enabled && !m_parkedFocus && focusWidget() == widget)
        m_parkedFocus = widget;
    widget->setEnabled(enabled);
    if (enabled && widget == m_parkedFocus) {
        m_parkedFocus = nullptr;
        if (!focusWidget() || qobject_cast<LinkLabel*>(focusWidget()) || !focusWidget()->isEnabled())
            widget->setFocus();
    }
}

bool QtLumoraMainView::isControlEnabled(Control control) const {
    return widgetFor(control)->isEnabled();
}

void QtLumoraMainView::setControlText(Control control, const QString& text) {
    QWidget* widget = widgetFor(control);
    if (auto* asLabel = qobject_cast<QLabel*>(widget))
        asLabel->setText(text);
    else if (auto* asButton = qobject_cast<QPushButton*>(widget))
        asButton->setText(text);
}

QString QtLumoraMainView::controlText(Control control) const {
    QWidget* widget = widgetFor(control);
    if (auto* asLabel = qobject_cast<QLabel*>(widget))
        return asLabel->text();
    if (auto* asButton = qobject_cast<QPushButton*>(widget))
        return asButton->text();
    return {};
}

void QtLumoraMainView::redraw(Control control) {
    QWidget* widget = widgetFor(control);
    if (widget->isVisible())
        widget->repaint();
}

void QtLumoraMainView::setProgressMaximum(qint32 maximum) {
    m_progressMaximum = maximum;
    // A range of 0 to 0 would show the busy indicator; an empty bar is wanted.
    LumoraProgress->setRange(0, maximum > 0 ? maximum : 1);
    LumoraProgress->setValue(std::clamp(m_progressValue, 0, std::max(maximum, 0)));
}

void QtLumoraMainView::setProgressValue(qint32 value) {
    m_progressValue = value;
    LumoraProgress->setValue(std::clamp(value, 0, std::max(m_progressMaximum, 0)));
}

void QtLumoraMainView::setWindowCursor(MouseCursor cursor) {
    setCursor(cursor == MouseCursor::Wait ? Qt::WaitCursor : Qt::ArrowCursor);
}

MouseCursor QtLumoraMainView::windowCursor() const {
    return cursor().shape() == Qt::WaitCursor ? MouseCursor::Wait : MouseCursor::Standard;
}

void QtLumoraMainView::showWindow() {
    // The default button has the focus at first, so that Return patches; the links come first in the
    // Tab order only because they come first on the window.
    if (!isVisible() && patch->isEnabled())
        patch->setFocus();
    show();
}

void QtLumoraMainView::moveWindow(qint32 left, qint32 top) {
    move(left, top);
}

QSize QtLumoraMainView::windowSize() const {
    // Before the window is shown its size is not yet the fixed one its layout gives it.
    return isVisible() ? frameGeometry().size() : sizeHint();
}

QList<QRect> QtLumoraMainView::screenGeometries() const {
    QList<QRect> geometries;
    for (const QScreen* screen : QGuiApplication::screens())
        geometries.append(screen->geometry());
    return geometries;
}

bool QtLumoraMainView::isKeyHeld(QChar letter) const {
    return HeldKeys::isLetterHeld(letter).value_or(false);
}

void QtLumoraMainView::setQuitMenuEnabled(bool enabled) {
    if (m_menu)
        m_menu->setQuitAllowed(enabled);
}

void QtLumoraMainView::quitProgram() {
    QCoreApplication::quit();
}

std::optional<quint32> QtLumoraMainView::selectedRowColor() const {
    return UsefulFunctions::SelectedBkgColor().rgba();
}

void QtLumoraMainView::keyPressEvent(QKeyEvent* event) {
    if (m_logic && !event->text().isEmpty() && m_logic->KeyDown(event->text())) {
        event->accept();
        return;
    }
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && patch->isEnabled()) {
        patch->click();
        event->accept();
        return;
    }
    // Escape is not a way out of the main window: one stray press would end the program at once, in the
    // middle of whatever it was doing. Exit and the Quit item stay the ways to quit.
    QMainWindow::keyPressEvent(event);
}

void QtLumoraMainView::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (m_logic && isVisible())
        m_logic->Moved(pos().x(), pos().y());
}

void QtLumoraMainView::closeEvent(QCloseEvent* event) {
    if (m_logic) {
        m_logic->CancelClose(true);
        // A failure while saving must not keep the window open: it is reported, and the window closes.
        if (App* app = App::instance())
            app->guard([this] {
                m_logic->Close();
                return true;
            });
        else
            m_logic->Close();
    }
    event->accept();
}

void QtLumoraMainView::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_logic)
        m_logic->Activate();
    if (event->type() == QEvent::FontChange && patch) {
        // A font set after start (a desktop's larger text) is fitted again to the design's places.
        fitTopRowFont();
        fitButtonFont();
        placeControls(centralWidget()->width());
    }
}

bool QtLumoraMainView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && event->type() == QEvent::Resize)
        placeControls(centralWidget()->width());
    if (m_logic && (watched == patch || watched == quitButton)) {
        const bool isPatch = watched == patch;
        switch (event->type()) {
        case QEvent::Enter:
            isPatch ? m_logic->patch_MouseEnter() : m_logic->quitButton_MouseEnter();
            break;
        case QEvent::Leave:
            isPatch ? m_logic->patch_MouseExit() : m_logic->quitButton_MouseExit();
            break;
        case QEvent::MouseMove:
            if (isPatch)
                m_logic->patch_MouseMove();
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
