#include "platform/gtk/dispatch.h"

#include <gio/gio.h>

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

}  // namespace

void dispatch_command(const CommandTable& table, Call call, AnswerCallback done) {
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
  g_task_run_in_thread(task, run_job);
  g_object_unref(task);
}

}  // namespace leafwend::gtk
