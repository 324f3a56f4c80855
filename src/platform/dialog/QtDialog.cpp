// Widgets built from our dialog templates.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>

#include <algorithm>
#include <map>

#include "platform/dialog/Dialog.h"
#include "platform/sys/Resources.h"
#include "platform/window/Window.h"

namespace plat {
namespace {

class QtDialogHost final : public DialogHost {
public:
    int32_t RunModal(Window* owner, const DialogTemplate& tmpl, DialogModel& model) override;
};

QWidget* ActiveMain()
{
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
    auto px = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        return QRect(static_cast<int>(x * ux), static_cast<int>(y * uy), static_cast<int>(w * ux),
                     static_cast<int>(h * uy));
    };
    dlg.setFixedSize(static_cast<int>(tmpl.width * ux), static_cast<int>(tmpl.height * uy));
    // A label sized for another font may not hold its text in ours: it takes
    // the room it needs on its right, up to the next control beside it or
    // the dialog's edge, rather than losing its end.
    auto labelRect = [&](const DialogControl& label, const QString& text) {
        QRect r = px(label.x, label.y, label.width, label.height);
        int needed = 0;
        for (const QString& line : text.split('\n')) needed = std::max(needed, fm.horizontalAdvance(line) + 2);
        if (needed <= r.width()) return r;
        int limit = dlg.width() - r.left();
        for (const DialogControl& other : tmpl.controls) {
            const QRect o = px(other.x, other.y, other.width, other.height);
            if (&other == &label || o.left() < r.right() || o.bottom() < r.top() || o.top() > r.bottom()) continue;
            limit = std::min(limit, o.left() - r.left());
        }
        r.setWidth(std::max(r.width(), std::min(needed, limit)));
        return r;
    };

    if (model.onInit) model.onInit(model);

    std::map<int32_t, QWidget*> widgets;
    auto finishIfEnded = [&] {
        if (model.ended) dlg.done(model.endResult);
    };
    for (const DialogControl& c : tmpl.controls) {
        const QString text = QString::fromUtf8(
            (model.texts.count(c.id) && c.id >= 0 ? model.Text(c.id) : c.text).c_str());
        QWidget* w = nullptr;
        switch (c.kind) {
        case ControlKind::Button:
        case ControlKind::DefaultButton: {
            auto* b = new QPushButton(text, &dlg);
            b->setDefault(c.kind == ControlKind::DefaultButton);
            b->setAutoDefault(c.kind == ControlKind::DefaultButton);
            const int32_t id = c.id;
            QObject::connect(b, &QPushButton::clicked, [&, id] {
                model.Click(id);
                finishIfEnded();
            });
            w = b;
            break;
        }
        case ControlKind::Static: {
            auto* l = new QLabel(text, &dlg);
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            w = l;
            break;
        }
        case ControlKind::Edit: {
            if (c.multiLine) {
                auto* e = new QPlainTextEdit(text, &dlg);
                e->setReadOnly(c.readOnly);
                w = e;
            } else {
                auto* e = new QLineEdit(text, &dlg);
                e->setReadOnly(c.readOnly);
                w = e;
            }
            break;
        }
        case ControlKind::Bitmap: {
            auto* l = new QLabel(&dlg);
            const sys::ResourceBytes r = sys::FindResource(c.text);
            QPixmap pm;
            if (r.Found()) pm.loadFromData(r.data, static_cast<uint>(r.size));
            const QRect g = px(c.x, c.y, c.width, c.height);
            if (!pm.isNull()) l->setPixmap(pm.scaled(g.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            w = l;
            break;
        }
        case ControlKind::GroupBox: w = new QGroupBox(text, &dlg); break;
        case ControlKind::CheckBox: {
            auto* b = new QCheckBox(text, &dlg);
            b->setChecked(model.Value(c.id) != 0);
            const int32_t id = c.id;
            QObject::connect(b, &QCheckBox::toggled, [&, id](bool on) { model.SetValue(id, on ? 1 : 0); });
            w = b;
            break;
        }
        case ControlKind::RadioButton: {
            auto* b = new QRadioButton(text, &dlg);
            b->setChecked(model.Value(c.id) != 0);
            const int32_t id = c.id;
            QObject::connect(b, &QRadioButton::toggled, [&, id](bool on) { model.SetValue(id, on ? 1 : 0); });
            w = b;
            break;
        }
        case ControlKind::Slider: {
            auto* s = new QSlider(Qt::Horizontal, &dlg);
            s->setRange(0, 5000);
            s->setValue(model.Value(c.id));
            const int32_t id = c.id;
            QObject::connect(s, &QSlider::valueChanged, [&, id](int v) { model.SetValue(id, v); });
            w = s;
            break;
        }
        case ControlKind::ListBox: w = new QListWidget(&dlg); break;
        case ControlKind::ComboBox: w = new QComboBox(&dlg); break;
        case ControlKind::Tab: w = new QTabBar(&dlg); break;
        }
        if (!w) continue;
        w->setGeometry(c.kind == ControlKind::Static ? labelRect(c, text) : px(c.x, c.y, c.width, c.height));
        if (c.id >= 0) widgets[c.id] = w;
    }

    if (owner) owner->EnterModal();
    const int r = dlg.exec();
    if (owner) owner->LeaveModal();
    for (auto& [id, w] : widgets) {
        if (auto* e = qobject_cast<QLineEdit*>(w)) model.SetText(id, e->text().toStdString());
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) model.SetText(id, p->toPlainText().toStdString());
    }
    if (!model.ended) model.End(r == QDialog::Accepted ? 1 : 2);
    return model.endResult;
}

QtDialogHost g_qtHost;

} // namespace

void UseToolkitDialogs() { InstallDialogHost(&g_qtHost); }

} // namespace plat
