/*
 * Builds one fixed light palette and installs it application-wide, together with the Fusion style
 * and a short style sheet for the progress bar. The palette carries nearly all of the look; the
 * sheet repeats a few of its colours as literal text, so the two must be changed together.
 */
#include "ui/SkyStyle.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace lyr {

namespace {

QPalette skyPalette()
{
    const QColor sky(0xe8, 0xf1, 0xfa);
    const QColor button(0xdc, 0xe9, 0xf6);
    const QColor ink(0x1b, 0x2a, 0x3a);
    const QColor highlight(0x3d, 0x8b, 0xd6);
    const QColor disabledInk(0x9a, 0xa3, 0xad);

    QPalette palette;
    // Without a group, setColor() writes the active, inactive and disabled groups alike, so each
    // colour here also reaches disabled controls until it is overridden below.
    palette.setColor(QPalette::Window, sky);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xf3, 0xf8, 0xfd));
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xfb, 0xfd, 0xff));
    palette.setColor(QPalette::ToolTipText, ink);
    palette.setColor(QPalette::PlaceholderText, disabledInk);
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Midlight, QColor(0xc9, 0xdc, 0xef));
    // The style sheet's border of an enabled progress bar is this same colour, written there as
    // #9db8d3.
    palette.setColor(QPalette::Mid, QColor(0x9d, 0xb8, 0xd3));
    palette.setColor(QPalette::Dark, QColor(0x6f, 0x8c, 0xaa));
    palette.setColor(QPalette::Shadow, QColor(0x4a, 0x5d, 0x70));
    palette.setColor(QPalette::Link, highlight);

    // These overrides must follow the general colours: a later setColor() without a group would
    // overwrite the disabled group again.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledInk);
    // Also the background of a disabled progress bar in the style sheet, there as #f1f3f5.
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(0xf1, 0xf3, 0xf5));
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(0xe4, 0xe8, 0xec));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0xb8, 0xc4, 0xd0));
    return palette;
}

// Only what the palette cannot say: a calm, rounded progress bar. Group boxes keep
// Fusion's own frame, which lines untitled and titled boxes up alike.
constexpr auto SkyStyleSheet = R"(
QProgressBar { border: 1px solid #9db8d3; border-radius: 3px; background: #ffffff; min-height: 14px; }
QProgressBar:disabled { border-color: #c8d2dc; background: #f1f3f5; }
QProgressBar::chunk { background: #5aa0e0; border-radius: 2px; }
)";

}  // namespace

void applySkyStyle(QApplication& app)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(skyPalette());
    app.setStyleSheet(QString::fromLatin1(SkyStyleSheet));
}

}  // namespace lyr
