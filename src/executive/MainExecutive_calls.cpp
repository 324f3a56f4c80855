// Jumps, calls and returns, if blocks and their markers, the event and
// timer jumps, and the call list.

#include <string>

#include "common/ByteReader.h"
#include "common/ScriptException.h"
#include "executive/Conditions.h"
#include "executive/MainExecutive.h"
#include "platform/window/Messages.h"

namespace {

// Keeps the low 32 bits of v as a signed value, so counters wrap instead of overflowing:
// 2147483647 + 1 gives -2147483648.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// "M#", the code as an 'N' field and the marker as the next 'N' field.
bool IsMarkerLine(const ScriptLine& line, int32_t marker, bool elseToo)
{
    // Twelve bytes are read: the tags at 0, 1, 2 and 7, the code at 3 to 6 and the marker at 8 to
    // 11, both little-endian.
    if (line.length < 12 || line.data[0] != kTagCommand || line.data[1] != kTagOrdinary) return false;
    if (line.data[2] != kTagNumber || line.data[7] != kTagNumber) return false;
    const int32_t code = static_cast<int32_t>(LoadU32LE(line.data + 3));
    // EndBlock always matches; JumpToMarker, the else, matches only when elseToo is set.
    if (code != Code(Opcode::EndBlock) && !(elseToo && code == Code(Opcode::JumpToMarker))) return false;
    return static_cast<int32_t>(LoadU32LE(line.data + 8)) == marker;
}

} // namespace

int MainExecutive::LoadScriptFile(int32_t id) { return archive.LoadScriptById(id); }

void MainExecutive::SwitchScriptFile(int32_t n)
{
    // A failed load leaves the script number, lineDone and the text position as they were.
    if (!LoadScriptFile(n)) return;
    machine.args.lineDone = 1;
    position.scriptNumber = n;
    textWindow.state.position = 0;
}

void MainExecutive::JumpToLineIndex(int32_t n)
{
    ScriptFile& file = archive.script;
    file.ResetAfterLoad();
    file.SeekLine(n);
    file.CurrentLine(position.pendingLine);
    // The line left unfinished (a message still typed when a click jumps)
    // is done: the next fetch takes the target and moves past it, so that
    // it runs once.
    machine.args.lineDone = 1;
}

void MainExecutive::OpJumpToScript()
{
    const int32_t script = ReadIntArg("");
    // A jump to the running script does nothing, and its position is kept.
    if (script != position.scriptNumber) SwitchScriptFile(script);
}

void MainExecutive::JumpToLine() { JumpToLineIndex(ReadIntArg("")); }

void MainExecutive::JumpToScriptLine()
{
    const int32_t script = ReadIntArg("");
    const int32_t line = ReadIntArg("");
    // Unlike OpJumpToScript, this loads the script again even when it is the running one; the
    // given line then becomes the pending line.
    SwitchScriptFile(script);
    archive.script.SeekLine(line);
    archive.script.CurrentLine(position.pendingLine);
}

void MainExecutive::PushCallFrame(int32_t lineIndex)
{
    CallFrame frame;
    frame.scriptNumber = position.scriptNumber;
    frame.lineIndex = lineIndex;
    frame.textPosition = textWindow.state.position;
    frame.blockDepth = position.blockDepth;
    // The locals move into the frame and the callee starts with none; ReturnFromCall moves them
    // back. EnterMenuScript copies them instead and leaves them in place.
    frame.locals = std::move(scriptVariables.localVariables);
    frame.localCount = scriptVariables.localVariableCount;
    scriptVariables.localVariables.clear();
    scriptVariables.localVariableCount = 0;
    position.callStack.push_back(std::move(frame));
    // callCounter counts open calls. ReturnFromCall lowers it; OpReturnFromMenuScript does not.
    machine.callCounter = Wrap(int64_t{machine.callCounter} + 1);
}

void MainExecutive::CallScript()
{
    WriteGlobalSave();
    const int32_t script = ReadIntArg("");
    // The frame keeps the script's cursor, and ReturnFromCall resumes from it.
    PushCallFrame(archive.script.Cursor());
    SwitchScriptFile(script);
    // The page waits for the reader before the callee's first message.
    if (!modes.SkipToUnread() && textWindow.state.pageLines > 0) {
        textWindow.state.clickWait = 1;
        textWindow.state.pageEnd = 1;
        // The configured delay undoes a zero delay set by ShowRestOfPage, so the callee's text is
        // typed again.
        textWindow.characterDelay = textWindow.configuredCharacterDelay;
    }
}

