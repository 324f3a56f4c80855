// The Qt backend of the window layer: a main window with a menu bar whose
// central area is the OpenGL game window; Qt events become messages with
// the Windows numbering.
//
// Every size here is in the desktop's logical pixels. The game area has a
// fixed size, the game's, and the main window is laid out around it, so
// that whatever height the menu bar really takes, the area below it is
// exactly the game's size. Full screen goes through the window manager
// (the window's flags never change while it is shown), and keys are taken
// wherever the focus is inside the main window.
#include <QAction>
#include <QApplication>
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/window/QtGameWindow.h"
#include "platform/window/Window.h"

namespace plat::qt {

namespace {

class MainWindow;

class QtWindowImpl final : public Window, public QObject, public QAbstractNativeEventFilter {
public:
    QtWindowImpl() = default;
    ~QtWindowImpl() override;

    void SetWindowProc(WindowProc proc) override { proc_ = std::move(proc); }
    void SendMessage(uint32_t message, uint64_t wParam, int64_t lParam) override
    {
        if (proc_) proc_(Message{message, wParam, lParam});
    }
    bool Create(const std::string& title, int32_t x, int32_t y, int32_t width, int32_t height,
                const std::vector<MenuItemSpec>& menu) override;
    void Destroy() override;
    bool IsCreated() const override { return main_ != nullptr; }
    void SetTitle(const std::string& title) override;
    void SetIcon(const uint8_t* imageFile, size_t size) override;
    bool ToolkitReady() const override { return QApplication::instance() != nullptr; }
    Rect GetWindowRect() const override;
    Rect GetClientRect() const override;
    void MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void Show() override;
    void BringToTop() override;
    void FillClientBlack(int32_t width, int32_t height) override;
    void SetFullScreen(bool on) override;
    void SetMenuBarVisible(bool visible) override;
    void DestroyMenu() override;
    void CheckMenuItem(uint32_t id, bool checked) override;
    int32_t MenuBarHeight() const override;
    void PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    bool PeekMessage(Message& out) override;
    void WaitMessage(uint32_t milliseconds) override;
    void SetTimer(uint32_t id, uint32_t milliseconds) override;
    void KillTimer(uint32_t id) override;
    int MessageBox(const std::string& text, const std::string& caption, uint32_t style) override;
    bool GetCurrentDisplayMode(DisplayMode& out) const override;
    std::vector<DisplayMode> EnumerateDisplayModes() const override;
    GameSurface* Surface() override { return game_; }
    void EnterModal() override { ++modal_; }
    void LeaveModal() override
    {
        if (modal_ > 0) --modal_;
    }

    void Deliver(const Message& m)
    {
        if (proc_) proc_(m);
    }
    bool destroying = false;

protected:
    // Keys for any widget of the main window, or for the main window itself,
    // are the game's: the focus may sit on the menu bar or on the window
    // that holds the game area, and on some desktops it never reaches the
    // game area at all.
    bool eventFilter(QObject* target, QEvent* e) override;
    // The main window's X11 window destroyed by another program (a tool, a
    // window manager that ends it without asking): the window is gone as
    // if destroyed here, and the program told so, which then ends.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void BuildMenu(QMenuBar* bar, QMenu* parent, const std::vector<MenuItemSpec>& items);
    QScreen* Screen() const;
    // The menu bar's height as the layout gives it to the window.
    int32_t MenuHeight() const;
    // Fixes the game area at the client size and fits the window around it.
    void ApplyClientSize();
    // The frame the window manager draws around the window, when known.
    QMargins FrameMargins() const;
    // The frame as the window has it now (none while full screen, and in
    // flux while the window manager puts it back).
    QMargins MeasuredFrame() const;
    bool ForMainWindow(QObject* target) const;
    bool CoversScreen() const;
    // Within the rounding of a scaled desktop's frame of the position.
    bool NearPosition(QPoint at) const;
    // The window's frame at `at`, unless it is there already.
    void PlaceFrameAt(QPoint at);
    void WaitForWindowManager(const std::function<bool()>& done);
    // After leaving full screen: once the window manager has framed the
    // window again, or has not within its wait, the frame is taken as back
    // and the window goes to the place asked for meanwhile.
    void CheckFrameReturned();
    static constexpr int kWindowManagerWaitMs = 1500;

