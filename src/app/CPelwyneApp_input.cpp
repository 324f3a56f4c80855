// Routing of window messages by engine mode, and the common handling of
// keys, the timer, menu commands and the mouse in full screen.
#include "app/CPelwyneApp.h"

#include "common/GraphEvents.h"
#include "platform/sys/Cp932.h"

using namespace plat;

namespace {

// Menu command ids handled by OnMenuCommand; any other id is ignored there.
constexpr uint32_t kCmdQuit = 0x8003;
constexpr uint32_t kCmdFullscreen = 0x8004;
constexpr uint32_t kCmdAbout = 0x8022;
constexpr uint32_t kCmdSettings = 0x802D;
constexpr uint32_t kCmdKeyHelp = 0x802F;

// '1'..'9' and the numeric pad give 0..8, '0' gives 9; -1 for other keys.
int32_t SelectIndexFromKey(uint64_t vk)
{
    // Example: the '3' key gives 2, so '1' picks the first choice; the numeric pad maps the same
    // way.
    if (vk >= VK_0 + 1 && vk <= VK_0 + 9) return static_cast<int32_t>(vk - VK_0 - 1);
    if (vk >= VK_NUMPAD0 + 1 && vk <= VK_NUMPAD0 + 9) return static_cast<int32_t>(vk - VK_NUMPAD0 - 1);
    if (vk == VK_0 || vk == VK_NUMPAD0) return 9;
    return -1;
}

} // namespace

void CPelwyneApp::DispatchWindowMessage(Window* window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    // The mode is read anew before each test, so a handler that changes it
    // lets the next handler see the same message.
    if (executive.engineMode == kModePlay) OnPlayInput(window, message, wParam, lParam);
    if (executive.engineMode == kModeChoice) OnChoiceInput(window, message, wParam, lParam);
    if (executive.engineMode == kModeSlotList) {
        // While in these screen modes the frame procedure is set again on every message, so
        // RenderFrame draws that screen until a handler sets DrawPlayFrame back.
        frameProcedure = &CPelwyneApp::DrawSlotListFrame;
        OnSlotListInput(window, message, wParam, lParam);
    }
    if (executive.engineMode == kModeSystemScreen) {
        frameProcedure = &CPelwyneApp::DrawSystemScreenFrame;
        OnSystemScreenInput(window, message, wParam, lParam);
    }
    if (executive.engineMode == kModeHistoryPanel) {
        frameProcedure = &CPelwyneApp::DrawScrollPanelFrame;
        OnScrollPanelInput(window, message, wParam, lParam);
    }
    // Runs for every message after the mode handlers, whatever the mode, so Escape, Tab, the timer
    // and menu commands work on every screen.
    HandleCommonMessage(window, message, wParam, lParam);
}

void CPelwyneApp::MapMouseToGame()
{
    MainExecutive& ex = executive;
    // A pending reset, set by CloseSlotScreenAfterChoice, puts the pointer at -1, -1, off every
    // button, and is consumed by the first mapping after it.
    if (ex.mouseReset == 1) {
        mouseX = mouseY = -1;
        ex.mouseReset = 0;
        return;
    }
    // In a window the client position is already in game pixels; only full screen, where the game
    // is shown scaled inside a view rectangle, needs mapping.
    if (!ex.screenModes.fullscreen) return;
    const CDraw& c = ex.compositor;
    const int32_t left = c.Screen().viewLeft, top = c.Screen().viewTop;
    const int32_t width = c.Screen().viewWidth, height = c.Screen().viewHeight;
    // Example: viewLeft 160, scaleX 1.5 and pointer x 460 give (460 - 160) / 1.5 = 200; a pointer
    // left or right of the view becomes the last game column, width - 1.
    if (mouseX >= left && mouseX < left + width) {
        mouseX -= left;
        if (mouseX != 0) mouseX = static_cast<int32_t>(mouseX / c.Screen().scaleX);
    } else {
        mouseX = c.Screen().width - 1;
    }
    // Games wider than 800 have the view's top offset removed, and a pointer above or below the
    // view becomes row 0; narrower games only have the scale divided out.
    if (c.Screen().width > 800) {
        if (mouseY >= top && mouseY < top + height) {
            mouseY -= top;
            if (mouseY >= 1) mouseY = static_cast<int32_t>(mouseY / c.Screen().scaleY);
        } else {
            mouseY = 0;
        }
    } else if (mouseY != 0) {
        mouseY = static_cast<int32_t>(mouseY / c.Screen().scaleY);
    }
}

