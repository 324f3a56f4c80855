// Stand-ins for the executive's operations that the input handling, the
// command parts and the save subsystem build. Each does the least that lets
// the program run: nothing that pretends to be the real operation.

#include "common/ScriptException.h"
#include "executive/MainExecutive.h"
#include "platform/window/Window.h"

void MainExecutive::EnterStartupScript(int32_t id)
{
    CallFrame frame;
    frame.scriptNumber = position.scriptNumber;
    frame.lineIndex = archive.script.Cursor();
    frame.blockDepth = position.blockDepth;
    frame.localCount = scriptVariables.localVariableCount;
    frame.locals = scriptVariables.localVariables;
    position.callStack.push_back(std::move(frame));
    ++machine.callCounter;
    scriptVariables.localVariables.clear();
    scriptVariables.localVariableCount = 0;
    if (!archive.LoadScriptById(id)) throw ScriptException("開始スクリプトを開けません");
    position.scriptNumber = id;
    textWindow.EnterClickWait();
}



void MainExecutive::LeaveScreenMode()
{
    engineMode = previousMode;
    textWindow.menuScript = 0;
    if (textWindow.state.workingText.empty()) textWindow.state.workingText = textWindow.savedPageText;
    SetCachedMoviesRunning(archive, 1);
}
