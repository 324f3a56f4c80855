// Widgets built from our dialog templates. The model holds the state: after
// every event the widgets are set from it again (with their signals held,
// so that only the user's own actions reach the model).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "platform/dialog/Dialog.h"
#include "platform/sys/Resources.h"
#include "platform/window/Window.h"

namespace plat {
namespace {

// A list's lines are the model's items; the lines are built again only when
// the number of items changed.
template <typename ItemWidget>
void ShowItems(ItemWidget& widget, const std::vector<std::string>& items)
{
    if (widget.count() == static_cast<int>(items.size())) return;
    widget.clear();
    for (const std::string& item : items) widget.addItem(QString::fromUtf8(item.c_str()));
}

// A text of label, tab, value lines keeps its values in one column: the tab
// stops lie past the widest label, which a fixed distance would not (a
// short label reaches only the first stop, a long one the second).
void AlignColumns(QPlainTextEdit& edit, const QString& text)
{
    const QFontMetricsF metrics(edit.font());
    qreal widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab >= 0) widest = std::max(widest, metrics.horizontalAdvance(line.left(tab)));
    }
    if (widest > 0) edit.setTabStopDistance(std::ceil(widest + metrics.horizontalAdvance(QStringLiteral("  "))));
}

QColor ToQColor(uint32_t c) { return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)); }
uint32_t FromQColor(const QColor& q)
{
    return static_cast<uint32_t>(q.red()) | static_cast<uint32_t>(q.green()) << 8 | static_cast<uint32_t>(q.blue()) << 16;
}

QFont ToQFont(const CanvasFont& f)
{
    QFont q(QString::fromUtf8(f.face.c_str()));
    q.setPixelSize(f.pixelHeight > 0 ? f.pixelHeight : 16);
    q.setWeight(f.weight >= 700 ? QFont::Bold : QFont::Normal);
    return q;
}

class QtCanvas final : public DialogCanvas {
public:
    QtCanvas(QPainter& p, int32_t w, int32_t h) : p_(p), w_(w), h_(h) {}
    int32_t Width() const override { return w_; }
    int32_t Height() const override { return h_; }
    void FillRect(const Rect& r, uint32_t colour) override
    {
        p_.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), ToQColor(colour));
    }
    void SetClip(const Rect& r) override
    {
        if (r.IsEmpty()) p_.setClipping(false);
        else p_.setClipRect(QRect(r.left, r.top, r.Width(), r.Height()));
    }
    void DrawText(int32_t x, int32_t y, const std::string& utf8, const CanvasFont& font, uint32_t colour) override
    {
        p_.setFont(ToQFont(font));
        p_.setPen(ToQColor(colour));
        p_.drawText(QRect(x, y, 4096, 1024), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString::fromUtf8(utf8.c_str()));
    }
    int32_t TextWidth(const std::string& utf8, const CanvasFont& font) override
    {
        return QFontMetrics(ToQFont(font)).horizontalAdvance(QString::fromUtf8(utf8.c_str()));
    }

private:
    QPainter& p_;
    int32_t w_, h_;
};

// A control that its dialog's code paints.
class PaintedControl final : public QWidget {
public:
    PaintedControl(QWidget* parent, const DialogModel& model, int32_t id) : QWidget(parent), model_(model), id_(id) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QtCanvas canvas(p, width(), height());
        model_.Paint(id_, canvas);
    }

private:
    const DialogModel& model_;
    int32_t id_;
};

// The widgets of one dialog and its pages, and their link to the models.
class WidgetSet {
public:
    WidgetSet(QDialog& dlg, double ux, double uy) : dlg_(dlg), ux_(ux), uy_(uy) {}

