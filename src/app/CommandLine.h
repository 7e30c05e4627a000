#pragma once

#include <QString>

/// What the command line asks for before the program opens a window: --help
/// and --version are answered on standard output without a display.
namespace CommandLine {

enum class Request { run = 1, help, version };

/// The first of -h, --help and --version among argv[1..], else run. Everything
/// else (URLs to open, the relaunch flag, Qt's own options) is left to the program.
Request request(int argc, const char* const* argv);

/// The usage text: the options, the URLs the program opens, the environment it reads.
QString helpText();

/// One line: the program's version, build, commit, Qt and compiler.
QString versionText();

} // namespace CommandLine
