// quillmoor: the windowed program. Builds the services, the dispatcher and the
// application context, then hands over to the GTK shell until `main` closes.
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "base/data_dir.h"
#include "composition/commands.h"
#include "composition/services.h"
#include "context/app_context.h"
#include "shell/app_shell.h"
#include "shell/event_queue.h"
#include "shell/opener.h"

namespace {

constexpr int kStartupFailure = 101;
constexpr std::size_t kContextStack = 8u << 20;

int report(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  return kStartupFailure;
}

struct ContextJob {
  qm::Result<qm::AppContext> out = qm::fail("the context thread did not run");
};

void* build_context(void* arg) {
  pthread_setname_np(pthread_self(), "qm-context");
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->out = qm::generated_app_context();
  } catch (const std::exception& e) {
    job->out = qm::fail(e.what());
  } catch (...) {
    job->out = qm::fail("unknown failure");
  }
  return nullptr;
}

// The context is built on a thread of its own with a large stack; the caller waits.
qm::Result<qm::AppContext> context_on_own_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return qm::fail("unable to create thread with 8MiB stack: " + qm::os_error_text(rc));
  pthread_join(thread, nullptr);
  if (!job.out) {
    return qm::fail(job.out.error() + "\nthe generated application context failed during its creation");
  }
  return std::move(job.out);
}

void default_env(const char* name, const char* value) {
  if (std::getenv(name) == nullptr) setenv(name, value, 0);
}

int run(int argc, char** argv) {
  // X11 gives window positions and the global cursor; the DMA-BUF renderer draws blank
  // windows under Xvfb and on some GPUs.
  default_env("GDK_BACKEND", "x11");
  default_env("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  // Every window runs the page's start-up code in a realm of its own, and the script
  // engine compiled each function that start-up ran a few hundred times (schema building,
  // the first render, the docking layout) to machine code per window, which then sat
  // unused. A later warm-up keeps that code out of every new window; functions that stay
  // hot (live views, streams) are compiled all the same.
  default_env("JSC_thresholdForJITAfterWarmUp", "10000");
  default_env("JSC_thresholdForJITSoon", "400");
  // The same for the optimising tier: start-up alone made it compile a few functions,
  // which brought in its compiler and its code (about 4 MiB) on the first screen. The
  // live views run their functions thousands of times a second and still reach it.
  default_env("JSC_thresholdForOptimizeAfterWarmUp", "10000");
  default_env("JSC_thresholdForOptimizeAfterLongWarmUp", "10000");
  // The optimising tier's last stage takes functions of up to 1,500 bytecodes. The
  // rendering library's reconciler functions are 2,000 to 7,000 bytecodes: each took 30 to
  // 180 ms of compiling, 10 to 60 s into a session with a live view open, and the live
  // views ran no faster for it.
  default_env("JSC_maximumFTLCandidateBytecodeCost", "1500");
  // This process runs no script: its script engine only turns the page's messages and
  // answers into values, so it needs no machine-code compiler. Set here, before the
  // engine starts, it holds for this process alone; the web process reads its own.
  jsc_options_set_boolean(JSC_OPTIONS_USE_JIT, FALSE);

  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
  }

  const qm::shell::Opener opener;

  qm::Registry registry;
  if (auto registered = qm::register_services(registry); !registered) return report(registered.error());

  // Lives to the end of the process, which ends with _exit.
  auto* runtime = new qm::Runtime();
  auto queue = std::make_shared<qm::shell::EventQueue>();
  auto* dispatcher = new qm::Dispatcher(qm::command_table(), qm::CommandContext{registry, queue, *runtime});

  auto context = context_on_own_thread();
  if (!context) return report(context.error());

  if (!gtk_init_check(&argc, &argv)) {
    const char* display = std::getenv("DISPLAY");
    return report(std::string("error while running Quillmoor: cannot open display ") +
                  (display != nullptr && *display != '\0' ? display : "(DISPLAY is not set)"));
  }

  auto* shell = new qm::shell::AppShell(std::move(*context), *dispatcher, queue, opener, automation);
  if (auto started = shell->start(); !started) return report("Failed to setup app: " + started.error());
  shell->run();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  // A peer that hangs up mid-write must end that write with an error, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  const int code = run(argc, argv);
  std::fflush(nullptr);
  _exit(code);
}