void MainExecutive::ReturnFromCall()
{
    // With no frame left, the return goes to script 0.
    if (position.callStack.empty()) {
        SwitchScriptFile(0);
        return;
    }
    // The frame is moved out before pop_back destroys it.
    CallFrame frame = std::move(position.callStack.back());
    position.callStack.pop_back();
    machine.callCounter = Wrap(int64_t{machine.callCounter} - 1);
    position.blockDepth = 0;
    SwitchScriptFile(frame.scriptNumber);
    archive.script.SeekLine(frame.lineIndex);
    archive.script.CurrentLine(position.pendingLine);
    textWindow.state.position = frame.textPosition;
    position.blockDepth = frame.blockDepth;
    scriptVariables.localVariables = std::move(frame.locals);
    scriptVariables.localVariableCount = frame.localCount;
}

void MainExecutive::OpReturn()
{
    OpClearTextPage();
    ReturnFromCall();
}

void MainExecutive::OpReturnFromMenuScript()
{
    CTextWin& t = textWindow;
    modes.BringAutoModeBack();
    if (!position.callStack.empty()) {
        // The menu script shared the caller's locals: they are not restored.
        const CallFrame frame = std::move(position.callStack.back());
        position.callStack.pop_back();
        SwitchScriptFile(frame.scriptNumber);
        archive.script.SeekLine(frame.lineIndex);
        archive.script.CurrentLine(position.pendingLine);
        t.state.position = frame.textPosition;
        position.blockDepth = frame.blockDepth;
        // A click wait recorded as clicked, as SuspendPopup does, comes back here unless filtering
        // is on.
        if (t.state.clicked) t.state.clickWait = 1;
        t.state.clicked = 0;
        if (modes.Filtering()) t.state.clickWait = 0;
    } else {
        SwitchScriptFile(0);
    }
    t.characterDelay = t.configuredCharacterDelay;
    t.menuScript = 0;
    // resumePopupRequest asks for the suspended choice to come back;
    // OpReturnFromMenuScriptAndReset clears it again.
    suspendedChoice.resumePopupRequest = 1;
    OpSkipOff();
    OpUnlockMenuInput();
    // inMenuScript is set when a snapshot button started the menu script, and the clips are
    // restored in that case.
    if (menuScript.inMenuScript) OpRestoreClips();
    // Under scripted skip the page is cleared as ClearPageOnAdvance does it, with skipInEffect in
    // place of fastSkip.
    if (modes.ScriptedSkip()) {
        if (!modes.Skipping() && !t.skipInEffect) EndClickWait();
        OpClearTextPage();
        t.state.pageEnd = 0;
        t.state.clickWait = 0;
    }
}

void MainExecutive::OpReturnFromMenuScriptAndReset()
{
    // Two frames are popped: the menu script's, then the one below it through ReturnFromCall. That
    // second pop restores the frame's locals and lowers callCounter, and with no frame left it
    // goes to script 0.
    OpReturnFromMenuScript();
    ReturnFromCall();
    CTextWin& t = textWindow;
    // A pending click wait becomes clicked before the text settings are reset.
    if (t.state.clickWait) t.state.clicked = 1;
    t.state.clickWait = 0;
    t.state.ResetTextSettings();
    suspendedChoice.resumePopupRequest = 0;
    menuScript.inMenuScript = 0;
}

