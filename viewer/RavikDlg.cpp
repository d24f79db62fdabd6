/*
 * Builds and runs the main window. The view window sits at top left, the message list below it,
 * and a tab control with seven pages fills the right half; PlaceChildren recomputes all of these
 * whenever the client area or the dialog resizes. Message rows arrive through AppendMessageRow
 * from any thread and collect in a pending vector under a mutex. At most one queued flush is
 * outstanding at a time, and it moves the rows into the model on the interface thread. A
 * process-wide atomic pointer lets free functions reach the window. Closing is refused during a
 * load, asks about unsaved edits, then shuts the view down.
 */
#include "viewer/RavikDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

#include <atomic>

#include "viewer/DlgLoading.h"
#include "viewer/DlgRender.h"
#include "viewer/Language.h"
#include "viewer/PageBase.h"
#include "viewer/Styling.h"
#include "viewer/TextConv.h"
#include "viewer/UiSeam.h"
#include "viewer/layout/ListCtrls.h"
#include "viewer/pages/DataPages.h"
#include "viewer/pages/DlgCodeEdit.h"

#ifndef RAVIK_VERSION
// The fallback version shown in the About box when the build defines none.
#define RAVIK_VERSION "0.0.0"
#endif

namespace ravik {
namespace {

// Read from any thread through Instance; null before construction and after destruction.
std::atomic<CRavikDlg*> g_mainWindow{nullptr};

// The main window's client area: calls back when its size changes.
class ClientArea : public QWidget {
 public:
  explicit ClientArea(std::function<void()> onResize, QWidget* parent)
      : QWidget(parent), m_onResize(std::move(onResize)) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Called after the base handler, so PlaceChildren already sees the new size.
    m_onResize();
  }

 private:
  std::function<void()> m_onResize;
};

QSize ScreenSize() {
  QScreen* s = QGuiApplication::primaryScreen();
  // When there is no primary screen, this fallback keeps the sizing arithmetic away from zero.
  return s ? s->size() : QSize(1280, 1024);
}

}  // namespace

// ------------------------------------------------------------ message list

MessageListModel::MessageListModel(QObject* parent) : QAbstractTableModel(parent) {}

int MessageListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: any valid parent has no rows.
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int MessageListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
  // Rejects indexes past the end, such as a stale index after Clear.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  // The tooltip repeats the cell text, so a truncated message can still be read.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const MessageRow& r = m_rows[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case 0: return r.program;
    case 1: return QString::number(r.line);
    case 2: return QString::number(r.sequence);
    case 3: return r.text;
    default: return {};
  }
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case 0: return Tr(QStringLiteral("NC name"), QStringLiteral("程序号"));
    case 1: return Tr(QStringLiteral("Line No."), QStringLiteral("行索引"));
    case 2: return Tr(QStringLiteral("N No."), QStringLiteral("N号"));
    case 3: return Tr(QStringLiteral("Error"), QStringLiteral("错误"));
    default: return {};
  }
}

void MessageListModel::Append(std::vector<MessageRow> rows) {
  // Returns early because beginInsertRows with last below first would be invalid.
  if (rows.empty()) return;
  const int first = rowCount();
  // The last row is inclusive: appending 3 rows to 5 existing ones announces rows 5 to 7.
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
  for (MessageRow& r : rows) m_rows.push_back(std::move(r));
  endInsertRows();
}

void MessageListModel::Clear() {
  beginResetModel();
  m_rows.clear();
  endResetModel();
}

// A null line or sequence pointer counts as 0. The row is dropped when no main window exists.
// Otherwise it is queued rather than appended, since the caller may not be on the interface
// thread.
void AppendMessageRow(char16_t* programName, int* line, int* sequenceNumber, char16_t* text) {
  CRavikDlg* main = CRavikDlg::Instance();
  if (!main) return;
  MessageRow row;
  row.program = FromU16(programName);
  row.line = line ? *line : 0;
  row.sequence = sequenceNumber ? *sequenceNumber : 0;
  row.text = FromU16(text);
  main->QueueMessageRow(std::move(row));
}

