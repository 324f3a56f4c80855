/*
 * Drives the whole program on test doubles. SetUp writes the game and points sound at a null
 * device on the fixture's clock, and Start builds a 1024x768 headless surface, a fake-window
 * factory and the app. Frame moves that clock, posts any due window timers and runs one pass of
 * the main loop; every input helper posts window messages and then runs one Frame so they are
 * handled. StopNow reads the executive's mode, its waits and the page text to name the stop the
 * story waits at, and PlayTo loops on StopNow, clicking or answering until the wanted stop comes.
 */
#include "PathPlayer.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/sound/fake/NullSoundDevice.h"
#include "platform/sys/Cp932.h"
#include "platform/window/Messages.h"
#include "support/ExecutiveAccess.h"
#include "support/Skips.h"
#include "support/StartFailure.h"

using namespace plat;
using path_game::Stop;

// XDG_DATA_HOME is set before anything starts, so per-user data goes under the test's own
// temporary folder.
void PathTest::SetUp()
{
    ::setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
    WriteGame(game.Path());
    // Sound plays on the test's clock: a voice ends when its time has come.
    sound::InstallDeviceFactory([this] { return std::unique_ptr<sound::Device>(new sound::NullSoundDevice(clock)); });
}

// The app is destroyed with the surface current and before the surface itself. The sound factory
// is cleared because its lambda captures this and would outlive the fixture.
void PathTest::TearDown()
{
    if (surface) surface->MakeCurrent();
    app.reset();
    surface.reset();
    sound::InstallDeviceFactory(nullptr);
}

void PathTest::WriteGame(const std::string& folder) { path_game::Write(folder); }

// Start may be called again after Quit, so any app left over is reset first, with the old surface
// current.
bool PathTest::Start()
{
    if (surface) surface->MakeCurrent();
    app.reset();
    // The 1024-pixel width is the row width that Difference assumes.
    surface = gfx::HeadlessSurface::Create(1024, 768);
    if (!surface) {
        support::SkipWithout("OpenGL 3.3 without a display");
        return false;
    }
    // The factory records the created window in window, and Frame and Post use that pointer
    // afterwards.
    InstallWindowFactory([this] {
        auto w = std::make_unique<FakeWindow>();
        w->drawOn = surface.get();
        window = w.get();
        return std::unique_ptr<Window>(std::move(w));
    });
    app = std::make_unique<CPelwyneApp>();
    // What is left to chance (a figure's blinking) is the same every run.
    app->executive.compositor.Random().Seed(7);
    app->SetGameFolder(game.Path());
    surface->MakeCurrent();
    // Startup counts only when StartUp succeeds and startupComplete is exactly 1.
    if (!app->StartUp() || Ex().startupComplete != 1) {
        support::FailStart(window);
        return false;
    }
    // The question before quitting would hold every Quit.
    executive_access::PlayerSettingsOf(Ex()).confirmQuit = 0;
    return true;
}

void PathTest::Quit()
{
    Post(WM_CLOSE);
    // Runs at most 10 passes, 20 ms apart, and stops early once RunOnePass reports that the
    // program ended; the app is reset either way.
    for (int i = 0; i < 10 && app->RunOnePass(); ++i) clock.Advance(20);
    app.reset();
}

void PathTest::Frame(int32_t ms)
{
    clock.Advance(static_cast<uint32_t>(ms));
    // The window's timers come as the desktop sends them.
    timerElapsed += ms;
    for (const auto& [id, period] : window->timers) {
        if (period == 0 || timerElapsed < static_cast<int32_t>(period)) continue;
        window->PostMessage(WM_TIMER, id, 0);
        timerElapsed = 0;
    }
    surface->MakeCurrent();
    // ASSERT_TRUE only returns from Frame, so callers check HasFatalFailure before going on.
    ASSERT_TRUE(app->RunOnePass()) << "the program ended";
}

void PathTest::Frames(int n)
{
    for (int i = 0; i < n && !::testing::Test::HasFatalFailure(); ++i) Frame();
}

bool PathTest::FramesUntil(const std::function<bool()>& done, int limit)
{
    // The condition is checked before each frame and once more after the last one. If it already
    // holds, no frame runs.
    for (int i = 0; i < limit; ++i) {
        if (done()) return true;
        Frame();
        if (::testing::Test::HasFatalFailure()) return false;
    }
    return done();
}

void PathTest::Post(uint32_t message, uint64_t wParam, int64_t lParam) { window->PostMessage(message, wParam, lParam); }

void PathTest::MoveTo(int32_t x, int32_t y)
{
    Post(WM_MOUSEMOVE, 0, MakeLParam(x, y));
    Frame();
}

void PathTest::Click(int32_t x, int32_t y)
{
    Post(WM_MOUSEMOVE, 0, MakeLParam(x, y));
    // All three messages are handled in the same pass, in the order posted; wParam 1 is the
    // left-button flag that Windows sets while the button is down.
    Post(WM_LBUTTONDOWN, 1, MakeLParam(x, y));
    Post(WM_LBUTTONUP, 0, MakeLParam(x, y));
    Frame();
}

void PathTest::ClickButton(path_game::Button b)
{
    const auto [x, y] = path_game::ButtonCentre(b);
    Click(x, y);
}

void PathTest::KeyDown(uint32_t vk)
{
    Post(WM_KEYDOWN, vk, 0);
    Frame();
}

void PathTest::KeyUp(uint32_t vk)
{
    Post(WM_KEYUP, vk, 0);
    Frame();
}

void PathTest::Key(uint32_t vk)
{
    Post(WM_KEYDOWN, vk, 0);
    Post(WM_KEYUP, vk, 0);
    Frame();
}

