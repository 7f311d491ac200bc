/*
 * Checks the gallery's scenes against rules on contrast, glyph coverage, text fit and Tab order,
 * all under the program's pinned font and dark theme, which a global gtest environment applies
 * once before any test. The scene tests go through acrossScenes, which builds each scene on a
 * fresh GalleryStage, settles it and passes the window and top widget to a check lambda that
 * appends problem strings; a test passes only when that list is empty. shownTexts gathers what
 * widgets draw, while tabChain and backwardSteps turn the focus chain into a count of steps
 * against reading order.
 */
#include "gallery/ScreenGallery.h"

#include "ui/look/AppFont.h"
#include "ui/look/Contrast.h"
#include "ui/look/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace selvarin;
using selvarin::testing::GalleryStage;
using selvarin::testing::Scene;

namespace {

// The screens as the program shows them: its font and its theme.
class ProgramLooks final : public ::testing::Environment {
public:
    void SetUp() override {
        // Setup stops unless pinApplicationFont returns an empty string; any text it returns is
        // shown as the failure.
        ASSERT_EQ(ui::pinApplicationFont(), QString());
        ui::applyDarkTheme(*qApp);
    }
};
// The registration runs during static initialisation, so gtest calls SetUp before the first test.
// The pointer is kept only so the call has something to initialise.
const auto* const programLooks = ::testing::AddGlobalTestEnvironment(new ProgramLooks);

// Only text that Qt guesses is rich goes through a QTextDocument, so tags and entities count
// neither as characters nor as width; plain text passes unchanged.
QString plainText(const QString& text) {
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Every text a widget shows, with the widget that draws it.
std::vector<std::pair<const QWidget*, QString>> shownTexts(const QWidget* top) {
    // Starts with the window title, then adds each visible widget's tooltip and the text its class
    // shows. Empty strings stay in the list, and callers skip them.
    std::vector<std::pair<const QWidget*, QString>> texts = {{top, top->windowTitle()}};
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(const_cast<QWidget*>(top));
    for (const QWidget* widget : widgets) {
        // A dialog is a child of the window, but not part of what the window shows.
        if (!widget->isVisible() || widget->window() != top) {
            continue;
        }
        texts.emplace_back(widget, widget->toolTip());
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            texts.emplace_back(widget, plainText(label->text()));
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            texts.emplace_back(widget, button->text());
        } else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
            texts.emplace_back(widget, field->placeholderText());
        } else if (const auto* list = qobject_cast<const QListWidget*>(widget)) {
            for (int row = 0; row < list->count(); ++row) {
                texts.emplace_back(widget, list->item(row)->text());
            }
        } else if (const auto* tree = qobject_cast<const QTreeWidget*>(widget)) {
            // Visits every item, nested ones too, but reads only column 0.
            for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
                texts.emplace_back(widget, (*it)->text(0));
            }
        } else if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
            for (int row = 0; row < box->count(); ++row) {
                texts.emplace_back(widget, box->itemText(row));
            }
        }
    }
    return texts;
}

// Characters that select a form of the one before them or join neighbours; nothing is drawn
// for them.
bool drawnAtAll(char32_t c) {
    // Control characters below 0x20 (a newline in a list text, for one), variation selectors,
    // zero-width characters and marks, and the word joiner are exempt from the glyph check.
    return !(c < 0x20 || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x200B && c <= 0x200F) ||
             c == 0x2060);
}

// Reports use the object name when one is set, else the class name, giving entries like
// homeScrollArea or QLabel.
QString describe(const QWidget* widget) {
    const QString name = widget->objectName().isEmpty()
                             ? QString::fromLatin1(widget->metaObject()->className())
                             : widget->objectName();
    return name;
}

