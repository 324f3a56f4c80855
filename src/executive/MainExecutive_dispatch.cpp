// The opcode dispatcher, its filter for the skip to the next choice, the
// typed operand readers and the text-line handling.

#include <array>

#include "common/ScriptException.h"
#include "executive/MainExecutive.h"
#include "executive/Opcode.h"

namespace {

constexpr int32_t kFirstCode = Code(Opcode::TextLine);
constexpr int32_t kLastCode = Code(Opcode::NoEffect165);
// The table covers every code from TextLine to NoEffect165 as one block; code c sits at index c -
// kFirstCode, so codes 100 to 102 would need 102 - 100 + 1 = 3 slots.
constexpr size_t kTableSize = kLastCode - kFirstCode + 1;

// Suppressed while the skip to the next choice runs; 113 and 140 to 142 have
// no command.
constexpr Opcode kFilteredCodes[] = {
    Opcode::TextLine, Opcode::ShowTextWindow, Opcode::HideTextWindow, Opcode::MaskTransition,
    Opcode::CloseSelectionWindow, Opcode::ResetScreen, Opcode::PlayVoice, Opcode::PlayBgm, Opcode::StopBgm,
    Opcode::PlaySe, Opcode::WaitForInputEvent, Opcode::Flash, Opcode::Shake, Opcode::WaitClick, Opcode::PlayMovie,
    Opcode::FadeOutBgm, Opcode::PlayAnimation, Opcode::WaitClickKeepPage, Opcode::WaitForClickOrTimeout,
    Opcode::ColorFlash, Opcode::ZoomPulse, Opcode::SetOverlayPicture, Opcode{113}, Opcode::PlayStream, Opcode{140},
    Opcode{141}, Opcode{142}, Opcode::LayerCommand,
};

} // namespace