    WindowProc proc_;
    std::unique_ptr<MainWindow> main_;
    GameWindow* game_ = nullptr;
    QWidget* container_ = nullptr;
    std::map<uint32_t, QAction*> actions_;
    std::map<uint32_t, std::unique_ptr<QTimer>> timers_;
    std::mutex queueLock_;
    std::deque<Message> queue_;
    // Wakes a wait for messages when its time is up.
    QTimer* wakeTimer_ = nullptr;
    int modal_ = 0;
    // The game area's size while windowed.
    QSize client_{1, 1};
    bool fullScreen_ = false;
    // The window's frame, as last seen while windowed.
    mutable QMargins frame_;
    // Set on leaving full screen until the window manager has framed the
    // window again: it puts the frame back piece by piece, and meanwhile the
    // window's size and place are worked out from the frame it had before.
    // A place asked for meanwhile waits for the frame; the program draws on.
    bool frameReturning_ = false;
    QElapsedTimer returningFor_;
    QTimer* returnCheck_ = nullptr;
    std::optional<QPoint> placeAfterReturn_;
};

// A message box as wide as its longest line. The toolkit wraps a text
// wider than half the screen (at most 500 pixels) at the box's width, and
// Japanese text, without spaces, anywhere: a last character alone on the
// next line. Lines that fit on the screen are kept whole.
class FittedMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // The toolkit sizes the box when it is shown and at each layout request.
    void showEvent(QShowEvent* e) override
    {
        QMessageBox::showEvent(e);
        FitToText();
    }
    bool event(QEvent* e) override
    {
        const bool handled = QMessageBox::event(e);
        if (e->type() == QEvent::LayoutRequest) FitToText();
        return handled;
    }

private:
    void FitToText()
    {
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!isVisible() || !label || !label->wordWrap() || !layout()) return;
        int longest = 0;
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            longest = std::max(longest, label->fontMetrics().horizontalAdvance(line));
        const QScreen* s = screen();
        if (!s || longest + 200 > s->availableGeometry().width()) return;
        label->setWordWrap(false);
        layout()->activate();
        const QSize fits = layout()->totalMinimumSize();
        setFixedSize(std::max(width(), fits.width()), fits.height());
        QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
    }
};

class MainWindow final : public QMainWindow {
public:
    explicit MainWindow(QtWindowImpl* owner) : owner_(owner) {}

protected:
    void closeEvent(QCloseEvent* e) override
    {
        if (owner_->destroying) {
            e->accept();
            return;
        }
        // The close box asks the program, which decides through WM_CLOSE.
        e->ignore();
        owner_->PostMessage(WM_CLOSE, 0, 0);
    }
    void moveEvent(QMoveEvent* e) override
    {
        QMainWindow::moveEvent(e);
        owner_->PostMessage(WM_MOVE, 0, MakeLParam(x(), y()));
    }

private:
    QtWindowImpl* owner_;
};

QtWindowImpl::~QtWindowImpl()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
        app->removeNativeEventFilter(this);
    }
    timers_.clear();
    if (main_) {
        destroying = true;
        main_.reset();
    }
}

bool QtWindowImpl::Create(const std::string& title, int32_t x, int32_t y, int32_t width, int32_t height,
                          const std::vector<MenuItemSpec>& menu)
{
    if (main_ || !QApplication::instance()) return false;
    main_ = std::make_unique<MainWindow>(this);
    main_->setWindowTitle(QString::fromUtf8(title.c_str()));
    main_->setAttribute(Qt::WA_DeleteOnClose, false);
    BuildMenu(main_->menuBar(), nullptr, menu);
    game_ = new GameWindow([this](uint32_t m, uint64_t w, int64_t l) { PostMessage(m, w, l); });
    container_ = QWidget::createWindowContainer(game_, main_.get());
    container_->setFocusPolicy(Qt::StrongFocus);
    main_->setCentralWidget(container_);
    // The menu bar's true height is known only once it is polished; taken
    // before that, it would leave the game area too tall.
    main_->ensurePolished();
    main_->menuBar()->ensurePolished();
    QCoreApplication::instance()->installEventFilter(this);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) QCoreApplication::instance()->installNativeEventFilter(this);
    MoveWindow(x, y, width, height);
    return true;
}

