// The toolkit backend of the window and dialog layers, on a real X server
// (the test runs under Xvfb).
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "platform/dialog/Dialog.h"
#include "platform/sys/Resources.h"
#include "platform/window/Window.h"
#include "support/Skips.h"
#include "support/StderrCapture.h"

using namespace plat;

namespace {

class QtWindow : public ::testing::Test {
protected:
    // argc and argv are static so they stay valid after this function returns, since the toolkit
    // is handed pointers to them; StartToolkit runs once for the whole suite, and its result
    // decides whether any test runs.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        toolkit = StartToolkit(argc, argv);
    }

    // Each test gets a fresh main window with one File menu holding a single Quit item. Messages
    // passed to the window procedure go to sent, while posted ones are collected into queued by
    // Drain.
    void SetUp() override
    {
        // Without a display every test is skipped, not failed.
        if (!toolkit) return support::SkipWithout("display");
        UseToolkitWindows();
        window = CreateMainWindow();
        std::vector<MenuItemSpec> menu(1);
        menu[0].text = "File";
        menu[0].popup = true;
        menu[0].children.push_back(MenuItemSpec{"Quit", 0x8003, false, false, {}});
        ASSERT_TRUE(window->Create("test", 10, 10, 640, 480, menu));
        // This records messages the window delivers straight to the procedure, such as WM_TIMER
        // and WM_DESTROY, which PeekMessage never returns.
        window->SetWindowProc([this](const Message& m) { sent.push_back(m); });
        window->Show();
        // Tests send toolkit events straight to this QWindow, so the surface must be one.
        game = dynamic_cast<QWindow*>(window->Surface());
        ASSERT_NE(game, nullptr);
        // Drain once so messages from creating and showing the window are not taken for a test's
        // own.
        Drain();
    }

    // This replaces queued with whatever PeekMessage returns until it reports none; earlier
    // contents are dropped, not kept.
    void Drain()
    {
        Message m;
        queued.clear();
        while (window->PeekMessage(m)) queued.push_back(m);
    }

    // The lParam is ignored; a message matches on its number and wParam alone.
    bool Queued(uint32_t message, uint64_t wParam) const
    {
        for (const Message& m : queued)
            if (m.message == message && m.wParam == wParam) return true;
        return false;
    }

    static bool toolkit;
    std::unique_ptr<Window> window;
    QWindow* game = nullptr;
    std::vector<Message> queued, sent;
};

bool QtWindow::toolkit = false;

} // namespace

TEST_F(QtWindow, KeysBecomeVirtualKeyMessages)
{
    // sendEvent delivers each event before it returns, so the Drain below already sees all four
    // translations.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(game, &esc);
    QKeyEvent altEnterUp(QEvent::KeyRelease, Qt::Key_Return, Qt::AltModifier);
    QCoreApplication::sendEvent(game, &altEnterUp);
    QKeyEvent pad7(QEvent::KeyPress, Qt::Key_7, Qt::KeypadModifier);
    QCoreApplication::sendEvent(game, &pad7);
    QKeyEvent pageUp(QEvent::KeyRelease, Qt::Key_PageUp, Qt::NoModifier);
    QCoreApplication::sendEvent(game, &pageUp);
    Drain();
    EXPECT_TRUE(Queued(WM_KEYDOWN, VK_ESCAPE));
    EXPECT_TRUE(Queued(WM_SYSKEYUP, VK_RETURN));
    EXPECT_TRUE(Queued(WM_KEYDOWN, VK_NUMPAD0 + 7));
    EXPECT_TRUE(Queued(WM_KEYUP, VK_PRIOR));
}

TEST_F(QtWindow, MouseAndWheelCarryPositionAndSignedDelta)
{
    // The press is at local point (10, 20), so the message's lParam must hold x = 10 in its low
    // word and y = 20 in its high word.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 20), QPointF(10, 20), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(game, &press);
    // An angle delta of -120 is one notch toward the user; WheelDelta must give back -120 with its
    // sign, not 65416.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(game, &wheel);
    Drain();
    bool sawPress = false, sawWheel = false;
    for (const Message& m : queued) {
        if (m.message == WM_LBUTTONDOWN) {
            sawPress = true;
            EXPECT_EQ(LowWord(static_cast<uint64_t>(m.lParam)), 10u);
            EXPECT_EQ(HighWord(static_cast<uint64_t>(m.lParam)), 20u);
        }
        if (m.message == WM_MOUSEWHEEL) {
            sawWheel = true;
            EXPECT_EQ(WheelDelta(m.wParam), -120);
        }
    }
    EXPECT_TRUE(sawPress);
    EXPECT_TRUE(sawWheel);
}