// Builds the handler table on first use as a function-local static initialised once, and returns a
// pointer to its first slot; callers must check that a code lies between kFirstCode and kLastCode
// before indexing, since the pointer carries no size. Several opcodes share one handler, such as
// the four arithmetic codes and the B variants of the choice and popup parameter setters.
const MainExecutive::CommandHandler* MainExecutive::CommandTable()
{
    static const std::array<CommandHandler, kTableSize> table = [] {
        std::array<CommandHandler, kTableSize> t;
        // Codes without a command stay empty.
        t.fill(nullptr);
        // Every opcode passed here must lie within the range, because the index is computed
        // without a check; a later set for the same code overwrites an earlier one.
        auto set = [&t](Opcode op, CommandHandler h) { t[static_cast<size_t>(Code(op) - kFirstCode)] = h; };
        set(Opcode::TextLine, &MainExecutive::OpTextLine);
        set(Opcode::JumpToScript, &MainExecutive::OpJumpToScript);
        set(Opcode::JumpToLine, &MainExecutive::JumpToLine);
        set(Opcode::CallScript, &MainExecutive::CallScript);
        set(Opcode::LetVariable, &MainExecutive::OpLetVariable);
        for (Opcode op :
             {Opcode::AddVariables, Opcode::SubtractVariables, Opcode::MultiplyVariables, Opcode::DivideVariables})
            set(op, &MainExecutive::OpArithVariable);
        set(Opcode::IfCompare, &MainExecutive::OpIfCompare);
        set(Opcode::JumpToMarker, &MainExecutive::OpJumpToMarker);
        set(Opcode::EndBlock, &MainExecutive::OpEndBlock);
        set(Opcode::JumpToScriptLine, &MainExecutive::JumpToScriptLine);
        set(Opcode::EndPage, &MainExecutive::OpEndPage);
        set(Opcode::WriteGlobalSave, &MainExecutive::OpWriteGlobalSave);
        set(Opcode::OpenSaveScreen, &MainExecutive::OpenSaveScreen);
        set(Opcode::OpenLoadScreen, &MainExecutive::OpenLoadScreen);
        set(Opcode::QuickSave, &MainExecutive::QuickSave);
        set(Opcode::QuickLoad, &MainExecutive::QuickLoad);
        set(Opcode::Return, &MainExecutive::OpReturn);
        set(Opcode::ReturnFromMenuScript, &MainExecutive::OpReturnFromMenuScript);
        set(Opcode::ReturnToTitle, &MainExecutive::ReturnToTitle);
        set(Opcode::ReturnFromMenuScriptAndReset, &MainExecutive::OpReturnFromMenuScriptAndReset);
        set(Opcode::DeclareLocal, &MainExecutive::OpDeclareLocal);
        set(Opcode::ArraySet, &MainExecutive::ArraySet);
        set(Opcode::ArrayGet, &MainExecutive::ArrayGet);
        set(Opcode::TableLookup, &MainExecutive::OpTableLookup);
        set(Opcode::If, &MainExecutive::OpIf);
        set(Opcode::WaitFromMark, &MainExecutive::OpWaitFromMark);
        set(Opcode::StoreVariableToSlot, &MainExecutive::OpStoreVariableToSlot);
        set(Opcode::Interpolate, &MainExecutive::OpInterpolate);
        set(Opcode::Random, &MainExecutive::OpRandom);
        set(Opcode::CopyArray, &MainExecutive::OpCopyArray);
        set(Opcode::CallNextInList, &MainExecutive::OpCallNextInList);
        set(Opcode::PlayVoice, &MainExecutive::OpPlayVoice);
        set(Opcode::PlayVoicePlain, &MainExecutive::OpPlayVoicePlain);
        set(Opcode::ReplayVoice, &MainExecutive::OpReplayVoice);
        set(Opcode::StopVoice, &MainExecutive::OpStopVoice);
        set(Opcode::PlaySe, &MainExecutive::OpPlaySe);
        set(Opcode::StopSe, &MainExecutive::OpStopSe);
        set(Opcode::LoopSe, &MainExecutive::OpLoopSe);
        set(Opcode::PlayBgVoice, &MainExecutive::OpPlayBgVoice);
        set(Opcode::PlayBgm, &MainExecutive::OpPlayBgm);
        set(Opcode::StopBgm, &MainExecutive::OpStopBgm);
        set(Opcode::FadeOutBgm, &MainExecutive::OpFadeOutBgm);
        set(Opcode::PlayLineVoice, &MainExecutive::OpPlayLineVoice);
        set(Opcode::PlayStream, &MainExecutive::OpPlayStream);
        set(Opcode::PlayStreamFadeIn, &MainExecutive::OpPlayStreamFadeIn);
        set(Opcode::StopStream, &MainExecutive::OpStopStream);
        set(Opcode::ShowTextWindow, &MainExecutive::OpShowTextWindow);
        set(Opcode::ClearTextPage, &MainExecutive::OpClearTextPage);
        set(Opcode::HideTextWindow, &MainExecutive::OpHideTextWindow);
        set(Opcode::WaitIconRestartOff, &MainExecutive::OpWaitIconRestartOff);
        set(Opcode::WaitIconRestartOn, &MainExecutive::OpWaitIconRestartOn);
        set(Opcode::HistoryPageBack, &MainExecutive::OpHistoryPageBack);
        set(Opcode::SuspendFontSize, &MainExecutive::OpSuspendFontSize);
        set(Opcode::RefreshTextWindow, &MainExecutive::OpRefreshTextWindow);
        set(Opcode::ResumeFontSize, &MainExecutive::OpResumeFontSize);
        set(Opcode::SetTitleLine, &MainExecutive::OpSetTitleLine);
        set(Opcode::OpenSystemScreen, &MainExecutive::OpOpenSystemScreen);
        set(Opcode::OpenPanelScreen, &MainExecutive::OpOpenPanelScreen);
        set(Opcode::IgnoreString, &MainExecutive::OpIgnoreString);
        set(Opcode::NewPageKeepFace, &MainExecutive::OpNewPageKeepFace);
        set(Opcode::WaitClick, &MainExecutive::OpWaitClick);
        set(Opcode::Quit, &MainExecutive::OpQuit);
        set(Opcode::OpenTextWindowA, &MainExecutive::OpOpenTextWindowA);
        set(Opcode::OpenTextWindowB, &MainExecutive::OpOpenTextWindowB);
        set(Opcode::TextModeOn, &MainExecutive::OpTextModeOn);
        set(Opcode::TextModeOff, &MainExecutive::OpTextModeOff);
        set(Opcode::TextModeRestore, &MainExecutive::OpTextModeRestore);
        set(Opcode::WaitClickKeepPage, &MainExecutive::OpWaitClickKeepPage);
        set(Opcode::HistoryPageForward, &MainExecutive::OpHistoryPageForward);
        set(Opcode::Wait, &MainExecutive::OpWait);
        set(Opcode::WaitForInputEvent, &MainExecutive::OpWaitForInputEvent);
        set(Opcode::FastSkipIfAllowed, &MainExecutive::OpFastSkipIfAllowed);
        set(Opcode::SysStop, &MainExecutive::OpSysStop);
        set(Opcode::WaitForClickOrTimeout, &MainExecutive::OpWaitForClickOrTimeout);
        set(Opcode::SkipOn, &MainExecutive::OpSkipOn);
        set(Opcode::SkipOff, &MainExecutive::OpSkipOff);
        set(Opcode::LockMenuInput, &MainExecutive::OpLockMenuInput);
        set(Opcode::UnlockMenuInput, &MainExecutive::OpUnlockMenuInput);
        set(Opcode::EndSkipModes, &MainExecutive::OpEndSkipModes);
        set(Opcode::AskSkipToNextChoice, &MainExecutive::OpAskSkipToNextChoice);
        set(Opcode::SetNoMoreChoices, &MainExecutive::OpSetNoMoreChoices);
        set(Opcode::AskSkipToUnread, &MainExecutive::OpAskSkipToUnread);
        set(Opcode::AskSkipToNextChoiceB, &MainExecutive::OpAskSkipToNextChoiceB);
        set(Opcode::EndSkipToChoice, &MainExecutive::OpEndSkipToChoice);
        set(Opcode::RestoreAutoMode, &MainExecutive::OpRestoreAutoMode);
        set(Opcode::ToggleAutoMode, &MainExecutive::OpToggleAutoMode);
        // Pictures, transitions and effects.
        set(Opcode::FillScreen, &MainExecutive::OpFillScreen);
        set(Opcode::StashSprite, &MainExecutive::OpStashSprite);
        set(Opcode::RestoreStashedSprites, &MainExecutive::OpRestoreStashedSprites);
        set(Opcode::StopAnimation, &MainExecutive::OpStopAnimation);
        set(Opcode::MaskTransition, &MainExecutive::OpMaskTransition);
        set(Opcode::ResetScreen, &MainExecutive::OpResetScreen);
        set(Opcode::SetBackgroundColor, &MainExecutive::OpSetBackgroundColor);
        set(Opcode::HideLevels, &MainExecutive::OpHideLevels);
        set(Opcode::ShowLevels, &MainExecutive::OpShowLevels);
        set(Opcode::ShowLevelsAtOnce, &MainExecutive::OpShowLevelsAtOnce);
        set(Opcode::Flash, &MainExecutive::OpFlash);
        set(Opcode::Shake, &MainExecutive::OpShake);
        set(Opcode::ShowClickableLayers, &MainExecutive::OpShowClickableLayers);
        set(Opcode::HideClickableLayers, &MainExecutive::OpHideClickableLayers);
        set(Opcode::PlayMovie, &MainExecutive::OpPlayMovie);
        set(Opcode::PlayAnimation, &MainExecutive::OpPlayAnimation);
        set(Opcode::SaveAndStopClips, &MainExecutive::OpSaveAndStopClips);
        set(Opcode::RestoreClips, &MainExecutive::OpRestoreClips);
        set(Opcode::BaseLayerTransitionWithValue, &MainExecutive::OpBaseLayerTransitionWithValue);
        set(Opcode::BaseLayerTransition, &MainExecutive::OpBaseLayerTransition);
        set(Opcode::ColorFlash, &MainExecutive::OpColorFlash);
        set(Opcode::ZoomPulse, &MainExecutive::OpZoomPulse);
        set(Opcode::SetOverlayPicture, &MainExecutive::OpSetOverlayPicture);
        set(Opcode::QueryLayer, &MainExecutive::OpQueryLayer);
        set(Opcode::SetSpareDrawFlag, &MainExecutive::OpSetSpareDrawFlag);
        set(Opcode::ClearSpareDrawFlag, &MainExecutive::OpClearSpareDrawFlag);
        set(Opcode::SetClickJumpLine, &MainExecutive::OpSetClickJumpLine);
        set(Opcode::ClearClickJumpLine, &MainExecutive::OpClearClickJumpLine);
        set(Opcode::TakeScreenshot, &MainExecutive::OpTakeScreenshot);
        set(Opcode::PreparePngRowBuffer, &MainExecutive::OpPreparePngRowBuffer);
        set(Opcode::PauseWobble, &MainExecutive::OpPauseWobble);
        set(Opcode::ResumeWobble, &MainExecutive::OpResumeWobble);
        set(Opcode::StartTimeline, &MainExecutive::OpStartTimeline);
        set(Opcode::WaitForMotions, &MainExecutive::OpWaitForMotions);
        set(Opcode::FreezeDrawing, &MainExecutive::OpFreezeDrawing);
        set(Opcode::UnfreezeDrawing, &MainExecutive::OpUnfreezeDrawing);
        set(Opcode::SetToneCurve, &MainExecutive::OpSetToneCurve);
        set(Opcode::NoEffect165, &MainExecutive::OpNoEffect165);
        // Choices and selection pages.
        set(Opcode::OpenChoiceKind1, &MainExecutive::OpOpenChoiceKind1);
        set(Opcode::SetChoiceParam, &MainExecutive::OpSetChoiceParam);
        set(Opcode::WaitChoiceToVariable, &MainExecutive::OpWaitChoiceToVariable);
        set(Opcode::OpenChoiceKind2, &MainExecutive::OpOpenChoiceKind2);
        set(Opcode::SetChoiceParamB, &MainExecutive::OpSetChoiceParam);
        set(Opcode::WaitChoice, &MainExecutive::OpWaitChoice);
        set(Opcode::OpenSelectionWindow, &MainExecutive::OpOpenSelectionWindow);
        set(Opcode::CloseSelectionWindow, &MainExecutive::OpCloseSelectionWindow);
        set(Opcode::OpenSelectionWindowValue, &MainExecutive::OpOpenSelectionWindowValue);
        set(Opcode::MarkSelectionItem, &MainExecutive::OpMarkSelectionItem);
        set(Opcode::OpenPopupKind3, &MainExecutive::OpOpenPopupKind3);
        set(Opcode::SetPopupKind3Param, &MainExecutive::OpSetPopupKind3Param);
        set(Opcode::WaitPopupKind3ToVariable, &MainExecutive::OpWaitPopupKind3ToVariable);
        set(Opcode::AskReturnToTitle, &MainExecutive::OpAskReturnToTitle);
        set(Opcode::SetPopupKind3Param2, &MainExecutive::OpSetPopupKind3Param2);
        set(Opcode::OpenPopupKind3Alt, &MainExecutive::OpOpenPopupKind3Alt);
        set(Opcode::SetPopupKind3ParamB, &MainExecutive::OpSetPopupKind3Param);
        set(Opcode::WaitPopupKind3, &MainExecutive::OpWaitPopupKind3);
        set(Opcode::SetPopupKind3Param2B, &MainExecutive::OpSetPopupKind3Param2);
        set(Opcode::ShowSelectionWindow, &MainExecutive::OpShowSelectionWindow);
        set(Opcode::OpenPopupKind3Ex, &MainExecutive::OpOpenPopupKind3Ex);
        set(Opcode::SetPopupKind3ParamFromValue, &MainExecutive::OpSetPopupKind3ParamFromValue);
        set(Opcode::WaitPopupKind3VariableOnly, &MainExecutive::OpWaitPopupKind3VariableOnly);
        set(Opcode::OpenPopupKind4, &MainExecutive::OpOpenPopupKind4);
        set(Opcode::SetPopupKind4Param, &MainExecutive::OpSetPopupKind4Param);
        set(Opcode::WaitPopupKind4ToVariable, &MainExecutive::OpWaitPopupKind4ToVariable);
        return t;
    }();
    return table.data();
}

