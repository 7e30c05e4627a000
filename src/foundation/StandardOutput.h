#pragma once

#include <QString>

/// Progress lines that go to standard output only, past the logger ("[ImageCache] ...").
namespace StandardOutput {

/// Writes `line` and a line feed in one call, so lines of several threads never mix.
void printLine(const QString& line);

} // namespace StandardOutput
