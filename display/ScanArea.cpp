#include "display/ScanArea.h"

#include <algorithm>
#include <vector>

namespace lyr {

namespace {
struct PresetSetting {
    ScanArea::Field field;
    int value;
};

// The settings of each preset, in the order they are made. The diagram presets first
// shrink the area to 1 x 1, so the rules do not cut the new X and Y back against the
// old width and height.
std::vector<PresetSetting> PresetSettings(ScanArea::Preset preset)
{
    using F = ScanArea::Field;
    switch (preset) {
    case ScanArea::Preset::FullVga:
        return {{F::X, 0}, {F::Y, 0}, {F::W, 640}, {F::H, 480}};
    case ScanArea::Preset::FullWvga:
        return {{F::X, 0}, {F::Y, 0}, {F::W, 800}, {F::H, 480}};
    case ScanArea::Preset::DiagramVga:
        return {{F::W, 1}, {F::H, 1}, {F::X, 0}, {F::Y, 93}, {F::W, 520}, {F::H, 387}};
    case ScanArea::Preset::DiagramWvga:
        return {{F::W, 1}, {F::H, 1}, {F::X, 0}, {F::Y, 93}, {F::W, 648}, {F::H, 387}};
    }
    return {};
}
}  // namespace

ScanArea::Range ScanArea::RangeOf(Field field)
{
    switch (field) {
    case Field::X: return {0, 790};
    case Field::Y: return {0, 470};
    case Field::W: return {0, 800};
    case Field::H: return {0, 480};
    }
    return {0, 0};
}

ScanArea::ScanArea(QObject* parent) : QObject(parent) {}

ScanRect ScanArea::rect() const
{
    return {value(Field::X), value(Field::Y), value(Field::W), value(Field::H)};
}

int ScanArea::ScreenWidth() const
{
    return preset_ == Preset::FullVga || preset_ == Preset::DiagramVga ? 640 : 800;
}

void ScanArea::setValue(Field field, int value)
{
    const Range range = RangeOf(field);
    store(field, std::clamp(value, range.min, range.max));
}

void ScanArea::typeValue(Field field, int value)
{
    // Every edit of the text runs the rule, even one that leaves the number as it was.
    if (value != values_[Index(field)]) {
        values_[Index(field)] = value;
        emit valueChanged(field, value);
    }
    runRule(field);
}

void ScanArea::typeText(Field field, QStringView text)
{
    bool isNumber = false;
    const int value = text.trimmed().toInt(&isNumber);
    typeValue(field, isNumber ? value : 0);
}

void ScanArea::leave(Field field)
{
    setValue(field, value(field));
}

void ScanArea::selectPreset(Preset preset)
{
    if (preset != preset_) {
        preset_ = preset;
        emit presetChanged(preset);
    }
    for (const PresetSetting& setting : PresetSettings(preset))
        setValue(setting.field, setting.value);
    setControlSize({value(Field::W) + 2 * kBorder, value(Field::H) + 2 * kBorder});
}

void ScanArea::applyArea(Preset preset, const ScanRect& area)
{
    selectPreset(preset);
    setValue(Field::W, 1);
    setValue(Field::H, 1);
    setValue(Field::X, area.x);
    setValue(Field::Y, area.y);
    setValue(Field::W, area.w);
    setValue(Field::H, area.h);
}

void ScanArea::store(Field field, int value)
{
    if (value == values_[Index(field)])
        return;
    values_[Index(field)] = value;
    emit valueChanged(field, value);
    runRule(field);
}

void ScanArea::runRule(Field field)
{
    switch (field) {
    case Field::X: keepXInside(); break;
    case Field::Y: keepYInside(); break;
    case Field::W: keepWidthInside(); break;
    case Field::H: keepHeightInside(); break;
    }
}

// A change of X or Y never touches W or H, and the other way round.
void ScanArea::keepXInside()
{
    const int limit = ScreenWidth() - value(Field::W);
    if (value(Field::X) > limit)
        setValue(Field::X, limit);
}

void ScanArea::keepYInside()
{
    const int limit = kScreenHeight - value(Field::H);
    if (value(Field::Y) > limit)
        setValue(Field::Y, limit);
}

void ScanArea::keepWidthInside()
{
    const int limit = ScreenWidth() - value(Field::X);
    if (value(Field::W) > limit)
        setValue(Field::W, limit);
    setControlSize({value(Field::W) + 2 * kBorder, controlSize_.height()});
}

void ScanArea::keepHeightInside()
{
    const int limit = kScreenHeight - value(Field::Y);
    if (value(Field::H) > limit)
        setValue(Field::H, limit);
    setControlSize({controlSize_.width(), value(Field::H) + 2 * kBorder});
}

void ScanArea::setControlSize(QSize size)
{
    // A typed negative size has no picture to show; the control cannot be smaller than empty.
    size = size.expandedTo({0, 0});
    if (size == controlSize_)
        return;
    controlSize_ = size;
    emit controlSizeChanged(size);
}

}  // namespace lyr
