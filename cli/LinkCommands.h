#pragma once
// What several commands share: "Synchronize" before the update and the wait for the
// version reply.

namespace lyr {
class Identification;
}

namespace lyr::cli {

class CliContext;

// "Synchronize" on the "Update Software" page. Prints the running software when
// `report` is set, or why the device was not identified; true when it answered 85
// or 90. Ctrl-C cancels it: "Synchronize cancelled.".
bool Synchronize(CliContext& context, Identification& identification, bool report);

// The version reply is not part of "Synchronize"'s wait: gives it a moment.
bool WaitForVersionText(CliContext& context);

}  // namespace lyr::cli
