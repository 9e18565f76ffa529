/*
 * Builds the program's Info dialog and paints its icon. The constructor stacks a title, the
 * maker's block, a web line, the version and an OK button in one vertical layout inside a window
 * of fixed size. The text lines all come from makeLine, which lets the mouse select them, and
 * makerBlock sets the pixmap painted by programIcon beside its lines.
 */
#include "ui/InfoDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "lyr/Version.h"

namespace lyr {

namespace {

constexpr int IconSide = 32;

// Font sizes are given in pixels, not points, so the lines keep their height in the fixed dialog
// whatever the screen's resolution. The label belongs to the parent from the start.
QLabel* makeLine(QWidget* parent, const QString& text, int pixelSize, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The returned layout has no parent yet; the caller must add it to another layout, which then owns
// it.
QLayout* makerBlock(QWidget* parent)
{
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    for (const char* text : {"LYR Interface Project", "Receiver software", "Loopback Street 1",
                             "12345 Localtown", "Germany"})
        lines->addWidget(makeLine(parent, QString::fromUtf8(text), 13));

    auto* icon = new QLabel(parent);
    icon->setPixmap(programIcon());
    icon->setFixedSize(IconSide, IconSide);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(lines, 1);
    return row;
}

}  // namespace

QPixmap programIcon()
{
    QPixmap pixmap(IconSide, IconSide);
    // A new pixmap holds undefined pixels, so it is cleared before anything is painted on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A receiver screen with a spectrum trace and an antenna.
    painter.setPen(QPen(QColor(0x1f, 0x4e, 0x79), 1.5));
    painter.setBrush(QColor(0xd6, 0xea, 0xfa));
    painter.drawRoundedRect(QRectF(2.5, 9.5, 27, 20), 3, 3);
    painter.drawLine(QPointF(22, 9.5), QPointF(27, 2));
    painter.setBrush(QColor(0x1f, 0x4e, 0x79));
    painter.drawEllipse(QPointF(27, 2.5), 1.5, 1.5);
    QPainterPath trace;
    trace.moveTo(6, 25);
    for (const QPointF& point : {QPointF(10, 24), QPointF(13, 15), QPointF(16, 25),
                                 QPointF(19, 20), QPointF(22, 25), QPointF(26, 25)})
        trace.lineTo(point);
    // drawPath fills with the current brush and closes an open path for that; without this line
    // the area under the trace would be painted dark.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x2e, 0x86, 0xde), 1.5));
    painter.drawPath(trace);
    return pixmap;
}

QString TDLG_Info::versionText()
{
    return QStringLiteral("Version ") + QString::fromLatin1(kVersion);
}

TDLG_Info::TDLG_Info(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DLG_Info"));
    setWindowTitle(QStringLiteral("Info"));
    // CustomizeWindowHint switches off the default window decorations, so the title, system menu
    // and close button must each be asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(299, 248);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setFixedSize(75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(8);
    layout->addWidget(makeLine(this, QStringLiteral("Interfaceprogramm für LYR71/72"), 13, true),
                      0, Qt::AlignHCenter);
    layout->addLayout(makerBlock(this));
    layout->addWidget(makeLine(this, QStringLiteral("https://example.org/lyr"), 11, true),
                      0, Qt::AlignHCenter);
    layout->addWidget(makeLine(this, versionText(), 11), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

}  // namespace lyr