// Reports Built for the layer command code, which is dispatched outside the table, and for any
// code whose slot holds a handler; codes outside the range or with an empty slot report None.
// ExecuteCommand applies the same checks in the same order, so the two agree on which codes run.
CommandState MainExecutive::CommandStateOf(int32_t code)
{
    if (code == kLayerCommandCode) return CommandState::Built;
    if (code < kFirstCode || code > kLastCode) return CommandState::None;
    const CommandHandler h = CommandTable()[code - kFirstCode];
    return h ? CommandState::Built : CommandState::None;
}

void MainExecutive::ExecuteCommand(int32_t code)
{
    // Operand lists are emptied before each command, so the Read*Arg helpers can take their value
    // from back() knowing the current command pushed it.
    machine.args.Clear();
    // While filtering is active a listed code is consumed here and returns before commandCode is
    // updated, so commandCode keeps the code of the last command that was not filtered.
    if (modes.Filtering() && FilterOpWhileSkippingToChoice(code)) return;
    // Set before any handler runs, so the handler can read which code invoked it.
    commandCode = code;
    // The layer command is checked before the range test and never goes through the table.
    if (code == kLayerCommandCode) {
        OpLayerCommand();
        return;
    }
    // Codes outside the table and codes with an empty slot are ignored silently; no error is
    // raised.
    if (code < kFirstCode || code > kLastCode) return;
    if (const CommandHandler h = CommandTable()[code - kFirstCode]) (this->*h)();
}