    void Build(const DialogTemplate& tmpl, DialogModel& model, QWidget* parent);
    void AddPage(const DialogModel::Page& page);
    // Every widget from its model's state.
    void Sync();
    // The user changed something: the models' answers shown, and the dialog
    // closed when the top model ended.
    void AfterEvent(DialogModel& top)
    {
        Sync();
        if (top.ended) dlg_.done(top.endResult);
    }
    void SetTop(DialogModel& top) { top_ = &top; }
    // Edit texts back into the models.
    void ReadEdits();

private:
    struct Entry {
        DialogModel* model;
        int32_t id;
        ControlKind kind;
        QWidget* widget;
        int32_t paints = 0;
    };
    QRect Px(int32_t x, int32_t y, int32_t w, int32_t h) const
    {
        return QRect(static_cast<int>(x * ux_), static_cast<int>(y * uy_), static_cast<int>(w * ux_),
                     static_cast<int>(h * uy_));
    }
    void Changed() { AfterEvent(*top_); }
    // A click on the button is a click on its control.
    void ReportClicks(QAbstractButton* button, DialogModel& model, int32_t id)
    {
        QObject::connect(button, &QAbstractButton::clicked, [this, &model, id] {
            model.Click(id);
            Changed();
        });
    }
    // The index the widget's signal carries is the control's selection.
    template <typename Widget, typename Signal>
    void ReportSelections(Widget* widget, Signal signal, DialogModel& model, int32_t id)
    {
        QObject::connect(widget, signal, [this, &model, id](int index) {
            model.Select(id, index);
            Changed();
        });
    }
    // A label sized for another font may not hold its text in ours: it takes
    // the room it needs on its right, up to the next control beside it or
    // the edge of its dialog, rather than losing its end.
    QRect LabelRect(const DialogTemplate& tmpl, const DialogControl& label, const QString& text, int width) const;

    QDialog& dlg_;
    double ux_, uy_;
    DialogModel* top_ = nullptr;
    std::vector<Entry> entries_;
    std::vector<std::pair<DialogModel*, QWidget*>> pages_;
};

QRect WidgetSet::LabelRect(const DialogTemplate& tmpl, const DialogControl& label, const QString& text, int width) const
{
    QRect r = Px(label.x, label.y, label.width, label.height);
    const QFontMetrics fm(dlg_.font());
    int needed = 0;
    for (const QString& line : text.split('\n')) needed = std::max(needed, fm.horizontalAdvance(line) + 2);
    if (needed <= r.width()) return r;
    int limit = width - r.left();
    for (const DialogControl& other : tmpl.controls) {
        const QRect o = Px(other.x, other.y, other.width, other.height);
        if (&other == &label || o.left() < r.right() || o.bottom() < r.top() || o.top() > r.bottom()) continue;
        limit = std::min(limit, o.left() - r.left());
    }
    r.setWidth(std::max(r.width(), std::min(needed, limit)));
    return r;
}

