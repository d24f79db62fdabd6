// Opening the generated surfacing program in the real main window: the time
// from the open command to the tool path on screen (the first frame shown
// after the view took the path), the time until the program text is in the
// editor, and the peak resident memory of the viewer process, for one or
// more program sizes. Each size runs in a process of its own, one after the
// other, so that each peak is that size's alone; the last lines compare
// every size with the first (time and bytes per line).
//
//   xvfb-run -a -s '-screen 0 1280x1024x24' env QT_QPA_PLATFORM=xcb
//     QT_XCB_GL_INTEGRATION=xcb_glx LIBGL_ALWAYS_SOFTWARE=1
//     build/bench/app_load_bench [-r runs] [lines ...]      (default: 1000000, 3 runs)
//     build/bench/app_load_bench [-r runs] --file PATH [--file PATH ...]   (default: 1 run)
//
// e.g. `app_load_bench -r 1 1000000 10000000` prints the 1 M and 10 M figures
// and their ratios. The program file is written to /tmp and removed again.
// With --file the bench opens the given programs instead, one after the
// other in one window, and prints for each its name, the message list, what
// the view and the Commands page hold and the peak resident memory while it
// was opened.
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QSurfaceFormat>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/core/SurfaceProgram.h"
#include "platform/Files.h"
#include "viewer/CommandStore.h"
#include "viewer/DlgLoading.h"
#include "viewer/DlgRender.h"
#include "viewer/Language.h"
#include "viewer/RavikApp.h"
#include "viewer/RavikDlg.h"
#include "viewer/UiSeam.h"
#include "viewer/pages/DlgCodeEdit.h"

using namespace ravik;

namespace {

class BenchSeam : public UiSeam {
 public:
  void Message(QWidget*, const QString&, const QString& text, Icon) override {
    std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
  }
  // The too-large question (if any) is answered with Yes: the bench measures
  // the load.
  Answer Question(QWidget*, const QString&, const QString& text, bool) override {
    std::fprintf(stderr, "question answered Yes: %s\n", text.toUtf8().constData());
    return Answer::Yes;
  }
  QString OpenFileName(QWidget*, const QString&, const QString&) override { return path; }
  QString SaveFileName(QWidget*, const QString&, const QString&) override { return {}; }
  QString path;
};

struct Run {
  double dialogClosed = 0, pathApplied = 0, onScreen = 0, loaderEnded = 0, textReady = 0;
  int progressValues = 0;
  std::size_t commands = 0;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// A "Vm..." field of /proc/self/status, in kB.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return 0;
}

// Resets the process's peak resident figure (VmHWM) to what it holds now,
// so that the next reading is the peak of what follows.
void ResetPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// Opens `path` `runs` times in the main window (each run over the one before,
// as a user opening a file again does) and prints each run.
int OpenRuns(QApplication& app, CRavikDlg& main, BenchSeam& seam, const QString& path, int firstRun, int runs,
             long lines, std::vector<double>& screen, std::vector<double>& ready, long baseKb, long baseSizeKb,
             std::size_t bytes) {
  int status = 0;
  CDlgRender* render = main.render();
  ViewWidget* view = render->view();
  auto* codePage = dynamic_cast<CDlgCodeEdit*>(main.codePage());
  seam.path = path;
  for (int r = firstRun; r < firstRun + runs; ++r) {
    Run run;
    QElapsedTimer clock;
    bool applied = false, shown = false, ended = false, textIn = codePage == nullptr;
    std::set<int> values;
    auto c1 = QObject::connect(view, &RenderView::uploadApplied, [&] {
      // (the view lets go of the last path first: an empty one)
      const CRender* drawn = view->scene().render();
      if (!drawn || !drawn->data || drawn->data->empty()) return;
      applied = true;
      run.pathApplied = clock.nsecsElapsed() / 1e6;
    });
    auto c2 = QObject::connect(view, &QOpenGLWidget::frameSwapped, [&] {
      if (applied && !shown) {
        shown = true;
        run.onScreen = clock.nsecsElapsed() / 1e6;
      }
    });
    auto c3 = QObject::connect(render, &CDlgRender::loadFinished, [&] {
      ended = true;
      run.loaderEnded = clock.nsecsElapsed() / 1e6;
      // A program that draws nothing is on screen as it is.
      const CRender* drawn = view->scene().render();
      if (!applied && (!drawn || !drawn->data || drawn->data->empty())) shown = true;
    });
    QMetaObject::Connection c4;
    if (codePage) {
      c4 = QObject::connect(codePage, &CDlgCodeEdit::textReady, [&] {
        // (a large text in the editor is let go, empty, while a new file loads)
        if (codePage->editor()->document()->blockCount() < 2) return;
        textIn = true;
        run.textReady = clock.nsecsElapsed() / 1e6;
      });
    }
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      if (CDlgLoading* d = render->loadingDialog()) values.insert(d->progressBar()->value());
    });
    probe.start();
    clock.start();
    render->OnOpenNcFile();
    run.dialogClosed = clock.nsecsElapsed() / 1e6;
    // A ten-million-line program takes its time in a loaded machine.
    const qint64 limit = 60000 + lines / 20;
    while ((!shown || !ended || !textIn) && clock.elapsed() < limit) app.processEvents(QEventLoop::AllEvents, 20);
    probe.stop();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    QObject::disconnect(c3);
    QObject::disconnect(c4);
    run.progressValues = static_cast<int>(values.size());
    run.commands = Commands().Size();
    if (!shown) {
      std::printf("run %d: the path never reached the screen\n", r + 1);
      status = 1;
    }
    std::printf("run %d: dialog closed %.0f ms, path applied %.0f ms, on screen %.0f ms, loader ended %.0f ms, "
                "text in editor %.0f ms, %d distinct progress values seen, %zu commands\n",
                r + 1, run.dialogClosed, run.pathApplied, run.onScreen, run.loaderEnded, run.textReady,
                run.progressValues, run.commands);
    std::fflush(stdout);
    if (r == 0 && bytes > 0) {
      // What the first open took beyond the window's own start-up, per
      // byte of the file: resident memory, and address space (what an
      // address-space limit counts). The viewer's size question uses both.
      std::printf("first open, per byte of the file: %.1f bytes resident, %.1f bytes of address space\n",
                  (StatusKb("VmHWM") - baseKb) * 1024.0 / static_cast<double>(bytes),
                  (StatusKb("VmPeak") - baseSizeKb) * 1024.0 / static_cast<double>(bytes));
    }
    screen.push_back(run.onScreen);
    ready.push_back(run.textReady);
  }
  return status;
}

