/*
 * Measures what the controls of a Qt window ask for against what they get, and compares a grab of
 * the real screen with what ought to be on it. The caption and placement checks work from widget
 * geometry and style metrics alone; the picture, row and tick checks also read pixels of a grab
 * passed in by the caller. Those need the grab to start at global (0, 0) with one pixel per widget
 * unit, since global positions serve as pixel positions. PlacementsOf and MovedSince are a pair,
 * called before and after a change to the window. Nothing is kept between calls.
 */
#include "tests/window_check/ScreenChecks.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <optional>

namespace lyr {

namespace {

// Limits the lines a wholly wrong picture can produce; beyond it, one more line gives the total.
constexpr int kMismatchesNamed = 5;

// The class name stands in for a missing object name, so a fault on an unnamed control still says
// what kind it concerns.
QString NameOf(const QWidget& widget)
{
    return widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className())
                                         : widget.objectName();
}

// `local` is in the widget's own coordinates; only its corner is mapped, the size stays the same.
QRect GlobalRect(const QWidget& widget, const QRect& local)
{
    return {widget.mapToGlobal(local.topLeft()), local.size()};
}

// `needed` and `has` must be measured alike: whole control against whole control, or bare text
// against the room inside.
QString TooSmall(const QWidget& widget, const QString& text, const QSize& needed, const QSize& has)
{
    return QStringLiteral("%1 \"%2\" needs %3 x %4 px, has %5 x %6")
        .arg(NameOf(widget), text)
        .arg(needed.width())
        .arg(needed.height())
        .arg(has.width())
        .arg(has.height());
}

// Both directions have to fit, and an exact match counts as fitting: 40 x 16 needed in 40 x 15
// fails on its height.
bool Fits(const QSize& needed, const QSize& has)
{
    return needed.width() <= has.width() && needed.height() <= has.height();
}

// Both size hints cover the whole label, margins included, so they are compared with its full size
// and not with an inner rectangle.
std::optional<QString> LabelFault(const QLabel& label)
{
    // A label without text, such as one showing a pixmap, has no caption to clip.
    if (label.text().isEmpty())
        return std::nullopt;
    // A wrapping label may take more lines, but not more height than it has.
    const QSize needed = label.wordWrap() ? QSize(0, label.heightForWidth(label.width())) : label.sizeHint();
    // With word wrap the needed width is 0, so only the height can fail: lines of 48 px in a label
    // 32 px high are reported.
    if (Fits(needed, label.size()))
        return std::nullopt;
    return TooSmall(label, label.text(), needed, label.size());
}

// Check boxes and radio buttons ask for exactly their indicator, spacing and text.
std::optional<QString> ToggleFault(const QAbstractButton& button)
{
    if (Fits(button.sizeHint(), button.size()))
        return std::nullopt;
    return TooSmall(button, button.text(), button.sizeHint(), button.size());
}

// A push button's size hint has a minimum width of its own, so its text is measured
// against the room the style leaves for it.
std::optional<QString> PushButtonFault(const QPushButton& button)
{
    // The style computes the rectangle from an option, and initFrom supplies the size, state and
    // font it works with.
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const QRect contents = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    QString shown = button.text();
    // An & marks the shortcut letter and is not painted, so "&Cancel" is measured as "Cancel".
    shown.remove(QLatin1Char('&'));
    const QFontMetrics metrics = button.fontMetrics();
    // An icon takes its own width and a gap of 4 px beside the text: 60 px of text with a 16 px
    // icon needs 80 px.
    const QSize needed(metrics.horizontalAdvance(shown) + (button.icon().isNull() ? 0 : button.iconSize().width() + 4),
                       metrics.height());
    if (Fits(needed, contents.size()))
        return std::nullopt;
    return TooSmall(button, button.text(), needed, contents.size());
}

// The title's place is decided by the style, so the style is asked for the title's rectangle
// instead of measuring against the box alone.
std::optional<QString> GroupBoxFault(const QGroupBox& box)
{
    if (box.title().isEmpty())
        return std::nullopt;
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.text = box.title();
    option.lineWidth = 1;
    option.textAlignment = box.alignment();
    // The style is asked about a box with a frame and a title only; no check indicator takes room
    // from the title.
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box.isFlat())
        option.features |= QStyleOptionFrame::Flat;
    const QRect title = box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
    const int needed = box.fontMetrics().horizontalAdvance(box.title());
    // Two separate conditions: the rectangle may reach past the edge of the box, or lie inside it
    // and still be too narrow, as 70 px for a text of 95 px.
    if (box.rect().contains(title) && title.width() >= needed)
        return std::nullopt;
    return QStringLiteral("%1 title \"%2\" needs %3 px inside %4 px, lies at %5..%6")
        .arg(NameOf(box), box.title())
        .arg(needed)
        .arg(box.width())
        .arg(title.left())
        .arg(title.right());
}

