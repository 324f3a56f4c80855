// The settings dialog on the toolkit's widgets (under Xvfb): the tabs show
// their pages, a trackbar reports when it is let go, the combo boxes list
// the faces, the colour sample paints white above and the text colour
// below, and every label and control stays inside the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <cstring>
#include <functional>

#include "platform/dialog/Dialog.h"
#include "platform/window/Window.h"
#include "ui/TabDialog.h"
#include "ui/helpkey.h"
#include "support/Skips.h"

using namespace plat;

namespace {

// The toolkit is started once for the whole suite; each test is skipped when there is no display.
class QtDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The arguments are static because the toolkit is handed argc and argv by reference and
        // needs them to stay valid while it runs.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        toolkit = StartToolkit(argc, argv);
    }
    void SetUp() override
    {
        if (!toolkit) return support::SkipWithout("display");
        UseToolkitDialogs();
    }
    // Runs body on the dialog once it shows, then closes it with the button
    // of that text.
    static void WhenShown(const std::function<void(QWidget&)>& body, const char* close)
    {
        // The timer fires 300 ms later, inside the event loop of the DoModal call that follows.
        // The lambda copies body, whose references to the test's locals stay valid because DoModal
        // returns before the test does. If no modal widget is active at that moment, body does not
        // run.
        QTimer::singleShot(300, [=] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            body(*modal);
            // The first visible button whose label equals close is clicked. When no button
            // matches, the dialog is closed directly.
            for (QPushButton* b : modal->findChildren<QPushButton*>())
                if (b->text() == QString::fromUtf8(close) && b->isVisible()) {
                    b->click();
                    return;
                }
            modal->close();
        });
    }
    static inline bool toolkit = false;
};

// The visible widget of the type whose geometry contains the point of the
// dialog.
template <typename W> W* VisibleAt(QWidget& dialog, int x, int y)
{
    // Takes the first visible widget, in findChildren order, whose rectangle in dialog coordinates
    // contains the point.
    for (W* w : dialog.findChildren<W*>())
        if (w->isVisible() && QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()).contains(x, y)) return w;
    return nullptr;
}

TEST_F(QtDialogs, TabsShowTheirPagesAndTheTrackbarReportsWhenLetGo)
{
    TabDialog d;
    d.text.faceList = {"IPAGothic", "IPAMincho"};
    d.text.textColour = 0x0000FF;
    d.text.outline = 0;
    FontRecord face;
    std::strcpy(face.faceName, "IPAGothic");
    d.text.sample.fontRecords = {face};
    bool checked = false;
    WhenShown(
        [&](QWidget& dialog) {
            QTabBar* tabs = dialog.findChild<QTabBar*>();
            ASSERT_NE(tabs, nullptr);
            EXPECT_EQ(tabs->count(), 4);
            EXPECT_EQ(tabs->tabText(1), QString::fromUtf8("テキスト"));
            tabs->setCurrentIndex(1);
            // Events are processed so that the newly selected page's widgets count as visible
            // before they are searched.
            QApplication::processEvents();
            // The text page's font combos list the faces; its sample paints.
            int combos = 0;
            for (QComboBox* c : dialog.findChildren<QComboBox*>())
                if (c->isVisible() && c->count() == 2) ++combos;
            EXPECT_EQ(combos, 3);
            QWidget* sample = nullptr;
            // The sample is taken to be a plain QWidget more than 100 wide and between 20 and 80
            // high; the last such widget found wins.
            for (QWidget* w : dialog.findChildren<QWidget*>())
                if (w->isVisible() && std::string(w->metaObject()->className()) == "QWidget" && w->width() > 100 &&
                    w->height() > 20 && w->height() < 80)
                    sample = w;
            ASSERT_NE(sample, nullptr);
            const QImage image = sample->grab().toImage();
            int white = 0, red = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // White pixels count only in the top half of the sample and pure red only in
                    // the bottom half.
                    if (c == QColor(255, 255, 255)) white += y < image.height() / 2;
                    if (c == QColor(255, 0, 0)) red += y >= image.height() / 2;
                }
            EXPECT_GT(white, 10) << "white text above";
            EXPECT_GT(red, 10) << "text colour below";

            tabs->setCurrentIndex(0);
            QApplication::processEvents();
            QSlider* bgm = nullptr;
            // The topmost visible slider on page 0 is taken as the music trackbar.
            for (QSlider* s : dialog.findChildren<QSlider*>())
                if (s->isVisible() && (!bgm || s->mapTo(&dialog, QPoint()).y() < bgm->mapTo(&dialog, QPoint()).y()))
                    bgm = s;
            ASSERT_NE(bgm, nullptr);
            EXPECT_EQ(bgm->maximum(), 5000);
            EXPECT_EQ(bgm->value(), 1000);
            // While the slider is held down, value changes must not reach the dialog's data;
            // releasing it must pass the value on.
            bgm->setSliderDown(true);
            bgm->setValue(2500);
            EXPECT_EQ(d.volume.bgmPosition, 1000) << "not while dragging";
            bgm->setSliderDown(false);
            EXPECT_EQ(d.volume.bgmPosition, 2500) << "when let go";
            checked = true;
        },
        "OK");
    EXPECT_EQ(d.DoModal(nullptr), TabDialog::kOk);
    EXPECT_TRUE(checked);
    // After OK, the test expects the stored position to read -2500, not the 2500 seen while the
    // dialog was open.
    EXPECT_EQ(d.volume.bgmPosition, -2500);
    EXPECT_EQ(d.currentTab, 0);
}