void CPelwyneApp::DragLayer(int32_t dy)
{
    CDraw& c = executive.compositor;
    // Drags only while the button is held or a drag is under way (state not 0) and the compositor
    // names a drag layer (-1 is none).
    if (leftButtonState == 0 || c.DragLayer() == -1) return;
    LayerRecord* d = c.Layer(c.DragLayer());
    if (!d) return;
    d->dragX += mouseX - pressX;
    // A nonzero dy, as the wheel passes, replaces the pointer's vertical movement.
    d->dragY += dy != 0 ? dy : mouseY - pressY;
    // Clamped to the layer's range; for example dragY 90 with a range of -100 to 80 becomes 80.
    if (d->dragX > d->dragMaxX) d->dragX = d->dragMaxX;
    if (d->dragX < d->dragMinX) d->dragX = d->dragMinX;
    if (d->dragY > d->dragMaxY) d->dragY = d->dragMaxY;
    if (d->dragY < d->dragMinY) d->dragY = d->dragMinY;
    // The press point follows the pointer, so the next move adds only the change since this one.
    pressX = mouseX;
    pressY = mouseY;
    // State 2 marks a drag, so TakeLeftRelease treats the release as its end and not as a click.
    leftButtonState = 2;
}

namespace {
void SetMouseFrom(int64_t lParam, int32_t& x, int32_t& y)
{
    // No mapping to game pixels is done here, unlike PointAt.
    x = static_cast<int32_t>(LowWord(static_cast<uint64_t>(lParam)));
    y = static_cast<int32_t>(HighWord(static_cast<uint64_t>(lParam)));
}
} // namespace

void CPelwyneApp::PointAt(int64_t lParam)
{
    SetMouseFrom(lParam, mouseX, mouseY);
    MapMouseToGame();
}

void CPelwyneApp::PressLeftButton(int64_t lParam)
{
    // State 1 is a press with no drag yet; the press point is recorded after mapping.
    leftButtonState = 1;
    PointAt(lParam);
    pressX = mouseX;
    pressY = mouseY;
}

bool CPelwyneApp::TakeLeftRelease(int64_t lParam)
{
    // The release ending a drag or a handled double click clears the state and reports no click.
    if (leftButtonState == 2) {
        leftButtonState = 0;
        return false;
    }
    PointAt(lParam);
    return true;
}

void CPelwyneApp::OnPlayInput(Window*, uint32_t message, uint64_t wParam, int64_t lParam)
{
    MainExecutive& ex = executive;
    switch (message) {
    // The pointer left the client area: -1, -1 takes the hover off every message button.
    case WM_NCMOUSEMOVE: ex.OnMessageButtonsHover(-1, -1); break;
    case WM_KEYDOWN:
        // Page Up and Page Down act as one wheel notch towards the user; Delete acts as a right
        // click.
        if (wParam == VK_PRIOR || wParam == VK_NEXT) ex.OnMouseWheel(-1);
        else if (wParam == VK_DELETE) ex.OnRightClick();
        break;
    case WM_MOUSEMOVE:
        PointAt(lParam);
        DragLayer(0);
        ex.OnMessageButtonsHover(mouseX, mouseY);
        break;
    case WM_LBUTTONDOWN: PressLeftButton(lParam); break;
    case WM_LBUTTONUP:
        if (!TakeLeftRelease(lParam)) break;
        ex.OnLeftClick(mouseX, mouseY);
        // The click is handled here, so the loop's copy is cleared and the next pass does not take
        // it again.
        loopMessage.message = 0;
        pressX = mouseX;
        pressY = mouseY;
        leftButtonState = 0;
        break;
    case WM_RBUTTONUP:
        PointAt(lParam);
        ex.OnRightClick();
        break;
    case WM_MOUSEWHEEL:
        // The wheel's pointer is stored as SetMouseFrom gives it, without mapping.
        SetMouseFrom(lParam, mouseX, mouseY);
        ex.OnMouseWheel(WheelDelta(wParam));
        break;
    default: break;
    }
}

