#include "ui/main/QtLumoraMainView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMoveEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "platform/gui/HeldKeys.h"
#include "ui/LinkLabel.h"
#include "ui/SelectedBkgColor.h"
#include "ui/main/LumraMenu.h"
#include "windows/app/App.h"
#include "windows/main/LumoraMain.h"

namespace {

constexpr int kWidth = 536;
constexpr int kHeight = 203;
constexpr double kSmallestFont = 6.0;
// How much smaller than the desktop's the fitted fonts may become.
constexpr double kLeastShare = 0.75;

// The places are the design's at its width. Buttons grow in height around the same middle when the style
// needs more than the design's 20 points for its frame.
// Labels likewise when a larger font needs more than 20 points for a line.
void place(QWidget* widget, int left, int top, int width, int height) {
    int shownHeight = height;
    if (qobject_cast<QPushButton*>(widget))
        shownHeight = std::clamp(widget->sizeHint().height(), height, height + 8);
    else if (qobject_cast<QLabel*>(widget))
        shownHeight = std::clamp(widget->fontMetrics().height() + 2, height, height + 4);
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

// Alt and the underlined letter press the button; the captions themselves stay as they are.
QString withMnemonic(const QString& caption) {
    static const QHash<QString, QString> marked = {
        {QStringLiteral("Patch Lumora"), QStringLiteral("&Patch Lumora")},
        {QStringLiteral("Install Lumora"), QStringLiteral("&Install Lumora")},
        {QStringLiteral("Cancel Patch"), QStringLiteral("&Cancel Patch")},
        {QStringLiteral("Cancel Install"), QStringLiteral("&Cancel Install")},
        {QStringLiteral("Uninstall Lumora"), QStringLiteral("&Uninstall Lumora")},
        {QStringLiteral("Configure"), QStringLiteral("C&onfigure")},
        {QStringLiteral("Upload Data"), QStringLiteral("Up&load Data")},
        {QStringLiteral("Exit"), QStringLiteral("E&xit")},
        {QStringLiteral("Manage AddOns"), QStringLiteral("&Manage AddOns")},
        {QStringLiteral("Run Test WoW"), QStringLiteral("Run &Test WoW")},
        {QStringLiteral("Run WoW"), QStringLiteral("&Run WoW")},
    };
    return marked.value(caption, caption);
}

QString withoutMnemonic(QString caption) {
    return caption.remove(u'&');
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
        auto* widget = new QPushButton(withMnemonic(caption), content);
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
    // The percentage beside the bar, for those who cannot judge the bar's length.
    LumoraProgress->setTextVisible(true);
    LumoraProgress->setFormat(QStringLiteral("%p%"));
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
    // Where things stand (the last check or update), in the progress text's place while that is hidden.
    standing = label(QStringLiteral("standing"), QString());
    standing->hide();

    // Screen readers name every control: the labels without a text of their own by what they show.
    LumoraProgress->setAccessibleName(QStringLiteral("Update progress"));
    ProgressText->setAccessibleName(QStringLiteral("Progress"));
    status->setAccessibleName(QStringLiteral("Status"));
    standing->setAccessibleName(QStringLiteral("Last check"));
    lumoraVersion->setAccessibleName(QStringLiteral("Lumora version"));
    content->setAccessibleName(QStringLiteral("Lumora Patcher"));
    // The fonts are fitted to the design's places, then the places to the fonts.
    placeControls(kWidth);
    fitTopRowFont();
    fitButtonFont();
    zoomForFont();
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
    const double zoom = m_zoom;
    const auto z = [zoom](int value) {
        return static_cast<int>(std::lround(value * zoom));
    };
    const auto at = [&z](QWidget* widget, int left, int top, int w, int h) {
        place(widget, z(left), z(top), z(w), z(h));
    };
    const int extra = std::max(width - z(kWidth), 0);
    const auto wide = [&z, extra](QWidget* widget, int left, int top, int w, int h) {
        place(widget, z(left), z(top), z(w) + extra, z(h));
    };
    wide(status, 20, 43, 496, 20);
    wide(ProgressText, 20, 67, 496, 20);
    wide(standing, 20, 67, 496, 20);
    wide(LumoraProgress, 20, 100, 496, 20);
    const std::pair<QPushButton*, ButtonPlace> buttons[] = {
        {patch, {0, 20, 131, 115}},       {uninstalllumora, {1, 145, 131, 126}}, {Configure, {2, 280, 131, 115}},
        {uploaddata, {3, 403, 131, 113}}, {quitButton, {0, 20, 163, 115}},       {addonmanager, {1, 145, 163, 126}},
        {runtest, {2, 280, 163, 115}},    {runwow, {3, 401, 163, 115}},
    };
    for (const auto& [button, place] : buttons) {
        const int before = extra * place.column / 4;
        const int after = extra * (place.column + 1) / 4;
        ::place(button, z(place.left) + before, z(place.top), z(place.width) + after - before, z(20));
    }
    at(urllink, 20, 15, 70, 20);
    at(StaticText2, 100, 15, 83, 20);
    at(StaticText1, 195, 15, 63, 20);
    at(autoruncancel, 264, 15, 127, 20);
    at(autorunkey, 265, 15, 127, 20);
    place(lumoraVersion, z(401) + extra, z(15), z(115), z(20));
}

void QtLumoraMainView::zoomForFont() {
    // The fonts are made smaller only so far, to stay as legible as the desktop wants them; what still does
    // not fit widens and heightens the whole design alike, so that every caption is whole.
    double zoom = 1.0;
    const auto need = [&zoom](int wanted, int designed) {
        zoom = std::max(zoom, static_cast<double>(wanted) / designed);
    };
    const std::pair<QLabel*, int> labels[] = {{urllink, 70},        {StaticText2, 83}, {StaticText1, 63},
                                              {autoruncancel, 127}, {autorunkey, 127}, {lumoraVersion, 115}};
    for (const auto& [label, designed] : labels) {
        const QString text = label == lumoraVersion ? QStringLiteral("Lumora Version r00000 ") : label->text();
        const QFontMetrics metrics(label->font());
        need(metrics.horizontalAdvance(text) + 2 * label->margin() + 1, designed); // + 1 for the rounding
        need(metrics.height() + 2, 24);
    }
    for (QPushButton* button :
         {patch, uninstalllumora, Configure, uploaddata, quitButton, addonmanager, runtest, runwow}) {
        const int designed = button == uninstalllumora || button == addonmanager ? 126 : 113;
        const QStringList captions =
            button == patch ? QStringList{QStringLiteral("&Patch Lumora"), QStringLiteral("&Install Lumora"),
                                          QStringLiteral("&Cancel Patch"), QStringLiteral("&Cancel Install")}
                            : QStringList{button->text()};
        for (const QString& caption : captions) {
            QPushButton probe(caption);
            probe.setStyle(button->style());
            probe.setFont(button->font());
            need(probe.sizeHint().width(), designed);
            need(probe.sizeHint().height(), 28);
        }
    }
    m_zoom = zoom;
    centralWidget()->setMinimumWidth(static_cast<int>(std::lround(kWidth * zoom)));
    centralWidget()->setFixedHeight(static_cast<int>(std::lround(kHeight * zoom)));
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
    const double smallest = std::max(kSmallestFont, size * kLeastShare);
    for (; size > smallest; size -= 0.5) {
        font.setPointSizeF(size);
        bool fits = true;
        for (const auto& [widget, text] : captions)
            fits = fits && textFits(widget, font, text);
        if (fits)
            break;
    }
    font.setPointSizeF(std::max(size, smallest));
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
    Place buttons[] = {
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
    // Measured as shown, with the shortcut's letter marked.
    for (Place& at : buttons) {
        for (QString& caption : at.captions)
            caption = withMnemonic(withoutMnemonic(caption));
    }
    QFont font = this->font();
    double size = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    const double smallest = std::max(kSmallestFont, size * kLeastShare);
    for (; size > smallest; size -= 0.5) {
        font.setPointSizeF(size);
        bool fits = true;
        for (const Place& at : buttons) {
            for (const QString& caption : at.captions)
                fits = fits && captionFits(at.button, caption, at.width, font);
        }
        if (fits)
            break;
    }
    font.setPointSizeF(std::max(size, smallest));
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
    showStanding();
}

void QtLumoraMainView::setStandingText(const QString& text) {
    standing->setText(text);
    showStanding();
}

void QtLumoraMainView::showStanding() {
    // Beside the status line when nothing is in progress.
    standing->setVisible(!standing->text().isEmpty() && !status->isHidden() && ProgressText->isHidden() &&
                         LumoraProgress->isHidden());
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
        asButton->setText(withMnemonic(text));
}

QString QtLumoraMainView::controlText(Control control) const {
    QWidget* widget = widgetFor(control);
    if (auto* asLabel = qobject_cast<QLabel*>(widget))
        return asLabel->text();
    if (auto* asButton = qobject_cast<QPushButton*>(widget))
        return withoutMnemonic(asButton->text());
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
        m_zoom = 1.0;
        placeControls(centralWidget()->width());
        fitTopRowFont();
        fitButtonFont();
        zoomForFont();
        placeControls(centralWidget()->width());
        keepDesignHeight();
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
