#pragma once
// The scan area of the "Display Copy" page without its widgets: X, Y, W and H with
// their ranges, the four presets, and the rules that keep the rectangle inside the
// device screen. Every change of a value runs that value's rule, also a change the
// rules or presets make themselves. A binder mirrors valueChanged(), presetChanged()
// and controlSizeChanged() into its controls and feeds the user's input back through
// typeText()/leave() and the preset calls.

#include <QObject>
#include <QSize>
#include <QStringView>
#include <array>

#include "display/ScanCommand.h"

namespace lyr {

class ScanArea : public QObject {
    Q_OBJECT
public:
    enum class Field { X, Y, W, H };
    Q_ENUM(Field)
    enum class Preset { FullVga, FullWvga, DiagramVga, DiagramWvga };
    Q_ENUM(Preset)

    struct Range {
        int min;
        int max;
    };
    static Range RangeOf(Field field);
    static constexpr int kScreenHeight = 480;
    static constexpr int kBorder = 5;  // frame around the copy on every side

    explicit ScanArea(QObject* parent = nullptr);

    int value(Field field) const { return values_[Index(field)]; }
    ScanRect rect() const;
    Preset preset() const { return preset_; }
    int ScreenWidth() const;
    QSize controlSize() const { return controlSize_; }  // of the picture control

    // A value the program sets: brought into range; when it changes, its rule runs.
    void setValue(Field field, int value);
    // A value the user has typed: taken as it stands, even outside the range, and the
    // rule runs on it. Text that is not a number reads as 0.
    void typeValue(Field field, int value);
    void typeText(Field field, QStringView text);
    // The user leaves the field: a typed value outside the range is brought into it.
    void leave(Field field);

    void selectPreset(Preset preset);

    // An area given as a whole (lyrctl scan --area): the preset, then W := 1 and
    // H := 1 so the old size cannot cut the new position, then X, Y, W and H, each
    // through its rule.
    void applyArea(Preset preset, const ScanRect& area);

signals:
    void valueChanged(lyr::ScanArea::Field field, int value);
    void presetChanged(lyr::ScanArea::Preset preset);
    void controlSizeChanged(QSize size);

private:
    static constexpr size_t Index(Field field) { return static_cast<size_t>(field); }
    void store(Field field, int value);  // emits and runs the rule when the value changes
    void runRule(Field field);
    void keepXInside();
    void keepYInside();
    void keepWidthInside();
    void keepHeightInside();
    void setControlSize(QSize size);

    std::array<int, 4> values_{0, 0, 800, 480};
    Preset preset_ = Preset::FullWvga;
    QSize controlSize_{800 + 2 * kBorder, 480 + 2 * kBorder};
};

}  // namespace lyr