void CPelwyneApp::OnChoiceInput(Window* window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    MainExecutive& ex = executive;
    switch (message) {
    case WM_MOVE:
    case WM_PAINT:
        // Moving or repainting the window asks for the text window to be redrawn, only while it is
        // shown.
        if (ex.textWindow.windowShown) ex.textWindow.redrawRequest = 1;
        break;
    case WM_NCMOUSEMOVE: ex.OnMessageButtonsHover(-1, -1); break;
    case WM_KEYDOWN:
        // Page Up pages with 0, Page Down with 1; Delete cancels with no pointer (-1, -1).
        if (wParam == VK_PRIOR) ex.OnPageKey(0);
        else if (wParam == VK_NEXT) ex.OnPageKey(1);
        else if (wParam == VK_DELETE) ex.CancelChoice(-1, -1);
        else if (const int32_t i = SelectIndexFromKey(wParam); i >= 0) ex.OnSelectKey(i);
        break;
    case WM_SYSKEYUP:
        // Alt with a digit, taken on release, picks choices 10 to 19: Alt+'1' gives 10, Alt+'0'
        // gives 19.
        if (const int32_t i = SelectIndexFromKey(wParam); i >= 0) ex.OnSelectKey(i + 10);
        break;
    case WM_MOUSEMOVE:
        PointAt(lParam);
        DragLayer(0);
        ex.OnChoiceMouseMove(window, mouseX, mouseY);
        ex.OnMessageButtonsHover(mouseX, mouseY);
        break;
    case WM_LBUTTONDOWN: PressLeftButton(lParam); break;
    case WM_LBUTTONUP:
        if (!TakeLeftRelease(lParam)) break;
        // A click the message buttons take (OnLeftClick returning 1) does not also pick a choice.
        if (ex.OnLeftClick(mouseX, mouseY) != 1) ex.OnSelectClick(mouseX, mouseY);
        leftButtonState = 0;
        break;
    // Cancels at the last known pointer, not at this message's position.
    case WM_RBUTTONUP: ex.CancelChoice(mouseX, mouseY); break;
    case WM_MOUSEWHEEL: {
        const int32_t d = WheelDelta(wParam);
        // A notch towards the user pages forward and drags the layer up 15 pixels; the state is
        // forced to 1 so DragLayer runs with no button held, then cleared.
        ex.OnPageKey(d < 0 ? 1 : 0);
        leftButtonState = 1;
        DragLayer(d < 0 ? -15 : 15);
        leftButtonState = 0;
        break;
    }
    default: break;
    }
}

void CPelwyneApp::OnSlotListInput(Window*, uint32_t message, uint64_t wParam, int64_t lParam)
{
    MainExecutive& ex = executive;
    SlotList& slots = ex.screens.slotList;
    // The save chosen is being written; its outcome closes the screen or
    // leaves it open.
    if (ex.SlotSaveWriting()) return;
    // The pointer is mapped and copied into the slot list, whose hit tests work in game pixels.
    const auto pointAt = [&] {
        PointAt(lParam);
        slots.mouseX = mouseX;
        slots.mouseY = mouseY;
    };
    switch (message) {
    case WM_NCMOUSEMOVE:
        // Outside the client area both pointers are -1, so no slot or thumb stays under the
        // pointer.
        mouseX = mouseY = -1;
        slots.mouseX = slots.mouseY = -1;
        slots.DragThumb();
        break;
    case WM_MOUSEMOVE:
        pointAt();
        slots.DragThumb();
        break;
    case WM_LBUTTONDOWN:
        pointAt();
        slots.GrabThumb();
        break;
    case WM_LBUTTONUP:
        pointAt();
        slots.HitTest();
        break;
    case WM_LBUTTONDBLCLK:
        pointAt();
        // Only a slot that was hit and a save or load that returns nonzero close the screen.
        if (slots.Select() != -1 && ex.SaveOrLoadSlot() != 0) CloseSlotScreenAfterChoice();
        break;
    case WM_RBUTTONUP:
        // Leaving without a choice: the slot images are released before the mode is left.
        slots.ReleaseImages();
        ex.LeaveScreenMode();
        frameProcedure = &CPelwyneApp::DrawPlayFrame;
        break;
    case WM_MOUSEWHEEL: slots.ScrollByWheel(WheelDelta(wParam)); break;
    default: break;
    }
}

