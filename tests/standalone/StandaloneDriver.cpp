// Drives the real standalone app the way a user does, on a virtual display with
// JACK's dummy back end as the sound card (no hardware needed):
//
//   tindra-standalone-driver e2e APP
//       starts the app, finds its window, clicks Play in the header, checks that
//       the app sounds (recorded from its JACK ports), clicks Stop, checks silence
//       and the button's look, closes the window as a window manager does
//       (WM_DELETE_WINDOW), and expects a clean exit with no other window shown; then
//       checks that the app reopens with a step lit before closing, and that a damaged
//       saved session starts the Default preset with a message.
//
//   tindra-standalone-driver cpu APP SECONDS [play]
//       prints the app's CPU use (percent of one core) over SECONDS of idling,
//       or of playing when "play" is given.
//
// Needs Xvfb, xdotool, jackd (jackd2) and jack_rec on the PATH.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
int failures = 0;

void check (bool ok, const juce::String& what)
{
    std::printf ("%s %s\n", ok ? "ok  " : "FAIL", what.toRawUTF8());
    std::fflush (stdout);
    if (! ok)
        ++failures;
}

/** A child process with its own environment, killed when this goes. */
struct Child
{
    pid_t pid = -1;

    bool start (const juce::StringArray& args)
    {
        pid = fork();
        if (pid == 0)
        {
            setpgid (0, 0);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back (strdup (a.toRawUTF8()));
            argv.push_back (nullptr);
            if (std::getenv ("TINDRA_DRIVER_VERBOSE") == nullptr)
            {
                freopen ("/dev/null", "w", stdout);
                freopen ("/dev/null", "w", stderr);
            }
            execvp (argv[0], argv.data());
            _exit (127);
        }
        return pid > 0;
    }

    bool running()
    {
        if (pid <= 0)
            return false;
        int status = 0;
        const auto r = waitpid (pid, &status, WNOHANG);
        if (r == pid)
        {
            exitStatus = status;
            pid = -1;
            return false;
        }
        return true;
    }

    /** Waits up to ms for the exit; true if it exited. */
    bool waitForExit (int ms)
    {
        for (int t = 0; t < ms; t += 20)
        {
            if (! running())
                return true;
            juce::Thread::sleep (20);
        }
        return ! running();
    }

    void stop()
    {
        if (running())
        {
            kill (-pid, SIGTERM);
            if (! waitForExit (3000))
            {
                kill (-pid, SIGKILL);
                waitForExit (3000);
            }
        }
    }

    ~Child() { stop(); }

    int exitStatus = -1;
};

juce::String run (const juce::StringArray& args)
{
    juce::ChildProcess p;
    if (! p.start (args))
        return {};
    auto out = p.readAllProcessOutput();
    p.waitForProcessToFinish (10000);
    return out.trim();
}

//==============================================================================
/** The virtual display, the JACK server and the app, torn down in reverse. */
struct Session
{
    juce::File home;
    int display = 0;
    juce::String jackName;
    Child xvfb, jackd, app;
    Display* x = nullptr;

    bool open (const juce::File& appBinary, bool useJack)
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("tindra-standalone", {}, false);
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

        for (display = 90 + (int) (getpid() % 300); juce::File ("/tmp/.X11-unix/X" + juce::String (display)).exists()
                                                     || juce::File ("/tmp/.X" + juce::String (display) + "-lock").exists(); ++display) {}
        const auto displayName = ":" + juce::String (display);
        if (! xvfb.start ({ "Xvfb", displayName, "-nolisten", "tcp", "-screen", "0", "1600x1200x24" }))
            return false;
        for (int t = 0; t < 100 && x == nullptr; ++t)
        {
            juce::Thread::sleep (50);
            x = XOpenDisplay (displayName.toRawUTF8());
        }
        if (x == nullptr)
            return false;
        setenv ("DISPLAY", displayName.toRawUTF8(), 1);