// ------------------------------------------------------------ main window

CRavikDlg* CRavikDlg::Instance() { return g_mainWindow.load(std::memory_order_acquire); }

CRavikDlg::CRavikDlg(QWidget* parent) : QDialog(parent) {
  // Stored before OnInitDialog runs, so Instance already answers while the window is being built.
  g_mainWindow.store(this, std::memory_order_release);
  m_title = Tr(QStringLiteral("Ravik G code viewer"), QStringLiteral("Ravik G代码编辑器"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(AppIcon());
  // The whole window is built inside the constructor.
  OnInitDialog();
}

CRavikDlg::~CRavikDlg() {
  // The loader is joined and the library shut down before the window that
  // its callbacks reach goes away.
  if (m_render) m_render->Shutdown();
  CRavikDlg* self = this;
  // Clears the global only if it still points at this window, so a later registration is not
  // erased.
  g_mainWindow.compare_exchange_strong(self, nullptr);
}

void CRavikDlg::OnInitDialog() {
  // 1-2: menu and title.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_menu = new QMenuBar(this);
  m_menu->setNativeMenuBar(false);  // in the window, as on every platform
  layout->setMenuBar(m_menu);
  setWindowTitle(m_title);
  QMenu* top = m_menu->addMenu(Tr(QStringLiteral("About"), QStringLiteral("关于")));
  QAction* about = top->addAction(Tr(QStringLiteral("About"), QStringLiteral("关于")));
  about->setData(int(kCmdAbout));
  connect(about, &QAction::triggered, this, &CRavikDlg::ShowAbout);

  // Every resize of the client area re-places the children.
  m_client = new ClientArea([this] { PlaceChildren(); }, this);
  layout->addWidget(m_client);

  // 3: the message list.
  const QSize screen = ScreenSize();
  m_model = new MessageListModel(this);
  m_list = new QTableView(m_client);
  m_list->setProperty("ctrlId", 1010);
  m_list->setModel(m_model);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setShowGrid(true);
  m_list->verticalHeader()->hide();
  m_list->horizontalHeader()->setStretchLastSection(false);
  m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Initial widths come from half the screen width: on a 1920-pixel screen w is 960, so each of
  // the first three columns gets 96 and the message column 576.
  const int w = static_cast<int>(screen.width() * 0.5);
  for (int c = 0; c < 3; ++c) m_list->setColumnWidth(c, static_cast<int>(w * 0.1));
  m_list->setColumnWidth(3, static_cast<int>(w * 0.6));
  m_columnShares = {0.1, 0.1, 0.1, 0.6};
  // A user's drag records the column's new share of the list width. m_scalingColumns stops
  // ScaleMessageColumns' own width changes from overwriting the shares.
  connect(m_list->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
    if (m_scalingColumns || column < 0 || column >= static_cast<int>(m_columnShares.size())) return;
    if (m_list->width() > 0) m_columnShares[column] = static_cast<double>(size) / m_list->width();
  });
  connect(m_list, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { OnMessageDoubleClick(index.row()); });

  // 4: fonts and styling.
  CreateDialogFonts(static_cast<int>(screen.height() * 0.8));
  StyleDialogChildren(m_client);
  // Set after styling so the header uses the same font as the list.
  m_list->horizontalHeader()->setFont(m_list->font());
  m_menu->setFont(NormalFont());

  // 5: the tab control.
  m_tab = new QWidget(m_client);
  m_tab->setProperty("ctrlId", 1005);
  m_tabBar = new QTabBar(m_tab);
  m_tabBar->setFont(NormalFont());
  m_tabBar->setUsesScrollButtons(false);
  m_tabBar->setElideMode(Qt::ElideRight);

  // 6: the view window (starts the 3D view and the library).
  m_render = new CDlgRender(this, m_client);
  m_render->OnInitDialog();

  // 7: the seven pages, in tab order; each reads its layout file.
  auto* code = new CDlgCodeEdit(m_tab);
  m_codePage = code;
  m_pages = {code,
             new CDlgCodeTable(m_tab),
             new CDlgCodeCommands(m_tab),
             new CDlgCodeOffset(m_tab),
             new CDlgCodePartZero(m_tab),
             new CDlgCodeOptions(m_tab),
             new CDlgCodeVariables(m_tab)};
  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    // Create returns false for a page already built, so it is called only once.
    if (!m_pages[i]->IsCreated()) m_pages[i]->Create();
    m_tabBar->insertTab(static_cast<int>(i), m_pages[i]->GetTitle());
    // A page with a list is owned by the view window.
    if (m_pages[i]->mainList()) m_pages[i]->SetOwnerWindow(m_render);
    m_pages[i]->setVisible(static_cast<int>(i) == m_current);
  }
  m_tabBar->setCurrentIndex(m_current);
  // Connected after the tabs are inserted, so building the tabs does not call SelectPage or
  // Refresh.
  connect(m_tabBar, &QTabBar::currentChanged, this, &CRavikDlg::SelectPage);

  // Ctrl+N opens a program from anywhere in the window.
  auto* open = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
  open->setContext(Qt::WindowShortcut);
  connect(open, &QShortcut::activated, this, [this] { m_render->OnOpenNcFile(); });

  // 9: size and placement.
  resize(std::max(800, screen.width() * 9 / 10), std::max(600, screen.height() * 9 / 10));
  setWindowState(windowState() | Qt::WindowMaximized);
  // Called directly because resize events may not have placed the children yet.
  PlaceChildren();
}