bool QtWindowImpl::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!main_ || destroying || eventType != "xcb_generic_event_t" || !message) return false;
    // An X11 event: its type in the first byte (the top bit tells a sent
    // one); a DestroyNotify (17) names the destroyed window at byte 8.
    constexpr uint8_t kDestroyNotify = 17;
    const auto* bytes = static_cast<const uint8_t*>(message);
    if ((bytes[0] & 0x7F) != kDestroyNotify) return false;
    uint32_t window = 0;
    std::memcpy(&window, bytes + 8, sizeof window);
    if (!main_->testAttribute(Qt::WA_WState_Created) || window != static_cast<uint32_t>(main_->winId())) return false;
    std::fprintf(stderr, "ostrevane: the game's window was destroyed by another program; the game ends\n");
    // Not while the toolkit is still handling the window system's events.
    QTimer::singleShot(0, this, [this] {
        if (main_ && !destroying) Destroy();
    });
    return false;
}

bool QtWindowImpl::ForMainWindow(QObject* target) const
{
    if (!main_) return false;
    if (target == game_) return true;
    if (auto* w = qobject_cast<QWidget*>(target)) return w->window() == main_.get();
    if (auto* win = qobject_cast<QWindow*>(target)) return win == main_->windowHandle();
    return false;
}

bool QtWindowImpl::eventFilter(QObject* target, QEvent* e)
{
    // A window activated or brought back from the task bar may have lost
    // what it showed, and some desktops say nothing more of it: show the
    // whole frame again.
    if ((e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowStateChange) && game_ &&
        ForMainWindow(target))
        game_->WindowChanged();
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && ForMainWindow(target)) {
        SendKeyMessage(*static_cast<QKeyEvent*>(e), [this](uint32_t m, uint64_t w, int64_t l) { PostMessage(m, w, l); });
        return true;
    }
    return false;
}

void QtWindowImpl::BuildMenu(QMenuBar* bar, QMenu* parent, const std::vector<MenuItemSpec>& items)
{
    for (const MenuItemSpec& item : items) {
        const QString text = QString::fromUtf8(item.text.c_str());
        if (item.popup) {
            QMenu* sub = bar ? bar->addMenu(text) : parent->addMenu(text);
            BuildMenu(nullptr, sub, item.children);
        } else {
            QAction* a = bar ? bar->addAction(text) : parent->addAction(text);
            const uint32_t id = item.id;
            QObject::connect(a, &QAction::triggered, [this, id] { PostMessage(WM_COMMAND, id, 0); });
            actions_[id] = a;
        }
    }
}

void QtWindowImpl::Destroy()
{
    if (!main_) return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    // WM_DESTROY goes through the window procedure at once, as a sent message.
    Deliver(Message{WM_DESTROY, 0, 0});
    timers_.clear();
    QCoreApplication::instance()->removeEventFilter(this);
    destroying = true;
    main_->close();
    // Qt may still be delivering the window's own events: it goes once they
    // are done.
    main_.release()->deleteLater();
    game_ = nullptr;
    container_ = nullptr;
    actions_.clear();
    QCoreApplication::processEvents();
}

void QtWindowImpl::SetTitle(const std::string& title)
{
    if (main_) main_->setWindowTitle(QString::fromUtf8(title.c_str()));
}

void QtWindowImpl::SetIcon(const uint8_t* imageFile, size_t size)
{
    if (!main_ || !imageFile) return;
    QPixmap pm;
    if (pm.loadFromData(imageFile, static_cast<uint>(size))) main_->setWindowIcon(QIcon(pm));
}

int32_t QtWindowImpl::MenuHeight() const
{
    const QMenuBar* bar = main_ ? main_->menuBar() : nullptr;
    if (!bar || !bar->isVisibleTo(main_.get())) return 0;
    const int h = bar->heightForWidth(client_.width());
    return h > 0 ? h : bar->sizeHint().height();
}

