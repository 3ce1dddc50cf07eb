// orderform printing through a real CUPS: each test starts its own cupsd,
// with its configuration, spool and socket in the test's folder (the
// machine's own CUPS is neither used nor touched), and raw queues whose
// backend keeps each job in a file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/term/orderform_pane.h"

// Handed to posix_spawn below, so that cupsd starts with the environment of the test.
extern char** environ;

namespace term_test {
namespace {

// Returns what the command wrote to standard output. Its exit status is dropped and a pipe that
// can't be opened gives an empty string, so callers judge by the text alone. Error output is
// included only if the command redirects it.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The sbin folders are added because cupsd is usually installed there and an ordinary user's PATH
// may lack them. An empty result means the program was not found.
std::string Found(const std::string& program) {
  std::string path = Output("PATH=\"$PATH:/usr/sbin:/sbin\" command -v " + program);
  while (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

class CupsEndToEnd : public OrderformPaneTest {
 protected:
  void SetUp() override {
    OrderformPaneTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before a server is started.
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string cupsd = Found("cupsd");
    if (cupsd.empty() || Found("lp").empty()) {
      GTEST_SKIP() << "CUPS is not installed (Debian's cups and cups-client; scripts/setup "
                      "installs them)";
    }
    StartCupsd(cupsd);
  }

  void TearDown() override {
    // The check matters when the test was skipped: cupsd_ is then still -1, and kill with -1 would
    // signal every process the user may signal. Waiting for the exit makes sure that the server
    // has stopped using the folder before the base class takes over.
    if (cupsd_ > 0) {
      kill(cupsd_, SIGTERM);
      int status = 0;
      waitpid(cupsd_, &status, 0);
    }
    OrderformPaneTest::TearDown();
  }

  // An ASSERT in here leaves only this function. SetUp calls it last, and after a fatal failure
  // there gtest doesn't run the test body.
  void StartCupsd(const std::string& cupsd) {
    const std::string root = Path("cups");
    // mkdir makes one level at a time, so parents stand before their children; the empty entry is
    // the root itself.
    for (const char* dir : {"", "/conf", "/spool", "/spool/tmp", "/cache", "/state", "/log", "/bin",
                            "/bin/backend", "/jobs"}) {
      mkdir((root + dir).c_str(), 0755);
    }
    // The scheduler's helpers and filters are the installed ones; the one
    // backend is ours: it keeps the job in the file its device URI names.
    for (const char* helper : {"daemon", "filter", "cgi-bin"}) {
      symlink(("/usr/lib/cups/" + std::string(helper)).c_str(), (root + "/bin/" + helper).c_str());
    }
    // CUPS runs a backend without arguments to ask for its devices, which ends here at once. For a
    // job, the sixth argument is the file to print, and without it the data comes on standard
    // input. The job is written under a .part name and then renamed, so a test that sees the final
    // file can read it whole.
    Put("cups/bin/backend/capture",
        "#!/bin/sh\n"
        "[ $# -eq 0 ] && exit 0\n"
        "out=${DEVICE_URI#capture:}\n"
        "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$out.part\" && mv \"$out.part\" "
        "\"$out\"\n");
    chmod((root + "/bin/backend/capture").c_str(), 0700);  // cupsd runs it as its own user
    socket_ = root + "/cups.sock";
    // The socket in the test's folder is the only address listened on. Requests need no login,
    // which lets the tests run cupsenable without a password.
    Put("cups/conf/cupsd.conf", "Listen " + socket_ +
                                    "\n"
                                    "LogLevel info\n"
                                    "Browsing No\n"
                                    "WebInterface No\n"
                                    "DefaultAuthType None\n"
                                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                    "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                    "  </Limit>\n</Policy>\n");
    Put("cups/conf/cups-files.conf",
        "ServerRoot " + root + "/conf\nRequestRoot " + root + "/spool\nTempDir " + root +
            "/spool/tmp\nCacheDir " + root + "/cache\nStateDir " + root + "/state\nServerBin " +
            root + "/bin\nDataDir /usr/share/cups\nAccessLog " + root + "/log/access_log\n" +
            "ErrorLog " + root + "/log/error_log\nPageLog " + root + "/log/page_log\n" +
            "Printcap " + root + "/state/printcap\n");
    std::string printers;
    // The three queues share the backend and differ only in state. Each one's URI names its own
    // file under jobs, so a job's file tells which queue printed it.
    for (const auto& [name, state] : {std::pair{"capture", "State Idle\nAccepting Yes"},
                                      std::pair{"stopped", "State Stopped\nAccepting Yes"},
                                      std::pair{"rejecting", "State Idle\nAccepting No"}}) {
      printers += std::string("<Printer ") + name + ">\nDeviceURI capture:" + root + "/jobs/" +
                  name + "\n" + state + "\n</Printer>\n";
    }
    Put("cups/conf/printers.conf", printers);

    std::string conf = root + "/conf/cupsd.conf";
    std::string files = root + "/conf/cups-files.conf";
    std::string f = "-f";
    std::string c = "-c";
    std::string s = "-s";
    std::string program = cupsd;
    // argv needs writable char pointers, hence the local strings, which must live until the spawn.
    // The -f option keeps cupsd in the foreground: without it the server would detach, and cupsd_
    // would not be the process that TearDown has to stop.
    char* argv[] = {program.data(), f.data(),     c.data(), conf.data(),
                    s.data(),       files.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = root + "/log/stdout";
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so standard error follows standard output
    // into the log only because the log is already open.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int rc = posix_spawn(&cupsd_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0) << "cupsd could not be started";
    // A successful spawn says only that the process exists. The server is ready once lpstat gets
    // an answer through the socket, so this asks until it does.
    const bool up = Eventually([&] {
      return Output("CUPS_SERVER=" + socket_ + " lpstat -r 2>/dev/null") ==
             "scheduler is running\n";
    });
    ASSERT_TRUE(up) << "the private cupsd did not come up:\n"
                    << Read("cups/log/stdout") << Read("cups/log/error_log");
  }

  // Sends the command to the private server by its socket. Error output is merged in, so an empty
  // result means that the command had nothing to complain about either.
  std::string Lp(const std::string& command) const {
    return Output("CUPS_SERVER=" + socket_ + " " + command + " 2>&1");
  }
  std::string Job(const std::string& queue) const { return Read("cups/jobs/" + queue); }

  pid_t cupsd_ = -1;
  std::string socket_;
};

// The byte count comes from the expected form, so a job cut short doesn't match this message.
std::string WentTo(const std::string& queue) {
  return "orderform: printer output (LPT1) went to the CUPS queue " + queue + " (lp -d " + queue +
         " -o raw), " + std::to_string(ExpectedForm().size()) + " bytes\n";
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

TEST_F(CupsEndToEnd, ARawQueuePrintsTheFormByteForByte) {
  const OrderformRun run = Run("CUPS_SERVER=" + socket_ + " QUILLA_PRINTER=lp:capture ./orderform");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  // lp's own line, then ours.
  EXPECT_TRUE(StartsWith(run.err, "request id is capture-")) << run.err;
  // The line break put in front makes sure that our message starts a line of its own after lp's.
  EXPECT_NE(run.err.find(std::string("\n").append(WentTo("capture"))), std::string::npos)
      << run.err;
  // lp returns once the job is queued, and the backend runs later, so the file has to be waited
  // for.
  ASSERT_TRUE(Eventually([&] { return Exists("cups/jobs/capture"); }))
      << Lp("lpstat -o -p") << Read("cups/log/error_log");
  EXPECT_EQ(Job("capture"), ExpectedForm());
}

// A stopped (disabled) queue keeps the job: it prints, whole, once the
// queue is enabled.
TEST_F(CupsEndToEnd, AStoppedQueueKeepsTheJobUntilItIsEnabled) {
  const OrderformRun run = Run("CUPS_SERVER=" + socket_ + " QUILLA_PRINTER=lp:stopped ./orderform");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(StartsWith(run.err, "request id is stopped-")) << run.err;
  EXPECT_NE(run.err.find(std::string("\n").append(WentTo("stopped"))), std::string::npos)
      << run.err;
  // These two checks must come before cupsenable: they show that the job is waiting in the queue
  // and that nothing has been printed yet.
  EXPECT_TRUE(StartsWith(Lp("lpstat -o stopped"), "stopped-"));
  EXPECT_FALSE(Exists("cups/jobs/stopped"));
  EXPECT_EQ(Lp("cupsenable stopped"), "");
  ASSERT_TRUE(Eventually([&] { return Exists("cups/jobs/stopped"); }))
      << Lp("lpstat -o -p") << Read("cups/log/error_log");
  EXPECT_EQ(Job("stopped"), ExpectedForm());
}

// A queue that refuses jobs, or none of that name: lp says why, the PC's
// printer is not ready at the first line, and no job is made.
TEST_F(CupsEndToEnd, ARefusingOrMissingQueueIsNotReady) {
  // lp_says is the first line on standard error, and orderform's own message has to follow it
  // directly, as the whole text is compared.
  struct Case {
    const char* queue;
    const char* lp_says;
  };
  for (const Case c : {Case{"rejecting", "lp: Destination \"rejecting\" is not accepting jobs."},
                       Case{"nosuch", "lp: Error - The printer or class does not exist."}}) {
    SCOPED_TRACE(c.queue);
    const std::string queue = c.queue;
    const OrderformRun run =
        Run("CUPS_SERVER=" + socket_ + " QUILLA_PRINTER=lp:" + queue + " ./orderform");
    EXPECT_EQ(run.exit_code, 152);
    EXPECT_EQ(run.out, "Runtime error 152 at 0002:0001.\n");
    EXPECT_EQ(run.err, std::string(c.lp_says) + "\norderform: printing to the CUPS queue " + queue +
                           " (lp -d " + queue + " -o raw) failed after 0 bytes: lp -d " + queue +
                           " -o raw ended with exit code 1 before it had read all of the form; "
                           "the PC saw critical error 02h (not ready), exit code 152\n");
    // Without a queue name lpstat lists the jobs of all queues, so an empty answer also rules out
    // a job that landed in another one.
    EXPECT_EQ(Lp("lpstat -o"), "");
  }
}

}  // namespace
}  // namespace term_test
