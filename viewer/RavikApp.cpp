/*
 * Runs the viewer's start-up and its main loop. RunRavik installs the crash handler, sets the
 * default surface format and creates the application, whose notify drops any event whose handling
 * throws std::bad_alloc. InitApplication then sets the application names, the language flag and
 * Qt's translations before RunRavik shows the main window modally. The alert sink forwards library
 * alerts from any thread to the main window as queued message boxes. ApplyQtTranslations keeps at
 * most one translator installed, held in a function-static pointer, so it can be called again
 * after the flag changes.
 */
#include "viewer/RavikApp.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QSurfaceFormat>
#include <QTranslator>

#include <memory>
#include <new>

#include "platform/Host.h"
#include "viewer/CrashHandler.h"
#include "viewer/Language.h"
#include "viewer/Locks.h"
#include "viewer/RavikDlg.h"
#include "viewer/Styling.h"
#include "viewer/TextConv.h"
#include "viewer/UiSeam.h"
#include "viewer/render/RenderView.h"

namespace ravik {

void InstallAlertSink() {
  // The texts are converted before queuing, and the lambda captures its own copies, so the call
  // does not depend on the caller's strings still existing when it runs on the interface thread.
  plat::SetAlertSink([](const std::u16string& text, const std::u16string& caption) {
    QString t = FromU16(text), c = FromU16(caption);
    QMetaObject::invokeMethod(
        qApp, [t, c] { Ui().Message(CRavikDlg::Instance(), c, t, UiSeam::Icon::Warning); },
        Qt::QueuedConnection);
  });
}

void RemoveAlertSink() { plat::SetAlertSink({}); }

bool ApplyQtTranslations() {
  // Holds the translator this function installed; each call removes and deletes it first, so
  // repeated calls never stack two.
  static QTranslator* installed = nullptr;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  // For English, Qt's built-in texts remain once the old translator is gone.
  if (LanguageFlag() != 0) return true;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    plat::Trace("language: Qt's Chinese translations (qtbase_zh_CN.qm) are not installed");
    return false;
  }
  // The unique_ptr deletes the translator when loading fails; ownership passes to the static
  // pointer only after a successful load.
  installed = translator.release();
  QCoreApplication::installTranslator(installed);
  return true;
}

bool RavikApplication::notify(QObject* receiver, QEvent* event) {
  try {
    // Only std::bad_alloc is caught; other exceptions pass on. Returning false reports the event
    // as unhandled.
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void InitApplication(const QStringList& arguments) {
  // The settings of the application live under this key (QSettings).
  QCoreApplication::setOrganizationName(QStringLiteral("Tovrek Ravik"));
  QCoreApplication::setApplicationName(QStringLiteral("Ravik"));
  // The menu stays in the window (no global menu through the session bus).
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  // The flag must be set before ApplyQtTranslations, which reads it.
  InitLanguage(arguments);
  ApplyQtTranslations();
  Tickets();
  LibraryMutex();
  InstallAlertSink();
}

int RunRavik(int argc, char** argv) {
  InstallCrashHandler();
  // Before the application exists, so that every context gets it.
  QSurfaceFormat::setDefaultFormat(RenderView::DefaultFormat());
  RavikApplication app(argc, argv);
  InitApplication(app.arguments());
  QApplication::setWindowIcon(AppIcon());
  {
    CRavikDlg dialog;
    dialog.exec();
  }
  RemoveAlertSink();
  // The result of exec is not used; 0 is returned in every case.
  return 0;
}

}  // namespace ravik
