// The Qt backend of the window layer: a main window with a menu bar whose
// central area is the OpenGL game window; Qt events become messages with
// the Windows numbering.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QWheelEvent>
#include <QWidget>

#include <deque>
#include <map>
#include <mutex>

#include "platform/window/QtGameWindow.h"
#include "platform/window/Window.h"

namespace plat::qt {

uint32_t VirtualKeyFromQt(int key, bool keypad)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? VK_NUMPAD0 + static_cast<uint32_t>(key - Qt::Key_0)
                      : VK_0 + static_cast<uint32_t>(key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 0x41 + static_cast<uint32_t>(key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<uint32_t>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

namespace {

uint64_t MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    uint64_t w = 0;
    if (buttons & Qt::LeftButton) w |= 0x0001;
    if (buttons & Qt::RightButton) w |= 0x0002;
    if (mods & Qt::ShiftModifier) w |= 0x0004;
    if (mods & Qt::ControlModifier) w |= 0x0008;
    if (buttons & Qt::MiddleButton) w |= 0x0010;
    return w;
}

} // namespace

GameWindow::GameWindow(Sink sink) : sink_(std::move(sink))
{
    setSurfaceType(QSurface::OpenGLSurface);
    QSurfaceFormat fmt;
    fmt.setVersion(3, 3);
    fmt.setProfile(QSurfaceFormat::CoreProfile);
    fmt.setDepthBufferSize(24);
    fmt.setStencilBufferSize(8);
    fmt.setSwapInterval(1);
    setFormat(fmt);
}

int32_t GameWindow::PixelWidth() const { return static_cast<int32_t>(width() * devicePixelRatio()); }
int32_t GameWindow::PixelHeight() const { return static_cast<int32_t>(height() * devicePixelRatio()); }

bool GameWindow::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint p = me->position().toPoint();
        const int64_t l = MakeLParam(p.x(), p.y());
        const uint64_t w = MouseKeyFlags(me->buttons(), me->modifiers());
        const bool left = me->button() == Qt::LeftButton;
        const bool right = me->button() == Qt::RightButton;
        if (e->type() == QEvent::MouseMove) sink_(WM_MOUSEMOVE, w, l);
        else if (e->type() == QEvent::MouseButtonPress) {
            if (left) sink_(WM_LBUTTONDOWN, w, l);
            if (right) sink_(WM_RBUTTONDOWN, w, l);
        } else if (e->type() == QEvent::MouseButtonRelease) {
            if (left) sink_(WM_LBUTTONUP, w, l);
            if (right) sink_(WM_RBUTTONUP, w, l);
        } else {
            // A double click arrives as press, release, double click, release.
            if (left) sink_(WM_LBUTTONDBLCLK, w, l);
            if (right) sink_(WM_RBUTTONDOWN, w, l);
        }
        return true;
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        const int delta = we->angleDelta().y();
        if (delta == 0) return true;
        const QPoint g = we->globalPosition().toPoint();
        const uint64_t w = (static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16) |
                           MouseKeyFlags(we->buttons(), we->modifiers());
        sink_(WM_MOUSEWHEEL, w, MakeLParam(g.x(), g.y()));
        return true;
    }
    case QEvent::Leave:
        sink_(WM_NCMOUSEMOVE, 0, MakeLParam(-1, -1));
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(e);
        const uint32_t vk = VirtualKeyFromQt(ke->key(), ke->modifiers() & Qt::KeypadModifier);
        if (vk == 0) return true;
        const bool alt = (ke->modifiers() & Qt::AltModifier) && vk != VK_MENU;
        const bool down = e->type() == QEvent::KeyPress;
        uint32_t msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        // Qt repeats key releases with auto-repeat; Windows sends only downs.
        if (!down && ke->isAutoRepeat()) return true;
        const int64_t l = ke->isAutoRepeat() ? (int64_t{1} << 30) | 1 : 1;
        sink_(msg, vk, l);
        return true;
    }
    case QEvent::Expose:
        if (isExposed()) sink_(WM_PAINT, 0, 0);
        break;
    default:
        break;
    }
    return QWindow::event(e);
}

namespace {

class MainWindow;

class QtWindowImpl final : public Window {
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
    void SetFrameless(bool frameless) override;
    void SetMenuBarVisible(bool visible) override;
    void DestroyMenu() override;
    void CheckMenuItem(uint32_t id, bool checked) override;
    int32_t MenuBarHeight() const override;
    void PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    bool PeekMessage(Message& out) override;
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

private:
    void BuildMenu(QMenuBar* bar, QMenu* parent, const std::vector<MenuItemSpec>& items);
    QScreen* Screen() const;