QMargins QtWindowImpl::FrameMargins() const
{
    // Known only while the window is shown with its frame; kept from then
    // on, so that sizes taken while it is hidden, full screen or on its way
    // back agree with those taken while it is shown.
    if (main_ && main_->isVisible() && !fullScreen_ && !frameReturning_) frame_ = MeasuredFrame();
    return frame_;
}

QMargins QtWindowImpl::MeasuredFrame() const
{
    const QRect f = main_->frameGeometry(), g = main_->geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

Rect QtWindowImpl::GetWindowRect() const
{
    if (!main_) return {};
    if (fullScreen_) {
        const QRect f = main_->frameGeometry();
        return Rect{f.left(), f.top(), f.left() + f.width(), f.top() + f.height()};
    }
    // The window as its game area and menu bar make it: the inverse of
    // MoveWindow, whatever the layout has done so far.
    const QMargins m = FrameMargins();
    const QPoint at = main_->frameGeometry().topLeft();
    const int32_t w = client_.width() + m.left() + m.right();
    const int32_t h = client_.height() + MenuHeight() + m.top() + m.bottom();
    return Rect{at.x(), at.y(), at.x() + w, at.y() + h};
}

Rect QtWindowImpl::GetClientRect() const
{
    if (!main_) return {};
    if (fullScreen_) return Rect{0, 0, container_->width(), container_->height()};
    return Rect{0, 0, client_.width(), client_.height()};
}

void QtWindowImpl::MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!main_) return;
    const QMargins m = FrameMargins();
    client_ = QSize(std::max(1, width - m.left() - m.right()),
                    std::max(1, height - m.top() - m.bottom() - MenuHeight()));
    if (fullScreen_) return;
    ApplyClientSize();
    // A window moved before the window manager has framed it again lands
    // where its frame should be.
    if (frameReturning_) placeAfterReturn_ = QPoint(x, y);
    else PlaceFrameAt(QPoint(x, y));
}

void QtWindowImpl::PlaceFrameAt(QPoint at)
{
    // The place is the frame's, given to the window system as it is: a
    // widget's move would add the frame's width rounded to logical pixels,
    // a device pixel off on a scaled desktop whose window manager draws a
    // frame an odd number of device pixels wide. A window already in place
    // stays.
    if (NearPosition(at)) return;
    if (QWindow* w = main_->windowHandle()) w->setFramePosition(at);
    else main_->move(at);
}

void QtWindowImpl::CheckFrameReturned()
{
    if (!frameReturning_ || !main_) {
        returnCheck_->stop();
        return;
    }
    const bool framed = !CoversScreen() && MeasuredFrame() == frame_;
    if (!framed && returningFor_.elapsed() < kWindowManagerWaitMs) return;
    frameReturning_ = false;
    returnCheck_->stop();
    if (placeAfterReturn_) PlaceFrameAt(*placeAfterReturn_);
    placeAfterReturn_.reset();
}

bool QtWindowImpl::NearPosition(QPoint at) const
{
    const QPoint p = main_->frameGeometry().topLeft();
    return std::abs(p.x() - at.x()) <= 1 && std::abs(p.y() - at.y()) <= 1;
}

bool QtWindowImpl::CoversScreen() const
{
    const QScreen* s = Screen();
    return s && main_->windowHandle() && main_->windowHandle()->geometry() == s->geometry();
}