TEST_F(QtDialogs, ThePictureOutputPageShowsTheFilterAnswersInOneColumn)
{
    TabDialog d;
    d.output.filterIndex = 0;
    std::vector<int> columns;
    WhenShown(
        [&](QWidget& dialog) {
            QTabBar* tabs = dialog.findChild<QTabBar*>();
            ASSERT_NE(tabs, nullptr);
            tabs->setCurrentIndex(3);
            QApplication::processEvents();
            for (QPlainTextEdit* e : dialog.findChildren<QPlainTextEdit*>()) {
                if (!e->isVisible()) continue;
                // For each line holding a tab, the pixel x of the character after the tab is
                // recorded; all four lines must share that x.
                for (QTextBlock b = e->document()->begin(); b.isValid(); b = b.next()) {
                    const int tab = b.text().indexOf(QLatin1Char('\t'));
                    if (tab < 0) continue;
                    QTextCursor c(b);
                    c.setPosition(b.position() + tab + 1);
                    columns.push_back(e->cursorRect(c).left());
                }
            }
        },
        "OK");
    d.DoModal(nullptr);
    ASSERT_EQ(columns.size(), 4u) << "the four filters";
    for (int x : columns) EXPECT_EQ(x, columns[0]) << "ポイントサンプリング, バイリニア補間, 異方性, ガウス";
}

// The controls a page shows: every widget the page itself holds, not the
// parts inside a control nor the frames that hold controls.
std::vector<QWidget*> ShownControls(QWidget& dialog)
{
    std::vector<QWidget*> out;
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        // QLabel derives from QFrame, so labels are kept while other frames are dropped.
        const bool frame = qobject_cast<QFrame*>(w) && !qobject_cast<QLabel*>(w);
        if (!w->isVisible() || qobject_cast<QGroupBox*>(w) || qobject_cast<QTabBar*>(w) || frame) continue;
        const QWidget* parent = w->parentWidget();
        const bool plain = std::string(w->metaObject()->className()) == "QWidget";
        // Controls sit on the dialog or on a page; a page is a plain widget
        // on the dialog.
        if (!parent || (parent == &dialog && plain)) continue;
        if (parent != &dialog && std::string(parent->metaObject()->className()) != "QWidget") continue;
        out.push_back(w);
    }
    return out;
}

QRect InDialog(QWidget& dialog, const QWidget* w) { return QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()); }

TEST_F(QtDialogs, EveryShownControlLiesInsideItsDialog)
{
    // Each tab opens in a fresh dialog, which is closed with the button of that label, so DoModal
    // must report a cancel.
    for (int tab = 0; tab < 4; ++tab) {
        TabDialog d;
        d.currentTab = tab;
        WhenShown(
            [tab](QWidget& dialog) {
                for (QWidget* w : dialog.findChildren<QWidget*>()) {
                    if (!w->isVisible() || w->parentWidget() == nullptr) continue;
                    const QRect r(w->mapTo(&dialog, QPoint(0, 0)), w->size());
                    EXPECT_TRUE(dialog.rect().contains(r)) << "tab " << tab << " " << w->metaObject()->className()
                                                            << " at " << r.x() << "," << r.y() << " " << r.width()
                                                            << "x" << r.height();
                }
            },
            "ｷｬﾝｾﾙ");
        EXPECT_EQ(d.DoModal(nullptr), TabDialog::kCancel);
    }
    helpkey help;
    // An empty close label matches only a visible button with no text; otherwise the dialog is
    // closed directly.
    WhenShown(
        [](QWidget& dialog) {
            for (QLabel* l : dialog.findChildren<QLabel*>())
                EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
        },
        "");
    help.DoModal(nullptr);
}

// A control drawn over another hides one of them: a combo box sized to its
// dropped list covered the controls under it.
TEST_F(QtDialogs, NoShownControlCoversAnotherAndEveryLabelHoldsItsText)
{
    for (int tab = 0; tab < 4; ++tab) {
        TabDialog d;
        d.currentTab = tab;
        d.text.faceList = {"IPAGothic", "IPAMincho"};
        WhenShown(
            [tab](QWidget& dialog) {
                const std::vector<QWidget*> controls = ShownControls(dialog);
                EXPECT_GT(controls.size(), 5u) << "tab " << tab;
                for (size_t i = 0; i < controls.size(); ++i) {
                    // Each rectangle shrinks by one pixel on every side, so controls that merely
                    // touch do not count. For example, spans 0–99 and 100–199 become 1–98 and
                    // 101–198.
                    const QRect a = InDialog(dialog, controls[i]).adjusted(1, 1, -1, -1);
                    for (size_t j = i + 1; j < controls.size(); ++j) {
                        const QRect b = InDialog(dialog, controls[j]).adjusted(1, 1, -1, -1);
                        EXPECT_FALSE(a.intersects(b))
                            << "tab " << tab << ": " << controls[i]->metaObject()->className() << " at " << a.x()
                            << "," << a.y() << " " << a.width() << "x" << a.height() << " and "
                            << controls[j]->metaObject()->className() << " at " << b.x() << "," << b.y() << " "
                            << b.width() << "x" << b.height();
                    }
                    // A text label must be tall enough for its text wrapped at its current width.
                    if (auto* l = qobject_cast<QLabel*>(controls[i]); l && l->pixmap().isNull()) {
                        EXPECT_LE(l->heightForWidth(l->width()), l->height()) << "tab " << tab << ": "
                                                                                << l->text().toStdString();
                    }
                    if (auto* e = qobject_cast<QLineEdit*>(controls[i])) {
                        // A line edit must hold its text plus 8 pixels of margin.
                        EXPECT_LE(e->fontMetrics().horizontalAdvance(e->text()) + 8, e->width())
                            << "tab " << tab << ": " << e->text().toStdString();
                    }
                }
            },
            "ｷｬﾝｾﾙ");
        EXPECT_EQ(d.DoModal(nullptr), TabDialog::kCancel);
    }
}

} // namespace