// Returns 1 when the code is in kFilteredCodes, telling ExecuteCommand not to run it, and 0
// otherwise. Most listed codes are simply dropped; the layer command and the screen reset run
// their skip variants, and text window show and hide keep only the windowShown flag, so it follows
// the script even though nothing is drawn.
int MainExecutive::FilterOpWhileSkippingToChoice(int32_t code)
{
    bool listed = false;
    // A linear scan over the list; after a match the || skips the remaining comparisons, but the
    // loop still runs to the end.
    for (Opcode c : kFilteredCodes) listed = listed || Code(c) == code;
    if (!listed) return 0;
    switch (static_cast<Opcode>(code)) {
    case Opcode::LayerCommand: SkipLayerCommand(); break;
    case Opcode::ShowTextWindow: textWindow.windowShown = 1; break;
    case Opcode::HideTextWindow: textWindow.windowShown = 0; break;
    case Opcode::ResetScreen: SkipResetScreen(); break;
    default: break;
    }
    return 1;
}

// Always throws; the message carries the label, the current script number and the script cursor,
// so a bad operand can be located in the script.
void MainExecutive::ThrowArgumentError(const char* label) const
{
    throw ScriptException::Format("%s file %d, line %d", label, position.scriptNumber, archive.script.Cursor());
}

