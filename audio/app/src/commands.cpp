// KoAudio's commands: what each menu entry, tool button and key runs, and
// when it is enabled and checked.
#include "audiodoc.h"
#include "audioview.h"
#include "kovacore/kovaapi.h"
#include "mainframe.h"
#include "platform/ui/commandids.h"
#include "platform/ui/controls.h"

#include <QApplication>

namespace koaudio {

namespace {

const ui::UiAccel kAccelerators[] = {
    {Qt::Key_N, ui::FCONTROL, ui::ID_FILE_NEW},           {Qt::Key_F, ui::FCONTROL, ui::ID_FILE_OPEN},
    {Qt::Key_R, ui::FCONTROL, 32830},           {Qt::Key_R, ui::FCONTROL | ui::FSHIFT, 32830},
    {Qt::Key_C, ui::FCONTROL, 32845},           {Qt::Key_C, ui::FCONTROL | ui::FSHIFT, 32845},
    {Qt::Key_G, ui::FCONTROL, 32869},           {Qt::Key_F1, ui::FCONTROL, 32779},
    {Qt::Key_F2, ui::FCONTROL, 32780},          {Qt::Key_F3, ui::FCONTROL, 32776},
    {Qt::Key_F4, ui::FCONTROL, 32777},          {Qt::Key_Return, 0, 32833},
    {Qt::Key_Return, ui::FSHIFT, 32833},        {Qt::Key_Return, ui::FCONTROL, 32833},
    {Qt::Key_Space, 0, 32833},              {Qt::Key_Space, ui::FSHIFT, 32833},
    {Qt::Key_Space, ui::FCONTROL, 32833},       {Qt::Key_Escape, 0, 32832},
    {Qt::Key_Home, 0, 32834},               {Qt::Key_End, 0, 32837},
    {Qt::Key_Left, 0, 32835},               {Qt::Key_Left, ui::FSHIFT, 32835},
    {Qt::Key_Right, 0, 32836},              {Qt::Key_Right, ui::FSHIFT, 32836},
    {Qt::Key_I, ui::FCONTROL, 32838},           {Qt::Key_O, ui::FCONTROL, 32839},
    {Qt::Key_S, ui::FCONTROL, 32840},           {Qt::Key_L, ui::FCONTROL, 32867},
    {Qt::Key_Comma, ui::FCONTROL, 32886},       {Qt::Key_Period, ui::FCONTROL, 32887},
    {Qt::Key_F1, 0, 32789},                 {Qt::Key_F2, 0, 32790},
    {Qt::Key_F3, 0, 32791},                 {Qt::Key_F4, 0, 32792},
    {Qt::Key_F5, 0, 32795},                 {Qt::Key_F6, 0, 32793},
    {Qt::Key_F7, 0, 32794},                 {Qt::Key_F9, 0, 32796},
    {Qt::Key_F8, 0, 32797},                 {Qt::Key_F11, 0, 32798},
    {Qt::Key_F12, 0, 32799},                {Qt::Key_F10, 0, 32800},
    {Qt::Key_F2, ui::FCONTROL | ui::FALT, 32890},   {Qt::Key_Return, ui::FCONTROL | ui::FALT, 32888},
    {Qt::Key_Space, ui::FCONTROL | ui::FALT, 32889},
};

bool ShiftHeld()
{
    return QApplication::keyboardModifiers() & Qt::ShiftModifier;
}

bool CtrlHeld()
{
    return QApplication::keyboardModifiers() & Qt::ControlModifier;
}

// The input and board-property commands: not while the board captures or
// the engine records in sync.
bool InputChangeAllowed(const CAudioRecView& view)
{
    const DWORD state = KdvGetDriverState();
    return !view.Engine().GetSyncRec() && state != 256 && state != 257 && state != 258;
}

void RegisterToggles(CMainFrame& frame, CAudioRecView& view)
{
    AudioSettings& s = view.Settings();
    ui::CommandRouter& c = frame.Commands();
    c.On(32846, [&view, &s] {
        s.cap34 = !s.cap34;
        view.Engine().UseSecondStereoPair(s.cap34);
        WriteConfigInt("EnableCap34", s.cap34);
    });
    c.OnUpdate(32846, [&view, &s](ui::CmdUi& cmd) {
        cmd.Enable(!view.Recording());
        cmd.SetCheck(s.cap34);
    });
    c.On(32869, [&view, &s] {
        s.autoNames = !s.autoNames;
        WriteConfigInt("CreateNewFileName", s.autoNames);
        view.PeriodicUpdate(true);
    });
    c.OnUpdate(32869, [&s](ui::CmdUi& cmd) { cmd.SetCheck(s.autoNames); });
    c.On(32872, [&s] {
        s.chkOverwrite = !s.chkOverwrite;
        WriteConfigInt("ChkOverwrite", s.chkOverwrite);
    });
    c.OnUpdate(32872, [&s](ui::CmdUi& cmd) { cmd.SetCheck(s.chkOverwrite); });
    c.On(32782, [&view, &s] {
        s.repeat = !s.repeat;
        view.Engine().SetRepeat(s.repeat);
        WriteConfigInt("Repeat", s.repeat);
    });
    c.OnUpdate(32782, [&s](ui::CmdUi& cmd) { cmd.SetCheck(s.repeat); });
    c.On(32867, [&view] { view.ToggleFrameCounter(); });
    c.OnUpdate(32867, [&s](ui::CmdUi& cmd) { cmd.SetCheck(s.drawSmpte); });
    c.On(32784, [&frame, &view, &s] {
        if (RunLimitDialog(&frame, s.limitOn, s.limitFrames, view.Base().pal, view.Base().dropFrame)) {
            WriteConfigInt("EnableCapEndFrame", s.limitOn);
            WriteConfigInt("CaptureEndFrame", s.limitFrames);
            view.Engine().SetFrameLimit(s.limitOn ? static_cast<DWORD>(s.limitFrames) : 0xFFFFFFFFu);
        }
    });
    c.On(32865, [&frame, &view] {
        int level = view.RecordingLevel();
        if (RunRecLevelDialog(&frame, level))
            view.SetRecordingLevel(level);
    });
    c.On(103, [&view] { view.SetRecordingLevel(100); });
}

void RegisterInputs(CMainFrame& frame, CAudioRecView& view)
{
    ui::CommandRouter& c = frame.Commands();
    const std::pair<int, DWORD> inputs[] = {{32779, 256}, {32780, 257}, {32776, 258}, {32777, 259},
                                            {32773, 260}, {32774, 260}, {32857, 258}, {32858, 259}};
    for (const auto& [id, input] : inputs) {
        c.On(id, [&view, input = input] { view.SelectInput(input); });
        if (id == 32773 || id == 32774) {
            c.OnUpdate(id, [](ui::CmdUi& cmd) { cmd.Enable(false); });
            continue;
        }
        c.OnUpdate(id, [&view, input = input](ui::CmdUi& cmd) {
            cmd.Enable(InputChangeAllowed(view));
            cmd.SetCheck(view.Settings().input == input && !view.OutputOn());
        });
    }
    const struct {
        int id;
        LONG rate, bits;
    } sampling[] = {{32761, 48000, 16}, {32762, 44100, 16}, {32763, 32000, 16}, {32764, 32000, 12}};
    for (const auto& s : sampling) {
        c.On(s.id, [&view, s] { view.SetAnalogSampling(s.rate, s.bits); });
        c.OnUpdate(s.id, [&view, s](ui::CmdUi& cmd) {
            cmd.Enable(!view.Recording() && (s.id != 32762 || KdvGetAdjustment(264) != 257));
            cmd.SetCheck(view.Settings().analogRate == s.rate && view.Settings().analogBits == s.bits);
        });
    }
    c.On(32861, [&view] { view.BoardProperties(); });
    c.OnUpdate(32861, [&view](ui::CmdUi& cmd) { cmd.Enable(InputChangeAllowed(view)); });
}

void RegisterPlayback(CMainFrame& frame, CAudioRecView& view, CAudioRecDoc& doc)
{
    ui::CommandRouter& c = frame.Commands();
    const auto waveOpen = [&view](ui::CmdUi& cmd) { cmd.Enable(view.Engine().IsWaveOpen()); };
    const auto movable = [&view](ui::CmdUi& cmd) { cmd.Enable(view.Engine().IsWaveOpen() && !view.Recording()); };
    const auto trimmable = [&view](ui::CmdUi& cmd) { cmd.Enable(view.Engine().IsWaveOpen() && view.OutputOn()); };
    c.On(32833, [&view] { view.Play(ShiftHeld(), CtrlHeld()); });
    c.OnUpdate(32833, waveOpen);
    c.On(32832, [&view] { view.Stop(); });
    c.OnUpdate(32832, waveOpen);
    c.On(32834, [&view] { view.Home(); });
    c.OnUpdate(32834, movable);
    c.On(32837, [&view] { view.End(); });
    c.OnUpdate(32837, movable);
    c.On(32835, [&view] {
        if (!view.ReacquireTimerRunning())
            view.Engine().StepBackward(32833);
    });
    c.OnUpdate(32835, movable);
    c.On(32836, [&view] {
        if (!view.ReacquireTimerRunning())
            view.Engine().StepForward(32833);
    });
    c.OnUpdate(32836, movable);
    c.On(32838, [&view] { view.SetInPoint(); });
    c.OnUpdate(32838, trimmable);
    c.On(32839, [&view] { view.SetOutPoint(); });
    c.OnUpdate(32839, trimmable);
    c.On(32840, [&view] { view.SendPoints(); });
    c.OnUpdate(32840, [&view](ui::CmdUi& cmd) {
        cmd.Enable(view.EditorWindow() != 0 && view.OutputOn() && view.Engine().IsWaveOpen() &&
                   view.OutPoint() >= view.InPoint());
    });
    for (const auto& [id, forward] : {std::pair{32886, false}, std::pair{32887, true}}) {
        c.On(id, [&view, forward = forward] {
            if (view.OutputOn())
                view.ScrollPosition(forward ? 1 : 0, 0, false);
            else
                view.DeckStep(forward, true);
        });
    }
    c.On(32860, [&frame, &view, &doc] { ShowFileProperties(&frame, view, doc.PathName()); });
    c.OnUpdate(32860, [&view, &doc](ui::CmdUi& cmd) { cmd.Enable(!doc.PathName().empty() && !view.Recording()); });
    c.On(32866, [&frame] { PostMessage(frame.Hwnd(), WM_COMMAND, ui::ID_FILE_NEW, 0); });
}

void RegisterRecording(CMainFrame& frame, CAudioRecView& view)
{
    ui::CommandRouter& c = frame.Commands();
    c.On(32830, [&view] { view.StartRecording(false, ShiftHeld()); });
    c.OnUpdate(32830, [&view](ui::CmdUi& cmd) { cmd.Enable(view.CanStartRecording(false)); });
    c.On(32845, [&view] { view.StartRecording(true, false); });
    c.OnUpdate(32845, [&view](ui::CmdUi& cmd) { cmd.Enable(view.CanStartRecording(true)); });
    c.On(32831, [&view] { view.RecordStoredList(); });
}

void RegisterDeck(CMainFrame& frame, CAudioRecView& view)
{
    ui::CommandRouter& c = frame.Commands();
    for (int id : {32789, 32790, 32791, 32792, 32793, 32794, 32795, 32796, 32797, 32798, 32799, 32800, 32813, 32890})
        c.On(id, [&view, id] { view.DeckTransport(id); });
    c.On(32812, [&view] { view.SyncRec(); });
    c.OnUpdate(32812, [&view](ui::CmdUi& cmd) {
        cmd.Enable(!view.EndSearching() && view.Engine().IsWaveOpen() && !view.Engine().GetScrubMode() &&
                   view.JobFlag() == 0 && !view.Engine().IsBusy());
    });
    c.On(32815, [&view] { view.EndSearch(); });
    c.OnUpdate(32815, [&view](ui::CmdUi& cmd) { cmd.Enable(!view.EndSearching()); });
    c.On(32871, [&frame, &view] { ShowRecInformation(&frame, view); });
    c.OnUpdate(32871, [&view](ui::CmdUi& cmd) {
        const DWORD input = KdvGetInputChannel();
        cmd.Enable(!view.OutputOn() && !view.Recording() && input != 256 && input != 257);
    });
    c.On(32888, [&view] { view.ToggleShuttleOrJog(); });
    c.On(32889, [&view] { view.StopShuttleOrStep(); });
}

} // namespace

void RegisterCommands(CMainFrame& frame, CAudioRecView& view, CAudioRecDoc& doc)
{
    frame.SetAccelerators(ui::AcceleratorTable(kAccelerators));
    ui::CommandRouter& c = frame.Commands();
    c.On(ui::ID_FILE_NEW, [&doc] { doc.OnNewDocument(); });
    c.On(ui::ID_FILE_OPEN, [&doc] { doc.ChooseFile(false); });
    for (int id : {ui::ID_FILE_NEW, ui::ID_FILE_OPEN})
        c.OnUpdate(id, [&view](ui::CmdUi& cmd) { cmd.Enable(!view.Recording()); });
    c.On(ui::ID_APP_ABOUT,
         [&frame, &view, &doc] { ShowAboutBox(&frame, doc.OpenDir(), view.Base().pal, view.Base().dropFrame); });
    c.On(ui::ID_APP_EXIT, [&frame] { frame.close(); });
    RegisterToggles(frame, view);
    RegisterInputs(frame, view);
    RegisterPlayback(frame, view, doc);
    RegisterRecording(frame, view);
    RegisterDeck(frame, view);
}

} // namespace koaudio