void CRavikDlg::PlaceChildren() {
  // ClientArea exists before the view window, so an early resize during OnInitDialog returns here.
  if (!m_render || !m_client) return;
  const int wc = m_client->width(), hc = m_client->height();
  if (wc <= 0 || hc <= 0) return;
  // Example: with a client of 1000×700, tLeft is 500 and the tab control sits at (500,10) with
  // size 490×680.
  const int tLeft = static_cast<int>(wc * 0.5), tTop = 10, tRight = wc - 10, tBottom = hc - 10;
  m_tab->setGeometry(tLeft, tTop, tRight - tLeft, hc - 20);
  FitTabs(tRight - tLeft);
  const int tabHeight = m_tabBar->sizeHint().height();
  m_tabBar->setGeometry(0, 0, tRight - tLeft, tabHeight);
  // Pages sit inset within the tab control below the tab bar: with a width of 490, each page is
  // 484 wide.
  const int pageWidth = (tRight - tLeft) - 6, pageHeight = (tBottom - tTop) - tabHeight - 6;
  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    m_pages[i]->setGeometry(2, tabHeight + 3, pageWidth, pageHeight);
    m_pages[i]->setVisible(static_cast<int>(i) == m_current);
  }
  // Example: with hc 700, tBottom is 690 and s is 552. The view spans y 10 to 552 and the list
  // spans y 557 to 690, both 486 wide.
  const int s = static_cast<int>(tBottom * 0.8);
  m_list->setGeometry(10, s + 5, tLeft - 14, tBottom - s - 5);
  // Runs after the list's geometry is set, so ScaleMessageColumns reads the new width.
  ScaleMessageColumns();
  m_render->setGeometry(10, tTop, tLeft - 14, s - tTop);
  m_render->show();
}

// Every tab stays in sight: when the titles in the dialog font are wider than
// the tab control, the tab font steps down (not below 8 pixels); only then are
// titles shortened.
void CRavikDlg::FitTabs(int width) {
  // Skipped when the width is unchanged. Otherwise the font restarts from NormalFont, so a wider
  // window can grow the tabs back.
  if (width == m_tabFitWidth || m_tabBar->count() == 0) return;
  m_tabFitWidth = width;
  QFont font = NormalFont();
  m_tabBar->setFont(font);
  // Steps down one pixel at a time and stops at 8 even if the titles are still too wide.
  while (m_tabBar->sizeHint().width() > width && font.pixelSize() > 8) {
    font.setPixelSize(font.pixelSize() - 1);
    m_tabBar->setFont(font);
  }
}