TEST_F(QtWindow, CloseBoxAsksTheProgramInsteadOfClosing)
{
    QWidget* top = game->parent() ? nullptr : nullptr;
    // The last visible top-level QMainWindow found is taken as the program's frame.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("QMainWindow")) top = w;
    ASSERT_NE(top, nullptr);
    // Closing the frame must only queue WM_CLOSE with wParam 0 and leave the window created and
    // shown.
    top->close();
    Drain();
    EXPECT_TRUE(Queued(WM_CLOSE, 0));
    EXPECT_TRUE(window->IsCreated());
    EXPECT_TRUE(top->isVisible());
}

TEST_F(QtWindow, TimerKeepsComingWhileAModalBoxIsOpen)
{
    // Timer 1 fires every 20 ms; its WM_TIMER messages arrive through the procedure, so they are
    // counted in sent.
    window->SetTimer(1, 20);
    auto timersSent = [this] {
        int n = 0;
        for (const Message& m : sent)
            if (m.message == WM_TIMER && m.wParam == 1) ++n;
        return n;
    };
    // The box is closed once three timer messages have come while it is open,
    // or after a generous bound: a busy machine may deliver them late, never
    // not at all.
    int atOpen = -1;
    QTimer closer;
    QElapsedTimer waited;
    waited.start();
    // Every 10 ms this checks for an open modal box; at its first sighting it records the timer
    // count, then closes the box once three more have come or 20 s have passed.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (atOpen < 0) atOpen = timersSent();
        if (timersSent() - atOpen >= 3 || waited.elapsed() > 20000) modal->close();
    });
    closer.start(10);
    // MessageBox blocks in its own loop until the closer above shuts the box; a box closed without
    // a choice must answer IDNO.
    const int answer = window->MessageBox("text", "caption", MB_YESNO | MB_ICONQUESTION);
    closer.stop();
    EXPECT_EQ(answer, IDNO) << "closing the box is not Yes";
    ASSERT_GE(atOpen, 0) << "the box was open";
    EXPECT_GE(timersSent() - atOpen, 3) << "timer messages were sent while the box was open";
}

TEST_F(QtWindow, MessageBoxKeepsEachLineOfItsTextWhole)
{
    // The no-sound notice: its second line is wider than the toolkit's own
    // wrapping width, and Japanese text would break before its last
    // character.
    const std::string text = "SDL2のオーディオ出力が初期化できませんでした。\n"
                             "サウンドカードまたはスピーカー等が正しく接続されているか確認してください。";
    int labelHeight = -1, lineHeight = 0, labelWidth = 0, longest = 0;
    // After 300 ms the label is measured and the box closed; if no box is open the sizes stay -1
    // and the assertion below fails.
    QTimer::singleShot(300, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (auto* label = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            labelHeight = label->height();
            labelWidth = label->width();
            lineHeight = label->fontMetrics().lineSpacing();
            // Each line between newlines is measured on its own, so longest is the width the
            // widest line needs unbroken.
            for (const QString& line : label->text().split(QLatin1Char('\n')))
                longest = std::max(longest, label->fontMetrics().horizontalAdvance(line));
        }
        modal->close();
    });
    window->MessageBox(text, "caption", MB_ICONINFORMATION);
    ASSERT_GT(labelHeight, 0) << "the box was open";
    // Below 2.5 line spacings only two lines fit: with a spacing of 20 the limit is 50, so two
    // lines (40) pass and a third from wrapping (60) fails.
    EXPECT_LT(labelHeight, 5 * lineHeight / 2) << "two lines, none broken";
    EXPECT_GE(labelWidth, longest);
}

TEST_F(QtWindow, NoRuntimeFolderIsNoNoteOnTheTerminal)
{
    // isNull tells an unset variable from an empty one, so the variable is put back only if it had
    // been set.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    support::StderrCapture capture;
    QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // A second warning shows the capture works and only the runtime-folder note is held back.
    qWarning("a toolkit warning");
    const QString text = QString::fromStdString(capture.Text());
    if (!runtime.isNull()) qputenv("XDG_RUNTIME_DIR", runtime);
    EXPECT_FALSE(text.contains("XDG_RUNTIME_DIR")) << text.toStdString();
    EXPECT_TRUE(text.contains("a toolkit warning")) << "other warnings still reach the terminal";
}