// The main window, shown and ready to draw.
void ShowWindow(QApplication& app, CRavikDlg& main) {
  main.show();
  QElapsedTimer wait;
  wait.start();
  while (!main.render()->view()->glReady() && wait.elapsed() < 10000) app.processEvents(QEventLoop::AllEvents, 50);
}

// One size, in this process. Prints the runs and one "result" line.
int MeasureOneSize(QApplication& app, long lines, int runs) {
  const std::string file = "/tmp/ravik_bench_surface_" + std::to_string(getpid()) + ".nc";
  std::size_t bytes = 0;
  {
    const std::string text = quillet::bench::MakeSurfacingProgram(static_cast<std::size_t>(lines));
    bytes = text.size();
    if (!plat::WriteFileAtomic(file, text)) {
      std::fprintf(stderr, "cannot write %s\n", file.c_str());
      return 1;
    }
  }  // the bench's own copy of the text is gone before the viewer opens it
  std::printf("program: %ld lines, %zu bytes\n", lines, bytes);

  BenchSeam seam;
  SetUiSeam(&seam);
  int status = 0;
  long baseKb = 0, firstPeakKb = 0;
  std::vector<double> screen, ready;
  {
    CRavikDlg main;
    ShowWindow(app, main);
    baseKb = StatusKb("VmRSS");
    const long baseSizeKb = StatusKb("VmSize");
    const QString path = QString::fromStdString(file);
    status = OpenRuns(app, main, seam, path, 0, 1, lines, screen, ready, baseKb, baseSizeKb, bytes);
    firstPeakKb = StatusKb("VmHWM");
    if (runs > 1)
      status |= OpenRuns(app, main, seam, path, 1, runs - 1, lines, screen, ready, baseKb, baseSizeKb, 0);
    main.close();
  }
  SetUiSeam(nullptr);
  RemoveAlertSink();
  std::remove(file.c_str());
  const long peakKb = StatusKb("VmHWM");
  std::printf("result %ld %.1f %.1f %ld %ld %ld\n", lines, Median(screen), Median(ready), firstPeakKb, peakKb, baseKb);
  return status;
}

