/*
 * Builds the program's main window and routes every user command through it. addCommand registers
 * each command as a QAction keyed by its id, and every menu item, shortcut, toolbar button, tray
 * entry and link ends in onCommand, which dispatches on that id. Lock, unlock and shred go through
 * runOnPaths: first the questions, then a job run modally in a ProgressDialog, then a fresh list
 * and a written summary. Dialogs, page opening, quitting and the tray check are std::function
 * members set in the constructor, so they can be swapped without changing the flow. A timer
 * watches the tray, and closeEvent hides or minimises the window unless an exit was asked for.
 */
#include "gui/MainWindow.h"

#include <algorithm>
#include <set>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "fileops/JobRunner.h"
#include "fileops/Jobs.h"
#include "fileops/OtherNames.h"
#include "platform/OverwriteLimit.h"
#include "fileops/Rekeying.h"
#include "gui/Accessibility.h"
#include "gui/Artwork.h"
#include "gui/FailureWords.h"
#include "gui/FolderBrowser.h"
#include "gui/PasswordGate.h"
#include "Version.h"
#include "app/Session.h"
#include "gui/ProgressDialog.h"
#include "platform/SecureBuffer.h"
#include "gui/CommandIds.h"
#include "gui/MessageBoxes.h"
#include "gui/PasswordChangeDialogs.h"
#include "gui/PasswordDialogs.h"
#include "gui/TipsPanel.h"
#include "gui/VerificationSummary.h"