int32_t MainExecutive::ReadIntArg(const char* label)
{
    // Parses one number from the current line and appends it; a failed parse throws, so the
    // returned value is always the one just pushed.
    if (!machine.args.PushNumberArg(position.currentLine)) ThrowArgumentError(label);
    return machine.args.numbers.back();
}

int32_t MainExecutive::ReadVariableArg(const char* label)
{
    // Same pattern for a variable address, which is returned as pushed and not resolved to its
    // value.
    if (!machine.args.PushAddressArg(position.currentLine)) ThrowArgumentError(label);
    return machine.args.variables.back();
}

const std::string& MainExecutive::ReadStringArg(const char* label)
{
    if (!machine.args.PushStringArg(position.currentLine)) ThrowArgumentError(label);
    return machine.args.strings.back();
}

// Tries a literal number first and a variable address second, returning 0 or 1 to say which list
// received the operand; if neither parses, ThrowArgumentError throws, so the end of the function
// is never reached.
int MainExecutive::ReadIntOrVariableArg(const char* label)
{
    if (machine.args.PushNumberArg(position.currentLine)) return 0;
    if (machine.args.PushAddressArg(position.currentLine)) return 1;
    ThrowArgumentError(label);
}

int32_t MainExecutive::ReadValueArg(const char* label)
{
    // Resolves either kind to a value: a literal is returned as is, a variable is read through
    // GetVariable.
    if (ReadIntOrVariableArg(label) == 0) return machine.args.numbers.back();
    return GetVariable(machine.args.variables.back());
}