// A read-only edit used as a display: its whole text is to be seen.
std::optional<QString> DisplayEditFault(const QLineEdit& edit)
{
    // An edit that is typed into scrolls its text, so only read-only ones are held to showing all
    // of it.
    if (!edit.isReadOnly() || edit.text().isEmpty())
        return std::nullopt;
    QStyleOptionFrame option;
    option.initFrom(&edit);
    // Without a frame the width has to be 0, or the style would take off room for a border that is
    // not drawn.
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    constexpr int kEditMargins = 2 * 2;  // QLineEdit's own horizontal margin on each side
    const QFontMetrics metrics = edit.fontMetrics();
    // A text of 100 px needs 104 px here, because the style's rectangle still includes the margins
    // QLineEdit keeps for itself.
    const QSize needed(metrics.horizontalAdvance(edit.text()) + kEditMargins, metrics.height());
    if (Fits(needed, contents.size()))
        return std::nullopt;
    return TooSmall(edit, edit.text(), needed, contents.size());
}

// Returns a list, unlike the other caption functions, because one bar can have several faulty
// tabs.
QStringList TabFaults(const QTabBar& tabs)
{
    QStringList faults;
    // The room a style adds to a tab's text; a text that fits only by using it up counts as too
    // wide.
    const int padding = tabs.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &tabs);
    for (int tab = 0; tab < tabs.count(); ++tab) {
        if (!tabs.isTabVisible(tab))
            continue;
        const int needed = tabs.fontMetrics().horizontalAdvance(tabs.tabText(tab)) + padding;
        const QRect rect = tabs.tabRect(tab);
        // A tab can be wide enough and still lie past the end of the bar, so a line such as "needs
        // 60 px, has 72" means that it sticks out.
        if (rect.width() < needed || !tabs.rect().contains(rect))
            faults << QStringLiteral("tab \"%1\" needs %2 px, has %3").arg(tabs.tabText(tab)).arg(needed).arg(rect.width());
    }
    return faults;
}

// Picks the measurement by control type. A tab bar falls through to nullopt, as ClippedCaptions
// hands it to TabFaults separately.
std::optional<QString> CaptionFault(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return LabelFault(*label);
    if (const auto* push = qobject_cast<const QPushButton*>(&widget))
        return PushButtonFault(*push);
    // The cast needs no check of its own: both classes just tested for derive from
    // QAbstractButton.
    if (qobject_cast<const QCheckBox*>(&widget) || qobject_cast<const QRadioButton*>(&widget))
        return ToggleFault(static_cast<const QAbstractButton&>(widget));
    if (const auto* box = qobject_cast<const QGroupBox*>(&widget))
        return GroupBoxFault(*box);
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget))
        return DisplayEditFault(*edit);
    return std::nullopt;
}

// Wider than what CaptionFault measures: a button of another kind passes here and so still gets
// the placement check.
bool HasCaption(const QWidget& widget)
{
    return qobject_cast<const QLabel*>(&widget) || qobject_cast<const QAbstractButton*>(&widget) ||
           qobject_cast<const QGroupBox*>(&widget) || qobject_cast<const QLineEdit*>(&widget) ||
           qobject_cast<const QTabBar*>(&widget);
}

// A caption control that sticks out of its parent is cut off there, and one off the
// screen cannot be read at all.
std::optional<QString> PlacementFault(const QWidget& widget, const QRect& screen)
{
    const QWidget* parent = widget.parentWidget();
    // geometry() is in the parent's coordinates, hence the comparison with the parent's rect(). A
    // window with a parent is left out, because its position is relative to the screen.
    if (parent && !widget.isWindow() && !parent->rect().contains(widget.geometry()))
        return QStringLiteral("%1 sticks out of %2").arg(NameOf(widget), NameOf(*parent));
    if (!screen.contains(GlobalRect(widget, widget.rect())))
        return QStringLiteral("%1 lies partly off the screen").arg(NameOf(widget));
    return std::nullopt;
}

// Sums the differences of the three colour channels, so 0 means equal in colour and a black pixel
// against a white one adds 765. Both images must have the same size, as the loops follow `a`
// alone.
int Distance(const QImage& a, const QImage& b)
{
    int sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum;
}

// Used to find the background of a cell. When two colours are equally common either may be
// returned, and an empty image gives 0.
QRgb CommonestColour(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb commonest = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            commonest = it.key();
        }
    }
    return commonest;
}

// The comparison is exact, so the blended edge pixels of smoothed text count as well.
int PixelsUnlike(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != colour ? 1 : 0;
    }
    return count;
}

}  // namespace

QImage GrabScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window 0 stands for the whole screen. Without a primary screen the image is null, which
    // callers have to expect.
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