TEST_F(QtWindow, DestroySendsDestroyAtOnce)
{
    // WM_DESTROY must be the last message sent before Destroy returns, and the window must no
    // longer count as created.
    window->Destroy();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().message, static_cast<uint32_t>(WM_DESTROY));
    EXPECT_FALSE(window->IsCreated());
}

TEST_F(QtWindow, GameSurfaceHasAGl33Context)
{
    GameSurface* s = window->Surface();
    ASSERT_NE(s, nullptr);
    // The context must be made current before glClear can be resolved and ClearBlack draw.
    EXPECT_TRUE(s->MakeCurrent());
    EXPECT_NE(s->GetProcAddress("glClear"), nullptr);
    s->ClearBlack();
}

TEST_F(QtWindow, AboutTemplateBuildsAndOkEndsIt)
{
    // Selected before CurrentDialogHost is asked for, so RunModal uses the toolkit dialogs.
    UseToolkitDialogs();
    DialogTemplate tmpl;
    ASSERT_TRUE(ParseDialogTemplate(sys::FindResource("dialog102.txt").Text(), tmpl));
    EXPECT_EQ(tmpl.id, 102);
    EXPECT_TRUE(sys::FindResource("about.png").Found());
    DialogModel model;
    model.SetText(1039, "/some/folder");
    // After 200 ms the OK button is clicked, found by its text; RunModal must then return 1 and
    // leave control 1039's text as set.
    QTimer::singleShot(200, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            for (QPushButton* b : modal->findChildren<QPushButton*>())
                if (b->text() == "OK") b->click();
    });
    EXPECT_EQ(CurrentDialogHost()->RunModal(window.get(), tmpl, model), 1);
    EXPECT_EQ(model.Text(1039), "/some/folder");
}

TEST_F(QtWindow, GameAreaIsExactlyTheGameSizeBelowTheMenuBarAlsoAfterFullScreen)
{
    // The program sizes its window so: the game size plus what the window
    // has around its client area.
    const auto fit = [&](int32_t w, int32_t h) {
        // Frame sizes are measured, not assumed: with an outer 660 x 530 around a 640 x 480
        // client, fit(800, 600) moves to 820 x 650.
        const Rect outer = window->GetWindowRect(), client = window->GetClientRect();
        window->MoveWindow(outer.left, outer.top, w + outer.Width() - client.Width(),
                           h + outer.Height() - client.Height());
    };
    const auto expectArea = [&](int32_t w, int32_t h, const char* when) {
        // The window system answers in its own time; a busy machine is slow.
        for (int i = 0; i < 500 && (window->Surface()->Width() != w || window->Surface()->Height() != h); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(window->Surface()->Width(), w) << when;
        EXPECT_EQ(window->Surface()->Height(), h) << when;
        EXPECT_EQ(window->GetClientRect(), (Rect{0, 0, w, h})) << when;
    };
    fit(800, 600);
    expectArea(800, 600, "windowed");
    // The windowed frame is kept so the same geometry can be restored after full screen.
    const Rect before = window->GetWindowRect();

    // The menu bar is hidden first so the game area can equal the display mode's size; it is shown
    // again only after full screen ends.
    window->SetMenuBarVisible(false);
    window->SetFullScreen(true);
    DisplayMode mode;
    ASSERT_TRUE(window->GetCurrentDisplayMode(mode));
    expectArea(mode.width, mode.height, "full screen");
    window->SetFullScreen(false);
    window->SetMenuBarVisible(true);
    window->MoveWindow(before.left, before.top, before.Width(), before.Height());
    expectArea(800, 600, "back from full screen");
}

TEST_F(QtWindow, DialogLabelsShowTheirWholeText)
{
    UseToolkitDialogs();
    DialogTemplate tmpl;
    ASSERT_TRUE(ParseDialogTemplate(sys::FindResource("dialog102.txt").Text(), tmpl));
    bool whole = false;
    QString seen;
    QTimer::singleShot(200, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            for (QLabel* l : modal->findChildren<QLabel*>())
                if (l->text() == QString::fromUtf8("セーブデータフォルダ")) {
                    seen = l->text();
                    // One pixel of slack is allowed on the height against the font's height.
                    whole = l->width() >= l->fontMetrics().horizontalAdvance(l->text()) &&
                            l->height() >= l->fontMetrics().height() - 1;
                }
            modal->close();
        }
    });
    DialogModel model;
    CurrentDialogHost()->RunModal(window.get(), tmpl, model);
    // An empty seen means the box was not open or no label had this text.
    EXPECT_FALSE(seen.isEmpty()) << "the label is there";
    EXPECT_TRUE(whole) << "its text fits its width";
}
