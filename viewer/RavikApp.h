// Start-up of the viewer: the steps main() runs before the main window, kept
// here so that the tests run the same ones.
#pragma once

#include <QApplication>
#include <QStringList>

namespace ravik {

// The viewer's application. An event whose handler runs out of memory is
// dropped there: Qt's containers and the viewer's code throw std::bad_alloc
// then, and Qt cannot unwind through its event loop (the process would end,
// or go on broken). While a load takes the memory, the interface thread
// (painting, the file list's watcher, queued calls) may run out too; the
// load's own steps catch their failures and say so.
class RavikApplication : public QApplication {
 public:
  RavikApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

// Settings key ("Tovrek Ravik"), language flag, the "tickets" lock and the
// alert sink. Needs the QApplication.
void InitApplication(const QStringList& arguments);

// Qt's own texts (the file dialog, the Yes/No/Cancel buttons of questions)
// in the viewer's language: for Chinese, Qt's Chinese translations
// (qtbase_zh_CN.qm from Qt's translations folder) are installed; for
// English they are removed. False when Chinese is chosen and the
// translations are not installed on the system.
bool ApplyQtTranslations();

// Routes the library's alerts ("failed to read the file!") to the message
// box seam. An alert from any thread is queued to the interface thread and
// never waits for it.
void InstallAlertSink();
void RemoveAlertSink();

// The whole program: crash handler, application, main window run modally.
int RunRavik(int argc, char** argv);

}  // namespace ravik