// The files named with --file, in this process, one after the other in one
// window (each over the one before). After each it prints the message list's
// rows, what the view and the Commands page hold, and the peak resident
// memory while it was opened.
int MeasureFiles(QApplication& app, const std::vector<std::string>& files, int runs) {
  BenchSeam seam;
  SetUiSeam(&seam);
  int status = 0;
  {
    CRavikDlg main;
    ShowWindow(app, main);
    const long baseKb = StatusKb("VmRSS");
    std::printf("window shown: %.0f MB resident\n", baseKb / 1024.0);
    for (const std::string& file : files) {
      std::printf("\nfile %s\n", file.c_str());
      std::fflush(stdout);
      ResetPeak();
      std::vector<double> screen, ready;
      status |= OpenRuns(app, main, seam, QString::fromStdString(file), 0, runs, 0, screen, ready, baseKb,
                         StatusKb("VmSize"), 0);
      const MessageListModel* rows = main.messageModel();
      for (int r = 0; r < rows->rowCount(); ++r)
        std::printf("message row: %s line %d: %s\n", rows->Row(r).program.toUtf8().constData(), rows->Row(r).line,
                    rows->Row(r).text.toUtf8().constData());
      const CRenderScene& scene = main.render()->view()->scene();
      const std::size_t vertices = scene.render() && scene.render()->data ? scene.render()->data->vertexCount() : 0;
      std::printf("%s: %zu vertices drawn, %zu commands, peak %.0f MB resident while it was opened, %.0f MB "
                  "resident now\n",
                  file.c_str(), vertices, Commands().Size(), StatusKb("VmHWM") / 1024.0, StatusKb("VmRSS") / 1024.0);
      std::fflush(stdout);
    }
    main.close();
  }
  SetUiSeam(nullptr);
  RemoveAlertSink();
  return status;
}

struct SizeResult {
  long lines = 0;
  double onScreenMs = 0, textReadyMs = 0;
  long firstPeakKb = 0, peakKb = 0, baseKb = 0;
};

// Runs this program for one size in a child process and reads its result line.
bool RunChild(const char* self, long lines, int runs, SizeResult& out) {
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(pipeFd[1], STDOUT_FILENO);
    close(pipeFd[0]);
    close(pipeFd[1]);
    const std::string count = std::to_string(lines), r = std::to_string(runs);
    execl(self, self, "--one", count.c_str(), r.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFd[1]);
  FILE* in = fdopen(pipeFd[0], "r");
  char buf[1024];
  bool found = false;
  while (in && std::fgets(buf, sizeof buf, in)) {
    if (std::sscanf(buf, "result %ld %lf %lf %ld %ld %ld", &out.lines, &out.onScreenMs, &out.textReadyMs,
                    &out.firstPeakKb, &out.peakKb, &out.baseKb) == 6) {
      found = true;
    } else {
      std::fputs(buf, stdout);
      std::fflush(stdout);
    }
  }
  if (in) std::fclose(in);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return found && WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && (std::strcmp(argv[1], "--one") == 0 || std::strcmp(argv[1], "--files") == 0)) {
    QSurfaceFormat::setDefaultFormat(RenderView::DefaultFormat());
    QApplication app(argc, argv);
    InitApplication(app.arguments());
    SetLanguageFlag(1);
    const int runs = std::max(1, std::atoi(argv[3]));
    if (std::strcmp(argv[1], "--files") == 0) return MeasureFiles(app, std::vector<std::string>(argv + 4, argv + argc), runs);
    return MeasureOneSize(app, std::atol(argv[2]), runs);
  }
  int runs = 0;
  std::vector<long> sizes;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) files.push_back(argv[++i]);
    else if (std::atol(argv[i]) > 0) sizes.push_back(std::max(20L, std::atol(argv[i])));
  }
  if (!files.empty()) {
    // One process for all the files, opened in the order given.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      const std::string r = std::to_string(runs > 0 ? runs : 1);
      std::vector<char*> args{argv[0], const_cast<char*>("--files"), const_cast<char*>("0"), const_cast<char*>(r.c_str())};
      for (std::string& f : files) args.push_back(f.data());
      args.push_back(nullptr);
      execv(argv[0], args.data());
      _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1;
  }
  if (runs == 0) runs = 3;
  if (sizes.empty()) sizes.push_back(1000000);

  std::vector<SizeResult> results;
  int status = 0;
  for (long lines : sizes) {
    SizeResult r;
    if (!RunChild(argv[0], lines, runs, r)) {
      std::printf("%ld lines: the measurement failed\n", lines);
      status = 1;
      continue;
    }
    results.push_back(r);
  }
  std::printf("\n%10s %14s %14s %12s %12s %12s  %s\n", "lines", "open->screen", "text in edit", "peak 1st run",
              "peak", "peak/line", "against the first size");
  for (const SizeResult& r : results) {
    const double perLine = r.peakKb * 1024.0 / static_cast<double>(r.lines);
    const SizeResult& f = results.front();
    std::printf("%10ld %11.0f ms %11.0f ms %9.0f MB %9.0f MB %10.0f B  time x%.2f for lines x%.1f\n", r.lines,
                r.onScreenMs, r.textReadyMs, r.firstPeakKb / 1024.0, r.peakKb / 1024.0, perLine,
                f.onScreenMs > 0 ? r.onScreenMs / f.onScreenMs : 0.0,
                static_cast<double>(r.lines) / static_cast<double>(f.lines));
  }
  std::printf("(times: medians over the runs; peak: the highest resident memory of the viewer process with the\n"
              " program text, the library and the viewer; the process starts at about %ld MB)\n",
              results.empty() ? 0L : results.front().baseKb / 1024);
  return status;
}