QStringList ClippedCaptions(const QWidget& top)
{
    QStringList faults;
    // A null rectangle contains nothing, so without a screen every caption is reported as off it
    // instead of passing unchecked.
    const QRect screen = top.screen() ? top.screen()->geometry() : QRect();
    // findChildren returns descendants only, so `top` has to be added by hand.
    QList<const QWidget*> widgets{&top};
    for (const QWidget* child : top.findChildren<QWidget*>())
        widgets << child;
    for (const QWidget* widget : widgets) {
        // Controls on a tab page that is not in front are not visible and are skipped; the caller
        // has to bring a page forward before checking it.
        if (!widget->isVisible() || !HasCaption(*widget))
            continue;
        if (const auto* tabs = qobject_cast<const QTabBar*>(widget))
            faults << TabFaults(*tabs);
        if (const auto fault = CaptionFault(*widget))
            faults << *fault;
        if (const auto fault = PlacementFault(*widget, screen))
            faults << *fault;
    }
    // The frame with its title bar has to fit, while the fault names the size without it.
    if (!screen.contains(top.frameGeometry()))
        faults << QStringLiteral("the window (%1 x %2 px) does not fit the screen").arg(top.width()).arg(top.height());
    return faults;
}

// `expected` is called with the view's own coordinates, (0, 0) being its top-left pixel.
QStringList PictureMismatches(const QImage& screen, const QWidget& view,
                              const std::function<QRgb(int x, int y)>& expected)
{
    const QRect shown = GlobalRect(view, view.rect());
    // Must come before the loop, as pixel() may not be asked for a point outside the image. A null
    // grab ends here too.
    if (!screen.rect().contains(shown))
        return {QStringLiteral("%1 lies partly off the screen").arg(NameOf(view))};
    QStringList faults;
    int mismatches = 0;
    for (int y = 0; y < view.height(); ++y) {
        for (int x = 0; x < view.width(); ++x) {
            // For a view at (100, 50), its pixel (3, 2) is read at (103, 52). The mask drops the
            // alpha byte, which the two sides may fill differently.
            const QRgb on = screen.pixel(shown.left() + x, shown.top() + y) & RGB_MASK;
            const QRgb wanted = expected(x, y) & RGB_MASK;
            // The counter stands behind the && and so rises for differing pixels only, and goes on
            // rising after the fifth. Eight mismatches give five named lines and the total;
            // exactly five give no total.
            if (on != wanted && ++mismatches <= kMismatchesNamed)
                faults << QStringLiteral("%1 pixel (%2, %3) shows #%4, the device #%5")
                              .arg(NameOf(view))
                              .arg(x)
                              .arg(y)
                              .arg(on, 6, 16, QLatin1Char('0'))
                              .arg(wanted, 6, 16, QLatin1Char('0'));
        }
    }
    if (mismatches > kMismatchesNamed)
        faults << QStringLiteral("%1 of %2 pixels differ").arg(mismatches).arg(view.width() * view.height());
    return faults;
}

QStringList RowFaults(const QImage& screen, const QAbstractItemView& list, const QStringList& expected)
{
    QStringList faults;
    const QAbstractItemModel* model = list.model();
    if (!model)
        return {QStringLiteral("%1 has no rows").arg(NameOf(list))};
    const QModelIndex root = list.rootIndex();  // a folder's files hang below the folder
    const int rows = model->rowCount(root);
    // A wrong count does not end the check: with 3 rows against 5 expected, rows 0 to 2 are still
    // compared.
    if (rows != expected.size())
        faults << QStringLiteral("%1 has %2 rows, %3 expected").arg(NameOf(list)).arg(rows).arg(expected.size());
    // The item delegate keeps a margin on each side of a cell's text.
    const int margins = 2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1);
    for (int row = 0; row < std::min<int>(rows, static_cast<int>(expected.size())); ++row) {
        const QModelIndex index = model->index(row, 0, root);
        const QString text = index.data().toString();
        // The remaining tests would measure the wrong text, so the row is left after one fault.
        if (text != expected[row]) {
            faults << QStringLiteral("row %1 shows \"%2\", expected \"%3\"").arg(row).arg(text, expected[row]);
            continue;
        }
        const QRect cell = list.visualRect(index);
        // visualRect is in viewport coordinates. A row scrolled out of view has to stop here, or
        // the grab below would read pixels that belong to something else.
        if (!list.viewport()->rect().contains(cell)) {
            faults << QStringLiteral("row %1 lies outside the visible part of %2").arg(row).arg(NameOf(list));
            continue;
        }
        // The model may give a row a font of its own; measuring with the list's font would then
        // give a wrong width.
        const QVariant font = index.data(Qt::FontRole);
        const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : list.font());
        if (metrics.horizontalAdvance(text) + margins > cell.width())
            faults << QStringLiteral("row %1 \"%2\" needs %3 px, its cell has %4")
                          .arg(row)
                          .arg(text)
                          .arg(metrics.horizontalAdvance(text) + margins)
                          .arg(cell.width());
        // Every character leaves some ink on the screen.
        const QImage shown = screen.copy(GlobalRect(*list.viewport(), cell));
        // The commonest colour is taken as the background, which also works for a selected row.
        // "A.WAV" needs at least 5 pixels of another colour; an empty text needs none and passes.
        if (PixelsUnlike(shown, CommonestColour(shown)) < text.trimmed().size())
            faults << QStringLiteral("row %1 shows no text on the screen").arg(row);
    }
    return faults;
}