void WidgetSet::Build(const DialogTemplate& tmpl, DialogModel& model, QWidget* parent)
{
    const int width = static_cast<int>(tmpl.width * ux_);
    for (const DialogControl& c : tmpl.controls) {
        const DialogModel::ControlState* state = c.id >= 0 ? model.Find(c.id) : nullptr;
        const QString text = QString::fromUtf8((state && state->textSet ? state->text : c.text).c_str());
        const int32_t id = c.id;
        QWidget* w = nullptr;
        switch (c.kind) {
        case ControlKind::Button:
        case ControlKind::DefaultButton: {
            auto* b = new QPushButton(text, parent);
            b->setDefault(c.kind == ControlKind::DefaultButton);
            b->setAutoDefault(c.kind == ControlKind::DefaultButton);
            ReportClicks(b, model, id);
            w = b;
            break;
        }
        case ControlKind::Static: {
            auto* l = new QLabel(text, parent);
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            w = l;
            break;
        }
        case ControlKind::Edit:
            if (c.multiLine) {
                auto* e = new QPlainTextEdit(text, parent);
                e->setReadOnly(c.readOnly);
                w = e;
            } else {
                auto* e = new QLineEdit(text, parent);
                e->setReadOnly(c.readOnly);
                w = e;
            }
            break;
        case ControlKind::Bitmap: {
            auto* l = new QLabel(parent);
            const sys::ResourceBytes r = sys::FindResource(c.text);
            QPixmap pm;
            if (r.Found()) pm.loadFromData(r.data, static_cast<uint>(r.size));
            const QRect g = Px(c.x, c.y, c.width, c.height);
            if (!pm.isNull()) l->setPixmap(pm.scaled(g.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            w = l;
            break;
        }
        case ControlKind::GroupBox: w = new QGroupBox(text, parent); break;
        case ControlKind::CheckBox: {
            auto* b = new QCheckBox(text, parent);
            ReportClicks(b, model, id);
            w = b;
            break;
        }
        case ControlKind::RadioButton: {
            auto* b = new QRadioButton(text, parent);
            b->setAutoExclusive(false);  // the model keeps the group
            ReportClicks(b, model, id);
            w = b;
            break;
        }
        case ControlKind::Slider: {
            auto* s = new QSlider(Qt::Horizontal, parent);
            QObject::connect(s, &QSlider::valueChanged, [this, &model, id, s](int v) {
                model.Scroll(id, v, ScrollCode::Track);
                // A key or a click on the track is a whole move at once.
                if (!s->isSliderDown()) model.Scroll(id, v, ScrollCode::EndTrack);
                Changed();
            });
            QObject::connect(s, &QSlider::sliderReleased, [this, &model, id, s] {
                model.Scroll(id, s->value(), ScrollCode::EndTrack);
                Changed();
            });
            w = s;
            break;
        }
        case ControlKind::ListBox: w = new QListWidget(parent); break;
        case ControlKind::ComboBox: {
            auto* box = new QComboBox(parent);
            ReportSelections(box, &QComboBox::activated, model, id);
            w = box;
            break;
        }
        case ControlKind::Tab: {
            // The tab row along the top; the rest of the control is its panel.
            auto* frame = new QFrame(parent);
            frame->setFrameShape(QFrame::StyledPanel);
            const QRect g = Px(c.x, c.y, c.width, c.height);
            auto* bar = new QTabBar(parent);
            bar->setExpanding(false);
            bar->move(g.topLeft());
            const int barHeight = bar->sizeHint().height();
            frame->setGeometry(g.adjusted(0, barHeight - 1, 0, 0));
            frame->lower();
            ReportSelections(bar, &QTabBar::currentChanged, model, id);
            entries_.push_back(Entry{&model, id, c.kind, bar});
            continue;
        }
        case ControlKind::Custom: w = new PaintedControl(parent, model, id); break;
        }
        if (!w) continue;
        QRect g = c.kind == ControlKind::Static ? LabelRect(tmpl, c, text, width) : Px(c.x, c.y, c.width, c.height);
        // A combo box's height in a template includes its dropped list; the
        // box itself is one line high and the list opens over the rest.
        if (c.kind == ControlKind::ComboBox) g.setHeight(std::min(g.height(), w->sizeHint().height()));
        w->setGeometry(g);
        // A control the code never addresses keeps the template's look; the
        // others follow their model.
        if (c.id < 0 && c.hidden) w->hide();
        if (c.id >= 0) entries_.push_back(Entry{&model, c.id, c.kind, w});
    }
}

void WidgetSet::AddPage(const DialogModel::Page& page)
{
    auto* holder = new QWidget(&dlg_);
    holder->setGeometry(page.x, page.y, static_cast<int>(page.tmpl->width * ux_), static_cast<int>(page.tmpl->height * uy_));
    Build(*page.tmpl, *page.model, holder);
    pages_.emplace_back(page.model, holder);
}

void WidgetSet::Sync()
{
    for (Entry& e : entries_) {
        const DialogModel::ControlState* s = e.model->Find(e.id);
        if (!s) continue;
        QWidget* w = e.widget;
        const QSignalBlocker hold(w);
        w->setEnabled(s->enabled);
        w->setVisible(s->shown);
        QString text = QString::fromUtf8(s->text.c_str());
        switch (e.kind) {
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
            static_cast<QAbstractButton*>(w)->setChecked(s->value != 0);
            if (s->textSet) static_cast<QAbstractButton*>(w)->setText(text);
            break;
        case ControlKind::Button:
        case ControlKind::DefaultButton:
            if (s->textSet) static_cast<QAbstractButton*>(w)->setText(text);
            break;
        case ControlKind::Static:
            if (s->textSet) static_cast<QLabel*>(w)->setText(text);
            break;
        case ControlKind::Edit:
            if (!s->textSet) break;
            // Line ends as the dialogs write them, a carriage return first.
            text = QString::fromUtf8(s->text.c_str()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
                if (p->toPlainText() != text) p->setPlainText(text);
                AlignColumns(*p, text);
            } else if (auto* l = qobject_cast<QLineEdit*>(w)) {
                if (l->text() != text) l->setText(text);
            }
            break;
        case ControlKind::Slider: {
            auto* slider = static_cast<QSlider*>(w);
            slider->setRange(s->minimum, s->maximum);
            if (!slider->isSliderDown()) slider->setValue(s->value);
            break;
        }
        case ControlKind::ComboBox: {
            auto* box = static_cast<QComboBox*>(w);
            ShowItems(*box, s->items);
            box->setCurrentIndex(s->value);
            break;
        }
        case ControlKind::ListBox: {
            ShowItems(*static_cast<QListWidget*>(w), s->items);
            break;
        }
        case ControlKind::Tab: {
            auto* bar = static_cast<QTabBar*>(w);
            if (bar->count() != static_cast<int>(s->items.size())) {
                while (bar->count() > 0) bar->removeTab(0);
                for (const std::string& item : s->items) bar->addTab(QString::fromUtf8(item.c_str()));
                bar->adjustSize();
            }
            if (s->value >= 0) bar->setCurrentIndex(s->value);
            break;
        }
        case ControlKind::Custom:
            if (s->paints != e.paints) {
                e.paints = s->paints;
                w->update();
            }
            break;
        default: break;
        }
    }
    for (auto& [model, holder] : pages_) holder->setVisible(model->Visible());
}

void WidgetSet::ReadEdits()
{
    for (Entry& e : entries_) {
        if (e.kind != ControlKind::Edit) continue;
        if (auto* l = qobject_cast<QLineEdit*>(e.widget)) e.model->SetText(e.id, l->text().toStdString());
        else if (auto* p = qobject_cast<QPlainTextEdit*>(e.widget)) e.model->SetText(e.id, p->toPlainText().toStdString());
    }
}

class QtDialogHost final : public DialogHost {
public:
    int32_t RunModal(Window* owner, const DialogTemplate& tmpl, DialogModel& model) override;
    bool ChooseColour(Window* owner, uint32_t& colour, std::array<uint32_t, 16>& custom) override;
};

QWidget* ActiveMain()
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("QMainWindow")) return w;
    return nullptr;
}

