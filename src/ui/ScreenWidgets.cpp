/*
 * Builds and positions the sprite quads of the settings-screen widgets. WidgetQuad turns a
 * CPicture into a texture and an RHWObj quad through the compositor and owns both. The slider,
 * button and button group each hold two WidgetQuads; each frame they call Place to set instance
 * positions and hit rectangles, then AppendTo to file the quads in the scene. Create must come
 * before Place, and ReleaseImages drops the device objects; a missing picture or scene leaves that
 * look empty.
 */
#include "ui/ScreenWidgets.h"

#include <cmath>

#include "archive/CPicture.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/D3DScene.h"

void WidgetQuad::Make(CDraw& compositor, const CPicture* picture, int32_t instances)
{
    // Whatever was made before goes first, so a failed Make leaves the look empty rather than
    // stale.
    Release();
    D3DScene* scene = compositor.Scene();
    if (!picture || !scene || instances < 1) return;
    auto t = std::make_unique<TextureData>();
    compositor.UploadPictureToTexture(*t, *picture);
    // On a failed upload the local texture is freed on return and nothing is kept.
    if (!t->texture) return;
    // The image info takes the uploaded texture's width and height before the quad is fitted to
    // it.
    t->imageInfo.width = static_cast<uint32_t>(t->width);
    t->imageInfo.height = static_cast<uint32_t>(t->height);
    auto q = std::make_unique<RHWObj>();
    if (Failed(q->CreateWithTexture(scene->Device(), t.get()))) return;
    q->SetMatrixCount(instances);
    // Instance 0 starts as the current one, and every instance starts fully opaque.
    q->currentInstance = q->instances[0].get();
    for (auto& m : q->instances) m->alpha = 1.f;
    q->FitQuadToTexture(scene->Device(), 0, scene->cameraDistance, compositor.LevelZeroDepth());
    scene->AttachDefaultRenderStates(q.get());
    // The members are set only once every step has succeeded; any earlier return lets the
    // unique_ptrs free what was built.
    texture = std::move(t);
    quad = std::move(q);
}

void WidgetQuad::Release()
{
    // The quad first: it looks at the record in its texture list.
    quad.reset();
    texture.reset();
}

void WidgetQuad::Place(size_t i, int32_t x, int32_t y) const
{
    // An absent quad, or an index past its instance count, is ignored.
    if (!quad || i >= quad->instances.size()) return;
    PolyMATRIX& m = *quad->instances[i];
    m.SetPosition(static_cast<float>(x), static_cast<float>(y), 0.f);
    // A corner at the origin keeps the last position; the mark is what
    // matters then.
    m.drawFlag = 1;
}

void WidgetQuad::AppendTo(D3DScene& scene) const
{
    if (quad) scene.AddSystemScreenObject(quad.get());
}

// --- Slider ---------------------------------------------------------------

void ScreenSlider::Create(CDraw& compositor, const CPicture* track, const CPicture* knob, int32_t range,
                          int32_t value, int32_t direction, int32_t leftMargin, int32_t rightMargin)
{
    // Missing pictures give zero sizes, and SetValue then works with those.
    track_.Make(compositor, track, 1);
    knob_.Make(compositor, knob, 1);
    trackWidth_ = track ? track->width : 0;
    knobHeight_ = knob ? knob->height : 0;
    knobWidth_ = knob ? knob->width : 0;
    leftMargin_ = leftMargin;
    rightMargin_ = rightMargin;
    knobOffset_ = leftMargin;
    range_ = range;
    direction_ = direction;
    SetValue(value);
}

// Maps a value to the knob's offset in the track and clears moved_. Normal direction: offset =
// leftMargin + v * Span / range, so with track 210, left margin 10, right margin 0, range 100 and
// v 50, the step is 2 and the offset 110. Reversed: offset = (1 - v / range) * Span, with no left
// margin. Values at or past either end clamp to it and put the knob on the matching stop.
void ScreenSlider::SetValue(int32_t v)
{
    moved_ = false;
    value_ = v;
    const bool normal = direction_ == 1;
    // The ends are tested before any division; range 0 always lands in one of them, so it never
    // divides by zero.
    if (v >= range_) {
        value_ = range_;
        knobOffset_ = normal ? MaxOffset() : leftMargin_;
    } else if (v <= 0) {
        value_ = 0;
        knobOffset_ = normal ? leftMargin_ : MaxOffset();
    } else if (normal) {
        const float step = static_cast<float>(Span()) / static_cast<float>(range_);
        knobOffset_ = static_cast<int32_t>(step * static_cast<float>(v) + static_cast<float>(leftMargin_));
    } else {
        const float share = 1.f - static_cast<float>(v) / static_cast<float>(range_);
        knobOffset_ = static_cast<int32_t>(share * static_cast<float>(Span()));
    }
}

// Reverses SetValue: a knob on a stop reads as the full or empty value, and any other offset goes
// back through the step. Normal: ceil((offset - leftMargin) / step), so offset 110 in the example
// above gives ceil(100 / 2) = 50. Reversed: (1 - offset / Span) * range, truncated.
int32_t ScreenSlider::GetValue()
{
    const bool normal = direction_ == 1;
    if (knobOffset_ == MaxOffset()) {
        value_ = normal ? range_ : 0;
    } else if (knobOffset_ == leftMargin_) {
        value_ = normal ? 0 : range_;
    } else if (Span() <= 0 || range_ <= 0) {
        // A track no wider than its margins has no scale to read.
        value_ = 0;
    } else if (normal) {
        const float step = static_cast<float>(Span()) / static_cast<float>(range_);
        value_ = static_cast<int32_t>(std::ceil(static_cast<float>(knobOffset_ - leftMargin_) / step));
    } else {
        const float share = 1.f - static_cast<float>(knobOffset_) / static_cast<float>(Span());
        value_ = static_cast<int32_t>(share * static_cast<float>(range_));
    }
    return value_;
}