// Runs check on every scene, each on a fresh stage of that size, and gathers what it reports.
QStringList
acrossScenes(QSize size,
             const std::function<void(const QString&, QWidget&, QWidget&, QStringList&)>& check) {
    // Each stage is destroyed at the end of its loop pass, which closes its dialogs before the
    // next scene is built. A null top is reported and skips the check.
    QStringList problems;
    for (const Scene& scene : selvarin::testing::galleryScenes()) {
        GalleryStage stage(size);
        QWidget* top = scene.show(stage);
        stage.settle();
        if (top == nullptr) {
            problems << scene.name + QStringLiteral(": nothing was shown");
            continue;
        }
        check(scene.name, stage.window(), *top, problems);
    }
    return problems;
}

// The window, and the dialog over it when there is one.
std::vector<QWidget*> roots(QWidget& window, QWidget& top) {
    if (&top == &window) {
        return {&window};
    }
    return {&window, &top};
}

} // namespace

TEST(Contrast, RatioFollowsTheWcagFormula) {
    // White on black gives the maximum of 21 and identical colours give 1; the last check shows
    // the ratio does not depend on argument order.
    EXPECT_NEAR(ui::contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(ui::contrastRatio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0, 1e-9);
    // #767676 is the lightest grey that reaches 4.5:1 on white; #777777 just misses it.
    EXPECT_GE(ui::contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.5);
    EXPECT_LT(ui::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.5);
    EXPECT_NEAR(ui::contrastRatio(Qt::white, QColor(0x21, 0x96, 0xF3)),
                ui::contrastRatio(QColor(0x21, 0x96, 0xF3), Qt::white), 1e-12);
}

TEST(Contrast, EveryTextOfTheThemeReadsOnItsBackground) {
    // Text pairings need 4.5:1, while mark pairings need only 3:1.
    for (const auto& pair : ui::theme::textPairings()) {
        EXPECT_GE(ui::contrastRatio(pair.text, pair.background), 4.5)
            << pair.use << ": " << pair.text.name().toStdString() << " on "
            << pair.background.name().toStdString();
    }
    for (const auto& pair : ui::theme::markPairings()) {
        EXPECT_GE(ui::contrastRatio(pair.text, pair.background), 3.0)
            << pair.use << ": " << pair.text.name().toStdString() << " on "
            << pair.background.name().toStdString();
    }
}

TEST(Contrast, CheckMarksAndDisabledButtonsStandOut) {
    // The widget is resized to its size hint before each grab, so both states are compared at the
    // same size; differentPixels counts only over the overlap.
    const auto pixels = [](QWidget& widget) {
        widget.resize(widget.sizeHint());
        return widget.grab().toImage();
    };
    const auto differentPixels = [](const QImage& a, const QImage& b) {
        int count = 0;
        for (int y = 0; y < qMin(a.height(), b.height()); ++y) {
            for (int x = 0; x < qMin(a.width(), b.width()); ++x) {
                count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
            }
        }
        return count;
    };
    QWidget window;
    window.resize(200, 100);
    QCheckBox box(QStringLiteral("Delete original files"), &window);
    const QImage unchecked = pixels(box);
    box.setChecked(true);
    EXPECT_GT(differentPixels(unchecked, pixels(box)), 10) << "the check mark must show";
    QPushButton button(QStringLiteral("Confirm"), &window);
    const QImage usable = pixels(button);
    button.setEnabled(false);
    // More than half of the pixels must change; an 80x30 button would need more than 1200.
    EXPECT_GT(differentPixels(usable, pixels(button)), usable.width() * usable.height() / 2)
        << "a disabled button must look different all over, not only in its text";
}

TEST(Glyphs, EveryShownCharacterIsInThePinnedFont) {
    // The check means something only if the font does not borrow from others: the stopwatch
    // emoji, for one, is in no DejaVu face.
    ASSERT_EQ(QFontInfo(QApplication::font()).family(), QLatin1String(ui::appFontFamily));
    ASSERT_FALSE(QFontMetrics(QApplication::font()).inFontUcs4(0x23F2));
    // The widget's font must resolve to the pinned family, and each drawn character must be in
    // that font. Hits are reported as scene/widget: U+ plus at least four lowercase hex digits,
    // with the text.
    const QStringList problems = acrossScenes(QSize(800, 600), [](const QString& scene,
                                                                  QWidget& window, QWidget& top,
                                                                  QStringList& found) {
        for (QWidget* root : roots(window, top)) {
            for (const auto& [widget, text] : shownTexts(root)) {
                if (text.isEmpty()) {
                    continue;
                }
                // Checked for each widget, because one widget's own font can resolve to another
                // family than the application's.
                if (QFontInfo(widget->font()).family() != QLatin1String(ui::appFontFamily)) {
                    found << QStringLiteral("%1/%2: drawn in %3")
                                 .arg(scene, describe(widget), QFontInfo(widget->font()).family());
                }
                const QFontMetrics metrics(widget->font());
                for (const char32_t c : text.toUcs4()) {
                    if (drawnAtAll(c) && !metrics.inFontUcs4(c)) {
                        found << QStringLiteral("%1/%2: U+%3 in \"%4\"")
                                     .arg(scene, describe(widget))
                                     .arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'))
                                     .arg(text);
                    }
                }
            }
        }
    });
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

class Layout : public ::testing::TestWithParam<QSize> {};

// What a label needs across to show its text whole on one line.
int textWidth(const QLabel& label) {
    // Rich text is laid out as a QTextDocument with the label's font and no margin, and its ideal
    // width is rounded up. Plain text, or a label forced to PlainText, takes the width of its
    // widest newline-separated line.
    if (Qt::mightBeRichText(label.text()) && label.textFormat() != Qt::PlainText) {
        QTextDocument document;
        document.setDefaultFont(label.font());
        document.setDocumentMargin(0);
        document.setHtml(label.text());
        return qCeil(document.idealWidth());
    }
    int widest = 0;
    for (const QString& line : label.text().split(QLatin1Char('\n'))) {
        widest = qMax(widest, label.fontMetrics().horizontalAdvance(line));
    }
    return widest;
}

TEST_P(Layout, TextFitsAndNothingScrollsSideways) {
    const QStringList problems = acrossScenes(GetParam(), [](const QString& scene, QWidget& window,
                                                             QWidget& top, QStringList& found) {
        for (QWidget* root : roots(window, top)) {
            for (QLabel* label : root->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty() || label->window() != root) {
                    continue;
                }
                // Room is the contents width less twice the margin and any positive indent; the
                // default indent of -1 counts as 0.
                const int room =
                    label->contentsRect().width() - 2 * label->margin() - qMax(0, label->indent());
                // Wrapped labels are judged by height and unwrapped ones by width, each with 1 px
                // of slack. With room 200, a text 201 wide passes and one 202 wide is reported.
                if (label->wordWrap()) {
                    const int needed = label->heightForWidth(label->width());
                    if (label->height() + 1 < needed) {
                        found << QStringLiteral("%1/%2: %3 px high, needs %4: \"%5\"")
                                     .arg(scene, describe(label))
                                     .arg(label->height())
                                     .arg(needed)
                                     .arg(plainText(label->text()));
                    }
                } else if (room + 1 < textWidth(*label)) {
                    found << QStringLiteral("%1/%2: %3 px wide, needs %4: \"%5\"")
                                 .arg(scene, describe(label))
                                 .arg(room)
                                 .arg(textWidth(*label))
                                 .arg(plainText(label->text()));
                }
            }
            // Any visible horizontal scroll bar is reported, named by the widget two parents above
            // it.
            for (QScrollBar* bar : root->findChildren<QScrollBar*>()) {
                if (bar->orientation() == Qt::Horizontal && bar->isVisible()) {
                    found << QStringLiteral("%1/%2: scrolls sideways")
                                 .arg(scene, describe(bar->parentWidget()->parentWidget()));
                }
            }
        }
    });
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

// Names each instance by its size, such as Sizes/Layout.TextFitsAndNothingScrollsSideways/400x400.
INSTANTIATE_TEST_SUITE_P(Sizes, Layout, ::testing::Values(QSize(400, 400), QSize(800, 600)),
                         [](const auto& info) {
                             return std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

TEST(Layout, HomeScreenNeedsNoScrollingAtTheDefaultSize) {
    // Looks up the home scene by name instead of using acrossScenes, so it can reach the page's
    // scroll area; running out of scenes without a match fails.
    for (const Scene& scene : selvarin::testing::galleryScenes()) {
        if (scene.name != QLatin1String("home")) {
            continue;
        }
        GalleryStage stage(QSize(800, 600));
        scene.show(stage);
        stage.settle();
        auto* area = stage.window().findChild<QScrollArea*>(QStringLiteral("homeScrollArea"));
        ASSERT_NE(area, nullptr);
        // The overflow reported is the content height minus the viewport height.
        EXPECT_FALSE(area->verticalScrollBar()->isVisible())
            << "the home screen overflows by "
            << area->widget()->height() - area->viewport()->height() << " px";
        return;
    }
    FAIL() << "no home scene";
}

namespace {

// The widgets Tab reaches in the top window, in the order it reaches them.
std::vector<QWidget*> tabChain(QWidget& top) {
    // Follows nextInFocusChain from the top widget until it comes round again. It keeps the
    // visible, enabled widgets of this window that accept Tab focus, and stops at 200 if the chain
    // never returns to top.
    std::vector<QWidget*> chain;
    QWidget* widget = &top;
    do {
        widget = widget->nextInFocusChain();
        if (widget != &top && widget->window() == &top && widget->isVisible() &&
            widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) != 0) {
            chain.push_back(widget);
        }
    } while (widget != &top && chain.size() < 200);
    return chain;
}

} // namespace

// How many steps of the chain (the last back to the first included) go against the reading
// order: along a row, then down.
int backwardSteps(const std::vector<QWidget*>& chain, QWidget& top) {
    // Each step compares rects in top's coordinates: vertically overlapping rects form a row,
    // where the step must not move left; otherwise it must not move up. From (0,0,100,20) to
    // (120,5,80,20) is one row moving right, so forward. A single widget steps to itself and
    // counts as forward.
    int backwards = 0;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const QWidget* from = chain[i];
        const QWidget* to = chain[(i + 1) % chain.size()];
        const QRect a(from->mapTo(&top, QPoint(0, 0)), from->size());
        const QRect b(to->mapTo(&top, QPoint(0, 0)), to->size());
        const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
        const bool forward = sameRow ? b.left() >= a.left() : b.top() >= a.top();
        backwards += forward ? 0 : 1;
    }
    return backwards;
}

// Tab goes the way a reader does; wrapping around from the last control to the first is the one
// jump back allowed.
TEST(Keyboard, TabFollowsTheReadingOrderOnEveryScreen) {
    // Only chains of four or more go into the reversed-order self-check, and fewer than five such
    // scenes means that check proved little.
    int longChains = 0;
    const QStringList problems =
        acrossScenes(QSize(800, 600), [&longChains](const QString& scene, QWidget& window,
                                                    QWidget& top, QStringList& found) {
            (void)window;
            std::vector<QWidget*> chain = tabChain(top);
            if (chain.size() >= 4) {
                ++longChains;
                // The check itself: the same controls in the opposite order must be caught.
                std::vector<QWidget*> reversed(chain.rbegin(), chain.rend());
                // A reversed chain should have several backward steps; one or fewer means
                // backwardSteps cannot tell the two orders apart on this screen.
                if (backwardSteps(reversed, top) <= 1) {
                    found << scene + QStringLiteral(": a reversed order went unnoticed");
                }
            }
            // More than one backward step fails, since the wrap from the last control to the first
            // accounts for one.
            if (backwardSteps(chain, top) > 1) {
                QStringList steps;
                for (const QWidget* widget : chain) {
                    steps << describe(widget);
                }
                found << QStringLiteral("%1: %2").arg(scene, steps.join(QStringLiteral(" > ")));
            }
        });
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    EXPECT_GE(longChains, 5) << "too few screens with controls to tab through";
}
