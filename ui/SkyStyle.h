#pragma once
// The program's look: light and sky blue, with disabled controls plainly grey.

class QApplication;

namespace lyr {

// Call before any window is built: some controls copy palette colours when created.
void applySkyStyle(QApplication& app);

}  // namespace lyr
