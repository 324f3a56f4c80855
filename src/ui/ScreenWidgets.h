#pragma once
// The sprite widgets of the in-game settings screen: a horizontal slider
// with a knob, a plain or toggle button with two looks, and a row of buttons
// sharing two pictures (a radio group). Every look is a screen quad on a
// texture of its own; a widget is drawn in a frame only when it placed one of
// its quads for that frame.

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/render/RHWObj.h"
#include "graphics/render/TextureData.h"
#include "platform/Rect.h"

class CDraw;
class CPicture;
class D3DScene;

// One picture on the device: its texture and the screen quad that shows it,
// with as many instances as the widget needs.
class WidgetQuad {
public:
    // Nothing is made without a picture or a scene; then the widget shows
    // nothing in that look.
    void Make(CDraw& compositor, const CPicture* picture, int32_t instances);
    void Release();
    bool Exists() const { return quad != nullptr; }
    // Instance i drawn in the coming frame with its top-left corner at (x, y).
    void Place(size_t i, int32_t x, int32_t y) const;
    // The quad filed in the scene's settings-screen list.
    void AppendTo(D3DScene& scene) const;
    RHWObj* Quad() const { return quad.get(); }

private:
    std::unique_ptr<TextureData> texture;
    std::unique_ptr<RHWObj> quad;
};

class ScreenSlider {
public:
    ScreenSlider() = default;
    // A slider that names what it previews (a voice slider's sample voice).
    explicit ScreenSlider(int32_t id) : id_(id) {}

    // The track and knob quads from their pictures; the widths come from the
    // pictures (0 for a missing one). direction 1: the value grows to the
    // right; 0: it falls.
    void Create(CDraw& compositor, const CPicture* track, const CPicture* knob, int32_t range, int32_t value,
                int32_t direction, int32_t leftMargin, int32_t rightMargin);
    void SetPosition(int32_t x, int32_t y)
    {
        x_ = x;
        y_ = y;
    }
    void SetValue(int32_t v);
    // The value the knob's position gives; it becomes the slider's value.
    int32_t GetValue();
    int32_t Value() const { return value_; }
    // While dragging: the knob follows the pointer's x between its stops.
    void Drag(int32_t px);
    void StartDrag(int32_t px);
    void StopDrag() { dragging_ = false; }
    bool Dragging() const { return dragging_; }
    bool KnobContains(int32_t x, int32_t y) const { return knobRect_.Contains(x, y); }
    // The knob was moved by a drag since the last SetValue.
    bool Moved() const { return moved_; }
    int32_t Id() const { return id_; }
    int32_t KnobOffset() const { return knobOffset_; }
    const plat::Rect& KnobRect() const { return knobRect_; }
    // Both quads drawn this frame, the knob at its offset.
    void Place();
    void AppendTo(D3DScene& scene) const;
    void ReleaseImages();

private:
    // How far the knob moves over the value scale, and its largest offset.
    int32_t Span() const { return trackWidth_ - rightMargin_ - leftMargin_; }
    int32_t MaxOffset() const { return trackWidth_ - rightMargin_ - knobWidth_; }

    WidgetQuad track_, knob_;
    int32_t x_ = 0, y_ = 0;
    int32_t range_ = 0, value_ = 0;
    int32_t dragAnchor_ = 0;
    int32_t knobOffset_ = 0;
    int32_t knobX_ = 0;
    int32_t knobHeight_ = 0, knobWidth_ = 0, trackWidth_ = 0;
    int32_t leftMargin_ = 0, rightMargin_ = 0;
    bool dragging_ = false;
    plat::Rect knobRect_;
    int32_t direction_ = 1;
    int32_t id_ = 0;
    bool moved_ = false;
};

// Look A is the idle (or off) picture, look B the hover (or on) one; either
// may be absent.
class ScreenButton {
public:
    void Create(CDraw& compositor, const CPicture* pictureA, const CPicture* pictureB);
    void SetPosition(int32_t x, int32_t y)
    {
        x_ = x;
        y_ = y;
    }
    // A plain button shows look B while hovered; a toggle while on.
    void Place();
    void PlaceToggle() { Place(); }
    bool Contains(int32_t x, int32_t y) const { return rect_.Contains(x, y); }
    // The hover flag of a plain button, the on flag of a toggle.
    int32_t State() const { return state_; }
    void SetState(int32_t state) { state_ = state; }
    bool Pressed() const { return pressed_; }
    void SetPressed(bool pressed) { pressed_ = pressed; }
    void AppendTo(D3DScene& scene) const;
    // Only look B into the scene's list (the tab highlights).
    void AppendLookBTo(D3DScene& scene) const;
    void ReleaseImages();

private:
    WidgetQuad lookA_, lookB_;
    plat::Rect rect_;
    int32_t x_ = 0, y_ = 0;
    int32_t height_ = 0, width_ = 0;
    int32_t state_ = 0;
    bool pressed_ = false;
};

class ScreenButtonGroup {
public:
    // Both looks with one instance a button; n buttons, none on.
    void Create(CDraw& compositor, const CPicture* pictureA, const CPicture* pictureB, int32_t n);
    void AddPosition(int32_t x, int32_t y)
    {
        xs_.push_back(x);
        ys_.push_back(y);
    }
    size_t Count() const { return on_.size(); }
    // Exactly button i on.
    void Select(size_t i);
    int32_t On(size_t i) const { return i < on_.size() ? on_[i] : 0; }
    // The first button that is on, or -1.
    int32_t Selected() const;
    // The pointer over one of the buttons marks which one; outside them the
    // marks stay.
    void UpdateHover(int32_t x, int32_t y);
    // The button under the pointer at the last hover test becomes the only
    // one on; nothing when the pointer was outside the group.
    void ApplyStates();
    void Place();
    void AppendTo(D3DScene& scene) const;
    void ReleaseImages();

private:
    WidgetQuad lookA_, lookB_;
    std::vector<plat::Rect> rects_;
    int32_t height_ = 0, width_ = 0;
    std::vector<int32_t> on_, hover_;
    std::vector<int32_t> xs_, ys_;
    bool hovered_ = false;
};