    WindowProc proc_;
    MainWindow* main_ = nullptr;
    GameWindow* game_ = nullptr;
    QWidget* container_ = nullptr;
    std::map<uint32_t, QAction*> actions_;
    std::map<uint32_t, QTimer*> timers_;
    std::mutex queueLock_;
    std::deque<Message> queue_;
    int modal_ = 0;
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
    for (auto& [id, t] : timers_) delete t;
    timers_.clear();
    if (main_) {
        destroying = true;
        delete main_;
        main_ = nullptr;
    }
}

bool QtWindowImpl::Create(const std::string& title, int32_t x, int32_t y, int32_t width, int32_t height,
                          const std::vector<MenuItemSpec>& menu)
{
    if (main_ || !QApplication::instance()) return false;
    main_ = new MainWindow(this);
    main_->setWindowTitle(QString::fromUtf8(title.c_str()));
    main_->setAttribute(Qt::WA_DeleteOnClose, false);
    BuildMenu(main_->menuBar(), nullptr, menu);
    game_ = new GameWindow([this](uint32_t m, uint64_t w, int64_t l) { PostMessage(m, w, l); });
    container_ = QWidget::createWindowContainer(game_, main_);
    container_->setFocusPolicy(Qt::StrongFocus);
    container_->setMinimumSize(1, 1);
    main_->setCentralWidget(container_);
    main_->move(x, y);
    main_->resize(width, height);
    return true;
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
    // WM_DESTROY goes through the window procedure at once, as a sent message.
    Deliver(Message{WM_DESTROY, 0, 0});
    for (auto& [id, t] : timers_) delete t;
    timers_.clear();
    destroying = true;
    main_->close();
    main_->deleteLater();
    main_ = nullptr;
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

Rect QtWindowImpl::GetWindowRect() const
{
    if (!main_) return {};
    const QRect r = main_->frameGeometry();
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

Rect QtWindowImpl::GetClientRect() const
{
    if (!main_) return {};
    // The game area is the window less its menu bar; computed from the
    // window so that it is right before the layout has run.
    const QMenuBar* bar = main_->menuBar();
    const int menu = bar && !bar->isHidden() ? std::max(bar->height(), bar->sizeHint().height()) : 0;
    return Rect{0, 0, main_->width(), std::max(0, main_->height() - menu)};
}

void QtWindowImpl::MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!main_) return;
    const QRect frame = main_->frameGeometry();
    const QRect inner = main_->geometry();
    const int extraW = frame.width() - inner.width();
    const int extraH = frame.height() - inner.height();
    main_->setFixedSize(std::max(1, width - extraW), std::max(1, height - extraH));
    main_->move(x, y);
}

void QtWindowImpl::Show()
{
    if (!main_) return;
    main_->show();
    container_->setFocus();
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

void QtWindowImpl::SetFrameless(bool frameless)
{
    if (!main_) return;
    const bool visible = main_->isVisible();
    main_->setWindowFlag(Qt::FramelessWindowHint, frameless);
    if (visible) main_->show();
}

void QtWindowImpl::SetMenuBarVisible(bool visible)
{
    if (main_ && main_->menuBar()) main_->menuBar()->setVisible(visible);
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
    return main_->menuBar()->sizeHint().height();
}

void QtWindowImpl::PostMessage(uint32_t message, uint64_t wParam, int64_t lParam)
{
    std::lock_guard<std::mutex> lock(queueLock_);
    queue_.push_back(Message{message, wParam, lParam});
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
    auto* t = new QTimer();
    t->setInterval(static_cast<int>(milliseconds));
    QObject::connect(t, &QTimer::timeout, [this, id] {
        // Inside a modal box our loop is not running: send it at once.
        if (modal_ > 0) Deliver(Message{WM_TIMER, id, 0});
        else PostMessage(WM_TIMER, id, 0);
    });
    t->start();
    timers_[id] = t;
}

void QtWindowImpl::KillTimer(uint32_t id)
{
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    delete it->second;
    timers_.erase(it);
}

int QtWindowImpl::MessageBox(const std::string& text, const std::string& caption, uint32_t style)
{
    QMessageBox box(main_);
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
    const qreal dpr = s->devicePixelRatio();
    out.width = static_cast<int32_t>(s->geometry().width() * dpr);
    out.height = static_cast<int32_t>(s->geometry().height() * dpr);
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
        const qreal dpr = s->devicePixelRatio();
        m.width = static_cast<int32_t>(s->geometry().width() * dpr);
        m.height = static_cast<int32_t>(s->geometry().height() * dpr);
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

bool StartToolkit(int& argc, char** argv)
{
    if (QApplication::instance()) return true;
    const bool hasDisplay = qEnvironmentVariableIsSet("DISPLAY") ||
                            qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                            qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (!hasDisplay) return false;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    plat::qt::g_app = new QApplication(argc, argv);
    // Message boxes answer in the game's language: はい / いいえ.
    auto* qtbase = new QTranslator(plat::qt::g_app);
    if (qtbase->load(QLocale(QLocale::Japanese), "qtbase", "_",
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtbase);
    return true;
}

bool ToolkitRunning() { return QApplication::instance() != nullptr; }

void UseToolkitWindows()
{
    InstallWindowFactory([] { return std::unique_ptr<Window>(new plat::qt::QtWindowImpl()); });
}

} // namespace plat