int32_t QtDialogHost::RunModal(Window* owner, const DialogTemplate& tmpl, DialogModel& model)
{
    QDialog dlg(ActiveMain());
    dlg.setWindowTitle(QString::fromUtf8(tmpl.caption.c_str()));
    QFont font = dlg.font();
    if (!tmpl.fontFace.empty()) font.setFamily(QString::fromUtf8(tmpl.fontFace.c_str()));
    font.setPointSize(tmpl.pointSize > 0 ? tmpl.pointSize : 9);
    dlg.setFont(font);
    // Dialog units: a quarter of the average character width across, an
    // eighth of the character height down.
    const QFontMetrics fm(font);
    const double ux = fm.averageCharWidth() / 4.0;
    const double uy = fm.height() / 8.0;
    dlg.setFixedSize(static_cast<int>(tmpl.width * ux), static_cast<int>(tmpl.height * uy));

    model.Attach(tmpl);
    if (model.onInit) model.onInit(model);

    WidgetSet widgets(dlg, ux, uy);
    widgets.SetTop(model);
    widgets.Build(tmpl, model, &dlg);
    for (const DialogModel::Page& page : model.Pages()) widgets.AddPage(page);
    widgets.Sync();

    if (owner) owner->EnterModal();
    const int r = model.ended ? model.endResult : dlg.exec();
    if (owner) owner->LeaveModal();
    widgets.ReadEdits();
    if (!model.ended) {
        // The close box and Esc cancel, as Cancel would.
        if (r != QDialog::Accepted && r != 1) model.Click(2);
        if (!model.ended) model.End(r == QDialog::Accepted ? 1 : 2);
    }
    return model.endResult;
}

bool QtDialogHost::ChooseColour(Window* owner, uint32_t& colour, std::array<uint32_t, 16>& custom)
{
    for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, ToQColor(custom[static_cast<size_t>(i)]));
    if (owner) owner->EnterModal();
    const QColor chosen = QColorDialog::getColor(ToQColor(colour), ActiveMain());
    if (owner) owner->LeaveModal();
    for (int i = 0; i < 16; ++i) custom[static_cast<size_t>(i)] = FromQColor(QColorDialog::customColor(i));
    if (!chosen.isValid()) return false;
    colour = FromQColor(chosen);
    return true;
}

QtDialogHost g_qtHost;

} // namespace

void UseToolkitDialogs() { InstallDialogHost(&g_qtHost); }

} // namespace plat