// The message list's columns keep their share of the list's width, as the
// list grows or shrinks with the window.
void CRavikDlg::ScaleMessageColumns() {
  const int width = m_list->width();
  if (width <= 0) return;
  // A column is never narrower than its title; the last one (the message
  // text) takes what the others leave.
  const QFontMetrics metrics(m_list->horizontalHeader()->font());
  // Only the last column uses room: the list width minus both frames and a visible vertical scroll
  // bar.
  int room = width - 2 * m_list->frameWidth();
  if (m_list->verticalScrollBar()->isVisible()) room -= m_list->verticalScrollBar()->width();
  const int n = static_cast<int>(m_columnShares.size());
  m_scalingColumns = true;
  for (int c = 0; c < n; ++c) {
    const QString title = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    const int least = metrics.horizontalAdvance(title) + 2 * metrics.averageCharWidth();
    // Example: with a width of 600 and a share of 0.1, a column gets 60 unless its title needs
    // more. The last column takes whatever room remains, but never less than its title needs.
    const int w = std::max(least, c == n - 1 ? room : static_cast<int>(m_columnShares[c] * width));
    room -= w;
    m_list->setColumnWidth(c, w);
  }
  m_scalingColumns = false;
}

void CRavikDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceChildren();
}

void CRavikDlg::SelectPage(int index) {
  if (index < 0 || index >= static_cast<int>(m_pages.size())) return;
  // The previous page is hidden only when m_current is a valid index.
  if (m_current >= 0 && m_current < static_cast<int>(m_pages.size())) m_pages[m_current]->hide();
  // Refresh runs before show, so the page appears with current data; repaint paints it
  // immediately.
  m_pages[index]->Refresh();
  m_pages[index]->show();
  m_pages[index]->repaint();
  m_current = index;
  // Updates the tab bar only when the call did not come from it.
  if (m_tabBar->currentIndex() != index) m_tabBar->setCurrentIndex(index);
}

void CRavikDlg::ClearLists() {
  // The command page's list (the first list of the third page).
  if (m_pages.size() > 2)
    if (auto* list = qobject_cast<CListCtrlBase*>(m_pages[2]->mainList())) list->DeleteAllItems();
  {
    std::lock_guard lock(m_pendingMutex);
    // Pending rows are dropped too, so rows queued before the clear do not reappear; an
    // already-queued flush then finds nothing and Append returns early.
    m_pendingRows.clear();
  }
  m_model->Clear();
}

void CRavikDlg::QueueMessageRow(MessageRow row) {
  bool schedule = false;
  {
    std::lock_guard lock(m_pendingMutex);
    m_pendingRows.push_back(std::move(row));
    // Only the first row after a flush schedules one. For example, 1000 rows queued in a burst are
    // appended by a single queued call.
    if (!m_flushQueued) {
      m_flushQueued = true;
      schedule = true;
    }
  }
  // Invoked outside the lock, and queued to this window's thread.
  if (schedule) QMetaObject::invokeMethod(this, [this] { FlushMessageRows(); }, Qt::QueuedConnection);
}

void CRavikDlg::FlushMessageRows() {
  std::vector<MessageRow> rows;
  {
    std::lock_guard lock(m_pendingMutex);
    rows.swap(m_pendingRows);
    // The flag is reset under the same lock as the swap, so a row queued afterwards schedules a
    // new flush.
    m_flushQueued = false;
  }
  m_model->Append(std::move(rows));
}

void CRavikDlg::SetCodeText(const QString& text) {
  if (m_codePage) m_codePage->SetCodeText(text);
}

QString CRavikDlg::GetCodeText() const { return m_codePage ? m_codePage->GetCodeText() : QString(); }

QString CRavikDlg::TitleText() const { return m_title; }