QStringList TickFaults(const QImage& screen, const QCheckBox& box)
{
    // Comes first, because the pixel comparison below answers only whether a ticked box also looks
    // ticked.
    if (!box.isChecked())
        return {QStringLiteral("%1 is not ticked").arg(NameOf(box))};
    QStyleOptionButton option;
    option.initFrom(&box);
    option.text = box.text();
    const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    const QImage shown = screen.copy(GlobalRect(box, indicator));
    // The style draws each state over what the screen shows: the state the screen
    // already has changes it least.
    const auto drawn = [&](QStyle::State tick) {
        QImage image = shown.copy();
        QPainter painter(&image);
        QStyleOptionButton state = option;
        // The image holds just the indicator, so drawing starts at its origin; the indicator's
        // position inside the box would shift the drawing.
        state.rect = QRect(QPoint(0, 0), indicator.size());
        // Both state bits are cleared before one is set, while the rest, such as enabled or
        // focused, stays as the box has it.
        state.state = (option.state & ~(QStyle::State_On | QStyle::State_Off)) | tick;
        box.style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &state, &painter, &box);
        return image;
    };
    const QImage ticked = drawn(QStyle::State_On);
    const QImage unticked = drawn(QStyle::State_Off);
    // With two equal drawings the comparison below could only tie and would be reported as an
    // unticked box, so this case gets its own message.
    if (Distance(ticked, unticked) == 0)
        return {QStringLiteral("%1: the style draws no tick to compare with").arg(NameOf(box))};
    // A tie counts as unticked. Distances of 40 to the ticked drawing and 900 to the unticked one
    // pass.
    if (Distance(shown, ticked) >= Distance(shown, unticked))
        return {QStringLiteral("%1 is ticked, but the screen shows it unticked").arg(NameOf(box))};
    return {};
}

// `top` is entered with its window frame whether or not it is visible; the widgets inside are
// entered without frames and only when visible. The keys are plain pointers, so the result is of
// use only while the widgets live.
Placements PlacementsOf(const QWidget& top)
{
    Placements placements;
    placements.insert(&top, top.frameGeometry());
    for (const QWidget* widget : top.findChildren<QWidget*>()) {
        if (widget->isVisible())
            placements.insert(widget, GlobalRect(*widget, widget->rect()));
    }
    return placements;
}

// No widget recorded in `before` may be deleted before this call, since its pointer is followed
// here.
QStringList MovedSince(const Placements& before, const QWidget& top, const QWidget& except)
{
    QStringList faults;
    const Placements now = PlacementsOf(top);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QWidget* widget = it.key();
        // A widget hidden in the meantime is missing from `now` and is not a fault. One that
        // appeared since is never looked at, as the loop runs over `before`.
        if (widget == &except || except.isAncestorOf(widget) || !now.contains(widget) || now[widget] == it.value())
            continue;
        const QRect& was = it.value();
        const QRect& is = now[widget];
        faults << QStringLiteral("%1 moved from (%2, %3) %4 x %5 to (%6, %7) %8 x %9")
                      .arg(NameOf(*widget))
                      .arg(was.x())
                      .arg(was.y())
                      .arg(was.width())
                      .arg(was.height())
                      .arg(is.x())
                      .arg(is.y())
                      .arg(is.width())
                      .arg(is.height());
    }
    return faults;
}

// Compares rectangles only: an overlap is reported whichever of the two widgets is drawn on top.
QStringList CoveredBy(const QWidget& widget)
{
    QStringList faults;
    const QRect covers = GlobalRect(widget, widget.rect());
    for (const QWidget* other : widget.window()->findChildren<QWidget*>()) {
        // The search also finds widgets in child windows, which share no surface with this one.
        // Ancestors and descendants overlap by nature and are left out.
        if (other == &widget || !other->isVisible() || other->window() != widget.window() ||
            other->isAncestorOf(&widget) || widget.isAncestorOf(other))
            continue;
        // Touching edges are no overlap: a widget that ends at x = 99 does not cover one that
        // starts at x = 100.
        if (covers.intersects(GlobalRect(*other, other->rect())))
            faults << QStringLiteral("%1 covers %2").arg(NameOf(widget), NameOf(*other));
    }
    return faults;
}

}  // namespace lyr
