/*
 * Drives the real main window against the simulated device and prints PASS or FAIL for each check.
 * StartWindowCheck queues the coroutine until the event loop runs; run() waits for the window and
 * the link, then goes through the update, display and recorder pages in turn, and its verdict
 * becomes the exit status. The pages mostly click through runOperation, which waits for
 * operationsEnded_ to rise, then take a settled grab and hand it to the functions of
 * ScreenChecks.h. Results are counted in report(). Waits suspend instead of blocking, so the
 * window keeps working between the steps.
 */
#include "tests/window_check/WindowCheck.h"

#include <QAbstractButton>
#include <QCoroTimer>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>
#include <coroutine>
#include <cstdio>
#include <exception>

#include "display/DisplayMirror.h"
#include "display/ExpandPixel.h"
#include "display/ScanArea.h"
#include "link/Ansi.h"
#include "link/DetachedTask.h"
#include "link/Session.h"
#include "recorder/RecorderTexts.h"
#include "sim/DeviceSimulator.h"
#include "tests/window_check/ScreenChecks.h"
#include "ui/ColorSwatch.h"
#include "ui/DisplayPage.h"
#include "ui/MainWindow.h"
#include "ui/PictureView.h"

namespace lyr {

namespace {

using namespace std::chrono_literals;

// Generous: the check runs on shared CI machines.
constexpr auto kShowLimit = 60s;
// The fault texts spell out the show, operation and message limits in seconds, so a changed value
// has to be changed there too.
constexpr auto kOperationLimit = 180s;
constexpr auto kMessageLimit = 20s;
// Running out of this one is no fault by itself: the check goes on with what it has.
constexpr auto kSettleLimit = 10s;

// Flushed line by line, so the output is complete up to the last check even if the program is
// killed or crashes.
void Print(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Turns a condition into the list report() expects. The fault text is built even when the
// condition holds, so its arguments must be valid in both cases.
QStringList Unless(bool holds, const QString& fault)
{
    return holds ? QStringList() : QStringList{fault};
}

// Suspends the check until condition() holds or the limit has passed, looking every
// 50 ms; true when it holds. An awaitable rather than a coroutine, and awaited as a
// named local: this compiler destroys a temporary argument of a coroutine call, and a
// temporary inside a co_await expression, twice.
class Poll {
public:
    // The time starts to run here and not at the co_await, so a Poll belongs right before its
    // wait.
    Poll(std::function<bool()> condition, std::chrono::milliseconds limit)
        : condition_(std::move(condition)), deadline_(limit)
    {
    }
    // When the condition already holds, the coroutine goes on without suspending.
    bool await_ready() const { return condition_(); }
    void await_suspend(std::coroutine_handle<> waiter) { lookLater(waiter); }
    // The condition is asked once more after the last look, so it is called repeatedly and must
    // bear that. Its latest answer counts, even at the limit.
    bool await_resume() const { return condition_(); }

private:
    // Each look plans the next one, so a single timer is pending at a time. The lambda keeps
    // `this`, which means the Poll must stay in place until the waiter is resumed; a named local
    // in the coroutine does.
    void lookLater(std::coroutine_handle<> waiter)
    {
        QTimer::singleShot(50ms, [this, waiter] {
            if (condition_() || deadline_.hasExpired())
                waiter.resume();
            else
                lookLater(waiter);
        });
    }

    // May capture the coroutine's locals by reference: they live in its frame, which outlasts the
    // wait.
    std::function<bool()> condition_;
    QDeadlineTimer deadline_;
};

}  // namespace

// screen_ is built from the simulator's screen mode at this moment and serves as the expected
// picture of the still display copy.
WindowCheck::WindowCheck(TFMain& window, sim::DeviceSimulator& simulator, const QString& folder, QObject* parent)
    : QObject(parent), window_(window), simulator_(simulator), folder_(folder),
      screen_(simulator.config().screenMode)
{
    // A counter rather than a flag: runOperation compares it with its value before the click and
    // so cannot miss an operation that ends during the click itself.
    connect(&window_.session(), &Session::operationEnded, this, [this] { ++operationsEnded_; });
}

QCoro::Task<bool> WindowCheck::run()
{
    // Ends the run before any page is touched, since no grab could be saved.
    if (!folder_.mkpath(QStringLiteral("."))) {
        Print(QStringLiteral("FAIL cannot make the folder %1").arg(folder_.absolutePath()));
        co_return false;
    }
    Print(QStringLiteral("window check: grabs go to %1").arg(folder_.absolutePath()));
    // Exposed means that the window system really shows the window; a visible widget alone does
    // not prove that, and the grabs need it.
    Poll exposed([this] { return window_.windowHandle() && window_.windowHandle()->isExposed(); }, kShowLimit);
    const bool shown = co_await exposed;
    report(QStringLiteral("the window is shown"), Unless(shown, QStringLiteral("not shown within 60 s")));
    Session& session = window_.session();
    // The automatic operation has to be over before the first click. operationsEnded_ counts the
    // end of any operation, so a late one would be taken for the end of the button's own.
    Poll identified(
        [&session] { return session.wlanTicked() && !session.operationRunning() && !session.versionText().isEmpty(); },
        kShowLimit);
    const bool synchronized = co_await identified;
    report(QStringLiteral("the link is up and the automatic \"Synchronize\" has ended"),
           Unless(synchronized, QStringLiteral("not within 60 s")));

    // The pages run strictly one after the other, because they share the window, the session and
    // the counter.
    co_await checkUpdatePage();
    co_await checkDisplayPage();
    co_await checkRecorderPage();
    Print(QStringLiteral("window check: %1 passed, %2 failed").arg(passed_).arg(failed_));
    // The two waits above count as well: a page check that passes does not make up for a link that
    // came too late.
    co_return failed_ == 0;
}

QCoro::Task<> WindowCheck::checkUpdatePage()
{
    MainWindowUi& ui = window_.controls();
    // The page has to be in front first, since runOperation refuses a hidden button.
    ui.PC_main->setCurrentWidget(ui.TS_Download);
    // The null shot says that no end message is to be waited for, so the returned text is empty
    // and not used.
    co_await runOperation("B_Sync", nullptr);
    const QImage grab = co_await settledGrab("1-update-software.png");
    report(QStringLiteral("Update Software: CB_WLAN is ticked"), TickFaults(grab, *ui.CB_WLAN));
    // Equality alone is not enough: an empty field would equal an empty version text.
    report(QStringLiteral("Update Software: the version text is shown"),
           Unless(!ui.EWLANDevice->text().isEmpty() && ui.EWLANDevice->text() == window_.session().versionText(),
                  QStringLiteral("EWLANDevice shows \"%1\"").arg(ui.EWLANDevice->text())));
    report(QStringLiteral("Update Software: no caption is clipped"), captionsOfActiveWindow());
}

QCoro::Task<> WindowCheck::checkDisplayPage()
{
    MainWindowUi& ui = window_.controls();
    ui.PC_main->setCurrentWidget(ui.TS_Dispcpy);
    const QString end = co_await runOperation("B_Dispcpy", "2-display-copy-message.png");
    report(QStringLiteral("Display Copy: \"Scan\" ends with \"All data received!\""),
           Unless(end == QStringLiteral("All data received!"), QStringLiteral("it ended with \"%1\"").arg(end)));
    const QImage grab = co_await settledGrab("3-display-copy.png");
    // The whole view is compared, the coloured border around the scanned area included.
    report(QStringLiteral("Display Copy: the picture shows the device's screen pixel for pixel"),
           PictureMismatches(grab, *ui.I_Scan, [this](int x, int y) { return expectedScanPixel(screen_, x, y); }));
    report(QStringLiteral("Display Copy: no caption is clipped"), captionsOfActiveWindow());
    co_await checkCancelShown(ui.B_Abort, "Display Copy", "4-display-copy-cancel.png");
    // Comes last on this page because it sets the device's screen in motion and leaves another
    // picture in the view.
    co_await checkLiveCopy();
}

// "Live" on a screen that moves with every completed scan: a few frames, "Live" again,
// and the picture is the last complete frame, the device's screen as that scan saw it.
QCoro::Task<> WindowCheck::checkLiveCopy()
{
    MainWindowUi& ui = window_.controls();
    // This copy is kept to the end of the function, where the same settings go back with the
    // motion off.
    sim::SimConfig config = simulator_.config();
    config.screenMotion = true;
    simulator_.setConfig(config);
    int scansBefore = 0;
    // Has to be read before "Live" is clicked, since each scan completed from then on raises the
    // number.
    simulator_.withModel([&scansBefore](sim::DeviceModel& model) { scansBefore = model.scansCompleted(); });
    const DisplayMirror& mirror = window_.page<DisplayPage>().mirror();
    ui.B_Live->click();
    Poll framesShown([&mirror] { return mirror.frames() >= 3; }, kShowLimit);
    const bool shown = co_await framesShown;
    ui.B_Live->click();
    Session& session = window_.session();
    // Both have to be over, so that the frame count used below is final and no scan is still
    // changing the view.
    Poll stopped([&mirror, &session] { return !mirror.running() && !session.operationRunning(); }, kShowLimit);
    const bool ended = co_await stopped;
    report(QStringLiteral("Display Copy: \"Live\" shows frames and stops at a second click"),
           Unless(shown && ended, QStringLiteral("%1 frames, running: %2").arg(mirror.frames()).arg(mirror.running())));
    const QImage grab = co_await settledGrab("4b-display-copy-live.png");
    // Each completed scan moves the screen on by one frame; a scan cancelled by the stop
    // comes after the last complete frame.
    sim::DeviceScreen screen(simulator_.config().screenMode);
    // The first live frame shows the screen after `scansBefore` scans, hence the - 1: with 2 scans
    // before and 3 frames, the last frame is number 4.
    screen.showFrame(scansBefore + mirror.frames() - 1);
    report(QStringLiteral("Display Copy: after \"Live\" the picture is the last complete frame pixel for pixel"),
           PictureMismatches(grab, *ui.I_Scan, [this, &screen](int x, int y) { return expectedScanPixel(screen, x, y); }));
    // Later scans find the device's screen at rest again.
    config.screenMotion = false;
    simulator_.setConfig(config);
}

QCoro::Task<> WindowCheck::checkRecorderPage()
{
    MainWindowUi& ui = window_.controls();
    ui.PC_main->setCurrentWidget(ui.TS_Recorder);
    // Made absolute and clean because the wait below compares it as a string with the folder the
    // page reports.
    const QString downloads = QDir(folder_.absoluteFilePath(QStringLiteral("downloads"))).absolutePath();
    QDir().mkpath(downloads);
    showRecorderFolder(ui, downloads);
    Poll folderShown([&ui, &downloads] { return recorderFolder(ui) == downloads; }, kSettleLimit);
    co_await folderShown;

    // The rows checked below, and the file copied after them, come from this operation.
    const QString listed = co_await runOperation("B_List", "5-recorder-list-message.png");
    report(QStringLiteral("Recorder: \"Load List\" ends with \"%1\"").arg(recorder::text::Q(recorder::text::ListLoaded)),
           Unless(listed == recorder::text::Q(recorder::text::ListLoaded), QStringLiteral("it ended with \"%1\"").arg(listed)));
    const QImage grab = co_await settledGrab("6-recorder-list.png");
    report(QStringLiteral("Recorder: the list shows the device's rows"), RowFaults(grab, *ui.SG_Files, expectedEntries()));
    report(QStringLiteral("Recorder: no caption is clipped after \"Load List\""), captionsOfActiveWindow());
    co_await checkCancelShown(ui.B_RecAbort, "Recorder", "7-recorder-cancel.png");

    // "Copy File" works on the current row, so one is chosen; the first exists whenever the list
    // has any.
    ui.SG_Files->setCurrentCell(0, 0);
    const QString copied = co_await runOperation("B_Files", "8-recorder-copy-message.png");
    report(QStringLiteral("Recorder: \"Copy File\" ends with \"%1\"").arg(recorder::text::Q(recorder::text::FileLoaded)),
           Unless(copied == recorder::text::Q(recorder::text::FileLoaded), QStringLiteral("it ended with \"%1\"").arg(copied)));
    // The expected names come from the disk, sorted by name, and are compared row by row with what
    // the list shows.
    const QStringList files = QDir(downloads).entryList(QDir::Files, QDir::Name);
    const QModelIndex root = ui.fileModel->index(downloads);
    // QFileSystemModel reads a folder in the background, so its rows can appear some time after
    // the file does.
    Poll fileListed([&] { return ui.fileModel->rowCount(root) == files.size(); }, kSettleLimit);
    co_await fileListed;
    const QImage copiedGrab = co_await settledGrab("9-recorder-copy.png");
    // Exactly one file is expected, so the folder has to be empty at the start: a file of another
    // name from an earlier run makes two and fails the check.
    report(QStringLiteral("Recorder: the copied file is in the folder and in the file list"),
           Unless(files.size() == 1, QStringLiteral("the folder holds %1 files").arg(files.size())) +
               RowFaults(copiedGrab, *ui.FLB_Files, files));
    report(QStringLiteral("Recorder: no caption is clipped after \"Copy File\""), captionsOfActiveWindow());
}

// Clicks a button found by object name, waits for the operation to end and, if a shot is named,
// grabs and closes its message. Returns the message text; it is empty when no shot is asked for or
// a step failed, so a caller that compares the text fails as well.
QCoro::Task<QString> WindowCheck::runOperation(const char* button, const char* shot)
{
    const QString name = QString::fromLatin1(button);
    auto* control = window_.findChild<QAbstractButton*>(name);
    // click() does nothing on a disabled button, so without this test the wait below would run to
    // its full limit.
    if (!control || !control->isVisible() || !control->isEnabled()) {
        report(QStringLiteral("%1 can be clicked").arg(name), {QStringLiteral("it is missing, hidden or disabled")});
        co_return QString();
    }
    // Must be read before the click, or an operation that ends at once would already be included
    // and the wait would never succeed.
    const int before = operationsEnded_;
    control->click();
    Poll operationEnded([this, before] { return operationsEnded_ > before; }, kOperationLimit);
    const bool ended = co_await operationEnded;
    if (!ended) {
        report(QStringLiteral("%1: the operation ends").arg(name), {QStringLiteral("not within 180 s")});
        co_return QString();
    }
    if (!shot)
        co_return QString();
    QMessageBox* box = nullptr;
    Poll messageShown(
        [&box] {
            // Set anew at every look. Another kind of modal window gives null here, and the wait
            // goes on.
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->windowHandle() && box->windowHandle()->isExposed();
        },
        kMessageLimit);
    co_await messageShown;
    // Only a missing box is a fault; one that is there but not yet exposed at the limit is still
    // checked and closed.
    if (!box) {
        report(QStringLiteral("%1: the operation shows its end text").arg(name), {QStringLiteral("no message within 20 s")});
        co_return QString();
    }
    co_await settledGrab(shot);
    report(QStringLiteral("%1: no caption of its message is clipped").arg(name), ClippedCaptions(*box));
    // Read before the box is closed, since it may be gone afterwards.
    const QString text = box->text();
    // The box is modal and has to go before the next step: the default button is taken first, then
    // any first button, and without buttons the box is rejected.
    QAbstractButton* close = box->defaultButton();
    if (!close)
        close = box->buttons().value(0);
    if (close)
        close->click();
    else
        box->reject();
    // Keeps the message from showing up in the next grab of the window.
    Poll messageClosed([] { return QApplication::activeModalWidget() == nullptr; }, kMessageLimit);
    co_await messageClosed;
    co_return text;
}

// Shows the button by hand while nothing runs, so that its place can be checked at rest, and then
// hides it again.
QCoro::Task<> WindowCheck::checkCancelShown(QWidget* cancel, const char* pageName, const char* shot)
{
    const QString page = QString::fromUtf8(pageName);
    // Taken before the button appears; otherwise there would be nothing to compare the shifted
    // widgets with.
    const Placements before = PlacementsOf(window_);
    const bool enabled = cancel->isEnabled();
    cancel->setEnabled(true);
    cancel->show();
    // The grab itself goes only to the file; the wait inside it gives the layout time to react
    // before positions are measured.
    co_await settledGrab(shot);
    report(QStringLiteral("%1: \"Cancel\" shows beside what it cancels, which stays in its place").arg(page),
           MovedSince(before, window_, *cancel) + CoveredBy(*cancel));
    report(QStringLiteral("%1: no caption is clipped while \"Cancel\" is shown").arg(page), captionsOfActiveWindow());
    cancel->hide();
    // Restores the enabled state found at the start, whatever it was.
    cancel->setEnabled(enabled);
}

// The display has settled when two grabs a moment apart are the same.
QCoro::Task<QImage> WindowCheck::settledGrab(const char* name)
{
    const QDeadlineTimer deadline(kSettleLimit);
    // Gives pending paint events a chance first, or two equal grabs of the old picture could pass
    // for a settled one.
    co_await QCoro::sleepFor(300ms);
    QImage last = GrabScreen();
    // If something keeps changing, the latest grab is used once the limit is reached, without a
    // fault.
    while (!deadline.hasExpired()) {
        co_await QCoro::sleepFor(200ms);
        QImage now = GrabScreen();
        if (now == last)
            break;
        last = std::move(now);
    }
    co_return save(last, QString::fromLatin1(name));
}

// Returns the grab even when it could not be written, so the checks on it still run; the failed
// write is counted as a check of its own.
QImage WindowCheck::save(const QImage& grab, const QString& name)
{
    const QString path = folder_.absoluteFilePath(name);
    if (grab.isNull() || !grab.save(path))
        report(QStringLiteral("%1 is saved").arg(name), {QStringLiteral("cannot write %1").arg(path)});
    else
        Print(QStringLiteral("grab %1").arg(path));
    return grab;
}

// Counts checks, not faults: one with three faults adds 1 to failed_ and prints three lines below
// its name. Passed saves are not counted, as save() prints those itself.
void WindowCheck::report(const QString& check, const QStringList& faults)
{
    if (faults.isEmpty()) {
        ++passed_;
        Print(QStringLiteral("PASS %1").arg(check));
        return;
    }
    ++failed_;
    Print(QStringLiteral("FAIL %1").arg(check));
    for (const QString& fault : faults)
        Print(QStringLiteral("     %1").arg(fault));
}

// Always looks at the main window; the captions of a message box are checked in runOperation while
// it is open.
QStringList WindowCheck::captionsOfActiveWindow() const
{
    const QSize size = window_.screen() ? window_.screen()->size() : QSize();
    QStringList faults = ClippedCaptions(window_);
    // The screen size is added only to an existing fault, because a list with any line in it means
    // failure.
    if (!faults.isEmpty())
        faults.prepend(QStringLiteral("on a %1 x %2 screen:").arg(size.width()).arg(size.height()));
    return faults;
}

QStringList WindowCheck::expectedEntries() const
{
    QStringList entries;
    // The device keeps entries as ANSI bytes; they are converted here so that they can be compared
    // with the text of the rows, in the order the device holds them.
    simulator_.withModel([&entries](sim::DeviceModel& model) {
        for (const sim::Recording& recording : model.recorder().recordings()) {
            const std::u16string text = FromAnsi(recording.entry);
            entries << QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
        }
    });
    return entries;
}

// The view shows the picture from its top-left corner: the frame colour around the
// area, and inside it the device's screen from the area's corner on.
QRgb WindowCheck::expectedScanPixel(const sim::DeviceScreen& screen, int x, int y) const
{
    const MainWindowUi& ui = window_.controls();
    constexpr int border = ScanArea::kBorder;
    // Read from the controls at each call, so the area must not be changed between the scan and
    // the comparison.
    const int width = ui.SE_B->value();
    const int height = ui.SE_H->value();
    // The area covers columns kBorder to kBorder + width - 1, and the rows likewise; everything
    // else in the view has the frame colour.
    if (x < border || y < border || x >= width + border || y >= height + border)
        return ui.S_Rahmen->color().rgb();
    // With SE_X at 10, view column kBorder + 3 shows device column 13. The pixel is expanded to
    // full colour before it is compared.
    const Rgb colour = ExpandPixel(screen.pixel(ui.SE_X->value() + x - border, ui.SE_Y->value() + y - border));
    return qRgb(colour.red, colour.green, colour.blue);
}

namespace {

// The check's outermost coroutine: its verdict becomes the program's exit status.
QCoro::Task<> RunToTheEnd(WindowCheck* check)
{
    // An exception has to end the program too; if it only ended the coroutine, the event loop
    // would run on without a verdict.
    try {
        const bool passed = co_await check->run();
        QCoreApplication::exit(passed ? 0 : 1);
    } catch (const std::exception& e) {
        Print(QStringLiteral("FAIL the window check stopped: %1").arg(QString::fromLocal8Bit(e.what())));
        QCoreApplication::exit(1);
    }
}

}  // namespace

void StartWindowCheck(TFMain& window, sim::DeviceSimulator& simulator, const QString& folder)
{
    auto* check = new WindowCheck(window, simulator, folder, &window);  // owned by the window
    // Once the event loop runs: an exit asked for before it would be lost.
    QTimer::singleShot(0, check, [check] { StartDetached(RunToTheEnd(check), check); });
}

}  // namespace lyr
