// The scan area: ranges, rules, presets, the picture control's size, and the scan
// request built from the area.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <span>
#include <vector>

#include "display/ScanArea.h"
#include "display/ScanCommand.h"

namespace lyr {

// Drives ScanArea through lists of small steps and compares the rectangle and control size it ends
// with, then checks the frame size and the request bytes that are built from an area. Each Step is
// plain data that Apply turns into one call on the area, and ExpectAreas runs every case on a new
// ScanArea, so no case depends on another. Tests about the order of corrections record the area's
// signals with QSignalSpy instead, because the final values alone would not show it.
void PrintTo(const ScanRect& r, std::ostream* out)
{
    *out << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

namespace {

using Field = ScanArea::Field;
using Preset = ScanArea::Preset;

// One thing done to the area, as the window or the program would do it.
struct Step {
    // Decides which of the members below count; Apply ignores the others.
    enum class Kind { Set, Type, TypeText, Leave, Preset } kind;
    Field field = Field::X;
    int value = 0;
    QString text;
    Preset preset = Preset::FullWvga;
};
// The braces follow the member order of Step: kind, field, value, text, preset. A new member has
// to go at the end, or these helpers need changing too.
Step Set(Field field, int value) { return {Step::Kind::Set, field, value, {}, {}}; }
Step Type(Field field, int value) { return {Step::Kind::Type, field, value, {}, {}}; }
Step TypeText(Field field, QString text) { return {Step::Kind::TypeText, field, 0, std::move(text), {}}; }
Step Leave(Field field) { return {Step::Kind::Leave, field, 0, {}, {}}; }
// Field::X only fills the place here; Apply doesn't read it for a preset.
Step Choose(Preset preset) { return {Step::Kind::Preset, Field::X, 0, {}, preset}; }

void Apply(ScanArea& area, const Step& step)
{
    switch (step.kind) {
    case Step::Kind::Set: area.setValue(step.field, step.value); break;
    case Step::Kind::Type: area.typeValue(step.field, step.value); break;
    case Step::Kind::TypeText: area.typeText(step.field, step.text); break;
    case Step::Kind::Leave: area.leave(step.field); break;
    case Step::Kind::Preset: area.selectPreset(step.preset); break;
    }
}

struct AreaCase {
    std::string name;
    std::vector<Step> steps;
    ScanRect expected;
    // In these tables always 10 more than the area each way, so an area of height 0 still has a
    // control 10 high.
    QSize control;
};

// Runs each case's steps on a fresh area and checks where it ends.
void ExpectAreas(std::span<const AreaCase> cases)
{
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new area is Full WVGA at 0,0 with 800x480, so a case lists only what differs from
        // that.
        ScanArea area;
        for (const Step& step : c.steps)
            Apply(area, step);
        EXPECT_EQ(area.rect(), c.expected);
        EXPECT_EQ(area.controlSize(), c.control);
    }
}

TEST(ScanArea, StartsAsFullWvga)
{
    ScanArea area;
    EXPECT_EQ(area.preset(), Preset::FullWvga);
    EXPECT_EQ(area.ScreenWidth(), 800);
    // The extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(area.rect(), (ScanRect{0, 0, 800, 480}));
    EXPECT_EQ(area.controlSize(), QSize(810, 490));
}

TEST(ScanArea, RulesKeepTheAreaOnTheScreen)
{
    // A size that doesn't fit is cut to what the position leaves, 800 - 100 = 700 or 480 - 93 =
    // 387, while a position that doesn't fit goes back to what the size leaves, 640 - 640 = 0.
    // This is why the cases shrink W or H before they set X or Y. Y also has an upper limit of
    // 470: setValue applies it at once, typed text only when the field is left, so 475 can stand
    // for a while if H is 0.
    const AreaCase cases[] = {
        {"WVGA: W typed as 800 with X = 100 is cut to 700",
         {Set(Field::W, 700), Set(Field::X, 100), Type(Field::W, 800)}, {100, 0, 700, 480}, {710, 490}},
        {"VGA: X typed as 200 with W = 640 goes back to 0",
         {Choose(Preset::FullVga), Type(Field::X, 200)}, {0, 0, 640, 480}, {650, 490}},
        {"H typed as 480 with Y = 93 is cut to 387",
         {Set(Field::H, 387), Set(Field::Y, 93), Type(Field::H, 480)}, {0, 93, 800, 387}, {810, 397}},
        {"W typed as 900 with X = 0 is set to 800",
         {Type(Field::W, 900)}, {0, 0, 800, 480}, {810, 490}},
        {"Y typed as 475 with H = 0 stays while the field is edited",
         {Set(Field::H, 0), Type(Field::Y, 475)}, {0, 475, 800, 0}, {810, 10}},
        {"Y typed as 475 with H = 0 becomes 470 when the field is left",
         {Set(Field::H, 0), Type(Field::Y, 475), Leave(Field::Y)}, {0, 470, 800, 0}, {810, 10}},
        {"text that is no number reads as 0",
         {TypeText(Field::W, "12a"), Leave(Field::W)}, {0, 0, 0, 480}, {10, 490}},
        {"typed text with spaces is a number",
         {TypeText(Field::H, " 200 ")}, {0, 0, 800, 200}, {810, 210}},
        {"a value the program sets is brought into range",
         {Set(Field::H, -7), Set(Field::Y, 5000)}, {0, 470, 800, 0}, {810, 10}},
        {"VGA preset: a wider W is cut to the 640 columns",
         {Choose(Preset::DiagramVga), Set(Field::W, 800)}, {0, 93, 640, 387}, {650, 397}},
        {"X moved right cuts nothing of W",
         {Type(Field::X, 300)}, {0, 0, 800, 480}, {810, 490}},
        {"W shrunk, then X moved right within the screen",
         {Set(Field::W, 100), Set(Field::X, 700)}, {700, 0, 100, 480}, {110, 490}},
        {"a preset after manual edits sets its values again",
         {Set(Field::W, 100), Set(Field::X, 700), Choose(Preset::FullWvga)}, {0, 0, 800, 480}, {810, 490}},
    };
    ExpectAreas(cases);
}

TEST(ScanArea, PresetsSetTheirAreaAndControlSize)
{
    // Most cases choose another preset first, so that a Y of 93 or a smaller size left over from
    // it would show in the result.
    const AreaCase cases[] = {
        {"Full VGA", {Choose(Preset::FullVga)}, {0, 0, 640, 480}, {650, 490}},
        {"Full WVGA after Full VGA", {Choose(Preset::FullVga), Choose(Preset::FullWvga)}, {0, 0, 800, 480}, {810, 490}},
        {"Diagram VGA after Full WVGA", {Choose(Preset::DiagramVga)}, {0, 93, 520, 387}, {530, 397}},
        {"Diagram WVGA after Diagram VGA", {Choose(Preset::DiagramVga), Choose(Preset::DiagramWvga)}, {0, 93, 648, 387}, {658, 397}},
        {"Full VGA after Diagram WVGA", {Choose(Preset::DiagramWvga), Choose(Preset::FullVga)}, {0, 0, 640, 480}, {650, 490}},
    };
    ExpectAreas(cases);
}

TEST(ScanArea, ScreenWidthFollowsThePresetNotTheEdits)
{
    const std::pair<Preset, int> cases[] = {
        {Preset::FullVga, 640}, {Preset::FullWvga, 800}, {Preset::DiagramVga, 640}, {Preset::DiagramWvga, 800}};
    for (auto [preset, width] : cases) {
        ScanArea area;
        area.selectPreset(preset);
        // With X at 0 the typed 800 is cut to the whole screen width, 640 or 800, even for a
        // diagram preset whose own area is narrower.
        area.typeValue(Field::W, 800);
        EXPECT_EQ(area.preset(), preset);
        EXPECT_EQ(area.ScreenWidth(), width);
        EXPECT_EQ(area.value(Field::W), width);
    }
}

// Lists the recorded signals in the order they were sent, with the field from the first argument
// and its new value from the second.
std::vector<std::pair<Field, int>> Changes(const QSignalSpy& spy)
{
    std::vector<std::pair<Field, int>> changes;
    for (const QList<QVariant>& call : spy)
        changes.emplace_back(call.at(0).value<Field>(), call.at(1).toInt());
    return changes;
}

TEST(ScanArea, DiagramPresetShrinksTheAreaFirst)
{
    ScanArea area;
    QSignalSpy values(&area, &ScanArea::valueChanged);
    QSignalSpy presets(&area, &ScanArea::presetChanged);
    // Y can't become 93 while H is 480, because 93 + 480 is more than the 480 rows. Both sizes
    // therefore drop to 1 before the position is set, and grow to their final values afterwards.
    area.selectPreset(ScanArea::Preset::DiagramWvga);
    // X is 0 already, so setting it changes nothing.
    const std::vector<std::pair<Field, int>> expected{
        {Field::W, 1}, {Field::H, 1}, {Field::Y, 93}, {Field::W, 648}, {Field::H, 387}};
    EXPECT_EQ(Changes(values), expected);
    ASSERT_EQ(presets.count(), 1);
    EXPECT_EQ(presets.at(0).at(0).value<Preset>(), Preset::DiagramWvga);
}

TEST(ScanArea, RuleCorrectionIsReportedAfterTheTypedValue)
{
    ScanArea area;
    // W comes first: at 800 it would leave no room and send X back to 0. The spies are created
    // after these calls, so they record only the typed value.
    area.setValue(Field::W, 600);
    area.setValue(Field::X, 100);
    QSignalSpy values(&area, &ScanArea::valueChanged);
    QSignalSpy sizes(&area, &ScanArea::controlSizeChanged);
    area.typeValue(Field::W, 800);
    const std::vector<std::pair<Field, int>> expected{{Field::W, 800}, {Field::W, 700}};
    // The typed 800 is reported first, then 800 - 100 = 700, so a field showing the typed number
    // is told to change again.
    EXPECT_EQ(Changes(values), expected);
    // The control never takes the size of the value the rule cut back.
    ASSERT_EQ(sizes.count(), 1);
    EXPECT_EQ(sizes.at(0).at(0).toSize(), QSize(710, 490));
}

TEST(ScanArea, WholeAreaIsAppliedWithoutTheOldSizeInTheWay)
{
    struct Case {
        std::string name;
        Preset preset;
        ScanRect asked;
        ScanRect expected;
    };
    // The asked position wins and the size gives way: X = 700 leaves 100 of the 300 columns. On a
    // VGA screen X stops at 639, which leaves a width of 1. In the last case each value is first
    // limited on its own: -5 to 0, 900 to 470, 2000 to 800 and -1 to 0.
    const Case cases[] = {
        {"inside the screen", Preset::FullWvga, {700, 400, 100, 80}, {700, 400, 100, 80}},
        {"too wide for the position", Preset::FullWvga, {700, 0, 300, 480}, {700, 0, 100, 480}},
        {"too high for the position", Preset::FullWvga, {0, 300, 10, 480}, {0, 300, 10, 180}},
        {"X beyond a VGA screen", Preset::FullVga, {700, 0, 50, 50}, {639, 0, 1, 50}},
        {"values outside the ranges", Preset::DiagramWvga, {-5, 900, 2000, -1}, {0, 470, 800, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanArea area;
        area.applyArea(c.preset, c.asked);
        EXPECT_EQ(area.preset(), c.preset);
        EXPECT_EQ(area.rect(), c.expected);
        EXPECT_EQ(area.controlSize(), QSize(c.expected.w + 10, c.expected.h + 10));
    }
}

TEST(ScanCommand, FrameSizeIsHeightPlusTwoInWholeWords)
{
    // The sum is rounded up to a multiple of four: 387 + 2 = 389 becomes 392, while 2 + 2 = 4 and
    // 6 + 2 = 8 stay as they are.
    const std::pair<int, int> cases[] = {{480, 484}, {387, 392}, {0, 4}, {1, 4}, {2, 4}, {3, 8}, {6, 8}, {7, 12}};
    for (auto [height, size] : cases)
        EXPECT_EQ(ExpectedFrameSize(height), size) << "H = " << height;
}

TEST(ScanCommand, RequestCarriesTheAreaLittleEndian)
{
    // X = 0x0102 has two different bytes, so a swapped order would show. 800 is 0x0320 and 480 is
    // 0x01E0, each sent low byte first between the leading 8 and the closing 0. The rectangle is
    // encoded as given, even though X + W goes past column 800.
    const std::array<uint8_t, 10> expected{8, 0x02, 0x01, 93, 0, 0x20, 0x03, 0xE0, 0x01, 0};
    EXPECT_EQ(ScanDisplayCommand({0x0102, 93, 800, 480}), expected);
}

}  // namespace
}  // namespace lyr
