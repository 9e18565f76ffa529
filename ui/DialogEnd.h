#pragma once
// Awaits the end of a dialog opened with open(): its result once it has finished, or
// QDialog::Rejected when it is destroyed before (its window went first). The awaiting
// coroutine goes on from the event loop, never from inside the dialog's own signal.

#include <QCoroTask>
#include <QDialog>
#include <QObject>

namespace lyr {

class DialogEnd : public QObject {
    Q_OBJECT
public:
    explicit DialogEnd(QDialog* dialog);

signals:
    void ended(int result);

private:
    bool done_ = false;
};

// The dialog's result code (QDialog::Accepted, a QMessageBox::StandardButton, ...).
QCoro::Task<int> AwaitDialogEnd(QDialog* dialog);

}  // namespace lyr