        // A window manager has these atoms on the display before any app starts; apps
        // (the framework among them) only announce the close protocol when they exist.
        for (auto* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
            XInternAtom (x, atom, False);
        XSync (x, False);

        if (useJack)
        {
            // One fixed name: JACK keeps at most eight servers in its registry and takes
            // over a stale entry of the same name, so crashed runs never fill it up.
            jackName = "tindra-e2e";
            setenv ("JACK_DEFAULT_SERVER", jackName.toRawUTF8(), 1);
            setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
            // A generous client timeout: on a loaded machine JACK would otherwise drop the app.
            if (! jackd.start ({ "jackd", "--no-realtime", "-t", "10000", "-n", jackName, "-d", "dummy", "-r", "48000", "-p", "512" }))
                return false;
            if (run ({ "jack_wait", "-w", "-t", "10" }).isEmpty())
                return false;

            // The app opens JACK's dummy device on its first start.
            home.getChildFile (".config").createDirectory();
            const auto settings = home.getChildFile (".config/" + appBinary.getFileName() + ".settings");
            settings.replaceWithText (
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n"
                "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"\" "
                "audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"512\"/>\n  </VALUE>\n</PROPERTIES>\n");
        }

        return app.start ({ appBinary.getFullPathName() });
    }

    ~Session()
    {
        app.stop();
        if (x != nullptr)
            XCloseDisplay (x);
        jackd.stop();
        xvfb.stop();
        home.deleteRecursively();
    }

    /** Top-level windows that are mapped, with their names. */
    std::vector<std::pair<Window, juce::String>> topLevelWindows()
    {
        std::vector<std::pair<Window, juce::String>> result;
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        XSync (x, False);
        if (XQueryTree (x, DefaultRootWindow (x), &root, &parent, &children, &n) == 0)
            return result;
        for (unsigned int i = 0; i < n; ++i)
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes (x, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
                continue;
            juce::String title;
            XTextProperty name {};
            if (XGetWMName (x, children[i], &name) != 0 && name.value != nullptr)
            {
                title = juce::String::fromUTF8 ((const char*) name.value, (int) name.nitems);
                XFree (name.value);
            }
            result.emplace_back (children[i], title);
        }
        if (children != nullptr)
            XFree (children);
        return result;
    }

    Window findWindow (const juce::String& title, int timeoutMs)
    {
        for (int t = 0; t < timeoutMs; t += 100)
        {
            for (auto& [w, name] : topLevelWindows())
                if (name == title)
                    return w;
            juce::Thread::sleep (100);
        }
        for (auto& [w, name] : topLevelWindows())
            std::printf ("     (window 0x%lx \"%s\")\n", (unsigned long) w, name.toRawUTF8());
        return 0;
    }

    juce::Rectangle<int> geometry (Window w)
    {
        XWindowAttributes a;
        XGetWindowAttributes (x, w, &a);
        return { a.x, a.y, a.width, a.height };
    }