// The path follows the base title after a space.
void CRavikDlg::SetTitlePath(const QString& path) { setWindowTitle(m_title + QLatin1Char(' ') + path); }

bool CRavikDlg::ConfirmDiscardEdits() {
  // True means the caller may proceed: there is no code page, or nothing is modified.
  if (!m_codePage || !m_codePage->IsModified()) return true;
  const QString q = LangText("SAVE_CHANGES", "The program has unsaved changes.\nSave them first?");
  switch (Ui().Question(this, QStringLiteral("Ravik"), q, true)) {
    case UiSeam::Answer::Yes: {
      QString path = m_render->currentPath();
      // Saves to the view's current path. A failed save answers false so the caller stops; the
      // modified flag is cleared only after the save succeeds.
      if (!m_render->SaveFile(path, m_codePage->GetCodeText())) return false;
      m_codePage->SetModified(false);
      return true;
    }
    case UiSeam::Answer::No:
      return true;
    case UiSeam::Answer::Cancel:
      return false;
  }
  return false;
}

void CRavikDlg::OnMessageDoubleClick(int row) {
  if (row < 0 || row >= m_model->rowCount() || !m_codePage) return;
  // The model's line is 1-based and t is 0-based.
  const int t = m_model->Row(row).line - 1;
  // Scrolls the line towards the top of the editor (or as far as the text
  // lets it), then goes there.
  int d = 0;
  if (auto* page = dynamic_cast<CDlgCodeEdit*>(m_codePage)) {
    CXRichEdit* edit = page->editor();
    const int f = edit->FirstVisibleLine();
    const int v = edit->visibleLines();
    const int l = edit->blockCount();
    // Example: with f 100, v 30, l 500 and t 200, l−v−f is 370 and d is 100. With l 140 and t 120,
    // l−v−f is 10, so d is 10 and scrolling stops at the end of the text.
    if (t <= f) d = t - f;
    else d = (l - v - f < v) ? l - v - f : t - f;
  }
  // When the code page is not a CDlgCodeEdit, d stays 0 and the call does not scroll.
  m_codePage->GoToLine(d, t);
}

void CRavikDlg::ShowAbout() {
  CDlgAbout about(this);
  about.exec();
}

// Empty, so nothing that calls reject closes the window; it closes only through closeEvent.
void CRavikDlg::reject() {}

void CRavikDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Accepted and dropped, so neither the default button nor reject is triggered.
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void CRavikDlg::closeEvent(QCloseEvent* event) {
  if (m_render && m_render->loadInProgress()) {
    event->ignore();  // the progress dialog closes first
    return;
  }
  if (!ConfirmDiscardEdits()) {
    event->ignore();
    return;
  }
  // Stops a simulation that still runs and waits for the loader before the
  // library shuts down.
  if (m_render) m_render->Shutdown();
  event->accept();
  // Ends the exec call in RunRavik.
  QDialog::done(QDialog::Accepted);
}

// ------------------------------------------------------------ About box

CDlgAbout::CDlgAbout(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Tr(QStringLiteral("About Ravik"), QStringLiteral("关于 Ravik")));
  auto* group = new QGroupBox(this);
  auto* label = new QLabel(VersionText(), group);
  label->setObjectName(QStringLiteral("version"));
  auto* inner = new QVBoxLayout(group);
  inner->addWidget(label);
  auto* ok = new QPushButton(Tr(QStringLiteral("OK"), QStringLiteral("确定")), this);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(ok, 0, Qt::AlignRight);
  // Styles the dialog's children and also those of the group box.
  StyleDialogChildren(this);
  StyleDialogChildren(group);
}

QString CDlgAbout::VersionText() {
  // The lines are separated by CR LF pairs.
  return QStringLiteral("Ravik\r\n") + QStringLiteral(RAVIK_VERSION) + QStringLiteral("\r\n") +
         QStringLiteral("Copyright (C) Tovrek\r\n") + QStringLiteral("Tovrek\r\n");
}

}  // namespace ravik
