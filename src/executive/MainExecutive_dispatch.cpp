// The opcode dispatcher, its filter for the skip to the next choice, the
// typed operand readers and the text-line handling.

#include <array>

#include "common/ScriptException.h"
#include "executive/MainExecutive.h"

namespace {

constexpr int32_t kFirstCode = -1;
constexpr int32_t kLastCode = 165;
constexpr size_t kTableSize = kLastCode - kFirstCode + 1;

// Codes the table gives no command.
constexpr int32_t kCodesWithoutCommand[] = {12, 14, 15, 20, 38, 78, 88, 89, 113, 133, 140, 141, 142, 160};

// Suppressed while the skip to the next choice runs.
constexpr int32_t kFilteredCodes[] = {-1, 13, 29, 32, 33, 35, 43, 44, 45, 46, 50, 66, 67, 70,
                                      72, 73, 79, 87, 100, 110, 111, 112, 113, 138, 140, 141, 142, 9999};

} // namespace

const MainExecutive::CommandHandler* MainExecutive::CommandTable()
{
    static const std::array<CommandHandler, kTableSize> table = [] {
        std::array<CommandHandler, kTableSize> t;
        t.fill(&MainExecutive::OpNotYetBuilt);
        for (int32_t code : kCodesWithoutCommand) t[static_cast<size_t>(code - kFirstCode)] = nullptr;
        auto set = [&t](int32_t code, CommandHandler h) { t[static_cast<size_t>(code - kFirstCode)] = h; };
        set(-1, &MainExecutive::OpTextLine);
        set(0, &MainExecutive::OpJumpToScript);
        set(1, &MainExecutive::JumpToLine);
        set(2, &MainExecutive::CallScript);
        set(3, &MainExecutive::OpLetVariable);
        for (int32_t code = 4; code <= 7; ++code) set(code, &MainExecutive::OpArithVariable);
        set(8, &MainExecutive::OpIfCompare);
        set(9, &MainExecutive::OpJumpToMarker);
        set(10, &MainExecutive::OpEndBlock);
        set(11, &MainExecutive::JumpToScriptLine);
        set(30, &MainExecutive::OpEndPage);
        set(34, &MainExecutive::OpWriteGlobalSave);
        set(63, &MainExecutive::OpenSaveScreen);
        set(64, &MainExecutive::OpenLoadScreen);
        set(85, &MainExecutive::QuickSave);
        set(86, &MainExecutive::QuickLoad);
        set(54, &MainExecutive::OpReturn);
        set(62, &MainExecutive::OpReturnFromMenuScript);
        set(74, &MainExecutive::ReturnToTitle);
        set(76, &MainExecutive::OpReturnFromMenuScriptAndReset);
        set(77, &MainExecutive::OpDeclareLocal);
        set(124, &MainExecutive::ArraySet);
        set(125, &MainExecutive::ArrayGet);
        set(137, &MainExecutive::OpTableLookup);
        set(139, &MainExecutive::OpIf);
        set(143, &MainExecutive::OpWaitFromMark);
        set(144, &MainExecutive::OpStoreVariableToSlot);
        set(145, &MainExecutive::OpInterpolate);
        set(146, &MainExecutive::OpRandom);
        set(147, &MainExecutive::OpCopyArray);
        set(161, &MainExecutive::OpCallNextInList);
        set(43, &MainExecutive::OpPlayVoice);
        set(109, &MainExecutive::OpPlayVoicePlain);
        set(158, &MainExecutive::OpReplayVoice);
        set(97, &MainExecutive::OpStopVoice);
        set(46, &MainExecutive::OpPlaySe);
        set(98, &MainExecutive::OpStopSe);
        set(114, &MainExecutive::OpLoopSe);
        set(150, &MainExecutive::OpPlayBgVoice);
        set(44, &MainExecutive::OpPlayBgm);
        set(45, &MainExecutive::OpStopBgm);
        set(73, &MainExecutive::OpFadeOutBgm);
        set(99, &MainExecutive::OpPlayLineVoice);
        set(138, &MainExecutive::OpPlayStream);
        set(131, &MainExecutive::OpPlayStreamFadeIn);
        set(132, &MainExecutive::OpStopStream);
        set(13, &MainExecutive::OpShowTextWindow);
        set(24, &MainExecutive::OpClearTextPage);
        set(29, &MainExecutive::OpHideTextWindow);
        set(51, &MainExecutive::OpWaitIconRestartOff);
        set(52, &MainExecutive::OpWaitIconRestartOn);
        set(53, &MainExecutive::OpHistoryPageBack);
        set(55, &MainExecutive::OpSuspendFontSize);
        set(56, &MainExecutive::OpRefreshTextWindow);
        set(57, &MainExecutive::OpResumeFontSize);
        set(59, &MainExecutive::OpSetTitleLine);
        set(157, &MainExecutive::OpOpenSystemScreen);
        set(159, &MainExecutive::OpOpenPanelScreen);
        set(60, &MainExecutive::OpIgnoreString);
        set(61, &MainExecutive::OpNewPageKeepFace);
        set(70, &MainExecutive::OpWaitClick);
        set(71, &MainExecutive::OpQuit);
        set(80, &MainExecutive::OpOpenTextWindowA);
        set(81, &MainExecutive::OpOpenTextWindowB);
        set(82, &MainExecutive::OpTextModeOn);
        set(83, &MainExecutive::OpTextModeOff);
        set(84, &MainExecutive::OpTextModeRestore);
        set(87, &MainExecutive::OpWaitClickKeepPage);
        set(95, &MainExecutive::OpHistoryPageForward);
        set(31, &MainExecutive::OpWait);
        set(50, &MainExecutive::OpWaitForInputEvent);
        set(58, &MainExecutive::OpFastSkipIfAllowed);
        set(75, &MainExecutive::OpSysStop);
        set(100, &MainExecutive::OpWaitForClickOrTimeout);
        set(101, &MainExecutive::OpSkipOn);
        set(102, &MainExecutive::OpSkipOff);
        set(107, &MainExecutive::OpLockMenuInput);
        set(108, &MainExecutive::OpUnlockMenuInput);
        set(116, &MainExecutive::OpEndSkipModes);
        set(117, &MainExecutive::OpAskSkipToNextChoice);
        set(118, &MainExecutive::OpSetNoMoreChoices);
        set(119, &MainExecutive::OpAskSkipToUnread);
        set(153, &MainExecutive::OpAskSkipToNextChoiceB);
        set(154, &MainExecutive::OpEndSkipToChoice);
        set(126, &MainExecutive::OpRestoreAutoMode);
        set(130, &MainExecutive::OpToggleAutoMode);
        // Pictures, transitions and effects.
        set(16, &MainExecutive::OpFillScreen);
        set(25, &MainExecutive::OpStashSprite);
        set(26, &MainExecutive::OpRestoreStashedSprites);
        set(27, &MainExecutive::OpStopAnimation);
        set(32, &MainExecutive::OpMaskTransition);
        set(35, &MainExecutive::OpResetScreen);
        set(39, &MainExecutive::OpSetBackgroundColor);
        set(47, &MainExecutive::OpHideLevels);
        set(48, &MainExecutive::OpShowLevels);
        set(49, &MainExecutive::OpShowLevelsAtOnce);
        set(66, &MainExecutive::OpFlash);
        set(67, &MainExecutive::OpShake);
        set(68, &MainExecutive::OpShowClickableLayers);
        set(69, &MainExecutive::OpHideClickableLayers);
        set(72, &MainExecutive::OpPlayMovie);
        set(79, &MainExecutive::OpPlayAnimation);
        set(103, &MainExecutive::OpSaveAndStopClips);
        set(104, &MainExecutive::OpRestoreClips);
        set(105, &MainExecutive::OpBaseLayerTransitionWithValue);
        set(106, &MainExecutive::OpBaseLayerTransition);
        set(110, &MainExecutive::OpColorFlash);
        set(111, &MainExecutive::OpZoomPulse);
        set(112, &MainExecutive::OpSetOverlayPicture);
        set(115, &MainExecutive::OpQueryLayer);
        set(120, &MainExecutive::OpSetSpareDrawFlag);
        set(121, &MainExecutive::OpClearSpareDrawFlag);
        set(122, &MainExecutive::OpSetClickJumpLine);
        set(123, &MainExecutive::OpClearClickJumpLine);
        set(148, &MainExecutive::OpTakeScreenshot);
        set(149, &MainExecutive::OpPreparePngRowBuffer);
        set(151, &MainExecutive::OpPauseWobble);
        set(152, &MainExecutive::OpResumeWobble);
        set(155, &MainExecutive::OpStartTimeline);
        set(156, &MainExecutive::OpWaitForMotions);
        set(162, &MainExecutive::OpFreezeDrawing);
        set(163, &MainExecutive::OpUnfreezeDrawing);
        set(164, &MainExecutive::OpSetToneCurve);
        set(165, &MainExecutive::OpNoEffect165);
        // Choices and selection pages.
        set(17, &MainExecutive::OpOpenChoiceKind1);
        set(18, &MainExecutive::OpSetChoiceParam);
        set(19, &MainExecutive::OpWaitChoiceToVariable);
        set(21, &MainExecutive::OpOpenChoiceKind2);
        set(22, &MainExecutive::OpSetChoiceParam);
        set(23, &MainExecutive::OpWaitChoice);
        set(28, &MainExecutive::OpOpenSelectionWindow);
        set(33, &MainExecutive::OpCloseSelectionWindow);
        set(36, &MainExecutive::OpOpenSelectionWindowValue);
        set(37, &MainExecutive::OpMarkSelectionItem);
        set(40, &MainExecutive::OpOpenPopupKind3);
        set(41, &MainExecutive::OpSetPopupKind3Param);
        set(42, &MainExecutive::OpWaitPopupKind3ToVariable);
        set(65, &MainExecutive::OpAskReturnToTitle);
        set(90, &MainExecutive::OpSetPopupKind3Param2);
        set(91, &MainExecutive::OpOpenPopupKind3Alt);
        set(92, &MainExecutive::OpSetPopupKind3Param);
        set(93, &MainExecutive::OpWaitPopupKind3);
        set(94, &MainExecutive::OpSetPopupKind3Param2);
        set(96, &MainExecutive::OpShowSelectionWindow);
        set(127, &MainExecutive::OpOpenPopupKind3Ex);
        set(128, &MainExecutive::OpSetPopupKind3ParamFromValue);
        set(129, &MainExecutive::OpWaitPopupKind3VariableOnly);
        set(134, &MainExecutive::OpOpenPopupKind4);
        set(135, &MainExecutive::OpSetPopupKind4Param);
        set(136, &MainExecutive::OpWaitPopupKind4ToVariable);
        return t;
    }();
    return table.data();
}