    /** The pixels of an area of a window, as one number per pixel. */
    std::vector<unsigned long> grab (Window w, juce::Rectangle<int> area)
    {
        std::vector<unsigned long> pixels;
        XSync (x, False);
        if (auto* image = XGetImage (x, w, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
        {
            for (int py = 0; py < area.getHeight(); ++py)
                for (int px = 0; px < area.getWidth(); ++px)
                    pixels.push_back (XGetPixel (image, px, py));
            XDestroyImage (image);
        }
        return pixels;
    }

    /** Grabs an area until its pixels pass a test or the time is up; true if they passed.
        Every second it waits, the pointer is nudged (see nudgePointer). */
    template <typename Test>
    bool waitForLook (Window w, juce::Rectangle<int> area, Test&& test, int timeoutMs)
    {
        for (int t = 0;; t += 100)
        {
            if (test (grab (w, area)))
                return true;
            if (t >= timeoutMs)
                return false;
            if (t > 0 && t % 1000 == 0)
                nudgePointer();
            juce::Thread::sleep (100);
        }
    }

    /** Waits up to ms for the app to exit, nudging the pointer every second it waits. */
    bool waitForAppExit (int ms)
    {
        for (int t = 0; t < ms; t += 1000)
        {
            if (app.waitForExit (1000))
                return true;
            nudgePointer();
        }
        return ! app.running();
    }

    void click (Window w, juce::Point<int> at)
    {
        movePointer (w, at, true);
    }

    void hover (Window w, juce::Point<int> at)
    {
        movePointer (w, at, false);
    }

    /** Moves the pointer by a pixel and back, as a resting hand does. The framework's X11
        event loop wakes only when the display connection has data to read, and events that
        its own paint code has already pulled into Xlib's queue wait there until the next
        one arrives (a desktop always sends more); the motion makes sure one does. */
    void nudgePointer()
    {
        if (pointerWindow == 0)
            return;
        const auto rest = pointer;
        movePointer (pointerWindow, rest + juce::Point<int> (1, 0), false);
        movePointer (pointerWindow, rest, false);
    }

    void movePointer (Window w, juce::Point<int> at, bool andClick)
    {
        juce::StringArray args { "xdotool", "mousemove", "--window", juce::String ((juce::int64) w), juce::String (at.x), juce::String (at.y) };
        if (andClick)
            args.addArray ({ "click", "1" });
        run (args);
        pointerWindow = w;
        pointer = at;
    }

    Window pointerWindow = 0;
    juce::Point<int> pointer;

    /** What a window manager sends when the user closes a window. */
    void requestClose (Window w)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom (x, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long) XInternAtom (x, "WM_DELETE_WINDOW", False);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent (x, w, False, NoEventMask, &e);
        XFlush (x);
    }

    /** Waits until the app's JACK output ports exist (a loaded machine can take a while). */
    bool waitForPorts (int timeoutMs)
    {
        for (int t = 0; t < timeoutMs; t += 250)
        {
            if (run ({ "jack_lsp" }).contains ("Tindra:out_2"))
                return true;
            juce::Thread::sleep (250);
        }
        return false;
    }

    /** Peak level of the app's JACK output over some seconds, or -1 when no take could be
        recorded. A recorder that fails to join a loaded server is given a second chance. */
    float recordPeak (double seconds)
    {
        for (int attempt = 0; attempt < 2; ++attempt)
            if (const auto peak = recordPeakOnce (seconds); peak >= 0.0f)
                return peak;
        return -1.0f;
    }

    float recordPeakOnce (double seconds)
    {
        const auto wav = home.getChildFile ("take.wav");
        wav.deleteFile();
        run ({ "jack_rec", "-f", wav.getFullPathName(), "-d", juce::String (seconds), "Tindra:out_1", "Tindra:out_2" });
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));
        if (reader == nullptr || reader->lengthInSamples == 0)
            return -1.0f;
        juce::Range<float> ranges[2];
        reader->readMaxLevels (0, reader->lengthInSamples, ranges, (int) juce::jmin (2u, reader->numChannels));
        float peak = 0.0f;
        for (auto& r : ranges)
            peak = juce::jmax (peak, std::abs (r.getStart()), std::abs (r.getEnd()));
        return peak;
    }
};