void PathTest::AltEnter()
{
    // These are the system-key messages that Windows sends for Enter while Alt is held.
    Post(WM_SYSKEYDOWN, VK_RETURN, 0);
    Post(WM_SYSKEYUP, VK_RETURN, 0);
    Frame();
}

std::string PathTest::PageText()
{
    // The page holds three bytes a character: the character's two bytes
    // around a '0'; a line break is FE '0' FE.
    const std::string& page = Ex().textWindow.state.workingText;
    std::string text;
    // Bytes past the last whole triple are dropped. Triples led by FF are skipped as well. For the
    // six bytes x '0' y FE '0' FE, the text is "xy".
    for (size_t i = 0; i + 3 <= page.size(); i += 3) {
        const auto lead = static_cast<uint8_t>(page[i]);
        if (lead == 0xFE || lead == 0xFF) continue;
        text.push_back(page[i]);
        text.push_back(page[i + 2]);
    }
    return Cp932ToUtf8(text);
}

std::vector<uint8_t> PathTest::Screen()
{
    surface->MakeCurrent();
    return surface->ReadWindow();
}

std::string PathTest::Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a == b) return {};
    if (a.size() != b.size()) return "screens of different sizes";
    // Both buffers are taken as rows of 1024 pixels at 4 bytes each, so a 1024x768 screen gives
    // 768 rows. The result names the count of differing pixels and their bounding box.
    const auto rows = static_cast<int32_t>(a.size() / (1024 * 4));
    int32_t count = 0, left = 1024, top = rows, right = -1, bottom = -1;
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < 1024; ++x) {
            const size_t at = (static_cast<size_t>(y) * 1024 + static_cast<size_t>(x)) * 4;
            if (std::equal(a.begin() + static_cast<long>(at), a.begin() + static_cast<long>(at) + 4,
                           b.begin() + static_cast<long>(at)))
                continue;
            ++count;
            left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
        }
    std::ostringstream s;
    s << count << " pixels differ within (" << left << ", " << top << ")-(" << right << ", " << bottom << ")";
    return s.str();
}

int PathTest::ReadLines()
{
    const auto& tables = executive_access::ReadMarksOf(Ex()).readFlagTables;
    // With no tables, or a null first table, nothing counts as read.
    if (tables.empty() || !tables[0]) return 0;
    int read = 0;
    tables[0]->ForEachLine([&](int32_t, uint8_t flag) { read += flag != 0; });
    return read;
}

int32_t PathTest::FileMusicPlaying()
{
    const Sound& s = Ex().sound;
    // A track that is loaded but not running also gives -1.
    return s.bgm && s.bgm->Running() ? s.bgmNumber : -1;
}

int32_t PathTest::Variable(int32_t id) { return Ex().GetVariable(id); }

int PathTest::StopNow()
{
    MainExecutive& ex = Ex();
    const CTextWin& t = ex.textWindow;
    const PageWaits& waits = executive_access::WaitsOf(ex);
    // A clickable choice shown is checked first, and the marked page is told apart from the plain
    // selection page by its own flag.
    if (ex.engineMode == kModeChoice && waits.clickableChoiceShown)
        return waits.markedPageChoice ? path_game::kMarkedPage : path_game::kSelectionPage;
    if (ex.engineMode == kModeChoice && waits.choiceOpen) {
        switch (t.state.choiceKind) {
        case 1: return path_game::kTextChoice;
        case 2: return path_game::kJumpChoice;
        case 4: return path_game::kStripChoice;
        case 3: {
            const auto& items = t.popupWindow.items;
            if (items.empty()) return -1;
            // Popup choices are told apart by the first item's text up to the first FE byte.
            const std::string first = Cp932ToUtf8(items[0].substr(0, items[0].find('\xFE')));
            if (first == "赤") return path_game::kPopupChoice;
            if (first == "朝") return path_game::kPlainPopup;
            return path_game::kVariablePopup;
        }
        default: return -1;
        }
    }
    // Outside play mode, or without a click wait, there is no stop.
    if (ex.engineMode != kModePlay || !t.state.clickWait) return -1;
    const std::string text = PageText();
    for (int s = 0; s < path_game::kStopCount; ++s)
        if (!path_game::PageText(static_cast<Stop>(s)).empty() && text == path_game::PageText(static_cast<Stop>(s)))
            return s;
    if (text == "下を選んだページ") return path_game::kAfterText;
    return -1;
}

void PathTest::Answer(int item)
{
    // Item 0 is the '1' key, so item 1 is VK_0 + 2.
    Key(VK_0 + 1 + static_cast<uint32_t>(item));
}

void PathTest::PlayTo(Stop stop)
{
    // The limit counts idle frames and answered stops alike.
    for (int i = 0; i < 3000; ++i) {
        const int now = StopNow();
        if (now == stop) return;
        if (now == -1) {
            Frame();
            if (::testing::Test::HasFatalFailure()) return;
            continue;
        }
        // The marked page takes its second item, other choices their first, and pages a click at
        // (500, 300).
        if (now == path_game::kMarkedPage) Answer(1);
        else if (path_game::IsChoice(static_cast<Stop>(now))) Answer(0);
        else Click(500, 300);
        if (::testing::Test::HasFatalFailure()) return;
        // The stop is left within a few frames.
        if (!FramesUntil([&] { return StopNow() != now; }, 200)) {
            ADD_FAILURE() << "the story stays at stop " << now << " on the way to " << stop;
            return;
        }
    }
    ADD_FAILURE() << "stop " << stop << " not reached; the story waits at " << StopNow();
}