void MainExecutive::ReturnToTitle()
{
    CTextWin& t = textWindow;
    position.blockDepth = 0;
    t.windowShown = 0;
    position.callStack.clear();
    ResetLayersForTitle();
    for (int32_t i = 0; i <= scriptVariables.gameVariableCount; ++i) scriptVariables.gameVariables[i] = 0;

    t.PushPageToBacklog();
    t.history.Clear();
    t.state.ResetTextSettings();
    t.savedState.ResetTextSettings();
    t.menuScript = 0;
    StopVoiceForTitle();
    OpStopBgm();

    // All six selection windows are reset: the three live ones and the three backups that
    // SuspendPopup fills.
    for (CSelectWin* w : {static_cast<CSelectWin*>(&t.choiceWindow), static_cast<CSelectWin*>(&t.popupWindow),
                          static_cast<CSelectWin*>(&t.selectpopWindow), static_cast<CSelectWin*>(&suspendedChoice.choiceBackup),
                          static_cast<CSelectWin*>(&suspendedChoice.popupBackup), static_cast<CSelectWin*>(&suspendedChoice.selectpopBackup)})
        w->Reset();
    waits.choiceOpen = 0;
    waits.clickableChoiceShown = 0;
    suspendedChoice.popupSuspended = 0;
    suspendedChoice.popupSuspendState = 0;

    RecreateArrays();

    menuScript.inMenuScript = 0;
    for (const auto& page : clickables.clickablePages) page->ClosePage();
    scriptVariables.localVariables.clear();
    scriptVariables.localVariableCount = 0;
    // Cached pictures are released, but their ids stay in the cache.
    for (auto& [id, picture] : archive.pictureCache) picture.reset();

    motions.layerClipsRunning = motions.layerClipsRunningCopy = 0;
    readMarks.currentLineRead = 0;
    // Every skip ends at the title (it is shown and takes input), and auto
    // mode put aside by a menu script is back.
    modes.EndFor(ReaderModes::End::Title);
    OpUnlockMenuInput();
    t.initialized = 0;
    t.Initialize(compositor, windowHandle, archive, scene.get());

    SwitchScriptFile(0);
    // lineDone is set again so that it holds even when script 0 fails to load and SwitchScriptFile
    // returns early.
    machine.args.lineDone = 1;
    compositor.SelectToneTable(-1);
}

void MainExecutive::OpEndBlock() { position.blockDepth = Wrap(int64_t{position.blockDepth} - 1); }

void MainExecutive::SkipToMarker(int32_t marker, bool elseToo)
{
    ScriptFile& file = archive.script;
    const std::vector<ScriptLine>& lines = file.Lines();
    // The scan starts at the cursor, so markers before it are never found. With no match, the
    // cursor goes past the last line.
    for (int32_t i = file.Cursor(); i < file.LineCount(); ++i) {
        if (IsMarkerLine(lines[static_cast<size_t>(i)], marker, elseToo)) {
            // A false if continues after its marker; an else runs its end
            // marker itself.
            file.SeekLine(elseToo ? i + 1 : i);
            return;
        }
    }
    file.SeekLine(file.LineCount());
}

void MainExecutive::OpJumpToMarker()
{
    const int32_t marker = ReadIntArg("");
    // A marker jump outside any if block is a script error naming the file and the cursor.
    if (position.blockDepth == 0)
        throw ScriptException::Format("err file %d, line %d", position.scriptNumber, archive.script.Cursor());
    SkipToMarker(marker, false);
}

void MainExecutive::OpIfCompare()
{
    // The operators are cleared so that back() is this line's operator. The marker is optional and
    // defaults to 0.
    machine.args.operators.clear();
    const int32_t a = ReadValueArg();
    if (!machine.args.PushOperatorArg(position.currentLine))
        throw ScriptException::Format("err file %d, line %d", position.scriptNumber, archive.script.Cursor());
    const int32_t b = ReadValueArg();
    int32_t marker = 0;
    if (machine.args.PushNumberArg(position.currentLine)) marker = machine.args.numbers.back();
    bool holds = false;
    // '[' stands for <= and ']' for >=, and an unknown operator fails the test. With a at 3, '['
    // and b at 5, the test holds and the block runs.
    switch (machine.args.operators.back()) {
    case '!': holds = a != b; break;
    case '<': holds = a < b; break;
    case '=': holds = a == b; break;
    case '>': holds = a > b; break;
    case '[': holds = a <= b; break;
    case ']': holds = a >= b; break;
    default: break;
    }
    position.blockDepth = Wrap(int64_t{position.blockDepth} + 1);
    if (!holds) SkipToMarker(marker, true);
}