int differingPixels (const std::vector<unsigned long>& a, const std::vector<unsigned long>& b)
{
    if (a.size() != b.size())
        return (int) juce::jmax (a.size(), b.size());
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

/** Writes grabbed looks one above the other into a PNG in the temporary folder. */
juce::File saveLooks (int width, std::initializer_list<std::vector<unsigned long>> looks)
{
    const int height = looks.size() == 0 ? 0 : (int) (looks.begin()->size() / (size_t) width);
    juce::Image image (juce::Image::RGB, width, juce::jmax (1, height * (int) looks.size()), true);
    int top = 0;
    for (const auto& look : looks)
    {
        for (size_t i = 0; i < look.size(); ++i)
            image.setPixelAt ((int) i % width, top + (int) i / width, juce::Colour ((juce::uint32) (0xff000000 | look[i])));
        top += height;
    }
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tindra-e2e-looks", ".png", false);
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

/** CPU seconds (user + system) the process has used so far. */
double cpuSeconds (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto afterName = stat.fromLastOccurrenceOf (")", false, false);
    auto fields = juce::StringArray::fromTokens (afterName, " ", "");
    fields.removeEmptyStrings();
    if (fields.size() < 13)
        return 0.0;
    // fields[0] is the state (field 3); utime and stime are fields 14 and 15.
    return (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / (double) sysconf (_SC_CLK_TCK);
}

/** Where each thread of a process that should have gone is waiting: a stack per thread
    when gdb is on the PATH, else each thread's name and kernel wait channel. */
void printThreads (pid_t pid)
{
    const auto gdb = run ({ "sh", "-c", "command -v gdb" });
    if (gdb.isNotEmpty())
    {
        std::printf ("%s\n", run ({ gdb, "-p", juce::String (pid), "-batch", "-nx", "-ex", "thread apply all bt 25" }).toRawUTF8());
        return;
    }
    for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
        std::printf ("     thread %s \"%s\" waits in %s\n", task.getFileName().toRawUTF8(),
                     task.getChildFile ("comm").loadFileAsString().trim().toRawUTF8(),
                     task.getChildFile ("wchan").loadFileAsString().trim().toRawUTF8());
}

//==============================================================================
// Where the header's Play button lies in a window showing the editor at its initial size.
juce::Point<int> playButtonCentre (juce::Rectangle<int> window, int editorHeight)
{
    const int titleBar = window.getHeight() - editorHeight;
    const float scale = (float) editorHeight / 704.0f;
    return { juce::roundToInt ((16 + 35) * scale), titleBar + juce::roundToInt ((16 + 12) * scale) };
}

// A point given in the editor's own pixels (1012 wide), in a window showing it at its initial size.
juce::Point<int> editorPoint (juce::Rectangle<int> window, int editorHeight, juce::Point<int> p)
{
    const int titleBar = window.getHeight() - editorHeight;
    const float scale = (float) editorHeight / 704.0f;
    return { juce::roundToInt ((float) p.x * scale), titleBar + juce::roundToInt ((float) p.y * scale) };
}

/** Closes the app's window as a window manager does and expects a clean exit. */
void closeAndExpectCleanExit (Session& s, Window window, const juce::String& which)
{
    s.requestClose (window);
    const auto closeStart = juce::Time::getMillisecondCounterHiRes();
    const bool exited = s.waitForAppExit (15000);
    check (exited, "the " + which + " quits when its window is closed ("
                       + juce::String ((juce::Time::getMillisecondCounterHiRes() - closeStart) / 1000.0, 2) + " s)");
    if (! exited)
        printThreads (s.app.pid);
    check (exited && WIFEXITED (s.app.exitStatus) && WEXITSTATUS (s.app.exitStatus) == 0,
           "clean exit of the " + which + " (status " + juce::String (s.app.exitStatus) + ")");
}

/** Starts the app again in the same home and waits for its one window. */
Window restart (Session& s, const juce::File& appBinary, const juce::String& which)
{
    check (s.app.start ({ appBinary.getFullPathName() }), which + " started");
    const auto window = s.findWindow ("Tindra", 30000);
    check (window != 0, "the " + which + "'s window appears");
    juce::Thread::sleep (1000);   // first paint
    if (window != 0)
        check (s.topLevelWindows().size() == 1, "the " + which + " shows no other window (such as an error dialog)");
    return window;
}

int endToEnd (const juce::File& appBinary)
{
    Session s;
    check (s.open (appBinary, true), "display, JACK dummy server and app started");
    if (failures > 0)
        return 1;

    const auto window = s.findWindow ("Tindra", 30000);
    check (window != 0, "the app's window appears");
    if (window == 0)
        return 1;
    check (s.waitForPorts (30000), "the app's audio output appears in JACK");
    juce::Thread::sleep (500);    // first paint

    const auto windows = s.topLevelWindows();
    check (windows.size() == 1, "no other window (such as an error dialog) is showing: " + juce::String ((int) windows.size()) + " top-level windows");

    const auto bounds = s.geometry (window);
    const auto play = playButtonCentre (bounds, 669);
    const auto buttonArea = juce::Rectangle<int> (play.x - 25, play.y - 8, 50, 16);
    s.hover (window, play);   // compare the button's looks with the mouse over it each time
    juce::Thread::sleep (300);
    s.nudgePointer();         // makes sure the hover has reached the button
    juce::Thread::sleep (300);
    const auto idleLook = s.grab (window, buttonArea);
    const auto before = s.recordPeak (1.0);
    check (before == 0.0f, "silent before Play (peak " + juce::String (before, 6) + ")");

    // A loaded machine can take a while to repaint, so the looks are polled for a few seconds.
    s.click (window, play);
    check (s.waitForLook (window, buttonArea, [&] (const auto& look) { return look != idleLook; }, 5000),
           "the Play button changed (it reads Stop)");
    const auto peak = s.recordPeak (2.0);
    check (peak > 0.05f, "the app sounds after Play (peak " + juce::String (peak, 3) + ")");

    s.click (window, play);
    const bool readsPlay = s.waitForLook (window, buttonArea, [&] (const auto& look) { return look == idleLook; }, 5000);
    juce::String lookDetail;
    if (! readsPlay)
    {
        const auto now = s.grab (window, buttonArea);
        lookDetail << " (" << differingPixels (now, idleLook) << " pixels differ from its first look; both saved as "
                   << saveLooks (buttonArea.getWidth(), { idleLook, now }).getFullPathName() << ")";
    }
    check (readsPlay, "the button reads Play again" + lookDetail);
    juce::Thread::sleep (1500);   // tails ring out
    const auto after = s.recordPeak (1.0);
    check (after >= 0.0f && after < 1.0e-4f, "silent after Stop (peak " + juce::String (after, 6) + ")");

    // A step to find again after a restart: Snare, step 5, which the Default leaves dark.
    const auto cell = editorPoint (bounds, 669, { 416, 491 });
    const auto cellArea = juce::Rectangle<int> (cell.x - 10, cell.y - 10, 20, 20);
    const auto stripArea = juce::Rectangle<int> (editorPoint (bounds, 669, { 30, 660 }), editorPoint (bounds, 669, { 700, 680 }));
    const auto rest = editorPoint (bounds, 669, { 990, 400 });   // beside the grid, over no control
    s.hover (window, rest);
    juce::Thread::sleep (300);
    const auto darkStep = s.grab (window, cellArea);
    const auto quietStrip = s.grab (window, stripArea);
    s.click (window, cell);
    s.hover (window, rest);
    check (s.waitForLook (window, cellArea, [&] (const auto& look) { return look != darkStep; }, 5000), "a click lights Snare step 5");
    juce::Thread::sleep (500);
    const auto litStep = s.grab (window, cellArea);

    closeAndExpectCleanExit (s, window, "app");

    // The app reopens with the session it closed with.
    const auto reopened = restart (s, appBinary, "reopened app");
    if (reopened == 0)
        return 1;
    s.hover (reopened, rest);
    check (s.waitForLook (reopened, cellArea, [&] (const auto& look) { return look == litStep; }, 10000),
           "the reopened app shows the step lit before closing");
    closeAndExpectCleanExit (s, reopened, "reopened app");

    // A saved session that cannot be read: the app still starts, with the Default and a message.
    const auto settingsFile = s.home.getChildFile (".config/" + appBinary.getFileName() + ".settings");
    auto settings = juce::XmlDocument::parse (settingsFile);
    bool hadSession = false;
    if (settings != nullptr)
        for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "filterState")
            {
                hadSession = true;
                const juce::String damaged ("{\"version\": 1, \"patterns\": [[\"1,0,");
                juce::MemoryBlock bytes (damaged.toRawUTF8(), damaged.getNumBytesAsUTF8());
                value->setAttribute ("val", bytes.toBase64Encoding());
            }
    check (hadSession, "the app kept its session in " + settingsFile.getFullPathName());
    check (settings != nullptr && settings->writeTo (settingsFile), "the saved session is damaged on purpose");

    const auto afterDamage = restart (s, appBinary, "app with a damaged session");
    if (afterDamage == 0)
        return 1;
    s.hover (afterDamage, rest);
    check (s.waitForLook (afterDamage, cellArea, [&] (const auto& look) { return look == darkStep; }, 10000),
           "it starts with the Default's pattern");
    check (s.waitForLook (afterDamage, stripArea, [&] (const auto& look) { return look != quietStrip; }, 5000),
           "and says so in the message strip");
    closeAndExpectCleanExit (s, afterDamage, "app with a damaged session");
    return failures == 0 ? 0 : 1;
}

int measureCpu (const juce::File& appBinary, double seconds, bool play)
{
    Session s;
    if (! s.open (appBinary, true))
    {
        std::fprintf (stderr, "cannot start the session\n");
        return 1;
    }
    Window window = 0;
    for (int t = 0; t < 300 && window == 0; ++t, juce::Thread::sleep (100))
        for (auto& [w, name] : s.topLevelWindows())
            if (name.isNotEmpty())
                window = w;
    if (window == 0)
    {
        std::fprintf (stderr, "no window\n");
        return 1;
    }
    juce::Thread::sleep (3000);
    if (play)
    {
        s.click (window, playButtonCentre (s.geometry (window), 669));
        juce::Thread::sleep (1000);
    }
    const double before = cpuSeconds (s.app.pid);
    juce::Thread::sleep ((int) (seconds * 1000));
    const double used = cpuSeconds (s.app.pid) - before;
    std::printf ("%.2f\n", 100.0 * used / seconds);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    signal (SIGPIPE, SIG_IGN);
    if (argc >= 3 && juce::String (argv[1]) == "e2e")
        return endToEnd (juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])));
    if (argc >= 4 && juce::String (argv[1]) == "cpu")
        return measureCpu (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]), juce::String (argv[3]).getDoubleValue(),
                           argc >= 5 && juce::String (argv[4]) == "play");
    std::fprintf (stderr, "usage: tindra-standalone-driver e2e APP | cpu APP SECONDS [play]\n");
    return 2;
}
