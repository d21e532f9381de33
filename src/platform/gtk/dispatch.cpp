#include "platform/gtk/dispatch.h"

#include <gio/gio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/gtk/start_log.h"

namespace leafwend::gtk {
namespace {

struct Job {
  const Command* command;
  Call call;
  AnswerCallback done;
  Answer answer = ErrorAnswer{"the command did not run"};
};

void run_job(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<Job*>(data);
  job->answer = job->command->handler(job->call);
  g_task_return_boolean(task, TRUE);
}

void finish_job(GObject*, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<Job*>(data);
  job->done(std::move(job->answer));
  (void)result;
}

// Linux gives every thread its own nice value: only this thread (and the
// threads it starts) yields to the window and the page.
bool lower_this_thread() {
  const auto thread = static_cast<id_t>(::gettid());
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, thread);
  return errno == 0 && ::setpriority(PRIO_PROCESS, thread, std::min(nice + 10, 19)) == 0;
}

// Takes the pool's reference to the task; the task answers on the main thread.
void run_background_job(gpointer data, gpointer) {
  [[maybe_unused]] thread_local const bool lowered = lower_this_thread();
  auto* task = static_cast<GTask*>(data);
  run_job(task, nullptr, g_task_get_task_data(task), nullptr);
  g_object_unref(task);
}

// One thread kept for the program's life, so its per-thread state lasts.
GThreadPool* background_pool() {
  static GThreadPool* const pool = g_thread_pool_new(run_background_job, nullptr, 1, TRUE, nullptr);
  return pool;
}

}  // namespace

void dispatch_command(const CommandTable& table, Call call, AnswerCallback done) {
  if (start_log_enabled()) {
    start_log("call:" + call.name);
    done = [name = call.name, done = std::move(done)](Answer answer) {
      start_log("answer:" + name);
      done(std::move(answer));
    };
  }
  const Command* command = table.find(call.name);
  if (!command) {
    done(ErrorAnswer{command_not_found_text(call.name)});
    return;
  }
  if (command->run_on == RunOn::Main) {
    done(command->handler(call));
    return;
  }
  auto* job = new Job{command, std::move(call), std::move(done)};
  GTask* task = g_task_new(nullptr, nullptr, finish_job, job);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<Job*>(data); });
  if (command->run_on == RunOn::Background) {
    g_thread_pool_push(background_pool(), task, nullptr);
    return;
  }
  g_task_run_in_thread(task, run_job);
  g_object_unref(task);
}

}  // namespace leafwend::gtk