CommandState MainExecutive::CommandStateOf(int32_t code)
{
    if (code == kLayerCommandCode) return CommandState::Built;
    if (code < kFirstCode || code > kLastCode) return CommandState::None;
    const CommandHandler h = CommandTable()[code - kFirstCode];
    if (!h) return CommandState::None;
    return h == &MainExecutive::OpNotYetBuilt ? CommandState::NotBuilt : CommandState::Built;
}

void MainExecutive::ExecuteCommand(int32_t code)
{
    args.Clear();
    if (skipToChoiceFilter && FilterOpWhileSkippingToChoice(code)) return;
    commandCode = code;
    if (code == kLayerCommandCode) {
        OpLayerCommand();
        return;
    }
    if (code < kFirstCode || code > kLastCode) return;
    if (const CommandHandler h = CommandTable()[code - kFirstCode]) (this->*h)();
}

int MainExecutive::FilterOpWhileSkippingToChoice(int32_t code)
{
    bool listed = false;
    for (int32_t c : kFilteredCodes) listed = listed || c == code;
    if (!listed) return 0;
    switch (code) {
    case kLayerCommandCode: SkipLayerCommand(); break;
    case 13: textWindow.windowShown = 1; break;
    case 29: textWindow.windowShown = 0; break;
    case 35: SkipResetScreen(); break;
    default: break;
    }
    return 1;
}