namespace mirolvanta::gui {

namespace {
// Used as the window title, the banner's accessible name and the title of most message boxes.
const QString kTitle = QStringLiteral("Mirolvanta");
// pageAddress appends a page name to this base; the tray's web-site command opens the base as it
// stands.
const QString kSite = QStringLiteral("https://mirolvanta.example/");
// How far the question before a large lock counts, to say how many files it means
// (counting stops there, so that a huge tree does not hold the window).
constexpr int kCountLimit = 10000;
// Names a shred question shows before it gives only the count of the rest.
constexpr int kNamedItems = 3;

// What a job's summary says, by command.
struct JobTexts {
  const char* done;          // "%1 locked."
  const char* cancelled;     // "Cancelled: %1 of %2 items locked; ..."
  const char* cancelledOne;  // "Cancelled: the item was not locked; ..."
  const char* failed;        // "%1 could not be locked"
};
// The strings are only marked for extraction under the "MainWindow" context; said() translates
// them when they are used, in that same context, so the contexts must match.
const JobTexts kLockTexts{
    QT_TRANSLATE_NOOP("MainWindow", "%1 locked."),
    QT_TRANSLATE_NOOP("MainWindow", "Cancelled: %1 of %2 items locked; the others are unchanged."),
    QT_TRANSLATE_NOOP("MainWindow", "Cancelled: the item was not locked; it is unchanged."),
    QT_TRANSLATE_NOOP("MainWindow", "%1 could not be locked")};
const JobTexts kUnlockTexts{
    QT_TRANSLATE_NOOP("MainWindow", "%1 unlocked."),
    QT_TRANSLATE_NOOP("MainWindow", "Cancelled: %1 of %2 items unlocked; the others are unchanged."),
    QT_TRANSLATE_NOOP("MainWindow", "Cancelled: the item was not unlocked; it is unchanged."),
    QT_TRANSLATE_NOOP("MainWindow", "%1 could not be unlocked")};
const JobTexts kShredTexts{
    QT_TRANSLATE_NOOP("MainWindow", "%1 shredded."),
    QT_TRANSLATE_NOOP("MainWindow", "Cancelled: %1 of %2 items shredded; the others are unchanged."),
    QT_TRANSLATE_NOOP("MainWindow", "Cancelled: the item was not shredded; it is unchanged."),
    QT_TRANSLATE_NOOP("MainWindow", "%1 could not be shredded")};

// Any id other than lock or unlock falls to the shred texts, so this is meant only for those three
// commands.
const JobTexts& textsOf(int id) {
  return id == cmd::kLock ? kLockTexts : id == cmd::kUnlock ? kUnlockTexts : kShredTexts;
}

// Translates a string marked by QT_TRANSLATE_NOOP at the time of use.
QString said(const char* text) { return QCoreApplication::translate("MainWindow", text); }
// Formats with the current locale, so 12345 comes out as "12,345" under an English locale.
QString number(int n) { return QLocale().toString(n); }
// Singular only for exactly one: 1 gives "1 item", while 0 and 3 give "0 items" and "3 items".
QString items(int n) {
  return n == 1 ? QCoreApplication::translate("MainWindow", "1 item")
                : QCoreApplication::translate("MainWindow", "%1 items").arg(number(n));
}

// The item a question or a failure is about, as the user knows it.
QString nameOf(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

// Any id without a page gives an empty string, which openPage would receive unchanged.
QString pageAddress(int id) {
  switch (id) {
    case cmd::kProductInfo: return kSite + "features";
    case cmd::kCompanyInfo: return kSite + "company";
    case cmd::kSupport: return kSite + "support";
    case cmd::kFeedback: return kSite + "feedback";
    case cmd::kVideoTutorials: return kSite + "tutorials";
    case cmd::kTrayWebSite: return kSite;
    default: return QString();
  }
}

// The hooks are set before the build steps. buildMenus must come before buildToolbar and
// buildTray, because both look up actions by id with action(), and buildToolbar copies their
// status tips.
MainWindow::MainWindow(bool trayAvailable, QWidget* parent) : QMainWindow(parent), m_trayAvailable(trayAvailable) {
  setObjectName("mainWindow");
  setWindowTitle(kTitle);
  setWindowIcon(artwork::appIcon());
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  // A hook: Exit calls this after close(), so it can be replaced where quitting the application is
  // not wanted.
  quit = [] { QApplication::quit(); };
  // Returns nullopt when the dialog is cancelled. opensAny lets the dialog test a typed password
  // against the items still locked before accepting it.
  askOtherPassword = [this](int count,
                            const std::function<bool(std::string_view)>& opensAny) -> std::optional<OtherPassword> {
    OtherPasswordDialog dialog(count, this);
    dialog.opensAny = opensAny;
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return OtherPassword{dialog.takePassword(), dialog.relock()};
  };
  // Only the chosen folders come back; an empty list is possible, and changePassword treats it
  // like a refusal.
  offerRekey = [this]() -> std::optional<QStringList> {
    RekeyOfferDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.folders();
  };
  // The same dialog built with the flag set; besides the folders, the previous password it asked
  // for is taken out into the request.
  askRekey = [this]() -> std::optional<RekeyRequest> {
    RekeyOfferDialog dialog(this, true);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return RekeyRequest{dialog.takePrevious(), dialog.folders()};
  };
  openPage = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
  // Building must finish before the selectionChanged connection and updateCommands, because they
  // use m_browser, which buildCentre creates.
  buildMenus();
  buildToolbar();
  buildCentre();
  buildStatusBar();
  buildTray();
  resize(kMinimumWidth, kMinimumHeight);
  connect(m_browser, &FolderBrowser::selectionChanged, this, &MainWindow::updateCommands);
  // Called once here so that lock, unlock, shred and verify start disabled while nothing is
  // selected.
  updateCommands();
  // The tray can go (a panel restarted) and come back while the program runs.
  trayAvailability = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  // Polled every kTrayWatchMs rather than signalled; checkTray acts only when availability has
  // changed since the last look.
  m_trayWatch = new QTimer(this);
  m_trayWatch->setInterval(kTrayWatchMs);
  connect(m_trayWatch, &QTimer::timeout, this, &MainWindow::checkTray);
  m_trayWatch->start();
  // The tree is built on the first idle, once the start path is known.
  QTimer::singleShot(0, this, &MainWindow::buildBrowserNow);
}

MainWindow::~MainWindow() {
  // m_tray is null when no tray existed at start and none came later, hence the check.
  if (m_tray) m_tray->hide();  // the icon goes with the window
}

// Deferred through the zero timer in the constructor, so that m_startPath, set after construction,
// is the one the tree starts from.
void MainWindow::buildBrowserNow() { m_browser->build(m_startPath); }

// The object name "cmd<id>" and the data both carry the id; the id also keys m_actions, which is
// how action() and the toolbar find the command later. owner defaults to the window.
QAction* MainWindow::addCommand(int id, const QString& text, const QString& statusTip, QWidget* owner) {
  auto* action = new QAction(text, owner ? owner : this);
  action->setObjectName(QString("cmd%1").arg(id));
  action->setData(id);
  action->setStatusTip(statusTip);
  connect(action, &QAction::triggered, this, [this, id] { onCommand(id); });
  m_actions.insert(id, action);
  return action;
}

void MainWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->addAction(addCommand(cmd::kExit, tr("E&xit"), tr("Quit the application; prompts to save documents")));

  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  // The captions name Ctrl+L and Ctrl+U; those keys work as well as Ctrl+E and Ctrl+D.
  QAction* lock = addCommand(cmd::kLock, tr("&Lock\tCtrl+L"), tr("Lock Selected Files."));
  // The first key is the one the caption shows; the second binds the same action.
  lock->setShortcuts({QKeySequence("Ctrl+L"), QKeySequence("Ctrl+E")});
  QAction* unlock = addCommand(cmd::kUnlock, tr("&Unlock\tCtrl+U"), tr("Unlock Selected Files."));
  unlock->setShortcuts({QKeySequence("Ctrl+U"), QKeySequence("Ctrl+D")});
  QAction* shred = addCommand(cmd::kShred, tr("Sh&red\tCtrl+R"), tr("Shred Selected Files."));
  shred->setShortcut(QKeySequence("Ctrl+R"));
  // Lock, unlock and shred are also added to the window itself further down.
  edit->addActions({lock, unlock, shred});

  QMenu* view = menuBar()->addMenu(tr("&View"));
  QAction* statusBarAction = addCommand(cmd::kStatusBar, tr("&Status Bar"), tr("Show or hide the status bar"));
  QAction* tipsAction =
      addCommand(cmd::kTipsPanel, tr("&Tips Panel"), tr("Display or hide Did You Know panel with useful tips"));
  // Both start checked because the status bar and the tips panel start visible; onCommand keeps
  // each check in step with what it toggles.
  for (QAction* toggle : {statusBarAction, tipsAction}) {
    toggle->setCheckable(true);
    toggle->setChecked(true);
    view->addAction(toggle);
  }
  view->addSeparator();
  // A QActionGroup is exclusive by default, so checking one view mode unchecks the others.
  m_viewModes = new QActionGroup(this);
  const std::pair<int, std::pair<const char*, const char*>> modes[] = {
      {cmd::kViewLargeIcons, {QT_TR_NOOP("Lar&ge Icons"), QT_TR_NOOP("Displays items using large icons")}},
      {cmd::kViewSmallIcons, {QT_TR_NOOP("S&mall Icons"), QT_TR_NOOP("Displays items using small icons")}},
      {cmd::kViewList, {QT_TR_NOOP("&List"), QT_TR_NOOP("Displays items in a list")}},
      {cmd::kViewDetails, {QT_TR_NOOP("&Details"), QT_TR_NOOP("Displays information about each item")}}};
  for (const auto& [id, texts] : modes) {
    QAction* mode = addCommand(id, tr(texts.first), tr(texts.second));
    mode->setCheckable(true);
    m_viewModes->addAction(mode);
    view->addAction(mode);
  }
  // Details is the mode checked at start.
  action(cmd::kViewDetails)->setChecked(true);
  // Sorting by column comes from the list's header; the commands exist for routing.
  m_sortColumns = new QActionGroup(this);
  // One checkable command per column, none of them in a menu: kSortFirst reads "Sort by column 0",
  // the next one "column 1", and so on up to kSortLast.
  for (int id = cmd::kSortFirst; id <= cmd::kSortLast; ++id) {
    QAction* sort = addCommand(id, tr("Sort by column %1").arg(id - cmd::kSortFirst), QString());
    sort->setCheckable(true);
    m_sortColumns->addAction(sort);
  }
  // The first column is marked as the starting sort.
  action(cmd::kSortFirst)->setChecked(true);

  QMenu* tools = menuBar()->addMenu(tr("&Tools"));
  tools->addAction(addCommand(cmd::kVerify, tr("&Verify"),
                              tr("Check that the selected locked files open whole, without changing them.")));
  tools->addAction(addCommand(cmd::kChangePassword, tr("&Change Password"), QString()));
  tools->addAction(addCommand(cmd::kRekey, tr("&Re-key Locked Files..."),
                              tr("Move files locked with a previous password to your current password.")));

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->addAction(addCommand(cmd::kFeedback, tr("&Feedback"), QString()));
  help->addSeparator();
  help->addAction(addCommand(cmd::kProductInfo, tr("&Product Info"), QString()));
  help->addAction(addCommand(cmd::kCompanyInfo, tr("&Company Info"), QString()));
  help->addAction(addCommand(cmd::kSupport, tr("Get &Support Now"), QString()));
  help->addSeparator();
  help->addAction(addCommand(cmd::kAbout, tr("&About"), QString()));

  // Commands without a menu item still need a home for their shortcuts.
  QAction* refresh = addCommand(cmd::kRefresh, tr("Refresh"), tr("Refresh the content of the current view"));
  // F5 works only because the action is added to the window on the next line; an action in no menu
  // and no widget has no shortcut.
  refresh->setShortcut(QKeySequence(Qt::Key_F5));
  addAction(refresh);
  // Added to the window as well as to the Edit menu, so their keys are bound on the window itself.
  for (QAction* withKeys : {lock, unlock, shred}) addAction(withKeys);
  // Commands with no item of their own, created so that action() finds them: the tray menu takes
  // kTrayOpen and kTrayWebSite from here, and the others are reached only through onCommand.
  for (const auto& [id, text] : {std::pair{cmd::kVideoTutorials, QT_TR_NOOP("Video Tutorials")},
                                 {cmd::kTrayOpen, QT_TR_NOOP("Open Mirolvanta")},
                                 {cmd::kTrayWebSite, QT_TR_NOOP("Go to Mirolvanta Web Site")},
                                 {cmd::kNewWindow, QT_TR_NOOP("New Window")},
                                 {cmd::kHandOver, QT_TR_NOOP("Hand-over")}})
    addCommand(id, tr(text), QString());

  // The feedback link sits at the right end of the menu bar.
  auto* feedback = new LinkLabel(tr("Feedback"), menuBar());
  feedback->setObjectName("feedbackLink");
  feedback->setMinimumWidth(100);
  feedback->setAccessibleDescription(tr("Opens the feedback page in the web browser"));
  // The link routes through onCommand like the Help menu's Feedback item, so both open the same
  // page.
  connect(feedback, &LinkLabel::clicked, this, [this] { onCommand(cmd::kFeedback); });
  menuBar()->setCornerWidget(feedback, Qt::TopRightCorner);
}

void MainWindow::buildToolbar() {
  m_toolbar = addToolBar(tr("Commands"));
  m_toolbar->setObjectName("bigToolbar");
  m_toolbar->setAccessibleName(tr("Commands"));
  m_toolbar->setMovable(false);
  m_toolbar->setIconSize(QSize(32, 32));
  m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The band behind the toolbar and the menu bar: a soft vertical strip.
  const QString strip =
      "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(246,246,246), "
      "stop:1 rgb(222,222,226));";
  // The same gradient is applied to the menu bar below, so the two read as one band.
  m_toolbar->setStyleSheet("QToolBar { border: none; " + strip + " }");
  menuBar()->setStyleSheet("QMenuBar { " + strip + " }");
  const std::tuple<int, artwork::Glyph, const char*, const char*> buttons[] = {
      {cmd::kLock, artwork::Glyph::Lock, QT_TR_NOOP("  Lock Selected File"),
       QT_TR_NOOP("Lock selected file and encrypt its content")},
      {cmd::kUnlock, artwork::Glyph::Unlock, QT_TR_NOOP("  Unlock Selected File"),
       QT_TR_NOOP("Unlock selected file and decrypt its content")},
      {cmd::kShred, artwork::Glyph::Shred, QT_TR_NOOP("  Shred Selected File"),
       QT_TR_NOOP("Shred selected file and completely destroy its content")}};
  // Separators go only between buttons: three buttons give two separators.
  bool first = true;
  for (const auto& [id, glyph, text, tip] : buttons) {
    if (!first) m_toolbar->addSeparator();
    first = false;
    // The toolbar buttons are QActions of their own, separate from the menu commands;
    // updateCommands enables both sets, finding the buttons through m_toolbarButtons.
    auto* button = new QAction(artwork::glyphIcon(glyph), tr(text), m_toolbar);
    button->setObjectName(QString("toolbar%1").arg(id));
    button->setToolTip(tr(tip));
    // Copied from the menu command of the same id, which must already exist.
    button->setStatusTip(action(id)->statusTip());
    // The binding is copied into an init-capture, so the lambda keeps the id after the loop
    // variable is gone.
    connect(button, &QAction::triggered, this, [this, cmdId = id] { onCommand(cmdId); });
    m_toolbar->addAction(button);
    m_toolbarButtons.insert(id, button);
  }
  // The button Qt adds when the toolbar is too narrow for its commands.
  if (auto* more = m_toolbar->findChild<QToolButton*>("qt_toolbar_ext_button"))
    describe(more, tr("More commands"), tr("The commands that do not fit in the toolbar"));
  // The expanding spacer pushes the banner to the far end of the toolbar.
  auto* spacer = new QWidget(m_toolbar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  m_toolbar->addWidget(spacer);
  auto* banner = new QLabel(m_toolbar);
  banner->setObjectName("banner");
  banner->setPixmap(artwork::banner());
  banner->setAccessibleName(kTitle);
  m_toolbar->addWidget(banner);
}

void MainWindow::buildCentre() {
  m_splitter = new QSplitter(Qt::Horizontal, this);
  m_splitter->setObjectName("splitter");
  m_splitter->setHandleWidth(2);
  m_splitter->setChildrenCollapsible(false);
  m_splitter->setStyleSheet("QSplitter::handle { background: rgb(248, 248, 248); }");

  auto* left = new QWidget(m_splitter);
  left->setObjectName("leftPane");
  // Both panes share kSplit as their minimum width. With setSizes({kSplit, 10000}) the left pane
  // starts at its minimum and the right pane takes the rest.
  left->setMinimumWidth(kSplit);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(0);
  auto* tree = new QTreeView(left);
  tree->setObjectName("folderTree");
  leftLayout->addWidget(tree, 1);
  tree->setFocus();  // where the keys go first, not the feedback link above it
  m_tips = new TipsPanel(left);
  leftLayout->addWidget(m_tips);
  // Closing the tips goes through the same command as the View menu item, so its check mark
  // follows the panel.
  connect(m_tips->closeLink, &LinkLabel::clicked, this, [this] { onCommand(cmd::kTipsPanel); });
  connect(m_tips->videoLink, &LinkLabel::clicked, this, [this] { onCommand(cmd::kVideoTutorials); });

  auto* right = new QWidget(m_splitter);
  right->setObjectName("rightPane");
  right->setMinimumWidth(kSplit);
  m_browser = new FolderBrowser(tree, right, this);
  connect(m_browser, &FolderBrowser::sortChanged, this,
          [this](int column) { action(cmd::kSortFirst + column)->setChecked(true); });
  connect(m_browser, &FolderBrowser::contextMenuRequested, this, &MainWindow::showContextMenu);
  m_splitter->addWidget(left);
  m_splitter->addWidget(right);
  // Only the right pane grows when the window is resized.
  m_splitter->setStretchFactor(1, 1);
  m_splitter->setSizes({kSplit, 10000});
  setCentralWidget(m_splitter);
}

void MainWindow::buildStatusBar() {
  statusBar()->setObjectName("statusBar");
  statusBar()->setSizeGripEnabled(true);
  // A permanent widget with stretch 1. showResult writes results into it, so they are not lost
  // when a temporary message ends.
  m_ready = new QLabel(tr("Ready"), statusBar());
  m_ready->setObjectName("readyText");
  statusBar()->addWidget(m_ready, 1);
  statusBar()->setStyleSheet(
      "QStatusBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
      "stop:0 rgb(246,246,246), stop:1 rgb(222,222,226)); }");
}

// What a Cancel left, counted as it happened: a folder is locked file by file, so a
// lock with folders counts files; anything else counts items.
QString MainWindow::cancelledSummary(int id, const JobRunner& job) const {
  // Example: one folder with 40 files, 12 of them done before Cancel, gives "Cancelled: 12 of 40
  // files locked; the rest are unchanged. Lock the folder again to finish."
  if (id == cmd::kLock && m_foldersInJob > 0) {
    const auto total = static_cast<int>(job.filesTotal());
    const auto done = static_cast<int>(job.filesDone());
    const QString again =
        m_foldersInJob == 1 ? tr("Lock the folder again to finish.") : tr("Lock the folders again to finish.");
    return (total == 1
                ? tr("Cancelled: the file was not locked.")
                : tr("Cancelled: %1 of %2 files locked; the rest are unchanged.").arg(number(done), number(total))) +
           " " + again;
  }
  const JobTexts& texts = textsOf(id);
  // A single item gets the one-item text with no counts; any other count gives "done of total".
  if (job.totalItems() == 1) return said(texts.cancelledOne);
  return said(texts.cancelled).arg(number(job.doneItems()), number(job.totalItems()));
}

// A line for each kind of drive among `paths` where overwriting cannot reach every old
// copy of the content: said in the shred question and again in its summary.
QStringList MainWindow::overwriteLimitLines(const std::vector<std::filesystem::path>& paths) {
  // The set keeps each kind of limit once, so a hundred files on one SSD still give one line. The
  // lines always follow the fixed order of the checks below, whatever the order of the paths; a
  // kind not checked adds nothing.
  std::set<platform::OverwriteLimit> limits;
  for (const auto& path : paths) limits.insert(platform::overwriteLimitOf(path));
  QStringList lines;
  if (limits.count(platform::OverwriteLimit::FlashMemory) != 0)
    lines << tr(
        "On flash memory (an SSD, a USB stick or a memory card) overwriting cannot reach the old "
        "copies of the blocks the drive keeps.");
  if (limits.count(platform::OverwriteLimit::CopyOnWrite) != 0)
    lines << tr(
        "On a copy-on-write file system (Btrfs, bcachefs, ZFS) every pass goes to new blocks; the old "
        "content stays on the drive until it is reused.");
  if (limits.count(platform::OverwriteLimit::Memory) != 0)
    lines << tr(
        "On a memory file system (tmpfs) the content may also have gone to swap, where overwriting does "
        "not reach.");
  if (limits.count(platform::OverwriteLimit::NetworkOrFuse) != 0)
    lines << tr(
        "On a network or FUSE file system the server or program behind it decides whether the old "
        "content is overwritten.");
  return lines;
}

// A job's own copy of the session's password, wiped when the job goes.
platform::SecretString MainWindow::passwordForJob() { return platform::SecretString(app::session().password()); }

// Results go into the status bar's own text, not a passing message: a hover tip (the
// toolbar's buttons have them) covers it only while the mouse is there.
void MainWindow::showResult(const QString& text) {
  // Any temporary message is cleared first: while one is shown, the status bar covers its
  // permanent widgets.
  statusBar()->clearMessage();
  m_ready->setText(text);
}

void MainWindow::buildTray() {
  // With no tray at start, m_tray stays null; checkTray builds the icon if a tray appears later.
  if (!m_trayAvailable) return;
  m_tray = new QSystemTrayIcon(artwork::appIcon(), this);
  m_tray->setToolTip(tr("Right-click to open Mirolvanta menu"));
  auto* menu = new QMenu(this);
  menu->setObjectName("trayMenu");
  menu->addAction(action(cmd::kTrayOpen));
  menu->addAction(action(cmd::kTrayWebSite));
  menu->addSeparator();
  menu->addAction(action(cmd::kExit));
  m_tray->setContextMenu(menu);
  connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Double-click brings the window back even when it was hidden rather than minimised; see
    // restore().
    if (reason == QSystemTrayIcon::DoubleClick) restore();  // a single click does nothing
  });
  m_tray->show();
}

void MainWindow::checkTray() {
  // trayAvailability is the hook set in the constructor, so the check can be replaced.
  const bool available = trayAvailability();
  if (available == m_trayAvailable) return;
  m_trayAvailable = available;
  if (available) {
    // The icon is built only once; on later returns of the tray the existing one is shown again.
    if (m_tray == nullptr) buildTray();
    else m_tray->show();
    return;
  }
  if (m_tray != nullptr) m_tray->hide();
  // A window hidden to a tray that is gone could not be reached: bring it back minimised.
  if (isHidden() && !m_exiting) showMinimized();
}

void MainWindow::updateCommands() {
  // Only these four commands depend on the selection; Change Password and the rest stay enabled.
  const bool any = m_browser->hasSelection();
  for (const int id : {cmd::kLock, cmd::kUnlock, cmd::kShred, cmd::kVerify}) {
    action(id)->setEnabled(any);
    // toolbarButton gives null for a command without a toolbar button, which is the case for
    // verify.
    if (QAction* button = toolbarButton(id)) button->setEnabled(any);
  }
}

void MainWindow::setTipsVisible(bool visible) {
  m_tips->setVisible(visible);
  // Keeps the View menu's check in step when the panel is shown or hidden from elsewhere.
  action(cmd::kTipsPanel)->setChecked(visible);
}

void MainWindow::restore() {
  // A minimised window needs showNormal to leave its minimised state; show() alone is enough for a
  // hidden one.
  if (isMinimized()) showNormal();
  else show();
  raise();
}

void MainWindow::handOver() {
  // A window started with /m has no start path: it only comes back.
  if (m_startPath != nullptr) {
    // The start path is copied into m_pendingNavigation, and that member, not the start path, is
    // what navigate receives.
    m_pendingNavigation = *m_startPath;
    m_browser->navigate(m_pendingNavigation);
  }
  restore();
}

void MainWindow::showContextMenu(const QPoint& globalPosition) {
  QMenu menu(this);
  menu.setObjectName("fileContextMenu");
  // The command id travels in each entry's data, so the chosen entry routes through onCommand like
  // the menus do.
  const std::pair<int, const char*> entries[] = {{cmd::kLock, QT_TR_NOOP("Lock")},
                                                 {cmd::kUnlock, QT_TR_NOOP("Unlock")},
                                                 {cmd::kShred, QT_TR_NOOP("Shred")},
                                                 {cmd::kVerify, QT_TR_NOOP("Verify")},
                                                 {cmd::kChangePassword, QT_TR_NOOP("Change Password")}};
  for (const auto& [id, text] : entries) {
    QAction* entry = menu.addAction(tr(text));
    entry->setData(id);
    // Change Password does not depend on a selection, so it is the one entry left always enabled.
    if (id != cmd::kChangePassword) entry->setEnabled(action(id)->isEnabled());  // only with a selection
  }
  menu.addSeparator();  // Qt menus have no column break; a separator stands for it
  // Zero is not a command id here; it marks Open, which goes to the browser instead of onCommand.
  menu.addAction(tr("Open"))->setData(0);
  QAction* chosen = menu.exec(globalPosition);
  // A menu closed without a choice returns null and does nothing.
  if (chosen == nullptr) return;
  if (const int id = chosen->data().toInt(); id != 0) onCommand(id);
  else m_browser->openCurrent();
}

// Returns true when the command may go ahead. Only shred and lock ask anything; every other id
// passes straight through.
bool MainWindow::confirm(int id, const QStringList& selected, const std::vector<std::filesystem::path>& paths) {
  if (id == cmd::kShred) {
    // The question keeps its words; under it, which items it means.
    QString which;
    if (selected.size() == 1) {
      // Example: five items selected gives "5 items will be shredded: "a", "b", "c" and 2 more.",
      // with the names of the first three and the count of the rest.
      which = tr("\"%1\" will be shredded.").arg(nameOf(selected.front()));
    } else {
      QStringList names;
      for (const QString& path : selected.mid(0, kNamedItems)) names << "\"" + nameOf(path) + "\"";
      which =
          selected.size() > kNamedItems
              ? tr("%1 items will be shredded: %2 and %3 more.")
                    .arg(number(static_cast<int>(selected.size())), names.join(", "),
                         number(static_cast<int>(selected.size()) - kNamedItems))
              : tr("%1 items will be shredded: %2.").arg(number(static_cast<int>(selected.size())), names.join(", "));
    }
    // Kept in the member, so reportJob can repeat the same lines under the shred's result.
    m_overwriteLimits = overwriteLimitLines(paths);
    for (const QString& line : m_overwriteLimits) which += "\n" + line;
    return askYesNo(nullptr, tr("Warning"), tr("Do you really want to shred the file?"), which);
  }
  if (id == cmd::kLock) {
    // Counting stops at kCountLimit. A count below kLargeLockCount is taken silently; a count that
    // reached the limit is shown as "More than" the limit, not as an exact number.
    const int count = countfiles(paths, kCountLimit);
    if (count < kLargeLockCount) return true;
    const QString howMany = count >= kCountLimit ? tr("More than %1 files will be locked.").arg(number(kCountLimit))
                                                 : tr("%1 files will be locked.").arg(number(count));
    return askYesNo(nullptr, "Mirolvanta", kLargeLockQuestion, howMany);
  }
  return true;
}

// True only when the user agreed. It is false for other commands, when no selected file has other
// names, or on No, so the job then runs with allowOtherNames off.
bool MainWindow::agreeToOtherNames(int id, const std::vector<std::filesystem::path>& paths) {
  if (id != cmd::kLock && id != cmd::kShred) return false;
  const std::vector<std::filesystem::path> linked = filesWithOtherNames(paths);
  if (linked.empty()) return false;
  // Only the first such file is named; the rest are given as a count.
  const QString first = "\"" + QString::fromStdString(linked.front().filename().string()) + "\"";
  const int count = static_cast<int>(linked.size());
  if (id == cmd::kLock)
    return askYesNo(nullptr, kTitle,
                    count == 1 ? tr("%1 has another name: its content would stay readable there.").arg(first)
                               : tr("%1 files have other names: their content would stay readable there (%2, ...).")
                                     .arg(number(count), first),
                    tr("Lock anyway? With No, these files are left as they are."));
  return askYesNo(nullptr, tr("Warning"),
                  count == 1 ? tr("%1 has other names: after shredding they hold random bytes.").arg(first)
                             : tr("%1 files have other names: after shredding those hold random bytes (%2, ...).")
                                   .arg(number(count), first),
                  tr("Shred anyway? With No, these files are left as they are."));
}

void MainWindow::runOnSelection(int id) {
  const QStringList selected = m_browser->selectedPaths();
  // This is the only check before runOnPaths, which checks again for callers that come in
  // directly.
  if (selected.isEmpty()) return;  // the commands are disabled then; a stray call does nothing
  runOnPaths(id, selected);
}

void MainWindow::runOnPaths(int id, const QStringList& selected, bool sayDone) {
  if (selected.isEmpty()) return;
  // Stored for reportJob: when set, a clean result gets a dialog, not only the status bar line.
  m_sayDone = sayDone;
  std::vector<std::filesystem::path> paths;
  for (const QString& path : selected) paths.emplace_back(path.toStdString());
  // The shred question comes before the session check and the lock question after it; with the
  // session closed the call ends silently either way.
  if (id == cmd::kShred && !confirm(id, selected, paths)) return;
  if (!app::session().isOpen()) return;
  if (id == cmd::kLock && !confirm(id, selected, paths)) return;
  // Counts real folders only; a link to a folder is not counted. cancelledSummary uses this count
  // to report files instead of items.
  m_foldersInJob = static_cast<int>(std::count_if(selected.begin(), selected.end(), [](const QString& path) {
    return QFileInfo(path).isDir() && !QFileInfo(path).isSymLink();
  }));
  const bool otherNames = agreeToOtherNames(id, paths);
  const JobCommand command = id == cmd::kLock     ? JobCommand::Lock
                             : id == cmd::kUnlock ? JobCommand::Unlock
                                                  : JobCommand::Shred;
  // The job lives only for this call; the ProgressDialog below runs it modally, so it is finished
  // before any reporting.
  const std::unique_ptr<JobRunner> job = makeJob({command, passwordForJob(), {}, paths});
  job->context().allowOtherNames = otherNames;
  m_browser->holdList();  // the selection is used up; the list is read anew afterwards
  ProgressDialog(*job, this).exec();
  activateWindow();  // the keys go back to this window
  // The list is read anew with nothing selected: what the user chose was done.
  if (id == cmd::kShred) m_browser->refillList();
  else m_browser->refresh();
  // Unlock reports through unlockWithOtherPasswords, which adds the questions for files locked
  // under other passwords.
  if (id == cmd::kUnlock) unlockWithOtherPasswords(*job, paths);
  else reportJob(id, *job);
}

void MainWindow::unlockWithOtherPasswords(const JobRunner& first, const std::vector<std::filesystem::path>& paths) {
  // Collects the items that failed for a wrong password. A cancelled job gives none, so a Cancel
  // also ends the asking.
  const auto lockedElsewhere = [](const JobRunner& job) {
    std::vector<std::filesystem::path> found;
    for (const ItemFailure& failure : job.failuresBesidesCancel())
      if (failure.kind == FailureKind::WrongPassword) found.push_back(failure.path);
    return job.cancelled() ? std::vector<std::filesystem::path>{} : found;
  };
  std::vector<std::filesystem::path> stillLocked = lockedElsewhere(first);
  // Example: 5 files, 2 of them under another password. The report counts 3 unlocked and leaves
  // out those 2, because they are asked about next.
  reportJob(cmd::kUnlock, first, !stillLocked.empty());
  while (!stillLocked.empty()) {
    const auto answer =
        askOtherPassword(static_cast<int>(stillLocked.size()), [&stillLocked](std::string_view password) {
          return std::any_of(stillLocked.begin(), stillLocked.end(),
                             [&](const auto& item) { return opensUnder(item, password); });
        });
    // Declining ends the loop, and the items are reported as failures, each with its path relative
    // to the folder shown.
    if (!answer) {
      // Skipped: the items stay locked, and are reported as any failure is.
      const QString failed = said(kUnlockTexts.failed).arg(items(static_cast<int>(stillLocked.size())));
      const QString reason = failureReason(Failure::of(FailureKind::WrongPassword));
      showResult(failed + ": " + reason);
      QStringList lines;
      const QDir shown(m_browser->currentFolder());
      for (const auto& item : stillLocked)
        lines << tr("%1: %2").arg(shown.relativeFilePath(QString::fromStdString(item.string())), reason);
      showError(this, kTitle, failed + ".", lines.join('\n'));
      return;
    }
    // pathsHolding picks, from the original paths, those that hold the items still locked, and
    // only those are run again.
    const std::vector<std::filesystem::path> again = pathsHolding(stillLocked, paths);
    // With relock chosen, a rekey job first moves these files from the other password to the
    // current one; the unlock then runs with the other password as an extra key.
    if (answer->relock) {
      std::vector<platform::SecretString> old;
      old.push_back(answer->password.clone());
      const auto rekey = makeJob({JobCommand::Rekey, passwordForJob(), std::move(old), again});
      ProgressDialog(*rekey, this).exec();
    }
    const auto unlock = makeJob({JobCommand::Unlock, passwordForJob(), {}, again});
    unlock->context().otherPasswords.push_back(answer->password.clone());
    ProgressDialog(*unlock, this).exec();
    activateWindow();
    m_browser->refresh();
    // Each round asks only for what is still locked: a password that opens 1 of 2 files leads to
    // one more question, for the other file.
    stillLocked = lockedElsewhere(*unlock);
    reportJob(cmd::kUnlock, *unlock, !stillLocked.empty());
  }
}

// Verify needs no question and changes nothing. The result goes to an information box when all is
// intact and to an error box with details otherwise.
void MainWindow::verifySelection() {
  const QStringList selected = m_browser->selectedPaths();
  if (selected.isEmpty()) return;
  if (!app::session().isOpen()) return;
  std::vector<std::filesystem::path> paths;
  for (const QString& path : selected) paths.emplace_back(path.toStdString());
  const std::unique_ptr<JobRunner> job = makeJob({JobCommand::Verify, passwordForJob(), {}, paths});
  ProgressDialog(*job, this).exec();
  activateWindow();
  const VerificationSummary summary =
      summarizeVerification(job->context().verdicts, job->cancelled(), QDir(m_browser->currentFolder()));
  showResult(summary.text);
  if (summary.allIntact) showInformation(this, kTitle, summary.text);
  else showError(this, kTitle, summary.text, summary.details);
}

void MainWindow::changePassword() {
  // The dialog changes the password through the session, which keeps the previous one in
  // memory (never written) for the offer to re-key.
  ChangePasswordDialog dialog(this);
  if (dialog.exec() != QDialog::Accepted) return;
  showResult(tr("Your password has been changed."));
  // Asked after a successful change; a re-key starts only if folders were chosen and the session
  // holds a previous password, and it uses the most recent one.
  const auto folders = offerRekey();
  const auto& previous = app::session().previousPasswords();
  if (folders && !folders->isEmpty() && !previous.empty()) rekeyAfterChange(previous.back().clone(), *folders);
}

void MainWindow::rekeyLockedFiles() {
  if (!app::session().isOpen()) return;
  std::optional<RekeyRequest> request = askRekey();
  if (!request || request->folders.isEmpty()) return;
  // The current password itself is refused, because files locked with it have nothing to move.
  if (request->previous == app::session().password()) {
    showError(this, kTitle, tr("That is your current password: files locked with it need no re-keying."));
    return;
  }
  rekeyAfterChange(std::move(request->previous), request->folders);
}

void MainWindow::rekeyAfterChange(platform::SecretString previous, const QStringList& folders) {
  std::vector<std::filesystem::path> paths;
  for (const QString& folder : folders) paths.emplace_back(folder.toStdString());
  std::vector<platform::SecretString> old;
  old.push_back(std::move(previous));
  const std::unique_ptr<JobRunner> made = makeJob({JobCommand::Rekey, passwordForJob(), std::move(old), paths});
  JobRunner& job = *made;
  ProgressDialog(job, this).exec();
  activateWindow();
  m_browser->refresh();
  const RekeyTally& tally = job.context().rekeyTally;
  // Atomic counters filled by the job; they are read only after the modal dialog has returned.
  const auto moved = static_cast<int>(tally.rekeyed.load());
  const auto other = static_cast<int>(tally.otherPassword.load());
  QString summary = moved == 1 ? tr("1 file moved to your new password.")
                               : tr("%1 files moved to your new password.").arg(number(moved));
  if (other > 0)
    summary +=
        ' ' + (other == 1 ? tr("1 file locked with another password was left as it is.")
                          : tr("%1 files locked with another password were left as they are.").arg(number(other)));
  // Files the run did not reach, or could not move, open only with the previous password.
  const std::vector<ItemFailure> failures = job.failuresBesidesCancel();
  // Files the run accounted for: moved, already under the current password, or locked with some
  // other password.
  const std::uint64_t seen = tally.rekeyed.load() + tally.alreadyCurrent.load() + tally.otherPassword.load();
  const auto notReached =
      job.cancelled() && job.filesTotal() > seen + failures.size() ? job.filesTotal() - seen - failures.size() : 0;
  if (job.cancelled()) summary = tr("Cancelled.") + ' ' + summary;
  if (!failures.empty())
    summary +=
        ' ' + (failures.size() == 1 ? tr("1 file could not be moved and still opens only with the previous password.")
                                    : tr("%1 files could not be moved and still open only with the previous password.")
                                          .arg(number(static_cast<int>(failures.size()))));
  if (notReached > 0)
    summary +=
        ' ' + (notReached == 1 ? tr("1 locked file was not reached; it may still be under the previous password.")
                               : tr("%1 locked files were not reached; they may still be under the previous "
                                    "password.")
                                     .arg(number(static_cast<int>(notReached))));
  // The pointer to Re-key Locked Files is added whenever files may still be under the previous
  // password.
  if (!failures.empty() || notReached > 0) summary += ' ' + tr("Tools > Re-key Locked Files... finishes the move.");
  showResult(summary);
  // Unreached files alone still give an information box; only real failures give the error box
  // with a line per file.
  if (failures.empty()) {
    showInformation(this, kTitle, summary);
    return;
  }
  QStringList lines;
  for (const ItemFailure& failure : failures)
    lines << tr("%1: %2").arg(QString::fromStdString(failure.path.string()), failureReason(failure));
  showError(this, kTitle, summary, lines.join('\n'));
}

// otherPasswordsAskedNext drops the wrong-password failures, so items about to be asked for again
// are not reported as failed yet.
void MainWindow::reportJob(int id, const JobRunner& job, bool otherPasswordsAskedNext) {
  const JobTexts& texts = textsOf(id);
  std::vector<ItemFailure> failures = job.failuresBesidesCancel();
  if (otherPasswordsAskedNext)
    std::erase_if(failures, [](const ItemFailure& failure) { return failure.kind == FailureKind::WrongPassword; });
  // Without a Cancel the count is of done items: 3 gives "3 items locked.".
  QString summary = job.cancelled() ? cancelledSummary(id, job) : said(texts.done).arg(items(job.doneItems()));
  QStringList noted;
  const QDir shown(m_browser->currentFolder());
  for (const ItemNote& note : job.notes())
    noted << tr("%1: %2").arg(shown.relativeFilePath(QString::fromStdString(note.path.string())),
                              QString::fromStdString(note.words));
  // The drive decides the permissions of what is on it: said where the result is read.
  const bool noPermissions = std::any_of(job.notes().begin(), job.notes().end(), [](const ItemNote& note) {
    // Matched by comparing each note's text with kNoPermissionsNote; one matching note is enough
    // to add the sentence.
    return note.words == kNoPermissionsNote;
  });
  if (noPermissions) summary += " " + tr("This drive keeps no permissions.");
  // What overwriting could not reach is said again where the result is read.
  if (id == cmd::kShred && job.doneItems() > 0 && !m_overwriteLimits.isEmpty())
    summary += " " + m_overwriteLimits.join(' ');
  if (failures.empty()) {
    showResult(summary);
    // A clean result stays in the status bar alone, unless it was cancelled, a done message was
    // asked for, or there are notes to show.
    if (job.cancelled() || m_sayDone || !noted.isEmpty()) showInformation(this, kTitle, summary, noted.join('\n'));
    return;
  }
  // A failure is never left to the status bar alone: it can be hidden.
  // The header counts the lines below it (a container's damaged entry is a line of its own).
  const QString failed = said(texts.failed).arg(items(static_cast<int>(failures.size())));
  // The status bar gives the count and the first reason only; the error box below lists every
  // failure, then the notes.
  showResult(failed + ": " + failureReason(failures.front()));
  QStringList lines;
  for (const ItemFailure& failure : failures) {
    const QString path = QString::fromStdString(failure.path.string());
    lines << tr("%1: %2").arg(shown.relativeFilePath(path), failureReason(failure));
  }
  lines << noted;
  // After a Cancel the header begins with the cancel summary, so the box states both what was left
  // undone and what failed.
  showError(this, kTitle, job.cancelled() ? summary + "\n" + failed + "." : failed + ".", lines.join('\n'));
}

bool MainWindow::onCommand(int id) {
  // Emitted for every id, unknown ones included, before anything is done with it.
  emit commandRouted(id);
  switch (id) {
    case cmd::kExit:
      // Set before close() so that closeEvent accepts instead of hiding, and checkTray does not
      // bring the window back.
      m_exiting = true;
      close();
      quit();
      return true;
    case cmd::kStatusBar: {
      // Toggles from what is shown, not from the action's check, and then sets the check to match.
      const bool show = !statusBar()->isVisible();
      statusBar()->setVisible(show);
      action(cmd::kStatusBar)->setChecked(show);
      return true;
    }
    case cmd::kTipsPanel: setTipsVisible(!m_tips->isVisible()); return true;
    case cmd::kChangePassword: changePassword(); return true;
    case cmd::kRekey: rekeyLockedFiles(); return true;
    case cmd::kAbout:
      // The box keeps its text; the build this program comes from is said below it.
      showInformation(this, tr("About Mirolvanta"), tr("Mirolvanta version 3.1"),
                      tr("This build: %1").arg(QString::fromLatin1(kVersion)));
      return true;
    case cmd::kProductInfo:
    case cmd::kCompanyInfo:
    case cmd::kSupport:
    case cmd::kFeedback:
    case cmd::kVideoTutorials:
    case cmd::kTrayWebSite: openPage(pageAddress(id)); return true;
    case cmd::kTrayOpen: restore(); return true;
    case cmd::kHandOver:
    case cmd::kNewWindow:  // one window serves the user: a new one is a hand-over to it
      handOver();
      return true;
    case cmd::kLock:
    case cmd::kUnlock:
    case cmd::kShred: runOnSelection(id); return true;
    case cmd::kVerify: verifySelection(); return true;
    case cmd::kRefresh: m_browser->refresh(); return true;
    default:
      // View modes are recognised by their range of ids; the chosen one is checked and handed to
      // the browser.
      if (id >= cmd::kViewLargeIcons && id <= cmd::kViewList) {
        action(id)->setChecked(true);
        m_browser->setViewMode(id);
        return true;
      }
      if (id >= cmd::kSortFirst && id <= cmd::kSortLast) {
        action(id)->setChecked(true);
        // The column is the offset from kSortFirst, and sorting from a command is always
        // ascending.
        m_browser->sortBy(id - cmd::kSortFirst, Qt::AscendingOrder);
        return true;
      }
      // False tells the caller that the id is not a command of this window.
      return false;
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (m_exiting) {
    event->accept();
    return;
  }
  // Any close that is not an exit is refused, so the window only hides or minimises and the
  // program keeps running.
  event->ignore();
  // Without a tray there is no way back to a hidden window: minimise instead.
  if (m_trayAvailable) hide();
  else showMinimized();
}

}  // namespace mirolvanta::gui
