#pragma once
// An executive that runs compiled scripts from memory through the real tick
// and dispatcher, on a fake window and a virtual clock.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "executive/MainExecutive.h"
#include "graphics/render/D3DScene.h"
#include "platform/gfx/fake/FakeDevice.h"
#include "platform/sys/fake/FakeClock.h"
#include "platform/window/fake/FakeWindow.h"
#include "support/ExecutiveAccess.h"
#include "support/ScriptWriter.h"

using executive_access::MachineOf;

using executive_access::ReadMarksOf;

using executive_access::VariablesOf;

using executive_access::PositionOf;

class ScriptExecutive : public MainExecutive {
public:
    std::map<int32_t, std::vector<uint8_t>> scripts;

protected:
    int LoadScriptFile(int32_t id) override
    {
        auto it = scripts.find(id);
        if (it == scripts.end()) return 0;
        archive.script.SplitLines(it->second.data(), static_cast<int32_t>(it->second.size()));
        archive.script.ResetAfterLoad();
        return 1;
    }
};

class ScriptHarness : public ::testing::Test {
protected:
    static constexpr int32_t kNV = 100;
    static constexpr int32_t kGV = 50;
    static constexpr int32_t kAV = 3;
    // The id of local variable k.
    static constexpr int32_t Local(int32_t k) { return kNV + kGV + k; }

    void SetUp() override { Prepare(ex); }

    // What the initialisation sets up: the banks, the arrays, the read-flag
    // tables; the script running.
    static void Prepare(MainExecutive& e)
    {
        VariablesOf(e).gameVariableCount = kNV;
        VariablesOf(e).globalVariableCount = kGV;
        for (int32_t i = 0; i <= kNV; ++i) VariablesOf(e).gameVariables[i] = 0;
        for (int32_t i = 0; i < kGV; ++i) VariablesOf(e).globalVariables[i] = 0;
        e.archive.settings[kSetAV] = kAV;
        for (int32_t i = 1; i <= kAV; ++i) VariablesOf(e).arrays[i] = std::make_unique<std::map<int32_t, int32_t>>();
        for (int32_t i = 0; i < 10; ++i) ReadMarksOf(e).readFlagTables.push_back(std::make_unique<ReadFlagTable>());
        e.running = 1;
        e.frameClock.frameDelta = 16;
    }

    // Script n served from memory.
    void Add(int32_t n, const support::ScriptWriter& w) { ex.scripts[n] = w.Build(); }

    // Script 0 fed straight to the script file, as the loader leaves it.
    void Start(const support::ScriptWriter& w)
    {
        Add(0, w);
        const std::vector<uint8_t>& bytes = ex.scripts[0];
        ex.archive.script.SplitLines(bytes.data(), static_cast<int32_t>(bytes.size()));
        ex.archive.script.ResetAfterLoad();
        PositionOf(ex).scriptNumber = 0;
        MachineOf(ex).args.lineDone = 1;
    }

    // One line a tick while nothing holds the script.
    void Run(int ticks)
    {
        for (int i = 0; i < ticks; ++i) ex.Tick(&window, nullptr);
    }

    int32_t Var(int32_t id) { return ex.GetVariable(id); }

    // A scene on the recording device under the compositor, whose layers
    // come from the archive's layouts.
    void UseFakeScene()
    {
        ex.scene = std::make_unique<D3DScene>();
        ASSERT_EQ(ex.scene->InitDirect3D(std::make_unique<gfx::FakeDirect3D>(), nullptr, 0, 1024, 768), S_OK);
        CDraw& c = ex.compositor;
        c.AttachScene(ex.scene.get());
        c.Init(ex.archive);
        c.CreateBackBuffer(1024, 768, 0, 60);
    }

    plat::sys::FakeClock clock{1000};
    plat::FakeWindow window;
    ScriptExecutive ex;
};

// The plain text of a text line.
inline std::string PlainText(const ScriptLine& line)
{
    std::string s;
    for (int32_t i = 1; i < line.length; ++i)
        s.push_back(static_cast<char>(line.data[i] ^ static_cast<uint8_t>(line.key)));
    return s;
}
