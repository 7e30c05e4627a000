#pragma once

/// Named moments between two steps of work whose order keeps files
/// consistent (a photo and its sidecar, a copy and its record). A test that
/// kills the program at such a moment names it in the environment variable
/// QUORVEX_CRASH_AT as "<name>" or "<name>:<n>" (the n-th time it is
/// reached); the process then ends at once by SIGKILL, as a crash or a
/// power cut would end it. Unset, it costs one comparison. Only builds with
/// the test hooks (QUORVEX_TEST_HOOKS) have them; elsewhere nothing happens.
namespace CrashPoint {

void reached(const char* name);

} // namespace CrashPoint
