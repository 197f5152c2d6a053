#pragma once
// The program's main window: menu bar, toolbar, feedback link, the splitter with the
// folder tree and the file list (with the tips panel under the tree), the status bar
// and the tray icon. Every action is a command id routed through onCommand().
//
// Closing hides the window to the tray (or minimises it when the desktop has no tray,
// so that the window can never be lost); Exit quits. The tray may come and go during a
// session (a panel restarted): the window watches for it and follows.
//
// Lock, Unlock, Shred and Verify act on the rows selected in the list on screen and are
// disabled while none is selected. A job ends with what happened: a line in the status
// bar on success, and a message the user must dismiss when an item failed or Cancel
// stopped the job.

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "app/Session.h"
#include "platform/SecureBuffer.h"

class QAction;
class QActionGroup;
class QLabel;
class QSplitter;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QWidget;

namespace mirolvanta {
class JobRunner;
}

namespace mirolvanta::gui {

class FolderBrowser;
class TipsPanel;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kMinimumWidth = 640;
  static constexpr int kMinimumHeight = 480;
  static constexpr int kSplit = 304;
  static constexpr int kTrayWatchMs = 2000;

  explicit MainWindow(bool trayAvailable, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The command line shared with later starts (the hand-over's text); null for /m.
  void setStartPath(const QString* startPath) { m_startPath = startPath; }
  [[nodiscard]] const QString* startPath() const { return m_startPath; }
  // What the folder browser will navigate to; set by the hand-over.
  [[nodiscard]] const QString& pendingNavigation() const { return m_pendingNavigation; }

  // Routes one command by id; false for an id nobody handles.
  bool onCommand(int id);
  // Lock, Unlock or Shred on these items as on a selection: the same questions, progress
  // window and summary. With `sayDone` success is shown in a message too (the window
  // may be hidden, its status bar unseen).
  void runOnPaths(int id, const QStringList& items, bool sayDone = false);
  [[nodiscard]] QAction* action(int id) const { return m_actions.value(id); }
  [[nodiscard]] TipsPanel* tipsPanel() const { return m_tips; }
  [[nodiscard]] FolderBrowser* browser() const { return m_browser; }
  // The file list's context menu, as a right-click on a row opens it.
  void showContextMenu(const QPoint& globalPosition);
  // Builds the tree now instead of on the first idle (tests, pictures).
  void buildBrowserNow();
  [[nodiscard]] QSystemTrayIcon* trayIcon() const { return m_tray; }
  [[nodiscard]] bool trayAvailable() const { return m_trayAvailable; }
  // Looks whether the desktop's tray came or went, and follows (a timer calls it).
  void checkTray();
  // The toolbar's button for a command (Lock, Unlock, Shred).
  [[nodiscard]] QAction* toolbarButton(int id) const { return m_toolbarButtons.value(id); }
  [[nodiscard]] bool exiting() const { return m_exiting; }

  // How Exit ends the program, and how pages are opened; tests replace them.
  std::function<void()> quit;
  std::function<void(const QString& url)> openPage;
  // Whether the desktop has a tray now; tests replace it.
  std::function<bool()> trayAvailability;

  // The answer of the dialog that asks for the password items were locked with.
  struct OtherPassword {
    platform::SecretString password;
    bool relock = true;  // move the items to the current password first
  };
  // Asks for it, for `count` items; nothing on Skip. `opensAny` tells a typed password
  // that opens none of them. Tests replace it.
  std::function<std::optional<OtherPassword>(int count, const std::function<bool(std::string_view)>& opensAny)>
      askOtherPassword;
  // After a password change: the folders in which to re-key the files of the previous
  // password, or nothing for Not Now. Tests replace it.
  std::function<std::optional<QStringList>()> offerRekey;
  // From the Tools menu: the previous password and the folders in which to re-key the
  // files it locked, or nothing for Not Now. Tests replace it.
  struct RekeyRequest {
    platform::SecretString previous;
    QStringList folders;
  };
  std::function<std::optional<RekeyRequest>()> askRekey;
  // The password this window's commands use (tests).
  [[nodiscard]] static std::string_view commandPassword() { return app::session().password(); }

 signals:
  // Every routed command, for the parts that handle them (and for tests).
  void commandRouted(int id);

 public slots:
  void handOver();
  void restore();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* addCommand(int id, const QString& text, const QString& statusTip, QWidget* owner = nullptr);
  void buildMenus();
  void buildToolbar();
  void buildCentre();
  void buildStatusBar();
  void showResult(const QString& text);
  [[nodiscard]] static platform::SecretString passwordForJob();
  void rekeyLockedFiles();
  [[nodiscard]] QString cancelledSummary(int id, const JobRunner& job) const;
  static QStringList overwriteLimitLines(const std::vector<std::filesystem::path>& paths);
  void buildTray();
  void setTipsVisible(bool visible);
  // Lock, Unlock and Shred on the selected rows, behind a progress dialog.
  void runOnSelection(int id);
  // Asks what the command needs asked; false when the user said No.
  bool confirm(int id, const QStringList& selected, const std::vector<std::filesystem::path>& paths);
  // Whether the user lets lock or shred go ahead with the chosen files that have other
  // names (hard links); without a yes they fail, left as they are.
  bool agreeToOtherNames(int id, const std::vector<std::filesystem::path>& paths);
  // What the job did: status bar, and a message for failures and Cancel. Items that
  // failed only for their password are left out when the user is asked about them next.
  void reportJob(int id, const JobRunner& job, bool otherPasswordsAskedNext = false);
  // After an unlock: the items locked with a different password, asked about until
  // they open or the user skips them.
  void unlockWithOtherPasswords(const JobRunner& first, const std::vector<std::filesystem::path>& paths);
  // Change Password: takes effect for every later command at once, then offers to re-key.
  void changePassword();
  void rekeyAfterChange(platform::SecretString previous, const QStringList& folders);
  // Verify on the selected rows, behind a progress dialog, then what it found. Nothing
  // on disk changes, so the selection stays.
  void verifySelection();
  // Lock, Unlock, Shred and Verify are enabled exactly while rows are selected.
  void updateCommands();

  QHash<int, QAction*> m_actions;
  QHash<int, QAction*> m_toolbarButtons;
  QTimer* m_trayWatch = nullptr;
  QActionGroup* m_viewModes = nullptr;
  QActionGroup* m_sortColumns = nullptr;
  QToolBar* m_toolbar = nullptr;
  QSplitter* m_splitter = nullptr;
  TipsPanel* m_tips = nullptr;
  FolderBrowser* m_browser = nullptr;
  QLabel* m_ready = nullptr;
  QSystemTrayIcon* m_tray = nullptr;
  bool m_trayAvailable;
  bool m_exiting = false;
  bool m_sayDone = false;  // the running job's success is shown in a message
  QStringList m_overwriteLimits;
  int m_foldersInJob =
      0;  // folders among the items of the lock, unlock or shred running  // of the items of the shred asked about last
  const QString* m_startPath = nullptr;
  QString m_pendingNavigation;
};

// Web pages of the product, by command id.
[[nodiscard]] QString pageAddress(int id);

}  // namespace mirolvanta::gui
