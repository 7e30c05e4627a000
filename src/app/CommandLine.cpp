/*
 * Sorts the arguments into a request and builds the two texts that answer it. request() reads argv
 * without changing it and touches no Qt type, so it can run before an application object exists.
 * helpText() and versionText() return strings and print nothing; writing them out and ending the
 * process is up to the caller. No state is kept between the calls, so they can come in any order.
 */
#include "app/CommandLine.h"

#include "foundation/Bundle.h"
#include "platform/AppRelauncher.h"

#include <cstring>

namespace CommandLine {

// Compares whole arguments, case included, so --help=all or -H counts as nothing special. The
// first match decides: for "--version -h" the loop returns version at i = 1 and never looks at -h.
// An option that is not recognised is no error here; it simply ends in run.
Request request(int argc, const char* const* argv)
{
    // Starts at 1 because argv[0] is by convention the program's own name. With argc 0 or 1 the
    // body is skipped and the result is run.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Request::help;
        if (std::strcmp(argv[i], "--version") == 0)
            return Request::version;
    }
    return Request::run;
}

// Adjacent literals are joined at compile time with nothing between them, so each line of the text
// needs its own \n. The spaces inside the literals make the columns; a longer option name means
// moving its description by hand.
QString helpText()
{
    // %1 is filled with the flag AppRelauncher defines, so the help names the same flag if that
    // constant changes. arg() looks for a percent sign followed by digits anywhere in this text,
    // so a new line of help must not contain another such pair by accident.
    QString text
        = QStringLiteral("Usage: quorvex [OPTION] [URL...]\n"
                         "Quorvex, a photo station: tethered capture, templates and uploads.\n"
                         "\n"
                         "A quasken: URL (QUASKEN:<account>,<location code>) logs in. While Quorvex\n"
                         "runs, a second start hands its URLs to the running copy and ends.\n"
                         "\n"
                         "Options:\n"
                         "  -h, --help        show this text and exit\n"
                         "      --version     show the version and exit\n"
                         "      %1 given by \"Quit and Relaunch\" to the new copy, which then\n"
                         "                    waits for the old one to end\n"
                         "Qt's own options (-platform, -display, -style, ...) are taken as well.\n"
                         "\n"
                         "Environment:\n"
                         "  QUORVEX_HOME                  the documents folder: sessions, queues, done\n"
                         "                                folders, logs (default ~/Documents/Quorvex)\n"
                         "  QUORVEX_SERVICE_URL           the photo service's base URL, over the stored\n"
                         "                                one (https, http only on the loopback)\n"
                         "  QUORVEX_RESOURCES             the program's resources (default share/quorvex\n"
                         "                                beside the program's folder)\n"
                         "  QUORVEX_VRAX_ROOT             the VRAX template tree\n"
                         "                                (default /home/Shared/Vantrell/VRAX)\n"
                         "  QUORVEX_EXAMPLE_SFTP_PASSWORD the password of the Beta tab's SFTP examples\n"
                         "  XDG_CONFIG_HOME               settings in Quorvex/defaults.json (default ~/.config)\n"
                         "  XDG_DATA_HOME                 the camera scratch folder and known SSH hosts\n"
                         "                                (default ~/.local/share)\n"
                         "  XDG_CACHE_HOME                caches (default ~/.cache)\n"
                         "  XDG_RUNTIME_DIR               the lock and socket of the running copy (without\n"
                         "                                it, the private folder Quorvex/Runtime in\n"
                         "                                XDG_DATA_HOME)\n"
                         "  HOME                          ~ above\n"
                         "  TMPDIR                        the temporary folder (default /tmp)\n"
                         "Everything Quorvex writes is closed to other users (folders 0700, files 0600).\n")
              .arg(AppRelauncher::relaunchFlag);
#if QUORVEX_TEST_HOOKS
    // Added after arg() has run, so nothing in this part is taken for a place marker. The
    // preprocessor counts an undefined QUORVEX_TEST_HOOKS as 0, which leaves these lines out of a
    // build that does not set it.
    text += QStringLiteral("\n"
                           "This build has the test and demo hooks (QUORVEX_TEST_HOOKS); it also reads:\n"
                           "  QUORVEX_SIMULATED_DEVICES     simulated devices, comma-separated: canon-eos,\n"
                           "                                nikon, webcam, phone\n"
                           "  QUORVEX_SIMULATED_WEBCAM_QR   the text the simulated webcam shows as a QR code\n"
                           "  QUORVEX_SIMULATED_PHOTOS      a JPEG file, or a folder of them, the simulated\n"
                           "                                bodies' shots are made of\n"
                           "  QUORVEX_SIMULATED_CABLE_RATE  the simulated bodies' cable, as \"40MB/s\"\n"
                           "  QUORVEX_SIMULATED_CONTROL     a name: the local socket of that name in the\n"
                           "                                runtime folder takes commands for the simulated\n"
                           "                                devices, one a line (unplug, plug or switch-off,\n"
                           "                                then the device)\n"
                           "  QUORVEX_CRASH_AT              <point>[:<n>]: the program kills itself (SIGKILL)\n"
                           "                                when it reaches that point (the n-th time)\n"
                           "  QUORVEX_ALERT_TIMEOUT_MS      the single-instance alert closes by itself after\n"
                           "                                that many milliseconds\n"
                           "\n"
                           "The demo (simulated camera, webcam and phone, and a stand-in for the photo\n"
                           "service) is started from the sources with scripts/run --demo.\n");
#endif
    return text;
}

// Takes the string from Bundle, as the About box and the session banner in the log do, so the
// three agree.
QString versionText()
{
    return Bundle::main().versionString();
}

} // namespace CommandLine