void QtWindowImpl::WaitForWindowManager(const std::function<bool()>& done)
{
    // The window manager answers a moment later; what follows (the device's
    // reset, the window's place) wants the window as it is then.
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < kWindowManagerWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void QtWindowImpl::ApplyClientSize()
{
    container_->setFixedSize(client_);
    main_->layout()->setSizeConstraint(QLayout::SetFixedSize);
    main_->layout()->activate();
    // On a scaled desktop the toolkit asks the window manager to size the
    // window in steps of a logical pixel, two device pixels at a scale of
    // 1.5, counted from its base size: without one, a window of an odd
    // number of device pixels would come back from full screen a pixel
    // short. Its fixed size is where the steps start.
    main_->setBaseSize(main_->size());
}

void QtWindowImpl::Show()
{
    if (!main_) return;
    main_->show();
    game_->SetTopLevel(main_->windowHandle(), main_.get());
    QCoreApplication::processEvents();
}

void QtWindowImpl::BringToTop()
{
    if (!main_) return;
    main_->raise();
    main_->activateWindow();
}

void QtWindowImpl::FillClientBlack(int32_t, int32_t)
{
    if (game_ && game_->isExposed()) game_->ClearBlack();
}

void QtWindowImpl::SetFullScreen(bool on)
{
    if (!main_ || on == fullScreen_) return;
    if (on) {
        FrameMargins();  // keep the windowed frame for the way back
        frameReturning_ = false;
        placeAfterReturn_.reset();
        if (returnCheck_) returnCheck_->stop();
        fullScreen_ = true;
        // Let the window and its game area take the whole display.
        main_->layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
        container_->setMinimumSize(1, 1);
        container_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        main_->setMinimumSize(0, 0);
        main_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        main_->setBaseSize(0, 0);
        main_->showFullScreen();
        WaitForWindowManager([this] { return CoversScreen(); });
        // Without a window manager (a bare X server) nobody answers: the
        // window covers the display by itself.
        if (!CoversScreen() && Screen()) main_->setGeometry(Screen()->geometry());
    } else {
        fullScreen_ = false;
        frameReturning_ = true;
        returningFor_.start();
        main_->showNormal();
        // The game area has its windowed size at once, and the program draws
        // on at that size while the window manager gives the window back,
        // which on some desktops it is never seen to finish: a wait for it
        // here would hold the game's pictures back.
        ApplyClientSize();
        if (!returnCheck_) {
            returnCheck_ = new QTimer(this);
            returnCheck_->setInterval(10);
            QObject::connect(returnCheck_, &QTimer::timeout, [this] { CheckFrameReturned(); });
        }
        returnCheck_->start();
        // No events are handled here: the program shows its page at the
        // game area's new size before the window system shows the window's.
        return;
    }
    QCoreApplication::processEvents();
}

void QtWindowImpl::SetMenuBarVisible(bool visible)
{
    if (!main_ || !main_->menuBar()) return;
    main_->menuBar()->setVisible(visible);
    if (!fullScreen_) main_->layout()->activate();
}

void QtWindowImpl::DestroyMenu()
{
    if (!main_) return;
    main_->menuBar()->clear();
    actions_.clear();
}

void QtWindowImpl::CheckMenuItem(uint32_t id, bool checked)
{
    auto it = actions_.find(id);
    if (it == actions_.end()) return;
    it->second->setCheckable(true);
    it->second->setChecked(checked);
}

int32_t QtWindowImpl::MenuBarHeight() const
{
    if (!main_) return 0;
    const int h = main_->menuBar()->heightForWidth(client_.width());
    return h > 0 ? h : main_->menuBar()->sizeHint().height();
}

void QtWindowImpl::PostMessage(uint32_t message, uint64_t wParam, int64_t lParam)
{
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        queue_.push_back(Message{message, wParam, lParam});
    }
    // A message posted from another thread (a movie's events) ends a wait
    // at once.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread())
        if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(app->thread())) d->wakeUp();
}

void QtWindowImpl::WaitMessage(uint32_t milliseconds)
{
    const QDeadlineTimer deadline(static_cast<qint64>(milliseconds), Qt::PreciseTimer);
    if (!wakeTimer_) {
        wakeTimer_ = new QTimer(this);
        wakeTimer_->setSingleShot(true);
        wakeTimer_->setTimerType(Qt::PreciseTimer);
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(queueLock_);
            if (!queue_.empty()) break;
        }
        const qint64 left = deadline.remainingTime();
        if (left <= 0) break;
        wakeTimer_->start(static_cast<int>(left));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    wakeTimer_->stop();
}

bool QtWindowImpl::PeekMessage(Message& out)
{
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        if (!queue_.empty()) {
            out = queue_.front();
            queue_.pop_front();
            return true;
        }
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::lock_guard<std::mutex> lock(queueLock_);
    if (queue_.empty()) return false;
    out = queue_.front();
    queue_.pop_front();
    return true;
}