// dragAnchor_ is the pointer x the knob last followed.
void ScreenSlider::StartDrag(int32_t px)
{
    dragging_ = true;
    dragAnchor_ = px;
}

void ScreenSlider::Drag(int32_t px)
{
    if (!dragging_) return;
    // Pointer movement since the anchor; the screen x the knob would reach is tested against both
    // stops.
    const int32_t d = px - dragAnchor_;
    const int32_t knobAt = x_ + knobOffset_ + d;
    const int32_t before = knobOffset_;
    // At a stop the knob pins there and the anchor stays, so the pointer must come back past the
    // anchor before the knob moves again; between the stops the knob follows and the anchor
    // advances.
    if (knobAt <= x_ + leftMargin_) {
        knobOffset_ = leftMargin_;
    } else if (knobAt >= x_ + MaxOffset()) {
        knobOffset_ = MaxOffset();
    } else {
        knobOffset_ += d;
        dragAnchor_ = px;
    }
    // moved_ is set only when the offset really changes, and only SetValue clears it.
    if (knobOffset_ != before) moved_ = true;
}

void ScreenSlider::Place()
{
    track_.Place(0, x_, y_);
    // knobX_ and knobRect_ follow the offset placed here, so knob hit tests use the position from
    // the last Place.
    knobX_ = x_ + knobOffset_;
    knob_.Place(0, knobX_, y_);
    knobRect_ = plat::Rect{knobX_, y_, knobX_ + knobWidth_, y_ + knobHeight_};
}

void ScreenSlider::AppendTo(D3DScene& scene) const
{
    track_.AppendTo(scene);
    knob_.AppendTo(scene);
}

void ScreenSlider::ReleaseImages()
{
    track_.Release();
    knob_.Release();
}

// --- Button ---------------------------------------------------------------

void ScreenButton::Create(CDraw& compositor, const CPicture* pictureA, const CPicture* pictureB)
{
    lookA_.Make(compositor, pictureA, 1);
    lookB_.Make(compositor, pictureB, 1);
    // The hit rectangle's size comes from look B, so a missing look B gives a zero-size button.
    height_ = pictureB ? pictureB->height : 0;
    width_ = pictureB ? pictureB->width : 0;
}

void ScreenButton::Place()
{
    // state_ 1 shows look B; any other value shows look A.
    if (state_ == 1) lookB_.Place(0, x_, y_);
    else lookA_.Place(0, x_, y_);
    rect_ = plat::Rect{x_, y_, x_ + width_, y_ + height_};
}

void ScreenButton::AppendTo(D3DScene& scene) const
{
    lookA_.AppendTo(scene);
    lookB_.AppendTo(scene);
}

void ScreenButton::AppendLookBTo(D3DScene& scene) const { lookB_.AppendTo(scene); }

void ScreenButton::ReleaseImages()
{
    lookA_.Release();
    lookB_.Release();
}

// --- Button group -----------------------------------------------------------

void ScreenButtonGroup::Create(CDraw& compositor, const CPicture* pictureA, const CPicture* pictureB, int32_t n)
{
    // Each look gets one instance per button, so Place can show each button in its own look at its
    // own position.
    lookA_.Make(compositor, pictureA, n);
    lookB_.Make(compositor, pictureB, n);
    height_ = pictureB ? pictureB->height : 0;
    width_ = pictureB ? pictureB->width : 0;
    // The rectangles start default-constructed and no button is on until Select or ApplyStates.
    for (int32_t i = 0; i < n; ++i) {
        rects_.emplace_back();
        on_.push_back(0);
        hover_.push_back(0);
    }
}

void ScreenButtonGroup::Select(size_t i)
{
    // An i outside the group turns every button off.
    for (size_t k = 0; k < on_.size(); ++k) on_[k] = k == i ? 1 : 0;
}

int32_t ScreenButtonGroup::Selected() const
{
    for (size_t k = 0; k < on_.size(); ++k)
        if (on_[k] == 1) return static_cast<int32_t>(k);
    return -1;
}

void ScreenButtonGroup::UpdateHover(int32_t x, int32_t y)
{
    hovered_ = false;
    // hover_ is rewritten only while the pointer is inside some button, so it keeps the last
    // button hovered.
    for (const plat::Rect& r : rects_)
        if (r.Contains(x, y)) hovered_ = true;
    if (!hovered_) return;
    for (size_t k = 0; k < rects_.size(); ++k) hover_[k] = rects_[k].Contains(x, y) ? 1 : 0;
}

void ScreenButtonGroup::ApplyStates()
{
    if (!hovered_) return;
    // Copies the whole hover vector, so the buttons hovered at the last in-group test become on
    // and all others off.
    on_ = hover_;
}

void ScreenButtonGroup::Place()
{
    // Buttons without a position from AddPosition are neither placed nor given a rectangle;
    // positions must be added in button order.
    for (size_t i = 0; i < on_.size() && i < xs_.size() && i < ys_.size(); ++i) {
        if (on_[i] == 1) lookB_.Place(i, xs_[i], ys_[i]);
        else lookA_.Place(i, xs_[i], ys_[i]);
        rects_[i] = plat::Rect{xs_[i], ys_[i], xs_[i] + width_, ys_[i] + height_};
    }
}

void ScreenButtonGroup::AppendTo(D3DScene& scene) const
{
    lookA_.AppendTo(scene);
    lookB_.AppendTo(scene);
}

void ScreenButtonGroup::ReleaseImages()
{
    lookA_.Release();
    lookB_.Release();
}