void CPelwyneApp::CloseSlotScreenAfterChoice()
{
    // The next pointer mapping puts the pointer at -1, -1, so no button of the play screen shows
    // hovered.
    executive.mouseReset = 1;
    // The release that ends the double click may come to the play screen;
    // it must not turn the page the game was loaded at.
    leftButtonState = 2;
    executive.screens.slotList.ReleaseImages();
    frameProcedure = &CPelwyneApp::DrawPlayFrame;
}

void CPelwyneApp::OnSystemScreenInput(Window*, uint32_t message, uint64_t, int64_t lParam)
{
    MainExecutive& ex = executive;
    SystemScreen& screen = ex.screens.systemScreen;
    switch (message) {
    case WM_MOUSEMOVE:
        PointAt(lParam);
        screen.OnMouseMove(mouseX, mouseY);
        break;
    case WM_LBUTTONDOWN:
        PointAt(lParam);
        screen.OnLButtonDown(mouseX, mouseY);
        break;
    case WM_LBUTTONUP:
        // Closes only when the release returns nonzero: the mode goes back to the screen's
        // SavedMode and the play frame returns before the executive acts on the choice.
        if (screen.OnLButtonUp() != 0) {
            ex.engineMode = screen.SavedMode();
            frameProcedure = &CPelwyneApp::DrawPlayFrame;
            ex.HandleSystemScreenInput();
        }
        break;
    case WM_RBUTTONUP:
        // The right button leaves the same way, with no button chosen.
        ex.engineMode = screen.SavedMode();
        frameProcedure = &CPelwyneApp::DrawPlayFrame;
        ex.HandleSystemScreenInput();
        break;
    default: break;
    }
}

void CPelwyneApp::OnScrollPanelInput(Window*, uint32_t message, uint64_t wParam, int64_t lParam)
{
    MainExecutive& ex = executive;
    ScrollPanel& panel = ex.screens.historyPanel;
    const auto pointAt = [&] {
        PointAt(lParam);
        panel.SetPointer(mouseX, mouseY);
    };
    switch (message) {
    case WM_NCMOUSEMOVE:
        mouseX = mouseY = -1;
        panel.SetPointer(-1, -1);
        panel.OnMouseMove();
        break;
    case WM_MOUSEMOVE:
        pointAt();
        panel.OnMouseMove();
        break;
    case WM_LBUTTONDOWN: {
        pointAt();
        // A press on a line returns its index, whose voice is played; -1 means nothing was hit.
        const int32_t r = panel.OnLButtonDown();
        if (r != -1) ex.PlayHoverVoice(r);
        break;
    }
    case WM_LBUTTONUP:
        pointAt();
        panel.EndDrag();
        break;
    case WM_RBUTTONUP:
        panel.ReleaseImages();
        ex.LeavePanelAndReshowPopup();
        frameProcedure = &CPelwyneApp::DrawPlayFrame;
        break;
    // The wheel's delta is signed: a notch towards the user scrolls down.
    case WM_MOUSEWHEEL: panel.OnMouseWheel(static_cast<int16_t>(HighWord(wParam))); break;
    default: break;
    }
}

void CPelwyneApp::HeldKeyDown(int32_t action)
{
    // Actions from the settings: 0 skips read text and 1 skips all while held, 2 advances like
    // Enter, 3 toggles auto mode on the press.
    switch (action) {
    case 0: BeginSkipRead(); break;
    case 1: BeginSkipAll(); break;
    case 2: executive.OnLeftClick(-9999, -9999); break;
    case 3: executive.modes.ToggleAutoMode(); break;
    default: break;
    }
}

void CPelwyneApp::HeldKeyUp(int32_t action)
{
    // Only the skip actions end on release; letting go of an advance or auto key does nothing.
    if (action == 0) EndSkipRead();
    else if (action == 1) EndSkipAll();
}

void CPelwyneApp::OnCtrlDown() { HeldKeyDown(executive.Settings().ctrlKeyAction); }
void CPelwyneApp::OnCtrlUp() { HeldKeyUp(executive.Settings().ctrlKeyAction); }
void CPelwyneApp::OnShiftDown() { HeldKeyDown(executive.Settings().shiftKeyAction); }
void CPelwyneApp::OnShiftUp() { HeldKeyUp(executive.Settings().shiftKeyAction); }
void CPelwyneApp::OnSpaceDown() { HeldKeyDown(executive.Settings().spaceKeyAction); }
void CPelwyneApp::OnSpaceUp() { HeldKeyUp(executive.Settings().spaceKeyAction); }

