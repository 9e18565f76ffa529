/*
 * Hands the arguments to the command-line entry point with string streams in place of stdout and
 * stderr, then splits the captured output into lines for tests to query.
 */
#pragma once
// lyrctl run in-process: its exit status and what it printed, line by line.

#include <QStringList>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Lyrctl.h"

namespace lyr::test {

struct CliRun {
    int exitCode = -1;
    std::vector<std::string> lines;  // stdout
    std::string err;

    std::string lastLine() const { return lines.empty() ? std::string() : lines.back(); }
    bool printed(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

inline CliRun RunLyrctl(const QStringList& arguments)
{
    std::ostringstream out;
    std::ostringstream err;
    CliRun run;
    run.exitCode = cli::RunLyrctl(arguments, out, err);
    std::istringstream lines(out.str());
    // A final newline adds no empty entry, but blank lines in between are kept.
    for (std::string line; std::getline(lines, line);)
        run.lines.push_back(line);
    run.err = err.str();
    return run;
}

}  // namespace lyr::test