void MainExecutive::OpIf()
{
    const std::string field = ReadStringArg("");
    const int32_t marker = ReadIntArg("");
    // The text is scrambled with its length's low byte.
    const uint8_t k = static_cast<uint8_t>(field[0]);
    std::string text;
    for (size_t i = 0; i < k; ++i) {
        const char c = static_cast<char>(static_cast<uint8_t>(field[4 + i]) ^ k);
        if (c == '\0') break;
        text.push_back(c);
    }
    // Identifiers in the text are read through GetVariable; a result of 0 skips to the marker.
    const int32_t result = EvaluateConditionText(text, [this](int32_t id) { return GetVariable(id); });
    position.blockDepth = Wrap(int64_t{position.blockDepth} + 1);
    if (result == 0) SkipToMarker(marker, true);
}

void MainExecutive::JumpOnInputEvent(uint32_t message, int32_t wheelDelta)
{
    int32_t target = 0;
    if (jumps.timerJumpTarget != -1) {
        // The wait for a click or a timeout: any event is the click.
        target = jumps.inputEventArgs[0];
        jumps.timerJumpTarget = -1;
        jumps.timerJumpLine = -1;
    } else if (message == plat::WM_LBUTTONUP) {
        target = jumps.inputEventArgs[0];
    } else if (message == plat::WM_RBUTTONUP) {
        target = jumps.inputEventArgs[1];
    } else if (message == plat::WM_MOUSEWHEEL) {
        // Only the delta's low 16 bits count, taken as signed.
        target = static_cast<int16_t>(wheelDelta) < 0 ? jumps.inputEventArgs[2] : jumps.inputEventArgs[3];
    }
    waits.inputEventWait = 0;
    JumpToLineIndex(target);
}

void MainExecutive::TickTimerJump(int32_t milliseconds)
{
    // timerJumpLine accumulates elapsed milliseconds against the limit in timerJumpTarget. Once
    // the sum reaches the limit, the jump goes to inputEventArgs[1] and both are set back to -1.
    // Starting from 0, ticks of 400 against a limit of 1000 jump on the third tick, at 1200.
    jumps.timerJumpLine = Wrap(int64_t{jumps.timerJumpLine} + milliseconds);
    if (jumps.timerJumpTarget > jumps.timerJumpLine) return;
    const int32_t target = jumps.inputEventArgs[1];
    jumps.timerJumpTarget = -1;
    jumps.timerJumpLine = -1;
    waits.inputEventWait = 0;
    JumpToLineIndex(target);
}

void MainExecutive::OpCallNextInList()
{
    const int32_t dest = ReadVariableArg("");
    bool allEmpty = true;
    // The list counts as empty when every entry is -1, and also when it has no entries.
    for (int32_t id : calls.callList) allEmpty = allEmpty && id == -1;
    // A list read to its end acts as an empty entry.
    if (calls.callListSwitch == -1 || allEmpty || calls.callListIndex < 0 ||
        calls.callListIndex >= static_cast<int32_t>(calls.callList.size())) {
        SetVariable(dest, 0);
        return;
    }
    // The index moves past a -1 entry too, so the next call reads the entry after it.
    const int32_t id = calls.callList[static_cast<size_t>(calls.callListIndex++)];
    if (id == -1) {
        SetVariable(dest, 0);
        return;
    }
    // dest gets 9999 when the called entry is the last before the end or a -1, and 1 otherwise.
    // With {5, 7, -1}, the calls give 1 for 5, 9999 for 7, then 0.
    const bool last = calls.callListIndex >= static_cast<int32_t>(calls.callList.size()) ||
                      calls.callList[static_cast<size_t>(calls.callListIndex)] == -1;
    SetVariable(dest, last ? 9999 : 1);
    PushCallFrame(archive.script.Cursor());
    SwitchScriptFile(id);
}

// The script named on the command line, entered as a subroutine of the
// start script before its first line.
void MainExecutive::EnterStartupScript(int32_t id)
{
    // The frame records the start script's cursor, so the start script runs once the named one
    // returns.
    PushCallFrame(archive.script.Cursor());
    // The load bypasses SwitchScriptFile, so lineDone and the text position are left as they are.
    if (!archive.LoadScriptById(id)) throw ScriptException("開始スクリプトを開けません");
    position.scriptNumber = id;
    textWindow.EnterClickWait();
}