// Both skips hold the same skip key and differ only in the flag; both end through ReleaseSkipKey.
void CPelwyneApp::BeginSkipAll() { executive.modes.HoldSkipKey(true, executive.CurrentLineRead()); }
void CPelwyneApp::EndSkipAll() { executive.modes.ReleaseSkipKey(); }
void CPelwyneApp::BeginSkipRead() { executive.modes.HoldSkipKey(false, executive.CurrentLineRead()); }
void CPelwyneApp::EndSkipRead() { executive.modes.ReleaseSkipKey(); }

void CPelwyneApp::HandleCommonMessage(Window* window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    MainExecutive& ex = executive;
    switch (message) {
    case WM_DESTROY:
        // WM_DESTROY, sent when DestroyWindow runs, posts the quit message so PumpMessages returns
        // false and the main loop ends.
        if (window) window->PostMessage(WM_QUIT, 0, 0);
        break;
    case WM_KEYDOWN:
        switch (wParam) {
        // Enter advances as a click at -9999, -9999, a point outside every button.
        case VK_RETURN: ex.OnLeftClick(-9999, -9999); break;
        case VK_SHIFT: OnShiftDown(); break;
        case VK_CONTROL: OnCtrlDown(); break;
        case VK_SPACE: OnSpaceDown(); break;
        case VK_ESCAPE:
            // Escape goes through WM_CLOSE and OnClose, so the quit question and the shutdown
            // apply as for the window's close button.
            if (window) window->PostMessage(WM_CLOSE, 0, 0);
            break;
        default: break;
        }
        break;
    case WM_KEYUP:
        switch (wParam) {
        // Tab opens the settings dialog on release, not on press.
        case VK_TAB: ex.RunSettingsDialog(); break;
        case VK_SHIFT: OnShiftUp(); break;
        case VK_CONTROL: OnCtrlUp(); break;
        case VK_SPACE: OnSpaceUp(); break;
        case VK_END: ex.modes.ToggleAutoMode(); break;
        case VK_HOME: ex.OnHomeKey(); break;
        default: break;
        }
        break;
    case WM_SYSKEYUP:
        // Alt+Enter toggles full screen.
        if (wParam == VK_RETURN) ToggleFullscreen();
        break;
    // The menu item id is the low word of wParam.
    case WM_COMMAND: OnMenuCommand(window, LowWord(wParam)); break;
    case WM_TIMER: ex.ServiceSound(); break;
    case WM_MOUSEMOVE:
        // Stored unmapped: in full screen y 0 is the very top edge of the client area.
        SetMouseFrom(lParam, mouseX, mouseY);
        if (ex.screenModes.fullscreen && window) {
            if (mouseY == 0) {
                // The menu bar comes into view when the pointer touches the top.
                window->SetMenuBarVisible(true);
                window->BringToTop();
                menuBarRevealed = 1;
            } else if (menuBarRevealed == 1) {
                // Leaving the top hides the bar again and fills the display size with black over
                // where it was drawn.
                window->SetMenuBarVisible(false);
                menuBarRevealed = 0;
                window->FillClientBlack(ex.compositor.Screen().displayWidth, ex.compositor.Screen().displayHeight);
            }
        }
        break;
    // Movie notifications carry the movie's id in lParam.
    case kGraphNotifyMessage: PumpGraphEvents(window, wParam, lParam); break;
    default: break;
    }
}

void CPelwyneApp::OnMenuCommand(Window* window, uint32_t id)
{
    switch (id) {
    case kCmdQuit:
        // Quit closes through WM_CLOSE, like Escape.
        if (window) window->PostMessage(WM_CLOSE, 0, 0);
        break;
    case kCmdSettings: executive.RunSettingsDialog(); break;
    case kCmdFullscreen: ToggleFullscreen(); break;
    case kCmdAbout:
        // The dialog is given the save folder before it is shown.
        aboutDialog.savePath = executive.saveFolder;
        aboutDialog.DoModal(window, Cp932ToUtf8(executive.windowTitle));
        break;
    case kCmdKeyHelp: executive.RunKeyHelpDialog(); break;
    default: break;
    }
}
