#pragma once
// Scripts run through the real tick on the compositor's test game, with a
// scene on the recording device and the message window's graphics.

#include "../text/TextFixture.h"
#include "ScriptHarness.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "platform/gfx/fake/FakeDevice.h"
#include "support/CompositorGame.h"
#include "support/TempDir.h"

class CompositorScript : public ScriptHarness {
protected:
    void SetUp() override
    {
        ScriptHarness::SetUp();
        support::CompositorGame().Write(dir.Path());
        ex.archive.OpenArchives(dir.Path());
        UseFakeScene();
        ex.compositor.LoadHiddenLevels(ex.archive);
        ex.CreateWindowGraphics();
    }
    void TearDown() override { plat::fonts::UseFontFile(""); }
    // The message window set up on the test font, its popups without
    // pictures (the layers' pictures come and go).
    void InitTextWindow()
    {
        plat::fonts::UseFontFile(kTestFont);
        SetTextSettings(ex.archive);
        for (int32_t id : {kSetP, kSetS, kSetUS}) ex.archive.settings[id] = -1;
        ex.textWindow.Initialize(ex.compositor, &window, ex.archive, ex.scene.get());
    }
    // Ticks 16 ms apart.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.Advance(16);
            ex.Tick(&window, nullptr);
        }
    }
    // Layer command lines: show (filter 0) and the motions.
    static void Show(support::ScriptWriter& w, int32_t layer, int32_t image, int32_t key, int32_t transition)
    {
        using support::N;
        w.Layer({N(layer), N(1), N(0), N(image), N(key), N(transition), N(0)});
    }
    static void Hide(support::ScriptWriter& w, int32_t layer, int32_t transition)
    {
        using support::N;
        w.Layer({N(layer), N(0), N(transition), N(0)});
    }
    LayerRecord& L(int32_t i) { return *ex.compositor.Layer(i); }
    float Alpha(int32_t i) { return L(i).quad ? L(i).quad->instances[0]->alpha : -1.f; }
    // Ticks until the variable holds 1 (the script has come that far); the
    // ticks it took, or -1. The script starts again at its end, so tests
    // look at the state of that moment.
    int Until(int32_t variable, int limit = 200)
    {
        for (int i = 1; i <= limit; ++i) {
            Frames(1);
            if (Var(variable) == 1) return i;
        }
        return -1;
    }

    support::TempDir dir;
};