void QtWindowImpl::SetTimer(uint32_t id, uint32_t milliseconds)
{
    KillTimer(id);
    auto t = std::make_unique<QTimer>();
    t->setInterval(static_cast<int>(milliseconds));
    QObject::connect(t.get(), &QTimer::timeout, [this, id] {
        // Inside a modal box our loop is not running: send it at once.
        if (modal_ > 0) Deliver(Message{WM_TIMER, id, 0});
        else PostMessage(WM_TIMER, id, 0);
    });
    t->start();
    timers_[id] = std::move(t);
}

void QtWindowImpl::KillTimer(uint32_t id) { timers_.erase(id); }

int QtWindowImpl::MessageBox(const std::string& text, const std::string& caption, uint32_t style)
{
    FittedMessageBox box(main_.get());
    box.setWindowTitle(QString::fromUtf8(caption.c_str()));
    box.setText(QString::fromUtf8(text.c_str()));
    switch (style & 0xF0) {
    case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    const bool yesNo = (style & 0x0F) == MB_YESNO;
    if (yesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    ++modal_;
    const int r = box.exec();
    --modal_;
    if (yesNo) return r == QMessageBox::Yes ? IDYES : IDNO;
    return IDOK;
}

QScreen* QtWindowImpl::Screen() const
{
    if (main_ && main_->screen()) return main_->screen();
    return QGuiApplication::primaryScreen();
}

bool QtWindowImpl::GetCurrentDisplayMode(DisplayMode& out) const
{
    QScreen* s = Screen();
    if (!s) return false;
    out.width = s->geometry().width();
    out.height = s->geometry().height();
    out.bitsPerPixel = s->depth();
    out.refreshRate = static_cast<int32_t>(s->refreshRate() + 0.5);
    return out.width > 0 && out.height > 0;
}

std::vector<DisplayMode> QtWindowImpl::EnumerateDisplayModes() const
{
    // The toolkit knows the mode each screen is in, not the modes it could
    // switch to; the program never changes the mode, so these are the ones.
    std::vector<DisplayMode> modes;
    for (QScreen* s : QGuiApplication::screens()) {
        DisplayMode m;
        m.width = s->geometry().width();
        m.height = s->geometry().height();
        m.bitsPerPixel = s->depth();
        m.refreshRate = static_cast<int32_t>(s->refreshRate() + 0.5);
        modes.push_back(m);
    }
    return modes;
}

QApplication* g_app = nullptr;

} // namespace
} // namespace plat::qt

namespace plat {

namespace {
QtMessageHandler g_toolkitMessages = nullptr;

// Without XDG_RUNTIME_DIR (a session started without a login, a container)
// the toolkit notes on the terminal where it keeps its runtime files
// instead: nothing a player can act on, and not a fault of the program.
void ToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    if (g_toolkitMessages) g_toolkitMessages(type, context, text);
}
} // namespace

bool StartToolkit(int& argc, char** argv)
{
    if (!g_toolkitMessages) g_toolkitMessages = qInstallMessageHandler(&ToolkitMessage);
    if (QApplication::instance()) return true;
    const bool hasDisplay = qEnvironmentVariableIsSet("DISPLAY") ||
                            qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                            qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (!hasDisplay) return false;
    plat::qt::g_app = new QApplication(argc, argv);
    // Message boxes answer in the game's language: はい / いいえ.
    auto* qtbase = new QTranslator(plat::qt::g_app);
    if (qtbase->load(QLocale(QLocale::Japanese), "qtbase", "_",
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtbase);
    return true;
}

bool ToolkitRunning() { return QApplication::instance() != nullptr; }

std::string WindowSystemName()
{
    std::string name = "Qt ";
    name += qVersion();
    if (QGuiApplication::instance()) name += " (" + QGuiApplication::platformName().toStdString() + ")";
    return name;
}

void UseToolkitWindows()
{
    InstallWindowFactory([] { return std::make_unique<plat::qt::QtWindowImpl>(); });
}

} // namespace plat