// Handles a text line according to the active modes. With a choice open and its window not yet
// shown, the line becomes a choice item and is marked done. Skip to choice marks the line done
// without laying it out. Skip to unread, when no choice is open, lays the whole message out at
// once and marks it done only when that returns 0. Otherwise lineDone is left for the normal text
// flow.
void MainExecutive::OpTextLine()
{
    if (waits.choiceOpen) {
        const CSelectWin* window = nullptr;
        // Kinds 1 and 2 share the choice window, 3 uses the popup and 4 the selection popup; any
        // other kind leaves window null and so takes the item branch below.
        switch (textWindow.state.choiceKind) {
        case 1:
        case 2: window = &textWindow.choiceWindow; break;
        case 3: window = &textWindow.popupWindow; break;
        case 4: window = &textWindow.selectpopWindow; break;
        default: break;
        }
        if (!window || !window->shown) {
            OpLineEnd();
            // The line is marked done after OpLineEnd, so no text is laid out for an item line,
            // even when OpLineEnd added nothing for an unknown kind.
            machine.args.lineDone = 1;
            return;
        }
    }
    if (modes.SkipToChoice()) {
        machine.args.lineDone = 1;
    } else if (modes.SkipToUnread() && !waits.choiceOpen) {
        // A nonzero result leaves lineDone unset, so the line is not finished yet.
        if (textWindow.LayoutMessageAtOnce(compositor, windowHandle, position.currentLine, frameClock.frameDelta,
                                           VoiceActive()) == 0)
            machine.args.lineDone = 1;
    }
}

// Appends the current line as an item to the window matching choiceKind, with the same kind
// mapping as OpTextLine; other kinds are ignored.
void MainExecutive::OpLineEnd()
{
    switch (textWindow.state.choiceKind) {
    case 1:
    case 2: textWindow.choiceWindow.AddItemFromLine(position.currentLine); break;
    case 3: textWindow.popupWindow.AddItemFromLine(position.currentLine); break;
    case 4: textWindow.selectpopWindow.AddItemFromLine(position.currentLine); break;
    default: break;
    }
}

// Does nothing unless a page end is pending; otherwise it starts a new text page, clears the
// pending flag so a repeated EndPage does nothing, and pushes the page to the backlog.
void MainExecutive::OpEndPage()
{
    if (!textWindow.state.pageEnd) return;
    textWindow.NewTextPage();
    textWindow.state.pageEnd = 0;
    textWindow.PushPageToBacklog();
}

void MainExecutive::OpWriteGlobalSave() { WriteGlobalSave(); }
