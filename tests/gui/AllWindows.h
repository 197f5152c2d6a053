#pragma once
// Every window and dialog of the program, made as a user meets it (shown, unless showing
// would start work), for tests that look at all of them: accessible names, tab order,
// texts in another language.

#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "fileops/JobRunner.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/PasswordChangeDialogs.h"
#include "gui/PasswordDialogs.h"
#include "gui/ProgressDialog.h"

namespace mirolvanta::guitest {

struct AnyWindow {
  const char* name;
  std::function<std::unique_ptr<QWidget>()> make;
};

template <typename T, typename... Args>
std::unique_ptr<QWidget> shownWindow(Args&&... args) {
  auto window = std::make_unique<T>(std::forward<Args>(args)...);
  window->show();
  return window;
}

// The progress dialog's job: never started, as the dialog is not shown.
inline ShredJob& idleJob() {
  static ShredJob job(std::vector<std::filesystem::path>{});
  return job;
}

inline const std::vector<AnyWindow>& allWindows() {
  using namespace mirolvanta::gui;
  static const std::vector<AnyWindow> all = {
      {"main window",
       [] {
         auto window = std::make_unique<MainWindow>(false);
         window->buildBrowserNow();
         window->show();
         return std::unique_ptr<QWidget>(std::move(window));
       }},
      {"password prompt", [] { return shownWindow<PasswordPrompt>(kFirstPromptMessage); }},
      {"password prompt, again", [] { return shownWindow<PasswordPrompt>(kRetryPromptMessage); }},
      {"setup wizard", [] { return shownWindow<SetupWizard>(); }},
      {"forgot password wizard", [] { return shownWindow<ForgotPasswordWizard>(); }},
      {"change password", [] { return shownWindow<ChangePasswordDialog>(); }},
      {"other password", [] { return shownWindow<OtherPasswordDialog>(3); }},
      {"re-key offer", [] { return shownWindow<RekeyOfferDialog>(); }},
      {"progress", [] { return std::unique_ptr<QWidget>(std::make_unique<ProgressDialog>(idleJob())); }},
      {"question box",
       [] {
         // The shred question as the main window asks it.
         auto box = makeMessageBox(nullptr,
                                   {MainWindow::tr("Warning"), MainWindow::tr("Do you really want to shred the file?"),
                                    MessageKind::Question, MainWindow::tr("\"%1\" will be shredded.").arg("a")});
         box->show();
         return std::unique_ptr<QWidget>(std::move(box));
       }},
  };
  return all;
}

// One data row per window, its column "index" the window's place in allWindows();
// the windows named in `except` are left out.
inline void addWindowRows(std::initializer_list<QString> except = {}) {
  QTest::addColumn<int>("index");
  for (std::size_t i = 0; i < allWindows().size(); ++i)
    if (std::find(except.begin(), except.end(), QString(allWindows()[i].name)) == except.end())
      QTest::newRow(allWindows()[i].name) << static_cast<int>(i);
}

}  // namespace mirolvanta::guitest