// Commands whose bodies come with the parts they belong to: until then the
// line passes without effect.
void MainExecutive::OpNotYetBuilt() {}

void MainExecutive::ThrowArgumentError(const char* label) const
{
    throw ScriptException::Format("%s file %d, line %d", label, scriptNumber, archive.script.Cursor());
}

int32_t MainExecutive::ReadIntArg(const char* label)
{
    if (!args.PushNumberArg(currentLine)) ThrowArgumentError(label);
    return args.numbers.back();
}

int32_t MainExecutive::ReadVariableArg(const char* label)
{
    if (!args.PushAddressArg(currentLine)) ThrowArgumentError(label);
    return args.variables.back();
}

const std::string& MainExecutive::ReadStringArg(const char* label)
{
    if (!args.PushStringArg(currentLine)) ThrowArgumentError(label);
    return args.strings.back();
}

int MainExecutive::ReadIntOrVariableArg(const char* label)
{
    if (args.PushNumberArg(currentLine)) return 0;
    if (args.PushAddressArg(currentLine)) return 1;
    ThrowArgumentError(label);
}

int32_t MainExecutive::ReadValueArg(const char* label)
{
    if (ReadIntOrVariableArg(label) == 0) return args.numbers.back();
    return GetVariable(args.variables.back());
}

void MainExecutive::OpTextLine()
{
    if (choiceOpen) {
        const CSelectWin* window = nullptr;
        switch (textWindow.state.choiceKind) {
        case 1:
        case 2: window = &textWindow.choiceWindow; break;
        case 3: window = &textWindow.popupWindow; break;
        case 4: window = &textWindow.selectpopWindow; break;
        default: break;
        }
        if (!window || !window->shown) {
            OpLineEnd();
            args.lineDone = 1;
            return;
        }
    }
    if (skipToChoice) {
        args.lineDone = 1;
    } else if (skipToUnread && !choiceOpen) {
        if (textWindow.LayoutMessageAtOnce(compositor, windowHandle, currentLine, frameDelta, VoiceActive()) == 0)
            args.lineDone = 1;
    }
}

void MainExecutive::OpLineEnd()
{
    switch (textWindow.state.choiceKind) {
    case 1:
    case 2: textWindow.choiceWindow.AddItemFromLine(currentLine); break;
    case 3: textWindow.popupWindow.AddItemFromLine(currentLine); break;
    case 4: textWindow.selectpopWindow.AddItemFromLine(currentLine); break;
    default: break;
    }
}

void MainExecutive::OpEndPage()
{
    if (!textWindow.state.pageEnd) return;
    textWindow.NewTextPage();
    textWindow.state.pageEnd = 0;
    textWindow.PushPageToBacklog();
}

void MainExecutive::OpWriteGlobalSave() { WriteGlobalSave(); }
